// Dravelin run as the program starts it, on a stand-in for the running program (a sleeping child of
// the test) and small shell scripts for the old and the new program, which write which one ran.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// execv takes argv[0] as a path, with no PATH search; a child whose exec fails exits at once with
// status 127.
pid_t Spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status, waiting as long as a loaded machine needs.
int ExitStatus(pid_t pid) {
    int status = 0;
    // A child ended by a signal, or a failed wait, gives -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class DravelinTest : public ::testing::Test {
protected:
    DravelinTest() {
        fs::create_directories(dir_.file("install"));
        fs::create_directories(dir_.file("update"));
        // The two modes differ so that the check of the installed mode can tell which file's mode
        // survived.
        WriteScript(Program(), "old", fs::perms(0750));
        WriteScript(dir_.file("update/juvelane"), "new", fs::perms(0700));
        // The scripts append their name to this file, which is read back as the record of which
        // program ran.
        setenv("JUV_TEST_MARK", Mark().c_str(), 1);
    }
    ~DravelinTest() override { unsetenv("JUV_TEST_MARK"); }

    void WriteScript(const std::string& path, const std::string& name, fs::perms mode) const {
        juvtest::WriteFile(path, juvtest::AsBytes("#!/bin/sh\necho " + name + " >> \"$JUV_TEST_MARK\"\n"));
        fs::permissions(path, mode);
    }
    std::string Program() const { return dir_.file("install/juvelane"); }
    std::string Mark() const { return dir_.file("ran"); }
    std::set<std::string> InstallFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.file("install")))
            names.insert(entry.path().filename().string());
        return names;
    }

    juvtest::TempDir dir_;
};

}  // namespace

TEST_F(DravelinTest, WaitsForTheProgramThenReplacesItKeepingABackupAndStartsIt) {
    const std::string oldScript = juvtest::ReadText(Program());
    const pid_t running = Spawn({"/bin/sleep", "600"});
    const pid_t dravelin = Spawn({JUV_DRAVELIN, std::to_string(running), dir_.file("update/juvelane"), Program()});
    // Gives Dravelin time to act wrongly before the program ends; the file must still be the old
    // one.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(juvtest::ReadText(Program()), oldScript) << "replaced while the program ran";
    kill(running, SIGTERM);
    // Reaped here, as an unreaped child stays in the process table under its id.
    waitpid(running, nullptr, 0);

    EXPECT_EQ(ExitStatus(dravelin), 0);
    EXPECT_EQ(juvtest::ReadText(Mark()), "new\n");  // the new program was started
    EXPECT_EQ(juvtest::ReadText(Program()), juvtest::ReadText(dir_.file("update/juvelane")));
    EXPECT_EQ(juvtest::FileMode(Program()), 0750u);  // the installed file's mode, not the download's
    EXPECT_EQ(juvtest::ReadText(Program() + ".bak"), oldScript);
    // No temporary or other file may remain in the install folder.
    EXPECT_EQ(InstallFolder(), (std::set<std::string>{"juvelane", "juvelane.bak"}));
}

TEST_F(DravelinTest, WithoutANewProgramTheOldOneStartsAsItWas) {
    // The id of an already reaped process, so Dravelin has nothing to wait for.
    const pid_t ended = Spawn({"/bin/true"});
    waitpid(ended, nullptr, 0);  // the program has already ended
    // Without a download, Dravelin must start the installed program unchanged and make no backup.
    fs::remove(dir_.file("update/juvelane"));
    const pid_t dravelin = Spawn({JUV_DRAVELIN, std::to_string(ended), dir_.file("update/juvelane"), Program()});
    EXPECT_EQ(ExitStatus(dravelin), 0);
    EXPECT_EQ(juvtest::ReadText(Mark()), "old\n");
    EXPECT_EQ(InstallFolder(), std::set<std::string>{"juvelane"});
}

TEST_F(DravelinTest, RefusesWrongArguments) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{JUV_DRAVELIN}, {JUV_DRAVELIN, "12x", "a", "b"}, {JUV_DRAVELIN, "0", "a", "b"}}) {
        EXPECT_EQ(ExitStatus(Spawn(arguments)), 2) << arguments.size();
    }
    // None of the refused runs started either program.
    EXPECT_FALSE(fs::exists(Mark()));
}

}  // namespace JUV_TEST_FILE
