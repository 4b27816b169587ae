/*
 * Checks for and installs program updates through the maker's server and the authority's pinned
 * root. IsUpdateAvailable sends the running program's digest. DownloadUpdate then asks both
 * announced digests before it creates the private folder and fetches and extracts both archives.
 * StartUpdate rehashes each extracted file, compares it with its announcement and checks the
 * root's signature. Only then does it make both files executable, start the updater with this
 * process's id and end the program. The worker's half and the user-interface half share only the
 * UpdateSetup paths and the DownloadedUpdate returned between them.
 */
#include "ui/presenters/DownloadUpdate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <vector>

#include "crypto/SHA2.h"
#include "platform/DataRoot.h"
#include "platform/Deployment.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/ZipFile.h"
#include "services/AuthorityRequest.h"
#include "services/Converter.h"
#include "services/ErrorManagement.h"
#include "services/Language.h"

namespace juv {

namespace {

// A SHA-256 digest is 32 bytes, so its hexadecimal form is 64 characters.
constexpr size_t kDigestChars = 64;
constexpr size_t kSignatureChars = 256;
// Two hexadecimal characters make one byte, so the 256 characters fill a 128-byte buffer.
constexpr size_t kSignatureBytes = kSignatureChars / 2;
using Digest = std::array<uint8_t, 32>;

// Trailing slashes go, so that a link standing in the folder's place is removed as a link rather
// than resolved through the slash. For example, "/c/Update//" gives "/c/Update"; "/" stays "/".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The SHA-256 of the file; a failure is logged and thrown in the current language.
Digest HashFile(LogSink& log, const std::string& path) {
    Digest digest{};
    // The second argument asks for the 256-bit variant; any nonzero code is a failure, worded in
    // the current language's code.
    if (const int code = SHA2HashFile(path.c_str(), 256, digest.data()); code != 0) {
        const std::string text = GetCryptoErrorText(code, CurrentLanguage().GetCode());
        log.Log(text);
        throw SystemError(text);
    }
    return digest;
}

// The announced digest is compared as an exact string, so both must use the same letter case.
std::string Hex(std::span<const uint8_t> bytes) { return TConverter().BytesToHex(bytes); }

// Only a client stopped on purpose counts as a stop; every other failure, HTTP or not, is logged
// instead.
bool IsStop(const std::exception& failure) {
    const auto* http = dynamic_cast<const HttpException*>(&failure);
    return http != nullptr && http->failure() == HttpFailure::Stopped;
}

// The archive name is percent-encoded before it joins the maker's base address.
std::string UpdateAddress(std::string_view archive) {
    return GetDeploymentValue(Deployment::MakerBaseAddress) + "JUV/Update/" + PercentEncode(archive);
}

}  // namespace

// /proc/self/exe is the running program's file; a failed read leaves the path empty, its error
// ignored.
UpdateSetup CurrentUpdateSetup() {
    std::error_code ignored;
    return {std::filesystem::read_symlink("/proc/self/exe", ignored).string(), GetAppCacheFolder() + "/Update/",
            kMaxUpdateBytes};
}

// Only the last extension goes: "a.b.exe" gives "a.b", and a name without a dot stays whole.
std::string NameLessExtension(std::string_view name) { return std::filesystem::path(name).stem().string(); }

TDownUpd::TDownUpd(TAuthorityClient& authority, const HttpClient& requests, UserDialogs& dialogs, DesktopShell& shell,
                   LogSink& log, std::function<void()> endProgram, UpdateSetup setup)
    : authority_(authority),
      requests_(requests),
      dialogs_(dialogs),
      shell_(shell),
      log_(log),
      endProgram_(std::move(endProgram)),
      setup_(std::move(setup)) {}

std::string TDownUpd::ProgramName() const { return std::filesystem::path(setup_.program).filename().string(); }

bool TDownUpd::IsUpdateAvailable() {
    // Hashing runs before the try, so an unreadable program file propagates instead of reading as
    // no update.
    const std::string request = "ISUPDA" + Hex(HashFile(log_, setup_.program)) + ProgramName();
    try {
        return AuthorityRequest(requests_, request) == "TRUE";
    } catch (const Exception&) {
        return false;  // no connection, a refused certificate, an HTTP error: no update today
    }
}

bool TDownUpd::CanReplaceProgram() const {
    const std::string folder = std::filesystem::path(setup_.program).parent_path().string();
    // access checks the folder with the real user's rights; a folder that cannot be written means
    // no replacement.
    return ::access(folder.c_str(), W_OK) == 0;
}

void TDownUpd::CleanUpdateFolder() {
    std::error_code error;
    // The folder is left untouched when it is missing, since remove_all then reports no error.
    std::filesystem::remove_all(WithoutTrailingSlash(setup_.updateFolder), error);
    if (error) throw SystemError(std::to_string(error.value()));
}

std::optional<DownloadedUpdate> TDownUpd::DownloadUpdate(TIdHTTPProgress& client) {
    try {
        return Download(client);
    } catch (const std::exception& e) {
        std::error_code ignored;
        // A stop removes whatever was downloaded, unlogged; any other failure is logged and leaves
        // the folder as it is.
        if (IsStop(e))
            std::filesystem::remove_all(WithoutTrailingSlash(setup_.updateFolder), ignored);
        else
            log_.Log(e.what());
        return std::nullopt;
    }
}

DownloadedUpdate TDownUpd::Download(TIdHTTPProgress& client) {
    const std::string program = ProgramName();
    const std::string updater(kUpdaterProgramName);
    // Both digests are asked before the folder exists, so a short answer stops with nothing
    // created or downloaded; braced initialisation asks the program's first.
    DownloadedUpdate update{AskDigest(program), AskDigest(updater)};
    bool created = false;
    if (const std::error_code error = CreatePrivateFolder(setup_.updateFolder, created))
        throw SystemError("Cannot create the update folder: " + error.message());
    // The program's archive is named after its stem, the updater's after its full name, each with
    // ".zip".
    Fetch(client, NameLessExtension(program) + ".zip", program);
    Fetch(client, updater + ".zip", updater);
    return update;
}

UpdateOutcome TDownUpd::StartUpdate(const DownloadedUpdate& update) {
    try {
        return VerifyAndStart(update);
    } catch (const std::exception& e) {
        log_.Log(e.what());
        return UpdateOutcome::Stopped;
    }
}

UpdateOutcome TDownUpd::VerifyAndStart(const DownloadedUpdate& update) {
    // The program is checked before the updater; the first refusal returns, and nothing has been
    // made executable.
    for (const auto& [file, announced] :
         {std::pair{ProgramName(), update.program}, std::pair{std::string(kUpdaterProgramName), update.updater}})
        if (const auto refusal = Refusal(file, announced)) return *refusal;
    Start();
    return UpdateOutcome::Started;
}

AnnouncedDigest TDownUpd::AskDigest(std::string_view name) const {
    // The answer is split by UTF-16 units: 64 digest units, then 256 signature units; anything
    // beyond 320 is ignored, and fewer throws.
    const std::u16string text = Utf8ToUtf16(AuthorityRequest(requests_, "DOWUPD" + std::string(name)));
    if (text.size() < kDigestChars + kSignatureChars)
        throw SystemError("The server's digest of \"" + PrintableText(name) + "\" is incomplete: nothing downloaded");
    const std::u16string_view units(text);
    return {Utf16ToUtf8(units.substr(0, kDigestChars)), Utf16ToUtf8(units.substr(kDigestChars, kSignatureChars))};
}

// Downloads the archive into the update folder and takes the one file out of it, not executable.
void TDownUpd::Fetch(TIdHTTPProgress& client, std::string_view archive, std::string_view file) const {
    const std::string archivePath = setup_.updateFolder + std::string(archive);
    client.DownloadFile(UpdateAddress(archive), archivePath);
    // Extraction is capped at maxFileBytes for the one entry taken out.
    ExtractZipEntry(archivePath, file, setup_.updateFolder + std::string(file), setup_.maxFileBytes);
}

std::optional<UpdateOutcome> TDownUpd::Refusal(std::string_view file, const AnnouncedDigest& announced) {
    const Digest digest = HashFile(log_, setup_.updateFolder + std::string(file));
    // The signature is checked only for a digest that already matches the announcement.
    if (Hex(digest) != announced.digestHex) {
        dialogs_.ShowMessage(CurrentLanguage().Get(Text::updateIntegrityWrong));
        return UpdateOutcome::IntegrityWrong;
    }
    if (!SignedByRoot(digest, announced.signatureHex)) {
        dialogs_.ShowMessage(CurrentLanguage().Get(Text::updateSignatureInvalid));
        return UpdateOutcome::SignatureInvalid;
    }
    return std::nullopt;
}

bool TDownUpd::SignedByRoot(std::span<const uint8_t> digest, const std::string& signatureHex) {
    TConverter converter;
    std::vector<uint8_t> signature(kSignatureBytes, 0);
    // Text that is not hexadecimal, or that fails to convert into the 128 bytes, is never
    // verified.
    if (!converter.IsHex(signatureHex) || converter.HexToBytes(signatureHex, signature) != 0) return false;
    TCertificate& root = authority_.GetCertificate();
    // The authority's certificate must be the pinned root, and VerifySignature must return 0.
    return IsPinnedRoot(root) && root.VerifySignature(digest, signature) == 0;
}

// Both files verified: they become executable for the user alone, and the updater takes over.
void TDownUpd::Start() {
    const std::string updater = setup_.updateFolder + std::string(kUpdaterProgramName);
    const std::string program = setup_.updateFolder + ProgramName();
    // 0700 gives the owner alone read, write and execute; a failure throws, and StartUpdate logs
    // it as Stopped.
    for (const std::string& file : {updater, program})
        if (::chmod(file.c_str(), 0700) != 0) throw SystemError("Cannot make \"" + file + "\" executable");
    // The updater receives this process's id, the new program and the file it replaces, then the
    // application is asked to end.
    shell_.LaunchProcess(updater, {std::to_string(::getpid()), program, setup_.program});
    endProgram_();
}

}  // namespace juv
