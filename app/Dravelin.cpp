// Dravelin, the updater program. The program starts it once an update is downloaded and verified, then
// ends itself; Dravelin waits for that end, puts the new program file in place of the old one in its
// folder and starts the program again:
//
//     Dravelin PID NEW_PROGRAM PROGRAM
//
// The new file is copied beside the program under a temporary name, with the program file's mode, and
// renamed over it, so the folder holds the whole old file or the whole new one at every moment; the old
// file stays beside it as PROGRAM.bak. When the replacement cannot be made the program is started
// as it was.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/FileDescriptor.h"

namespace {

using juv::FileDescriptor;

// How long the program may take to end after starting Dravelin.
constexpr int kWaitMs = 5 * 60 * 1000;

struct Failure {
    std::string what;
};

[[noreturn]] void Fail(const std::string& what) { throw Failure{what + ": " + std::strerror(errno)}; }

// True once the process has ended (or never was); false when it still runs after the wait.
bool WaitForEnd(pid_t pid) {
    // A descriptor of the process itself, so a number reused by another process cannot keep us waiting.
    const FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (process.get() < 0) return errno == ESRCH;
    pollfd ended{process.get(), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&ended, 1, kWaitMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

void CopyAll(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail("cannot read the new program");
        if (got == 0) return;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) Fail("cannot write the new program");
            done += put;
        }
    }
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The new program under a temporary name beside the program, whole and synced, with its mode.
std::string StageNewProgram(const std::string& fresh, const std::string& program, mode_t mode) {
    const FileDescriptor from(::open(fresh.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (from.get() < 0) Fail("cannot open the new program " + fresh);
    std::string staged = program + ".new-XXXXXX";
    const FileDescriptor to(::mkostemp(staged.data(), O_CLOEXEC));
    if (to.get() < 0) Fail("cannot write in the folder of " + program);
    try {
        CopyAll(from.get(), to.get());
        if (::fchmod(to.get(), mode) != 0 || ::fsync(to.get()) != 0) Fail("cannot write the new program");
    } catch (...) {
        ::unlink(staged.c_str());
        throw;
    }
    return staged;
}

// The program file as it is now becomes PROGRAM.bak: a second name of the same file where the file
// system allows it, else a copy.
void KeepBackup(const std::string& program) {
    const std::string backup = program + ".bak";
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) Fail("cannot replace " + backup);
    if (::link(program.c_str(), backup.c_str()) == 0) return;
    const FileDescriptor from(::open(program.c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor to(::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (from.get() < 0 || to.get() < 0) Fail("cannot keep " + backup);
    CopyAll(from.get(), to.get());
}

void Replace(const std::string& fresh, const std::string& program) {
    struct stat current {};
    if (::stat(program.c_str(), &current) != 0) Fail("cannot find " + program);
    const std::string staged = StageNewProgram(fresh, program, current.st_mode & 07777);
    try {
        KeepBackup(program);
        if (::rename(staged.c_str(), program.c_str()) != 0) Fail("cannot replace " + program);
    } catch (...) {
        ::unlink(staged.c_str());
        throw;
    }
    const FileDescriptor folder(::open(FolderOf(program).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: Dravelin PID NEW_PROGRAM PROGRAM\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const long pid = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || pid <= 0) {
        std::fputs("Dravelin: the process number is not valid\n", stderr);
        return 2;
    }
    const std::string program = argv[3];
    if (!WaitForEnd(static_cast<pid_t>(pid))) {
        std::fputs("Dravelin: the program did not end; nothing replaced\n", stderr);
        return 1;
    }
    try {
        Replace(argv[2], program);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "Dravelin: %s; the program is started as it was\n", failure.what.c_str());
    }
    char* const restart[] = {const_cast<char*>(program.c_str()), nullptr};
    ::execv(program.c_str(), restart);
    std::fprintf(stderr, "Dravelin: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
