/*
 * Checks how the application's data and cache folders are chosen from XDG_DATA_HOME,
 * XDG_CACHE_HOME and HOME, and how CreatePrivateFolder makes folders that only their owner can
 * use. ScopedEnv changes one environment variable for a scope and puts the old value back
 * afterwards, so each case sees only the values it sets. CreatePrivateFolder reports an error_code
 * that is false on success and sets a flag telling whether it created the folder.
 */
#include "platform/DataRoot.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace JUV_TEST_FILE {

using namespace juv;

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is saved before the change, so the destructor can restore it, or unset the
    // variable if it had none. name_ is kept as a pointer, so the name must outlive the guard;
    // every caller here passes a literal.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

// Trailing slashes are dropped. A relative or empty XDG_DATA_HOME is ignored in favour of HOME
// plus "/.local/share", and a trailing slash on HOME is dropped as well.
TEST(DataRoot, FollowsXdgDataHomeElseTheHomeFolder) {
    const struct {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string root;
    } cases[] = {
        {"/data/me", "/home/me", "/data/me"},
        {"/data/me//", "/home/me", "/data/me"},
        {"relative/ignored", "/home/me", "/home/me/.local/share"},
        {"", "/home/me/", "/home/me/.local/share"},
        {std::nullopt, "/home/me", "/home/me/.local/share"},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(GetAppDataRoot(), c.root) << c.xdg.value_or("<unset>");
    }
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_TRUE(GetAppDataRoot().ends_with("/.local/share"));  // from the account's entry
}

// The cache folder is XDG_CACHE_HOME, or HOME plus "/.cache", with "juvelane" appended; a relative
// value is ignored just as it is for the data root.
TEST(DataRoot, TheCacheFolderFollowsXdgCacheHomeElseTheHomeFolder) {
    const struct {
        std::optional<std::string> xdg;
        std::string folder;
    } cases[] = {
        {"/cache/me/", "/cache/me/juvelane"},
        {"relative/ignored", "/home/me/.cache/juvelane"},
        {std::nullopt, "/home/me/.cache/juvelane"},
    };
    ScopedEnv home("HOME", "/home/me");
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
        EXPECT_EQ(GetAppCacheFolder(), c.folder) << c.xdg.value_or("<unset>");
    }
}

TEST(DataRoot, CreatesPrivateFoldersWithTheirParents) {
    juvtest::TempDir dir;
    // With the umask at 0, a mode of 0700 can only come from the function itself and not from the
    // process mask narrowing a wider mode. The old mask is restored right after the call.
    const mode_t oldMask = umask(0);
    bool created = false;
    // A path with a trailing slash is accepted, and every missing parent is created with mode
    // 0700.
    EXPECT_FALSE(CreatePrivateFolder(dir.file("a/b/c/"), created));
    umask(oldMask);
    EXPECT_TRUE(created);
    for (const char* folder : {"a", "a/b", "a/b/c"}) EXPECT_EQ(juvtest::FileMode(dir.file(folder)), 0700u) << folder;

    // Asking again for a folder that already exists succeeds and reports that nothing was created.
    EXPECT_FALSE(CreatePrivateFolder(dir.file("a/b/c"), created));
    EXPECT_FALSE(created);

    juvtest::WriteFile(dir.file("file"), {});
    EXPECT_EQ(CreatePrivateFolder(dir.file("file"), created), std::errc::not_a_directory);
    // A path below a regular file fails with some error; only its truth is checked, not its kind.
    EXPECT_TRUE(CreatePrivateFolder(dir.file("file/below"), created));
}

// A folder that already exists holds private data only once it is ours and 0700: ours is tightened,
// through a link too; another user's is refused and left as it is. Existing parents are not touched.
TEST(DataRoot, ExistingFoldersAreMadePrivateOrRefused) {
    juvtest::TempDir dir;
    // Another user's folder: one given away when we may, else a system folder we do not own.
    std::string foreign = "/usr";
    // Running as root, the process would own /usr itself, so a fresh folder is given to another
    // user id instead.
    if (geteuid() == 0) {
        foreign = dir.file("foreign");
        ASSERT_EQ(mkdir(foreign.c_str(), 0755), 0);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }
    struct Case {
        const char* name;
        std::string folder;  // made with `mode` unless it is the foreign one
        mode_t mode;
        bool throughLink;
        std::error_code error;
    };
    const std::vector<Case> cases = {
        {"ours, open to all", dir.file("open"), 0755, false, {}},
        {"ours, writable by all", dir.file("shared"), 0777, false, {}},
        {"ours, read-only", dir.file("readonly"), 0500, false, {}},
        {"ours, through a link", dir.file("linked"), 0750, true, {}},
        {"another user's", foreign, 0, false, std::make_error_code(std::errc::permission_denied)},
        {"another user's, through a link", foreign, 0, true, std::make_error_code(std::errc::permission_denied)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folder != foreign) {
            // The folder is created and then chmod'ed, so it gets exactly the case's mode whatever
            // the umask is.
            ASSERT_EQ(mkdir(c.folder.c_str(), 0700), 0);
            ASSERT_EQ(chmod(c.folder.c_str(), c.mode), 0);
        }
        const unsigned before = juvtest::FileMode(c.folder);
        const std::string path = c.throughLink ? dir.file(std::string("link to ") + c.name) : c.folder;
        if (c.throughLink) std::filesystem::create_directory_symlink(c.folder, path);
        // The flag starts true so the test proves that the function sets it to false for a folder
        // that already exists.
        bool created = true;
        EXPECT_EQ(CreatePrivateFolder(path, created), c.error);
        EXPECT_FALSE(created);
        // A refused folder keeps its mode. An accepted one is left at 0700, also when it is
        // reached through a link, which shows that the link's target is the folder that changes.
        EXPECT_EQ(juvtest::FileMode(c.folder), c.error ? before : 0700u);
    }

    // The loop tightened "open" to 0700, so it is widened back to 0755 first. Creating a child
    // below it must then leave that existing parent at 0755.
    ASSERT_EQ(chmod(dir.file("open").c_str(), 0755), 0);
    bool created = false;
    EXPECT_FALSE(CreatePrivateFolder(dir.file("open/new"), created));
    EXPECT_TRUE(created);
    EXPECT_EQ(juvtest::FileMode(dir.file("open")), 0755u);
}

}  // namespace JUV_TEST_FILE
