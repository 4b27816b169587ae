// The address list's handlers: the address book with each contact's certificate from the accounts'
// store ("MailsCert"), browsed (import, export, delete, verify) or picked from: the sending account
// among the own certificates, or recipients. Its result follows the check boxes: certificate
// identifiers when browsing, e-mail addresses when picking. A pick takes only certificates that are
// valid offline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mail/AddressBook.h"
#include "pki/CertManagement.h"
#include "services/LogSink.h"
#include "ui/presenters/DialogHost.h"
#include "ui/presenters/ImportCertificateBoxPresenter.h"
#include "ui/presenters/UserDialogs.h"

namespace juv {

constexpr int32_t kBrowseMode = 0;
constexpr int32_t kPickSenderMode = 1;
constexpr int32_t kPickRecipientsMode = 2;

struct AddressRow {
    std::string caption;  // the certificate's first and last name, else the contact's name
    std::string email;
    std::string uid;                  // "" for a contact without certificate
    std::optional<int32_t> validity;  // the certificate's offline validity code

    // Drawn in red: a certificate that is not valid offline, which no pick takes.
    bool IsRefused() const { return validity && *validity != 0; }
};

class AddressListView {
public:
    virtual ~AddressListView() = default;
    virtual void ClearRows() = 0;
    virtual void AddRow(const AddressRow& row, bool checked) = 0;
    // Changes the row's check box without reporting it back as the user's change.
    virtual void SetRowChecked(size_t row, bool checked) = 0;
};

class AddressListPresenter {
public:
    // Each must outlive the presenter; the import box is the one Import shows, the log receives the
    // trace lines and the refusals.
    AddressListPresenter(AddressListView& view, TCertManager& store, TAddressBook& addressBook, UserDialogs& dialogs,
                         DialogHost& host, ImportCertBoxPresenter& importBox, LogSink& log)
        : view_(view),
          store_(store),
          addressBook_(addressBook),
          dialogs_(dialogs),
          host_(host),
          importBox_(importBox),
          log_(log) {}

    // The checked rows' entries, in the order they were checked.
    std::vector<std::string> checkedAddresses;
    // kBrowseMode, kPickSenderMode or kPickRecipientsMode; set by the caller before the show.
    int32_t pickMode = kBrowseMode;

    // Import, Export, Delete and Verify work on identifiers: browsing only.
    bool IsMenuEnabled() const { return pickMode == kBrowseMode; }
    const std::vector<AddressRow>& Rows() const { return rows_; }

    // Every show: the checks cleared and every contact listed.
    void FormShow();
    // The contacts whose address or name contains the text (case-sensitive; all for ""); the checks
    // made before stay, and their rows show them.
    void SearchBox1InvokeSearch(const std::string& search);
    // Keeps checkedAddresses in step with the row's check box. A pick of a certificate that is not
    // valid offline unticks the row and throws the logged text of its code.
    void ListViewAddressItemChecked(size_t row, bool checked);
    void Import1Click();
    void Export1Click();
    // Deletes each checked certificate (archived) with its contact; the rows stay until the next fill.
    void Delete1Click();
    // The full check of the first checked certificate, shown as its message.
    void Verify1Click();

private:
    void Fill(const std::string& search);
    std::optional<AddressRow> RowOf(const TContact& contact);
    std::string EntryOf(const AddressRow& row) const;
    bool IsChecked(const std::string& entry) const;

    AddressListView& view_;
    TCertManager& store_;
    TAddressBook& addressBook_;
    UserDialogs& dialogs_;
    DialogHost& host_;
    ImportCertBoxPresenter& importBox_;
    LogSink& log_;
    std::vector<AddressRow> rows_;
};

}  // namespace juv
