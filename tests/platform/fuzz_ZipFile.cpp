// libFuzzer: any bytes as a downloaded update archive, its program taken out as the update does, under
// a small size limit. Only ArchiveError may come out; a refusal leaves no file, and a file taken is a
// private regular file within the limit, the only file made.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Exception.h"
#include "platform/ZipFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kLimit = 1 << 16;

struct World {
    World() { fs::create_directory(out); }
    juvtest::TempDir dir;
    const std::string archive = dir.file("juvelane.zip");
    const fs::path out = dir.path() / "out";
    const std::string target = (out / "juvelane").string();
};

World& TheWorld() {
    static World world;
    return world;
}

bool IsPrivateFileWithinLimit(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600 &&
           static_cast<uint64_t>(st.st_size) <= kLimit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    juvtest::WriteFile(w.archive, juvtest::Bytes(data, data + size));
    bool taken = true;
    try {
        juv::ExtractZipEntry(w.archive, "juvelane", w.target, kLimit);
    } catch (const juv::ArchiveError&) {
        taken = false;
    }
    // The archive, the folder out and what was taken.
    const auto entries = std::distance(fs::recursive_directory_iterator(w.dir.path()),
                                       fs::recursive_directory_iterator());
    if (entries != (taken ? 3 : 2) || (taken && !IsPrivateFileWithinLimit(w.target))) std::abort();
    fs::remove(w.target);
    return 0;
}
