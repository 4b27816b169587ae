// The record of an installation under way, in the data folder (GetAppDataRoot() + "/JUV/"): written
// before the installation's first file, removed once the installation is whole or undone. It names the
// own identifiers of the master store ("JUVCert") that the installation sets aside and the dated copies
// it keeps of the earlier accounts and recovery files ("juv_accounts_<ddmmyyyyhhmmss>.txt",
// "Recover_<ddmmyyyyhhmmss>.txt", hard links made before the new files take their names). The new
// files are staged under a record of their own beside it (StagedFiles), sealed before the master
// identity's commit.
//
// That commit decides a cut-short installation, as the master store's table tells it: it counts once no
// identifier the record names has a row and an own row exists. Committed, the staged files are renamed
// in and the copies stay; else the staged files go, and each copy that is still the earlier file itself
// (the same file under another name) goes too. The store's own settling takes care of the identity's
// files either way. A table that cannot tell decides nothing: the records and every file stay.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace juv {

// For the start, under the data root's lock and before anything reads the files: finishes or undoes
// the installation a killed run left. Throws Exception when the record does not read or the master
// store's table cannot tell: nothing changes then, and the records stay for the next start.
void RecoverInstallation();

class InstallationRecord {
public:
    // An installation over the data root setting these identifiers aside, each earlier file there now
    // to be copied under a name of today's date and time (one already taken is passed over).
    explicit InstallationRecord(std::vector<std::string> setAside);

    static std::string Path();
    // The record of the installation's staged files.
    static std::string StagedRecord();
    // The record a killed run left, or nothing; throws SystemError when it does not read, a copy named
    // otherwise than an installation names it included.
    static std::optional<InstallationRecord> Read();

    // Creates the record, exclusively (a record left there throws SystemError), on the disk with its
    // folder's entry.
    void Begin();
    // Links each earlier file to its copy, exclusively, on the disk; throws SystemError.
    void KeepCopies() const;
    // Whether the master identity's commit was made, from the store's table now, which this never makes.
    // Throws CertificateError, naming the table, when the table cannot tell: its file or itself missing or
    // unreadable, or rows that neither outcome leaves (the identities set aside gone and no own row).
    bool IdentityCommitted() const;
    // Ends the installation as that commit went (see above), then removes the record. Throws what
    // StagedFiles::Recover throws, the record then staying.
    void End(bool committed) const;
    // Where what the installation sets aside is kept: the archive folder given, when it sets identities
    // aside, then each dated copy's path.
    std::vector<std::string> KeptIn(const std::string& archiveFolder) const;

private:
    // A copy and the file it keeps, both named in the Parameters folder.
    struct DatedCopy {
        std::string copy, original;
    };

    InstallationRecord(std::vector<std::string> setAside, std::vector<DatedCopy> copies);
    std::vector<std::string> Lines() const;
    void RemoveCopies() const noexcept;

    std::vector<std::string> setAside_;
    std::vector<DatedCopy> copies_;
};

}  // namespace juv
