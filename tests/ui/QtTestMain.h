// The main of a QtTest suite: the offscreen platform, and runtime and data folders of its own (0700),
// so suites running side by side share no file.
#pragma once

#include <QApplication>
#include <QTest>

#include "support/TestSupport.h"

namespace juvtest {

// Points XDG_RUNTIME_DIR and XDG_DATA_HOME into a folder of its own, removed with it, and picks the
// offscreen platform unless the caller chose one.
class QtSuiteFolders {
public:
    QtSuiteFolders();

private:
    TempDir dir_;
};

template <class Suite>
int RunQtSuite(int argc, char* argv[]) {
    const QtSuiteFolders folders;
    QApplication application(argc, argv);
    Suite suite;
    return QTest::qExec(&suite, argc, argv);
}

}  // namespace juvtest

#define JUV_QTEST_MAIN(Suite) \
    int main(int argc, char* argv[]) { return juvtest::RunQtSuite<Suite>(argc, argv); }
