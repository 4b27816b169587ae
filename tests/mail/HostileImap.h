// A scripted IMAP server on loopback that plays a hostile one: its mailboxes hold mails whose
// envelopes declare what the test says, and it answers a fetch of whole messages as the test says.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/MailTestServer.h"

namespace mailtest {

// A message of a mailbox of HostileImap, and what its envelope declares.
struct DeclaredMail {
    uint32_t uid;
    std::string subject;
    uint64_t size;
};

// What HostileImap answers a fetch of whole messages: the untagged answers for the UIDs asked.
using BodiesAnswer = std::function<std::string(const std::vector<uint32_t>& asked)>;

inline void AppendBodyAnswer(std::string& answer, uint32_t uid, const std::string& message) {
    answer.append("* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " BODY[] {" +
                  std::to_string(message.size()) + "}\r\n");
    answer.append(message).append(")\r\n");
}

// A server behind STARTTLS (a certificate of juvtest::TestCertificates) whose mailboxes hold the
// declared mails: it opens them (SELECT or EXAMINE) with UIDVALIDITY 7, answers the envelope fetch as
// declared, the fetch of whole messages with bodies(), and everything else with OK.
inline juvtest::MailTestServer::Options HostileImap(std::map<std::string, std::vector<DeclaredMail>> boxes,
                                                    BodiesAnswer bodies) {
    const auto& certs = juvtest::TestCertificates::Get();
    juvtest::MailTestServer::Options o;
    o.certFile = certs.localhostCert;
    o.keyFile = certs.localhostKey;
    o.greeting = "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n";
    auto selected = std::make_shared<std::string>();
    o.script = [base = juvtest::ImapScript("IMAP4rev1 AUTH=PLAIN SASL-IR UIDPLUS MOVE"), boxes, bodies,
                selected](const std::string& line) -> juvtest::MailTestServer::Reply {
        const std::vector<std::string> words = juvtest::WordsOf(line);
        if (words.size() < 3) return base(line);
        const std::string done = words[0] + " OK done\r\n";
        if (const std::string verb = juv::AsciiUpper(words[1]); verb == "SELECT" || verb == "EXAMINE") {
            *selected = words[2];
            return {"* " + std::to_string(boxes.at(*selected).size()) + " EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n" +
                    done};
        }
        if (words.size() < 5 || words[1] != "UID" || words[2] != "FETCH") return base(line);
        if (line.find("BODY.PEEK[]") != std::string::npos) return {bodies(juvtest::UidsOfSet(words[3])) + done};
        std::string answer;
        for (const DeclaredMail& m : boxes.at(*selected))
            answer +=
                "* " + std::to_string(m.uid) + " FETCH (UID " + std::to_string(m.uid) + " FLAGS () RFC822.SIZE " +
                std::to_string(m.size) + " ENVELOPE (\"Mon, 1 Jan 2024 10:00:00 +0000\" \"" + m.subject +
                "\" ((NIL NIL \"bob\" \"example.test\")) NIL NIL ((NIL NIL \"eve\" \"example.test\")) NIL NIL NIL "
                "NIL))\r\n";
        return {answer + done};
    };
    return o;
}

// Program mails ("[JUV_00_" + UID + "]") that declare one byte each and are sent whole at the sizes
// given (a From header, then filler), for the fetch of whole messages, answered in the UIDs' order.
struct UnderstatedMails {
    std::vector<DeclaredMail> declared;
    BodiesAnswer bodies;
};

inline UnderstatedMails Understated(const std::vector<std::pair<uint32_t, size_t>>& sizes) {
    auto messages = std::make_shared<std::map<uint32_t, std::string>>();
    UnderstatedMails mails;
    for (const auto& [uid, size] : sizes) {
        const std::string tag = "[JUV_00_" + std::to_string(uid) + "]";
        mails.declared.push_back({uid, tag, 1});
        std::string& message = (*messages)[uid] = "From: bob@example.test\r\nSubject: " + tag + "\r\n\r\n";
        message.resize(size, 'x');
    }
    mails.bodies = [messages](const std::vector<uint32_t>& asked) {
        size_t size = 0;
        for (const uint32_t uid : asked) size += messages->at(uid).size() + 100;
        std::string answer;
        answer.reserve(size);
        for (const uint32_t uid : asked) AppendBodyAnswer(answer, uid, messages->at(uid));
        return answer;
    };
    return mails;
}

// The UID sets of the commands the client sent that begin with words, in their order.
inline std::vector<std::string> SetsOf(const std::string& received, const std::string& words) {
    std::vector<std::string> sets;
    std::istringstream in(received);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = juvtest::WordsOf(line);
        if (w.size() > 3 && line.find(" " + words + " ") != std::string::npos) sets.push_back(w[3]);
    }
    return sets;
}

}  // namespace mailtest
