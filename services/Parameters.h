// The one settings object of a run: the folders and files of the Parameters area and what the settings
// file's lines mean, over the parts that keep them: the settings file (SettingsFile), the daily log with
// its trace lines (DailyLog), the password session (SignedSession) and the salt (SaltFile); beside them
// the machine identifier, ";"-separated address lists and the program version.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/NetworkAdapters.h"
#include "platform/StagedFiles.h"
#include "services/DailyLog.h"
#include "services/LogSink.h"
#include "services/MachineIdSource.h"
#include "services/PasswordSession.h"
#include "services/SaltFile.h"
#include "services/SessionPasswordSource.h"
#include "services/SessionSigner.h"
#include "services/SettingsFile.h"
#include "services/SignedSession.h"

namespace juv {

constexpr int32_t kErrorSettingsCorrupted = -11209;
constexpr int32_t kErrorSaltMissingWithKeys = -11258;

// Applies a visual style by name; the user interface supplies it (the style changes its windows).
using StyleApplier = std::function<void(const std::string&)>;

// The log, the session's password and the machine identifier that the lower layers take at construction
// are the settings object's own: the program hands them this object.
class TParameters : public LogSink, public SessionPasswordSource, public MachineIdSource {
public:
    // Builds the paths under GetAppDataRoot() + "/JUV/", creates the missing folders (0700):
    // Parameters/, Parameters/Log/, PJ/; this start is a first run when it had to create Parameters/.
    // Names today's log file and deletes what an earlier run left: the mail body files in Parameters/
    // and the outputs it was killed writing. A folder that cannot be created throws Exception.
    TParameters();
    TParameters(const TParameters&) = delete;
    TParameters& operator=(const TParameters&) = delete;

    // Deletes every entry of the Parameters folder named "__juv__*" that is not a folder; failures are
    // ignored.
    void DeleteTempFiles();
    // Deletes the fresh files of outputs that a run killed while writing them left behind (partial
    // plaintext among them; see RemoveStaleOutputs) in Parameters/ and Parameters/Log/ (the certificate
    // stores sweep their own folders). The constructor runs it, before any file of this run is written.
    void DeleteStaleOutputs();

    // Folder paths end with "/".
    const std::string& GetVersion() const { return versionText_; }
    const std::string& GetParametersDir() const { return parametersDir_; }
    const std::string& GetAttachmentsDir() const { return attachmentsDir_; }
    // Today's log, or the day's own file beside it once today's was refused (DailyLog).
    std::string GetLogFile() const { return log_.GetPath(); }
    const std::string& GetSettingsFile() const { return settings_.GetPath(); }
    const std::string& GetSessionFile() const { return session_.GetFilePath(); }
    const std::string& GetSaltFile() const { return salt_.GetPath(); }

    bool IsFirstRun() const { return firstRun_; }
    bool IsFirstShowPending() const { return firstShowPending_; }
    void SetFirstShowPending(bool pending) { firstShowPending_ = pending; }
    // Set by the password prompt when it closes: whether a valid session exists; false at construction.
    bool IsLoggedIn() const { return loggedIn_; }
    void SetLoggedIn(bool loggedIn) { loggedIn_ = loggedIn; }
    // The last failure code, 0 when none; safe to read from the session worker.
    int32_t GetError() const { return error_.load(); }
    std::string GetErrorMessage() const;

    // Accepted clears the first-run flag; refused deletes today's log (-12344 when that fails).
    void SetAgreementAnswer(bool accepted);

    // The settings file, one value per line by position. Operations that need the file throw
    // Exception when it cannot be read; every save that fails throws Exception.
    std::string GetPasswordHash();
    // Line 1, applied to the current language; 0 without the line. A line that is not a decimal
    // number sets -11209 and gives (and applies) English.
    int32_t GetLanguage();
    void SetLanguage(int32_t code);
    // The language code the data root's settings file holds, as GetLanguage reads it (English when it
    // cannot be read), without making, changing or applying anything: what a start that must not go
    // on speaks.
    static int32_t StoredLanguage();
    std::string GetUserEmail();
    std::string GetRecoveryEmail();
    void SetRecoveryEmail(const std::string& address);
    // Line 5, or "Windows" without it; applied through the style applier when one is set.
    std::string GetStyle();
    void SetStyle(const std::string& name);
    void SetStyleApplier(StyleApplier applier) { styleApplier_ = std::move(applier); }
    // Line 6; 0 without it or when it is not a decimal number.
    int32_t GetSessionDuration();
    // Writes line 6 (appended to a file of exactly six lines). A file of fewer than six lines is
    // damaged: it stays as it is and the error is -11209.
    void SetSessionDuration(int32_t code);

