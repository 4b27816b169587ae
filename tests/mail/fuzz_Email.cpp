// libFuzzer: any bytes as a fetched mail, read as the synchronisation reads one: the message parsed,
// then taken into a mail whose body container is saved into the folder. Only MessageError may come
// out; every file made is a regular file directly inside the folder holding the bytes of one of the
// message's parts, and nothing lands beside the folder.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mail/Email.h"
#include "platform/Exception.h"
#include "platform/MimeMessage.h"
#include "platform/PrivateTemp.h"
#include "platform/Text.h"
#include "support/QuietLog.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class NoSession : public juv::SessionPasswordSource {
public:
    juv::Wiped<std::string> GetSessionPassword() override { return std::string(); }
};

struct World {
    World() { fs::create_directory(parts); }
    juvtest::TempDir dir;
    const fs::path parts = dir.path() / "parts";
    juvtest::QuietLog log;
    NoSession session;
};

World& TheWorld() {
    static World world;
    return world;
}

bool IsUtf8(const std::string& text) { return juv::ToValidUtf8(text) == text; }

// Every text the reader hands over is UTF-8, whatever bytes the headers and the body hold.
bool AllUtf8(const juv::MimeMessage& message) {
    std::vector<std::string> texts{message.from.name, message.from.address, message.subject, message.messageId,
                                   message.text.value_or("")};
    for (const auto* list : {&message.to, &message.cc, &message.bcc})
        for (const juv::MimeAddress& a : *list) texts.insert(texts.end(), {a.name, a.address});
    for (const juv::MimePart& part : message.parts)
        texts.insert(texts.end(), {part.fileName, part.contentType, part.charset});
    for (const auto& [name, value] : message.headers) texts.insert(texts.end(), {name, value});
    return std::all_of(texts.begin(), texts.end(), IsUtf8);
}

bool HoldsAPart(const fs::path& path, const juv::MimeMessage& message) {
    const juvtest::Bytes bytes = juvtest::ReadFile(path);
    return std::any_of(message.parts.begin(), message.parts.end(),
                       [&](const juv::MimePart& part) { return part.data == bytes; });
}

void CheckFiles(const juv::MimeMessage& message) {
    const World& w = TheWorld();
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(w.dir.path())) {
        if (entry.path() == w.parts) continue;
        if (entry.path().parent_path() != w.parts || entry.is_symlink() || !entry.is_regular_file() ||
            !HoldsAPart(entry.path(), message))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    juv::MimeMessage message;
    try {
        message = juv::MimeMessage::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const juv::MessageError&) {
        return 0;
    }
    if (!AllUtf8(message)) std::abort();
    World& w = TheWorld();
    juv::TEmail mail(w.log, w.session);
    mail.FromIdMessage(message, {"\\Seen"}, w.parts.string() + "/");
    if (mail.GetAttachments().size() > juv::kMaxMailParts) std::abort();
    CheckFiles(message);
    juv::EmptyFolder(w.parts.string() + "/");
    return 0;
}
