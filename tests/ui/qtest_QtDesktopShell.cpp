// Files and addresses go to xdg-open; when the desktop cannot open them, its exit status and its own
// last words come back as the failure. The xdg-open here is a double on PATH that answers as told.
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QtTestMain.h"
#include "support/TestSupport.h"
#include "ui/QtDesktopShell.h"

using namespace juv;

namespace {

// Generous, for a loaded machine; nothing here waits this long when all is well.
constexpr int kPatienceMs = 30000;

class DesktopShellSuite : public QObject {
    Q_OBJECT

private slots:
    void init() {
        path_ = std::getenv("PATH");
        setenv("PATH", dir_.path().c_str(), 1);
    }
    void cleanup() {
        setenv("PATH", path_.c_str(), 1);
        std::filesystem::remove(dir_.file("xdg-open"));
    }

    void aRefusalComesBackWithTheDesktopsWords() {
        const std::string file = dir_.file("figures.xlsx");
        const struct {
            const char* answer;  // the double's body; it is handed the file as $1
            std::optional<std::string> failure;
        } cases[] = {
            {"echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3",
             "xdg-open: no method available for opening '" + file + "'"},
            // Without a browser xdg-open traces its whole search first; its verdict is the last line.
            {"for step in $(seq 1 16); do echo \"xdg-open: trying program $step\" >&2; done; "
             "printf \"xdg-open: no method available for opening '%s'\\n\\n  \\n\" \"$1\" >&2; exit 3",
             "xdg-open: no method available for opening '" + file + "'"},
            {"exit 4", "xdg-open: exit status 4"},
            {"kill -9 $$", "xdg-open: Process crashed"},
        };
        for (const auto& c : cases) {
            FakeXdgOpen(c.answer);
            std::vector<std::string> failures;
            QtDesktopShell shell;
            shell.OpenFile(file, [&](const std::string& reason) { failures.push_back(reason); });
            QTRY_COMPARE_WITH_TIMEOUT(failures.size(), size_t{1}, kPatienceMs);
            QCOMPARE(failures.front(), *c.failure);
            QCOMPARE(juvtest::ReadText(dir_.file("handed")), file);
        }
    }

    void anOpenedFileOrAddressReportsNothing() {
        FakeXdgOpen("exit 0");
        std::vector<std::string> failures;
        QtDesktopShell shell;
        shell.OpenAddress("https://maker.example/JUV/JUV_help_EN.htm",
                          [&](const std::string& reason) { failures.push_back(reason); });
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(dir_.file("handed")), kPatienceMs);
        QCOMPARE(juvtest::ReadText(dir_.file("handed")), std::string("https://maker.example/JUV/JUV_help_EN.htm"));
        QTest::qWait(100);  // the run's end has come and gone
        QVERIFY(failures.empty());
    }

    void noXdgOpenOrABadAddressIsAFailureToo() {
        std::vector<std::string> failures;
        QtDesktopShell shell;
        shell.OpenFile(dir_.file("figures.xlsx"), [&](const std::string& reason) { failures.push_back(reason); });
        QTRY_COMPARE_WITH_TIMEOUT(failures.size(), size_t{1}, kPatienceMs);
        QVERIFY(failures.front().starts_with("xdg-open: "));
        shell.OpenAddress("https://maker example/", [&](const std::string& reason) { failures.push_back(reason); });
        QCOMPARE(failures.size(), size_t{2});  // at once: nothing reaches the desktop
    }

private:
    // The double writes what it was handed, then answers.
    void FakeXdgOpen(const std::string& answer) {
        std::filesystem::remove(dir_.file("handed"));
        const std::string script = dir_.file("xdg-open");
        juvtest::WriteFile(
            script, juvtest::AsBytes("#!/bin/sh\nprintf '%s' \"$1\" > '" + dir_.file("handed") + ".part'\n/bin/mv '" +
                                     dir_.file("handed") + ".part' '" + dir_.file("handed") + "'\n" + answer + "\n"));
        ::chmod(script.c_str(), 0700);
    }

    juvtest::TempDir dir_;
    std::string path_;
};

}  // namespace

JUV_QTEST_MAIN(DesktopShellSuite)
#include "qtest_QtDesktopShell.moc"
