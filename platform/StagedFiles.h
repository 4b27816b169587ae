// New versions of several files that must take their places together, so that a failure part-way
// leaves every old file as it was: each new version is written beside the file it replaces, and
// Commit renames them all over their targets at the end, in the order they were staged (the file that
// decides which version counts is staged last, so it changes last).
//
// A run killed at any point must not leave the files half-changed: a record of the change, a file of
// its own in a folder above every target, names each target before its new version is written. It
// says whether the change is staged (the next start removes the new versions), sealed (every new
// version whole on the disk: the next start removes them, unless a decider says the change counts),
// committing (the next start renames those that are left) or being put back after a failure; it goes
// once the change is whole. Each write of the record and each rename reaches the disk, its folder
// flushed, before the next step, so that a power cut does not reorder them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace juv {

// The steps of a change on the disk, in their order.
enum class StagedStep {
    Name,     // the record names one more target, before its new version is written
    Seal,     // the record says every new version is on the disk
    Mark,     // the record says the commit has begun
    Keep,     // a target's old version is linked as its backup
    Replace,  // its new version is renamed over it
    Clear,    // the backups are removed
    Forget,   // the record is removed: the change is whole
    Undo,     // after a failed rename: the record says how each target goes back
    PutBack,  // one target goes back
};

class StagedFiles {
public:
    // Told of each step just before it is taken, with the index of its target (0 for the others).
    using StepObserver = std::function<void(StagedStep step, size_t index)>;

    // record: where the record of the change is kept; every target must lie in its folder or below.
    explicit StagedFiles(std::string record, StepObserver observer = {});
    // Removes the staged files and the record unless the commit began.
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Where the new version of the target is to be written: beside it, as target + ".new" (a file an
    // earlier run left there is removed). The caller writes it synced, its name on the disk with its
    // folder (a synced TempOutputFile, as WriteLineFile writes): Seal and Commit take it as whole there.
    // The first target creates the record, exclusively: a record that is there already (another change
    // not yet finished) throws SystemError, as does a target outside the record's folder or a record
    // that cannot be written.
    std::string Stage(const std::string& target);

    // Records that every staged file is whole: for a change whose commit is decided elsewhere (another
    // commit made after this one), which the next start then finishes or undoes as that decision went. A
    // staged file that was never written throws SystemError.
    void Seal();

    // Renames every staged file over its target, in staging order. A staged file that was never
    // written, or a rename that fails, throws SystemError after the targets renamed so far are put back,
    // so either every target has its new version or none has.
    void Commit();

    // For the next start, under the data root's lock and before any of the files is read: finishes or
    // undoes the change that the record names, as a run killed during it left it, and removes the record.
    // A commit that began is finished, unless a rename fails again: then it is undone. A sealed change is
    // committed when the decider says so, else undone; a change only staged is undone. Only what the
    // record names is touched; without a record, the look for it is all it costs. Throws SystemError when
    // the record does not read, the change can be neither finished nor undone, or its end cannot reach the
    // disk (a folder that cannot be flushed, a record that cannot be removed): the record then stays for
    // the next start.
    static void Recover(const std::string& record, const std::function<bool()>& committed = {});

private:
    enum class State { Staged, Committing, Undoing, Sealed, None };
    // How a target goes back: its backup renamed over it, removed (it had no old version), or left as
    // it was with its new version removed.
    enum class Back { Backup, Removal, Staged };

    struct Entry {
        std::string target;
        bool kept = false;      // the old target is linked as its backup
        bool replaced = false;  // the new version took the target's name
        Back back = Back::Staged;
    };

    void Told(StagedStep step, size_t index = 0) const;
    std::string Relative(const std::string& target) const;
    void Write(State state);
    void Load(const std::vector<std::string>& lines);
    void Resume(const std::function<bool()>& committed);
    // Throws SystemError when a staged file was never written.
    void CheckStaged() const;
    // Records that the commit has begun.
    void Mark();
    void Finish();
    void Replace(size_t index);
    void Undo();
    void PutBack();
    void Discard() noexcept;
    void Clear();
    void Forget();
    // The names of every target's folder on the disk; false with errno set when that fails.
    bool FoldersFlushed() const noexcept;

    std::string record_;
    std::string folder_;  // the record's, with its final "/"
    StepObserver observer_;
    std::vector<Entry> entries_;
    State state_ = State::None;
};

}  // namespace juv
