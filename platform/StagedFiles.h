// New versions of several files that must take their places together, so that a failure part-way
// leaves every old file as it was: each new version is written beside the file it replaces, and
// Commit renames them all over their targets at the end, in the order they were staged (the file that
// decides which version counts is staged last, so it changes last).
#pragma once

#include <string>
#include <vector>

namespace juv {

class StagedFiles {
public:
    StagedFiles() = default;
    // Removes the staged files unless they were committed.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Where the new version of the target is to be written: beside it, as target + ".new" (a file an
    // earlier run left there is removed).
    std::string Stage(const std::string& target);

    // Renames every staged file over its target, in staging order. A staged file that was never
    // written, or a rename that fails, throws SystemError after the targets renamed so far are put back,
    // so either every target has its new version or none has.
    void Commit();

private:
    struct Entry {
        std::string target;
        std::string staged;
        bool kept = false;  // the old target is linked as its backup until the commit ends
    };

    // The backup link of the old target, then the rename; throws SystemError with the backup undone.
    static void Replace(Entry& entry);
    static void PutBack(const Entry& entry);

    std::vector<Entry> entries_;
    bool committed_ = false;
};

}  // namespace juv
