#include "platform/Deployment.h"

#include <array>
#include <charconv>
#include <cstdlib>

namespace juv {

namespace {

struct DeploymentRow {
    Deployment value;
    std::string_view variable;
    std::string_view compiledDefault;
};

constexpr std::array kDeploymentRows = std::to_array<DeploymentRow>({
    // A reserved name that never resolves: a build for real use must set the maker's own address.
    {Deployment::MakerBaseAddress, "JUV_MAKER_URL", "https://juvelane.example/"},
    {Deployment::ExtraCaFile, "JUV_CA_FILE", ""},
    // Matches no certificate, so no root is trusted: a build for real use compiles in the maker's pin.
    {Deployment::AuthorityPin, "JUV_AUTHORITY_PIN", "0000000000000000000000000000000000000000000000000000000000000000"},
    // The public database of mail-server settings that mail programs share.
    {Deployment::IspdbBaseAddress, "JUV_ISPDB_URL", "https://autoconfig.thunderbird.net/"},
    // Empty: the resolvers of /etc/resolv.conf.
    {Deployment::DnsResolver, "JUV_DNS_RESOLVER", ""},
    // A well-known web host, kept by IANA for good, that accepts connections on port 80.
    {Deployment::ProbeHost, "JUV_PROBE_HOST", "example.com"},
    {Deployment::ProbePort, "JUV_PROBE_PORT", "80"},
    {Deployment::HttpConnectTimeout, "JUV_HTTP_CONNECT_TIMEOUT_MS", "10000"},
    {Deployment::HttpTimeout, "JUV_HTTP_TIMEOUT_MS", "60000"},
});

constexpr bool RowsInEnumOrder() {
    for (size_t i = 0; i < kDeploymentRows.size(); ++i)
        if (static_cast<size_t>(kDeploymentRows[i].value) != i) return false;
    return true;
}
static_assert(RowsInEnumOrder(), "one row per value, in the enum's order");

const DeploymentRow& RowOf(Deployment value) { return kDeploymentRows[static_cast<size_t>(value)]; }

// The whole number the text is, when it is one from 1 up; else 0.
int64_t PositiveNumber(std::string_view text) {
    int64_t number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    return failure == std::errc() && end == text.data() + text.size() && number > 0 ? number : 0;
}

}  // namespace

std::string GetDeploymentValue(Deployment value) {
    const DeploymentRow& row = RowOf(value);
    const char* set = std::getenv(std::string(row.variable).c_str());
    return set != nullptr && set[0] != '\0' ? std::string(set) : std::string(row.compiledDefault);
}

std::chrono::milliseconds GetDeploymentMilliseconds(Deployment value) {
    const int64_t set = PositiveNumber(GetDeploymentValue(value));
    return std::chrono::milliseconds(set > 0 ? set : PositiveNumber(RowOf(value).compiledDefault));
}

std::string_view DeploymentVariable(Deployment value) { return RowOf(value).variable; }

}  // namespace juv
