// libFuzzer: any bytes as an IMAP envelope's subject and date, read as the synchronisation reads them.
// The decoded text is valid UTF-8; a date that reads names an instant that converts into the local
// date-time and reads back the same from its own RFC 5322 form.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/MimeMessage.h"
#include "platform/Text.h"

namespace {

std::string Rfc5322Utc(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    if (gmtime_r(&seconds, &parts) == nullptr) std::abort();
    char text[64] = {};
    if (std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &parts) == 0) std::abort();
    return text;
}

void CheckDate(std::string_view value) {
    const auto instant = juv::ParseMailDate(value);
    if (!instant) return;
    (void)juv::DateTime::FromTimePoint(*instant).Format(juv::kMailListForm);
    if (juv::ParseMailDate(Rfc5322Utc(*instant)) != instant) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);  // local dates the same on every machine
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const std::string text = juv::DecodeHeaderText(value);
    if (juv::ToValidUtf8(text) != text) std::abort();
    CheckDate(value);
    return 0;
}
