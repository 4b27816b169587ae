// Shared by the search dialog's suites: the peer-mail fixture with alice's and bob's own certificates
// and their "JUV" folders emptied on the real Dovecot of tests/peers, filled as delivery would through
// python's imaplib (imap_peer.py), which also reads the flags apart from our client; and program mails
// made for the sent store. Only these suites use alice's and bob's "JUV" (the others use their INBOX).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "mail/Email.h"
#include "mail/PeerMailFixture.h"
#include "platform/MimeMessage.h"
#include "ui/presenters/SearchFormPresenter.h"

namespace searchtest {

using namespace mailtest;

class SearchPeerTest : public PeerMailTest {
protected:
    SearchPeerTest() {
        Person(peers_.alice);
        Person(peers_.bob);
        for (const std::string& user : {peers_.alice, peers_.bob}) Peer(user, "delete", {"JUV"});
    }

    SearchServices Services(UserDialogs& dialogs) {
        return {*parameters_, accounts_, *store_, stores_.sent, dialogs, [] { return kSalt; }, kPatient};
    }
    const std::string& PasswordOf(const std::string& user) const {
        return user == peers_.alice ? peers_.alicePassword : peers_.bobPassword;
    }
    void AddAccount(const std::string& address) { AddPeerAccount(address, PasswordOf(address)); }
    std::string Peer(const std::string& user, const std::string& command, const std::vector<std::string>& args) {
        return ImapPeer(user, PasswordOf(user), command, args);
    }
    void Append(const std::string& user, const MimeMessage& message, const std::string& flags = "") {
        const std::string path = dir_.file("message.eml");
        juvtest::WriteFile(path, juvtest::AsBytes(message.ToBytes()));
        Peer(user, "append", {"JUV", flags, path});
    }
    nlohmann::json Flags(const std::string& user) { return nlohmann::json::parse(Peer(user, "flags", {"JUV"})); }

    // A program mail from `from` whose typed subject is `subject`, with `files` attached files, put into
    // the user's "JUV" or filed among the sent mails.
    void AppendProgramMail(const std::string& user, const std::string& from, const std::string& subject,
                           size_t files = 0, const std::string& flags = "") {
        Append(user, ProgramMail({from, {user}, subject, files}), flags);
    }
    void StoreSent(const std::string& from, const std::string& to, const std::string& subject, size_t files) {
        stores_.sent.Insert(ProgramMail({from, {to}, subject, files}));
        ASSERT_EQ(stores_.sent.GetError(), 0) << stores_.sent.GetErrorMessage();
    }
};

}  // namespace searchtest
