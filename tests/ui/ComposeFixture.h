// Shared by the compose dialog's suites: the dialog without a display over a mail suite's context and
// queue (the local stores alone, or with the mail peers), shown as the main window shows it, with the
// address list's picks, the user's answers and files scripted, and a mail view that opens what it stored.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "UiFakes.h"
#include "mail/Email.h"
#include "platform/PrivateTemp.h"
#include "support/TestSupport.h"
#include "testing/NoAddressRows.h"
#include "testing/RecordingComposeView.h"
#include "testing/RecordingMailView.h"
#include "ui/presenters/AddressListPresenter.h"
#include "ui/presenters/ImportCertificateBoxPresenter.h"
#include "ui/presenters/MailViewPresenter.h"
#include "ui/presenters/NewMessagePresenter.h"

namespace composetest {

using namespace juv;

// Postfix takes the domain but has no such mailbox: it refuses the recipient.
inline const std::string kRefused = "nobody@example.test";
inline const std::string kStranger = "stranger@example.test";  // in no address book

// MailSuite is LocalMailTest or a suite built on it: its mail context is made before the dialog and
// goes after it.
template <class MailSuite>
class ComposeFixture : public MailSuite {
protected:
    using MailSuite::book_;
    using MailSuite::context_;
    using MailSuite::dir_;
    using MailSuite::Folder;
    using MailSuite::parameters_;
    using MailSuite::Person;
    using MailSuite::run_;
    using MailSuite::store_;
    using MailSuite::stores_;

    ComposeFixture()
        : importBox_(*store_, book_, *parameters_),
          addressList_(listView_, *store_, book_, dialogs_, host_, importBox_, *parameters_),
          presenter_(view_, ComposeServices{context_, stores_.later, host_, addressList_, [this] { return online_; }},
                     dialogs_) {
        view_.presenter = &presenter_;
        host_.onShow[Dialog::AddressList] = [this] {
            pickModes_.push_back(addressList_.pickMode);
            if (!picks_.empty()) {
                addressList_.checkedAddresses = picks_.front();
                picks_.pop_front();
            }
        };
    }
    ~ComposeFixture() override {
        EXPECT_EQ(mailView_.openedWhileBusy, 0) << "the cursor is back before the dialog shows";
        EmptyPrivateFolders(*run_);
    }

    // Each with an own certificate and a contact, so that the store reads as each and a mail may go to each.
    void AddPeople(const std::vector<std::string>& people) {
        for (const std::string& person : people) {
            Person(person);
            book_.AddContact(TContact(person, person, true));
        }
    }
    // The dialog shown for the request, as the main window shows it.
    void Show(const ComposeRequest& request = {}) {
        presenter_.Prepare(request);
        presenter_.FormShow();
    }
    void PickTo(std::vector<std::string> addresses) {
        picks_.push_back(std::move(addresses));
        presenter_.edToClick();
    }
    // A file of the size attached through the open picker; its bytes.
    std::vector<uint8_t> Attach(const std::string& name, size_t size, uint64_t seed = 1) {
        return Attach(name, juvtest::SeededBytes(size, seed));
    }
    // A file of these bytes attached through the open picker; its bytes.
    std::vector<uint8_t> Attach(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_.file("files/" + name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        juvtest::WriteFile(path, bytes);
        dialogs_.openPaths.push_back(path);
        presenter_.btBrowseClick();
        return bytes;
    }
    // What a build leaves in the Parameters folder: containers and plain copies.
    std::vector<std::string> MailFilesLeft() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("__juv__") || name.starts_with("PJ_")) names.push_back(name);
        }
        return names;
    }
    // The account's folder opened in a mail view, and the mail of the row; the view shows it.
    std::unique_ptr<MailViewPresenter> Open(const std::string& account, MailFolder folder, size_t row = 0) {
        auto mailView = std::make_unique<MailViewPresenter>(mailView_, context_, dialogs_, [this] { return online_; });
        mailView->TreeViewAccountsClick(TreeNode{account, folder});
        EXPECT_GT(mailView->Rows().rows.size(), row);
        mailView->ListViewEmailClick(row);
        return mailView;
    }

    juvtest::NoAddressRows listView_;
    juvtest::ScriptedDialogs dialogs_;
    juvtest::RecordingDialogHost host_;
    ImportCertBoxPresenter importBox_;
    AddressListPresenter addressList_;
    std::deque<std::vector<std::string>> picks_;
    std::vector<int32_t> pickModes_;
    juvtest::RecordingComposeView view_;
    juvtest::RecordingMailView mailView_;
    bool online_ = true;
    NewMessagePresenter presenter_;
};

}  // namespace composetest