    // The password session, the password in memory only and the signed session file "juv_param.txt"
    // (SignedSession). Safe from any thread.
    // The master key pair that signs and verifies the file; the certificate layer supplies it, and it
    // must outlive every session operation (they throw Exception without one).
    void SetSessionSigner(SessionSigner* signer) { session_.SetSigner(signer); }
    void SetSessionClock(PasswordSession::Clock clock) { session_.SetClock(std::move(clock)); }
    // Told whenever the session's password stops serving (see PasswordSession::SetEndListener): the
    // holders of what it opened drop it then.
    void SetSessionEndListener(PasswordSession::EndListener listener) { session_.SetEndListener(std::move(listener)); }
    // Told once CreateSession has opened a session, outside the session's lock: the holders of what it
    // opens may open it then, asking for the password.
    void SetSessionOpenListener(std::function<void()> listener) { sessionOpenListener_ = std::move(listener); }
    // Opens a session for the password with the duration code (0 until the program ends, 1 ten minutes,
    // 2 one hour, 3 ten hours; any other code ends at the worker's next pass): the signed file is
    // written, then the password is held. Nothing changes on a failure: a password of more than 255
    // characters (-10104), the random source (-12), the master key pair (the signer's code); a file
    // that cannot be written throws Exception.
    void CreateSession(const std::string& password, int32_t code);
    // Keeps the held password only while the session file names its session (see PasswordSession).
    void LoadSession();
    // True when the session file is present, complete, names the session held in memory, which is
    // still open, and is signed by the master key pair. A master certificate the store cannot give
    // leaves its code in the error.
    bool IsSessionValid();
    // The master password of the open session, in its 8-bit form (each byte one character, so the
    // password's 8-bit form is unchanged); "" without an open session.
    Wiped<std::string> GetSessionPassword() override;
    void ClearSessionShare1();
    void ClearSessionShare2();
    // For the session worker: ends a session whose time is up (or that can no longer give the
    // password), deleting its file; true when it ended one.
    bool EndSessionIfExpired();

    // The master-password hash: the upper-case hexadecimal SHA3-256 of the password's 8-bit form (the
    // low byte of each UTF-16 unit) up to its first zero byte. A password of more than 255 characters
    // is refused (-10104): "" and the error.
    std::string HashMasterPassword(const std::string& password);
    // Whether the password's hash is line 0 of the settings file (compared in constant time), as the
    // password prompt checks it. Throws Exception without the file.
    bool IsMasterPassword(const std::string& password);
    // Writes the whole settings file for a new installation: the hash, the language code, "0", the two
    // addresses, "Windows", "0". Nothing is written when the hash fails. With staged files, the file is
    // staged and takes its place at their commit.
    void CreateSettingsFile(const std::string& password, int32_t language, const std::string& email,
                            const std::string& recoveryEmail, StagedFiles* staged = nullptr);
    // Replaces line 0 with the new password's hash; nothing changes when the hash fails. Throws
    // Exception without the file. With staged files, the new settings file is staged and replaces the
    // old one at their commit.
    void ChangePassword(const std::string& newPassword, StagedFiles* staged = nullptr);

    // The salt of every password-derived key: 64 upper-case hexadecimal characters on the one line of
    // the salt file, written once and kept read-only (0400). Creates it when it is missing, unless
    // private-key files already exist after the first run (-11258: a new salt would not open what the
    // old one protects). A random-source failure (-12) creates nothing. Throws Exception when the file
    // cannot be written or read.
    void EnsureSalt();
    // The salt text, read once and then kept; "" while the salt file does not exist.
    std::string GetSalt();

    // The hardware address of the last adapter, in the system's order, that has one and whose first
    // IPv4 address is not "0.0.0.0", as two upper-case hexadecimal digits per byte joined by "-"; ""
    // when none qualifies. The adapter list's exception passes through.
    std::string GetMacAddress();
    // The machine identifier: base64url with "=" padding (44 characters) of the SHA3-256 of that text.
    // A failure of the hash or the conversion sets the error and gives "".
    std::string GetMachineId() override;
    void SetAdapterLister(NetworkAdapterLister lister) { adapterLister_ = std::move(lister); }

    // The daily log. Safe from any thread: one lock guards the lines and the file.
    // Opens today's log to append to it when it exists (its earlier lines are not read), else creates
    // it empty; anything at its path but a regular file of the user's is left as it is, and the run
    // logs to the day's own file beside it, or, when that one is refused too, throws (DailyLog).
    void OpenLog();
    // Appends "OPENED: " (in the current language) + date + " " + time and saves, creating the file
    // when it is missing.
    void LogOpened();
    // Appends the line; writes it to the file only when the log is open and its file exists. Lines
    // logged before OpenLog are kept in memory and follow the day's earlier lines at the next save.
    void Log(const std::string& line) override;
    // Appends "CLOSED: " + date + " " + time and "********", saves when the file exists, then ends the
    // password session and deletes its file (-12344 when that fails, and the log stays open). Later
    // lines are dropped.
    void CloseLog();
    // A copy of the run's lines logged so far, its last ones when they pass kLogLinesKept bytes.
    std::vector<std::string> GetLogLines() const;

    // "a;b;" gives a and b: each ";" ends an item (an empty one too); text after the last ";" is left out.
    std::vector<std::string> SplitAddresses(const std::string& text);
    // Each item followed by "; ".
    std::string JoinAddresses(const std::vector<std::string>& addresses);

private:
    void ApplyStyle(const std::string& name) const;
    bool KeyFilesExist() const;

    std::string dataDir_;
    std::string parametersDir_;
    std::string logDir_;
    std::string attachmentsDir_;
    std::string versionText_;
    bool firstRun_ = false;
    bool firstShowPending_ = false;
    bool loggedIn_ = false;
    std::atomic<int32_t> error_{0};
    StyleApplier styleApplier_;
    std::function<void()> sessionOpenListener_;
    NetworkAdapterLister adapterLister_ = ListNetworkAdapters;
    SettingsFile settings_;
    DailyLog log_;
    SignedSession session_;
    SaltFile salt_;
};

// The process-wide settings object, set and cleared by the shared objects. The program hands the
// settings on instead of reading this; the tests check through it that a run's end lets them go.
extern TParameters* AppParameters;

}  // namespace juv
