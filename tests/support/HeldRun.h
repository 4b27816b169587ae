// A test as the run of the data root it points at (XDG_DATA_HOME): it holds the root's lock, so that the
// code under test has the root's private folder, as the program's run has it.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/DataRoot.h"
#include "platform/RunLock.h"

namespace juvtest {

// The lock of the data root, its data folder made first. Throws when another run holds it.
inline std::unique_ptr<juv::RunLock> HoldRun() {
    const std::string root = juv::GetAppDataRoot();
    std::unique_ptr<juv::RunLock> run = juv::RunLock::TakeWithDataFolder(root);
    if (!run) throw std::runtime_error("another run holds " + root);
    return run;
}

}  // namespace juvtest
