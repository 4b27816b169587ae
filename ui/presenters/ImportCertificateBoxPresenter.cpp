/*
 * Imports certificates into the store and gives each stored certificate a contact. Pasted text, a
 * single certificate file, or a list file goes through the store; the identifiers found by parsing
 * the same input are then looked up in the store, and the book gains a contact for each address it
 * lacks. Every store or book call is followed by ErrorTest, which logs and throws on the first
 * failure. The store's own error code is raised only after the contacts are added, so certificates
 * a list import did keep still get theirs.
 */
#include "ui/presenters/ImportCertificateBoxPresenter.h"

#include <filesystem>

#include "platform/LineFile.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "ui/presenters/ErrorTest.h"

namespace juv {

namespace {

constexpr int kTraceImportText = 137;
constexpr int kTraceImportFile = 138;
constexpr int32_t kListFile = 1;
constexpr int32_t kCertificateFile = 0;

std::string IdOfText(std::string_view text) {
    TCertificate certificate;
    // A text that does not parse yields "", which AddContacts skips.
    return certificate.FromString(text) == 0 ? certificate.GetInfoCert().GetId() : "";
}

std::string IdOfFile(const std::string& path) {
    TCertificate certificate;
    return certificate.LoadFromFile(path) == 0 ? certificate.GetInfoCert().GetId() : "";
}

// The identifiers of a list file's certificates, line 1 on.
std::vector<std::string> IdsOfList(const std::string& path) {
    std::vector<std::string> lines;
    std::vector<std::string> uids;
    // A list that cannot be read gives no identifiers; the store's import reports its own error.
    if (ReadLineFile(path, lines)) return uids;
    // Index 0 is skipped. Each later line is parsed as a certificate text, and a line that does
    // not parse yields "".
    for (size_t i = 1; i < lines.size(); ++i) uids.push_back(IdOfText(lines[i]));
    return uids;
}

}  // namespace

ImportCertBoxTexts ImportCertBoxPresenter::FormShow() {
    // Each show starts with imported cleared, so a caller reads only the outcome of this showing.
    imported = false;
    const TLanguage& language = CurrentLanguage();
    ImportCertBoxTexts texts;
    texts.caption = language.Get(Text::importTitle);
    texts.pasteLabel = language.Get(Text::pasteCertificate);
    texts.passwordLabel = language.Get(Text::andKeyPassword);
    texts.importButton = language.Get(Text::importButton);
    // Own-certificate mode hides the paste area and asks for a certificate and a required key
    // file, instead of an optional one.
    texts.pasteAreaVisible = !ownCertificateMode;
    texts.fileLabel = language.Get(ownCertificateMode ? Text::enterCertificateToImport : Text::orEnterCertificatesFile);
    texts.keyFileLabel = language.Get(ownCertificateMode ? Text::enterKeyFile : Text::ifYoursEnterKeyFile);
    return texts;
}

bool ImportCertBoxPresenter::CanImportFile(const std::string& path) {
    std::error_code ignored;
    // Any filesystem error counts as "not a file", so the button stays disabled and no exception
    // leaves this call.
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

void ImportCertBoxPresenter::OKImportStringButtonClick(const std::string& text) {
    // Returning before the trace starts means an empty paste leaves no trace entry.
    if (text.empty()) return;
    OperationTrace trace(parameters_, kTraceImportText);
    const int32_t code = store_.ImportCertificateText(text);
    // The message is read right after the import, before any later store call can change it.
    FinishImport(code, store_.GetErrorMessage(), {IdOfText(text)});
    // Reached only when FinishImport did not throw.
    imported = true;
    trace.End();
}

void ImportCertBoxPresenter::OKImportFileButtonClick(const std::string& certificatePath, const std::string& keyPath,
                                                     const std::string& keyPassword) {
    OperationTrace trace(parameters_, kTraceImportFile);
    // A missing certificate file is refused first, whatever is in the key field.
    if (!CanImportFile(certificatePath)) LogAndRaise(parameters_, Text::enterCertificateFile);
    // An existing key file alone selects the own-certificate import, and it passes expectedEmail,
    // which is "" for a correspondent's box.
    if (CanImportFile(keyPath))
        ImportOwnCertificate(certificatePath, keyPath, keyPassword, expectedEmail);
    else if (ownCertificateMode)
        LogAndRaise(parameters_, Text::enterKeyFile);
    else
        ImportCertificateFile(certificatePath);
    imported = true;
    trace.End();
}

void ImportCertBoxPresenter::ImportOwnCertificate(const std::string& certificatePath, const std::string& keyPath,
                                                  const std::string& keyPassword, const std::string& email) {
    store_.ImportOwnCertificate(certificatePath, keyPath, keyPassword, parameters_.GetSessionPassword().get(), email,
                                parameters_.GetSalt());
    // A refused import throws here, before any contact is added.
    ErrorTest(parameters_, store_);
    AddContacts({IdOfFile(certificatePath)});
}

void ImportCertBoxPresenter::ImportCertificateFile(const std::string& path) {
    const int32_t kind = store_.IsCertificateList(path);
    // The kind is checked only after ErrorTest, since it means nothing when the store failed.
    ErrorTest(parameters_, store_);
    if (kind == kCertificateFile) {
        const int32_t code = store_.ImportCertificateFile(path);
        FinishImport(code, store_.GetErrorMessage(), {IdOfFile(path)});
    } else if (kind == kListFile) {
        const int32_t code = store_.ImportCertificateList(path);
        FinishImport(code, store_.GetErrorMessage(), IdsOfList(path));
    }
}

void ImportCertBoxPresenter::FinishImport(int32_t code, const std::string& message,
                                          const std::vector<std::string>& uids) {
    // A list import passes over the certificates it refuses and keeps the others: they get their
    // contacts before the refusal is shown.
    AddContacts(uids);
    // The contacts are added before this raise, so a partial list import still leaves contacts for
    // what it stored.
    if (code != 0) LogAndRaise(parameters_, message);
}

void ImportCertBoxPresenter::AddContacts(const std::vector<std::string>& uids) {
    for (const std::string& uid : uids) {
        if (uid.empty()) continue;
        const int32_t index = store_.GetIndexByUID(uid);
        ErrorTest(parameters_, store_);
        // A negative index means the store does not hold that identifier, so no contact is added.
        if (index < 0) continue;
        const std::unique_ptr<TCertificate> certificate = store_.GetCertificate(index);
        ErrorTest(parameters_, store_);
        // A null certificate or one with an error is skipped silently, without raising.
        if (certificate && certificate->GetError() == 0) AddContact(*certificate);
    }
}

void ImportCertBoxPresenter::AddContact(const TCertificate& certificate) {
    const TInfoCert& info = certificate.GetInfoCert();
    // The address is the key: an existing contact with it is left as it is, and its name is not
    // updated.
    const bool known = addressBook_.ContactExists(info.GetEmail());
    ErrorTest(parameters_, addressBook_);
    if (known) return;
    // The name is the first and last names joined by one space.
    addressBook_.AddContact(TContact(info.GetEmail(), info.GetFirstName() + " " + info.GetLastName(), true));
    ErrorTest(parameters_, addressBook_);
}

}  // namespace juv
