// A small file system of its own (a tmpfs mounted on a fresh folder; root only, as the mail peers),
// filled up to a given number of free bytes, for the tests of what a nearly full disk does. It is
// unmounted with the object.
#pragma once

#include <cstdint>
#include <string>

#include "support/TestSupport.h"

namespace juvtest {

class SmallDisk {
public:
    // Throws std::runtime_error when the file system cannot be mounted.
    explicit SmallDisk(uint64_t size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // The file system's root, a folder of mode 0700.
    const std::string& Root() const { return root_; }
    // Fills the file system until about `bytes` stay free (whole pages): 0 for a full disk.
    void LeaveFree(uint64_t bytes);
    // Gives back all that LeaveFree took.
    void Free() { LeaveFree(UINT64_MAX); }
    // The bytes free now.
    uint64_t FreeBytes() const;

private:
    TempDir mountPoint_;
    std::string root_;
    std::string filler_;
};

}  // namespace juvtest
