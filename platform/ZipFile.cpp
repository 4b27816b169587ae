/*
 * Takes one named entry out of a ZIP archive with libzip, after vetting every entry in it.
 * ExtractZipEntry opens the archive with consistency checks. FindEntry walks all entries and
 * refuses the whole archive at the first name that leaves the folder or the first link or special
 * file. CopyEntry then streams the chosen entry into a NewFile, which removes its file on any
 * throw unless Keep succeeded, so a refusal at any step leaves nothing at the target.
 */
#include "platform/ZipFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/Exception.h"
#include "platform/FileDescriptor.h"
#include "platform/Text.h"

namespace juv {

namespace {

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using Entry = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

[[noreturn]] void Refuse(const std::string& why, std::string_view name) {
    throw ArchiveError("The archive " + why + ": \"" + PrintableText(name) + "\"");
}

// Whether the name stays inside the folder the archive is extracted into.
bool StaysInside(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
    // Splits on '/' down to an empty last part: "a/../b" gives a, .., b and is refused, while
    // "a/..b" passes because only a whole ".." part counts.
    for (size_t start = 0; start <= name.size();) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// The file type of a Unix entry's mode, or nothing for an entry made elsewhere (which has no links).
std::optional<mode_t> UnixFileType(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return std::nullopt;
    // The Unix mode sits in the high 16 bits of the external attributes; S_IFMT keeps only its
    // type bits.
    return static_cast<mode_t>(attributes >> 16) & S_IFMT;
}

// Vets every entry and finds the one expected.
zip_uint64_t FindEntry(zip_t* archive, std::string_view entryName) {
    std::optional<zip_uint64_t> found;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (raw == nullptr) Refuse("has an entry without a name", "");
        const std::string_view name(raw);
        if (!StaysInside(name)) Refuse("names a file outside its folder", name);
        const std::optional<mode_t> type = UnixFileType(archive, index);
        // A type of zero, from an entry that stored no mode, is accepted like a regular file.
        if (type && *type != 0 && *type != S_IFREG && *type != S_IFDIR) Refuse("holds a link or a special file", name);
        // Vetting goes on past the match, so a bad entry later in the archive still refuses it
        // all.
        if (name != entryName) continue;
        // libzip refuses to open an archive that names a file twice, so there is one entry to take.
        if (type == S_IFDIR) Refuse("holds a folder in place of the file", name);
        found = index;
    }
    if (!found) Refuse("lacks the file", entryName);
    return *found;
}

class NewFile {
public:
    // O_EXCL and O_NOFOLLOW make the open fail when anything, a link included, is already at path;
    // the constructor then throws, so the destructor never unlinks what was there.
    explicit NewFile(const std::string& path)
        : path_(path), file_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        if (file_.get() < 0) Refuse("cannot be extracted to", path);
    }
    // A file not kept, because a read or write failed midway, is removed.
    ~NewFile() {
        file_.Close();
        if (!kept_) ::unlink(path_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void Write(const char* data, size_t n) {
        for (size_t done = 0; done < n;) {
            const ssize_t put = ::write(file_.get(), data + done, n - done);
            // A zero-byte write counts as a failure, so the loop cannot spin.
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) Refuse("cannot be extracted to", path_);
            done += static_cast<size_t>(put);
        }
    }
    void Keep() {
        // A failed close may mean lost data, so the file is kept only when close succeeds.
        if (!file_.Close()) Refuse("cannot be extracted to", path_);
        kept_ = true;
    }

private:
    std::string path_;
    FileDescriptor file_;
    bool kept_ = false;
};

void CopyEntry(zip_t* archive, zip_uint64_t index, std::string_view name, const std::string& target,
               uint64_t maxBytes) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0)
        Refuse("cannot read the file", name);
    // The declared size comes from the archive itself, so the bytes actually read are counted too:
    // with maxBytes 100, an entry declaring 50 that inflates to 150 is refused once the running
    // total passes 100.
    if (stat.size > maxBytes) Refuse("holds a file larger than allowed", name);
    const Entry entry(zip_fopen_index(archive, index, 0), &zip_fclose);
    if (!entry) Refuse("cannot read the file", name);
    NewFile file(target);
    char buffer[65536];
    uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
        if (got < 0) Refuse("cannot read the file", name);
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
        if (total > maxBytes) Refuse("holds a file larger than allowed", name);
        file.Write(buffer, static_cast<size_t>(got));
    }
    file.Keep();
}

}  // namespace

void ExtractZipEntry(const std::string& archive, std::string_view entryName, const std::string& target,
                     uint64_t maxBytes) {
    int error = 0;
    // zip_discard frees the archive without writing anything back; ZIP_CHECKCONS makes a name
    // given twice fail here, which FindEntry relies on.
    const Archive zip(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
    if (!zip) Refuse("cannot be opened", archive);
    CopyEntry(zip.get(), FindEntry(zip.get(), entryName), entryName, target, maxBytes);
}

}  // namespace juv
