// The main of a QtTest suite: the offscreen platform, and runtime and data folders of its own (0700),
// so suites running side by side share no file.
#pragma once

#include <QApplication>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>

#include "support/TestSupport.h"

namespace juvtest {

template <class Suite>
int RunQtSuite(int argc, char* argv[]) {
    const TempDir dir;
    const std::string runtime = dir.file("runtime");
    ::mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    Suite suite;
    return QTest::qExec(&suite, argc, argv);
}

}  // namespace juvtest

#define JUV_QTEST_MAIN(Suite) \
    int main(int argc, char* argv[]) { return juvtest::RunQtSuite<Suite>(argc, argv); }
