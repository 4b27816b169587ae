/*
 * Mounts a tmpfs of the given size on the folder of its TempDir member and sizes one hidden filler
 * file to set the free space. mountPoint_ is declared first, so its path exists before root_ and
 * filler_ are built from it, and the mount is detached before that folder is removed.
 */
#include "support/SmallDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace juvtest {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

SmallDisk::SmallDisk(uint64_t size) : root_(mountPoint_.path().string()), filler_(root_ + "/.filler") {
    const std::string options = "size=" + std::to_string(size) + ",mode=0700";
    if (::mount("tmpfs", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        Fail("mounting a tmpfs on " + root_);
}

SmallDisk::~SmallDisk() { ::umount2(root_.c_str(), MNT_DETACH); }

uint64_t SmallDisk::FreeBytes() const {
    struct statvfs disk {};
    if (::statvfs(root_.c_str(), &disk) != 0) Fail("statvfs " + root_);
    return static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
}

void SmallDisk::LeaveFree(uint64_t bytes) {
    const int fd = ::open(filler_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) Fail("opening " + filler_);
    // Emptying the filler first gives its space back, so FreeBytes sees the whole disk. With
    // 1048576 bytes free and 4096 asked, fallocate reserves 1044480. Free asks for UINT64_MAX,
    // which no free count exceeds, so it only empties the filler.
    const bool emptied = ::ftruncate(fd, 0) == 0;
    const uint64_t free = emptied ? FreeBytes() : 0;
    const bool filled = !emptied || free <= bytes || ::fallocate(fd, 0, 0, static_cast<off_t>(free - bytes)) == 0;
    ::close(fd);
    if (!emptied || !filled) Fail("filling " + root_);
}

}  // namespace juvtest
