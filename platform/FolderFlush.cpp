/*
 * Opens the path read-only, fsyncs it and closes it; success needs all three.
 */
#include "platform/FolderFlush.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"

namespace juv {

namespace {

bool Flush(const std::string& path, int flags) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0 && fd.Close();
}

}  // namespace

// O_DIRECTORY makes this fail on anything but a folder.
bool FlushFolder(const std::string& folder) { return Flush(folder, O_DIRECTORY); }

bool FlushFile(const std::string& path) { return Flush(path, 0); }

}  // namespace juv
