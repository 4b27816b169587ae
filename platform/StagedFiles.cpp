#include "platform/StagedFiles.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/Exception.h"

namespace juv {

namespace {

std::string BackupOf(const std::string& target) { return target + ".old"; }

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw SystemError(what + " \"" + path + "\": " + std::generic_category().message(error));
}

}  // namespace

StagedFiles::~StagedFiles() {
    if (committed_) return;
    for (const Entry& entry : entries_) ::unlink(entry.staged.c_str());
}

std::string StagedFiles::Stage(const std::string& target) {
    Entry entry{target, target + ".new"};
    ::unlink(entry.staged.c_str());
    entries_.push_back(entry);
    return entry.staged;
}

void StagedFiles::Replace(Entry& entry) {
    const std::string backup = BackupOf(entry.target);
    ::unlink(backup.c_str());
    entry.kept = ::link(entry.target.c_str(), backup.c_str()) == 0;
    if (!entry.kept && errno != ENOENT) Fail("Cannot keep the file", entry.target, errno);
    if (::rename(entry.staged.c_str(), entry.target.c_str()) != 0) {
        const int error = errno;
        if (entry.kept) ::unlink(backup.c_str());
        Fail("Cannot replace the file", entry.target, error);
    }
}

void StagedFiles::PutBack(const Entry& entry) {
    if (entry.kept)
        ::rename(BackupOf(entry.target).c_str(), entry.target.c_str());
    else
        ::unlink(entry.target.c_str());
}

void StagedFiles::Commit() {
    for (const Entry& entry : entries_)
        if (::access(entry.staged.c_str(), F_OK) != 0) Fail("The new file is missing:", entry.staged, errno);
    size_t done = 0;
    try {
        for (; done < entries_.size(); ++done) Replace(entries_[done]);
    } catch (const Exception&) {
        while (done > 0) PutBack(entries_[--done]);
        throw;
    }
    for (const Entry& entry : entries_) ::unlink(BackupOf(entry.target).c_str());
    committed_ = true;
}

}  // namespace juv
