// libFuzzer: any bytes as the address book of Thunderbird's first profile, as abook.sqlite when they
// start as an SQLite database does and as abook.mab otherwise. Only SqliteError (a damaged database)
// may come out, and every address read from abook.mab holds "@" and neither "<" nor a blank.
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzHome.h"
#include "mail/OutlookContacts.h"
#include "platform/SqliteDatabase.h"
#include "support/QuietLog.h"

namespace {

struct World {
    World() {
        if (!mailtest::FuzzHome::Write(home.Home() / ".thunderbird/profiles.ini",
                                       "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n"))
            std::abort();
    }
    std::filesystem::path Profile() const { return home.Home() / ".thunderbird/abc.default"; }
    mailtest::FuzzHome home;
    juvtest::QuietLog log;
};

World& TheWorld() {
    static World world;
    return world;
}

bool IsMorkAddress(const std::string& address) {
    return address.find('@') != std::string::npos && address.find_first_of("< \n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool sqlite = bytes.starts_with(std::string_view("SQLite format 3\0", 16));
    World& w = TheWorld();
    std::filesystem::remove_all(w.Profile());
    if (!mailtest::FuzzHome::Write(w.Profile() / (sqlite ? "abook.sqlite" : "abook.mab"), bytes)) std::abort();
    try {
        const auto addresses = juv::ReadThunderbirdAddressBook(w.log);
        if (!addresses) std::abort();
        if (!sqlite)
            for (const std::string& address : *addresses)
                if (!IsMorkAddress(address)) std::abort();
    } catch (const juv::SqliteError&) {
        if (!sqlite) std::abort();
    }
    return 0;
}
