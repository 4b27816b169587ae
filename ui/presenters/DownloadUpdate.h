// The updater's work: asking the maker's server whether the running program has an update
// ("ISUPDA"), and when the user wants it, downloading the new program and the updater program
// "Dravelin" into a private folder, checking each against the digest and the authority's signature
// that "DOWUPD" gives for its name, and only then making them executable and starting "Dravelin",
// which replaces the program once it has ended and starts it again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pki/AuthorityClient.h"
#include "platform/HttpClient.h"
#include "services/LogSink.h"
#include "ui/presenters/DesktopShell.h"
#include "ui/presenters/IdHTTPProgress.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

inline constexpr std::string_view kUpdaterProgramName = "Dravelin";
// The largest archive, and the largest file taken out of one.
inline constexpr uint64_t kMaxUpdateBytes = 256 * 1024 * 1024;

// Where the updater finds the running program and keeps its downloads.
struct UpdateSetup {
    std::string program;                      // the running program file
    std::string updateFolder;                 // ending with "/"
    uint64_t maxFileBytes = kMaxUpdateBytes;  // for a file taken out of an archive
};
// This process's program file, and GetAppCacheFolder() + "/Update/".
UpdateSetup CurrentUpdateSetup();

// A program file's name less its extension: "juvelane.exe" gives "juvelane", "juvelane" stays.
std::string NameLessExtension(std::string_view name);

enum class UpdateOutcome {
    Started,           // verified, "Dravelin" started and the program asked to end
    IntegrityWrong,    // a file's digest is not the one announced; the user was told
    SignatureInvalid,  // a digest is not signed by the pinned root; the user was told
    Stopped,           // anything else (server, download, archive, folder); logged, nothing shown
};

// What "DOWUPD" announced for one file: its digest in upper-case hexadecimal and the root's signature
// of it.
struct AnnouncedDigest {
    std::string digestHex;
    std::string signatureHex;
};

// Both files of an update, downloaded into the update folder, with what the server announced for each.
struct DownloadedUpdate {
    AnnouncedDigest program;
    AnnouncedDigest updater;
};

class TDownUpd {
public:
    // The root is that of the master identity's store; the client carries the requests to the
    // maker's server; the log receives the failures. endProgram asks the application to end once the
    // updater has started.
    TDownUpd(TAuthorityClient& authority, const HttpClient& requests, UserDialogs& dialogs, DesktopShell& shell,
             LogSink& log, std::function<void()> endProgram, UpdateSetup setup = CurrentUpdateSetup());

    // "ISUPDA" with the running program's SHA-256 and name: true when the answer's useful text is
    // exactly "TRUE"; false when the request fails. A program file that cannot be hashed is logged
    // and thrown, in the current language.
    bool IsUpdateAvailable();
    // Whether the user may replace the program file: its folder is writable. A system-wide install
    // is the package manager's to update.
    bool CanReplaceProgram() const;
    // Removes the update folder and everything in it, never following a link. A failure throws
    // SystemError with the system's error code in decimal.
    void CleanUpdateFolder();
    // On the update worker's thread: asks "DOWUPD" for the program and for "Dravelin" (a short answer
    // stops here), downloads and extracts both into a new private update folder. Nothing when a step
    // fails (logged) or the client is stopped (then the update folder goes: no piece of the update
    // stays). Never throws.
    std::optional<DownloadedUpdate> DownloadUpdate(TIdHTTPProgress& client);
    // On the user-interface thread: checks each file against its announced digest and the pinned
    // root's signature of it, tells the user of a refusal, else starts "Dravelin". Never throws.
    UpdateOutcome StartUpdate(const DownloadedUpdate& update);

private:
    DownloadedUpdate Download(TIdHTTPProgress& client);
    UpdateOutcome VerifyAndStart(const DownloadedUpdate& update);
    AnnouncedDigest AskDigest(std::string_view name) const;
    void Fetch(TIdHTTPProgress& client, std::string_view archive, std::string_view file) const;
    // Nothing when the file is the one announced and signed; else why it is refused, the user told.
    std::optional<UpdateOutcome> Refusal(std::string_view file, const AnnouncedDigest& announced);
    bool SignedByRoot(std::span<const uint8_t> digest, const std::string& signatureHex);
    void Start();
    std::string ProgramName() const;

    TAuthorityClient& authority_;
    const HttpClient& requests_;
    UserDialogs& dialogs_;
    DesktopShell& shell_;
    LogSink& log_;
    std::function<void()> endProgram_;
    UpdateSetup setup_;
};

}  // namespace juv
