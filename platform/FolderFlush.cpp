#include "platform/FolderFlush.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"

namespace juv {

bool FlushFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && ::fsync(fd.get()) == 0 && fd.Close();
}

}  // namespace juv
