/*
 * Builds the address list's rows from the address book and the certificate store, and acts on the
 * checked rows. Fill rebuilds rows_ and the view together, so view row i is rows_[i], which
 * ListViewAddressItemChecked relies on. RowOf decides whether a contact shows and with what
 * caption and validity. EntryOf gives the key kept in checkedAddresses: a certificate identifier
 * when browsing, an address when picking. Each call on the store or the book is followed by
 * ErrorTest on that same object.
 */
#include "ui/presenters/AddressListPresenter.h"

#include <algorithm>
#include <memory>

#include "services/ErrorManagement.h"
#include "services/Language.h"
#include "services/OperationTrace.h"
#include "ui/presenters/ErrorTest.h"

namespace juv {

namespace {

constexpr int kTraceShow = 33;
constexpr int kTraceDelete = 34;
constexpr int kTraceVerify = 35;
constexpr int kTraceSearch = 36;

// Plain substring test; an empty part is found in any text, so an empty search keeps every
// contact.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The message of a full check's code; nothing for a code the table does not name.
std::optional<std::string> VerificationMessage(int32_t code) {
    const TLanguage& language = CurrentLanguage();
    // Code 0 is the valid case. kStoreNotSignedByAuthority takes the error table's own text. A
    // code not listed here makes Verify1Click show nothing.
    switch (code) {
        case 0:
            return language.Get(Text::certificateValid);
        case kCertExpired:
            return language.Get(Text::certificateExpired);
        case kIssuerNotFound:
            return language.Get(Text::certificateNotSigned);
        case kCertRevoked:
            return language.Get(Text::certificateRevokedStatus);
        case kChainBroken:
            return language.Get(Text::certificateCompromised);
        case kStoreNotSignedByAuthority:
            return GetErrorText(code);
        default:
            return std::nullopt;
    }
}

}  // namespace

void AddressListPresenter::FormShow() {
    OperationTrace trace(log_, kTraceShow);
    // Clearing the checks before the fill means no row comes up checked, whatever an earlier show
    // or pick left.
    checkedAddresses.clear();
    Fill("");
    trace.End();
}

void AddressListPresenter::SearchBox1InvokeSearch(const std::string& search) {
    OperationTrace trace(log_, kTraceSearch);
    Fill(search);
    trace.End();
}

void AddressListPresenter::Fill(const std::string& search) {
    // Both are emptied here and appended in the same order below, which keeps view rows and rows_
    // aligned.
    rows_.clear();
    view_.ClearRows();
    const int32_t count = addressBook_.GetCount();
    ErrorTest(log_, addressBook_);
    for (int32_t i = 0; i < count; ++i) {
        const std::unique_ptr<TContact> contact = addressBook_.GetContact(i);
        ErrorTest(log_, addressBook_);
        // The test is case-sensitive and either field may match: with "Dup", a contact named
        // "Dupont" stays whatever its address, and one named "dupont" stays only if its address
        // contains "Dup".
        if (!Contains(contact->GetEmailAddress(), search) && !Contains(contact->GetName(), search)) continue;
        const std::optional<AddressRow> row = RowOf(*contact);
        // Contacts that RowOf rejects leave no row, so they cannot be checked.
        if (!row) continue;
        rows_.push_back(*row);
        // A row comes up checked when its entry is already in checkedAddresses, which is how
        // checks survive a new search.
        view_.AddRow(*row, IsChecked(EntryOf(*row)));
    }
}

std::optional<AddressRow> AddressListPresenter::RowOf(const TContact& contact) {
    // A sender is one of the user's accounts, each of which has its own certificate.
    if (!contact.GetHasCertificate()) {
        // Outside sender mode, a contact without certificate gets a row with no identifier and no
        // validity, and IsRefused counts that row as not refused.
        if (pickMode == kPickSenderMode) return std::nullopt;
        return AddressRow{contact.GetName(), contact.GetEmailAddress(), "", std::nullopt};
    }
    const int32_t index = store_.GetIndexByEmail(contact.GetEmailAddress());
    ErrorTest(log_, store_);
    const std::unique_ptr<TCertificate> certificate = store_.GetCertificate(index);
    ErrorTest(log_, store_);
    // The certificate is found through the contact's address; a null certificate drops the row.
    if (!certificate) return std::nullopt;
    const int32_t validity = store_.CheckCertificateOffline(index);
    // In sender mode only the store's own certificates are listed.
    if (pickMode == kPickSenderMode) {
        const bool own = store_.IsOwn(index);
        ErrorTest(log_, store_);
        if (!own) return std::nullopt;
    }
    const TInfoCert& info = certificate->GetInfoCert();
    // The caption comes from the certificate rather than the book: first name, a blank, then last
    // name.
    return AddressRow{info.GetFirstName() + " " + info.GetLastName(), info.GetEmail(), info.GetId(), validity};
}

std::string AddressListPresenter::EntryOf(const AddressRow& row) const {
    // Delete1Click and Verify1Click look certificates up by identifier, so browsing keeps
    // identifiers; a pick's result is addresses.
    return pickMode == kBrowseMode ? row.uid : row.email;
}

bool AddressListPresenter::IsChecked(const std::string& entry) const {
    return !entry.empty() &&
           std::find(checkedAddresses.begin(), checkedAddresses.end(), entry) != checkedAddresses.end();
}

void AddressListPresenter::ListViewAddressItemChecked(size_t row, bool checked) {
    if (row >= rows_.size()) return;
    const AddressRow& shown = rows_[row];
    const std::string entry = EntryOf(shown);
    if (!checked) {
        if (const auto found = std::find(checkedAddresses.begin(), checkedAddresses.end(), entry);
            found != checkedAddresses.end())
            checkedAddresses.erase(found);
        return;
    }
    // Only picks refuse. Browsing can check an invalid certificate to delete or verify it. The box
    // is unticked without being reported back, and the raise ends the handler before the entry is
    // added.
    if (pickMode != kBrowseMode && shown.IsRefused()) {
        view_.SetRowChecked(row, false);
        LogAndRaise(log_, GetErrorText(*shown.validity));
    }
    // An empty entry, a browse row without certificate, is not recorded even though its box is
    // ticked.
    if (!entry.empty()) checkedAddresses.push_back(entry);
}

void AddressListPresenter::Import1Click() {
    // The import box is set for a correspondent's certificate with no expected address. The
    // FormShow after the modal refills the list and also clears the checks.
    importBox_.ownCertificateMode = false;
    importBox_.expectedEmail.clear();
    host_.ShowModal(Dialog::ImportCert);
    FormShow();
}

void AddressListPresenter::Export1Click() {
    if (checkedAddresses.empty()) {
        dialogs_.ShowMessage(CurrentLanguage().Get(Text::selectAnEmail));
        return;
    }
    host_.ShowModal(Dialog::ExportCert);
}

void AddressListPresenter::Delete1Click() {
    OperationTrace trace(log_, kTraceDelete);
    // With no check, the message is shown and the loop runs zero times.
    if (checkedAddresses.empty()) dialogs_.ShowMessage(CurrentLanguage().Get(Text::selectAnEmail));
    for (const std::string& uid : checkedAddresses) {
        const int32_t index = store_.GetIndexByUID(uid);
        ErrorTest(log_, store_);
        // An identifier the store does not find gives a negative index and is skipped.
        if (index < 0) continue;
        // The address is read before the deletion because the contact is then removed by address.
        const std::string address = store_.GetEmail(index);
        ErrorTest(log_, store_);
        store_.DeleteCertificate(index);
        ErrorTest(log_, store_);
        addressBook_.DeleteContact(address);
        ErrorTest(log_, addressBook_);
    }
    trace.End();
}

void AddressListPresenter::Verify1Click() {
    OperationTrace trace(log_, kTraceVerify);
    if (checkedAddresses.empty()) {
        dialogs_.ShowMessage(CurrentLanguage().Get(Text::selectAnEmail));
    } else {
        // Only the earliest checked entry is verified. An identifier that is not found shows
        // nothing.
        const int32_t index = store_.GetIndexByUID(checkedAddresses.front());
        ErrorTest(log_, store_);
        if (index >= 0)
            if (const std::optional<std::string> message = VerificationMessage(store_.CheckCertificate(index)))
                dialogs_.ShowMessage(*message);
    }
    trace.End();
}

}  // namespace juv
