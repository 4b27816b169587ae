/*
 * Creates a private runtime folder and points the XDG runtime and data variables at its temporary
 * directory, overwriting inherited values.
 */
#include "QtTestMain.h"

#include <sys/stat.h>

#include <cstdlib>

namespace juvtest {

QtSuiteFolders::QtSuiteFolders() {
    const std::string runtime = dir_.file("runtime");
    ::mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace juvtest
