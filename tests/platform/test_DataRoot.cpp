#include "platform/DataRoot.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

using namespace juv;

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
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

TEST(DataRoot, CreatesPrivateFoldersWithTheirParents) {
    juvtest::TempDir dir;
    const mode_t oldMask = umask(0);
    bool created = false;
    EXPECT_FALSE(CreatePrivateFolder(dir.file("a/b/c/"), created));
    umask(oldMask);
    EXPECT_TRUE(created);
    for (const char* folder : {"a", "a/b", "a/b/c"}) EXPECT_EQ(juvtest::FileMode(dir.file(folder)), 0700u) << folder;

    EXPECT_FALSE(CreatePrivateFolder(dir.file("a/b/c"), created));
    EXPECT_FALSE(created);

    juvtest::WriteFile(dir.file("file"), {});
    EXPECT_EQ(CreatePrivateFolder(dir.file("file"), created), std::errc::not_a_directory);
    EXPECT_TRUE(CreatePrivateFolder(dir.file("file/below"), created));
}
