#include "mail/ISPDB.h"

#include "platform/AsciiText.h"
#include "platform/Deployment.h"
#include "platform/Exception.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <optional>

namespace juv {

namespace {

constexpr int kAnswered = 200;

// The values a server element sets; an element that lacks one keeps the value of the one before.
struct ServerValues {
    TSocketType socketType = TSocketType::sSSL;
    std::optional<uint32_t> port;  // none until a server element names one
    std::string hostName;
    TUserName userName = TUserName::unAddress;
    TPassType authentication = TPassType::ptClearText;
};

// The database's address for a name, which travels as one path segment; nothing for a name of dots
// only, which a client or a server would take for the current or the parent folder.
std::optional<std::string> DatabaseAddress(const std::string& name) {
    if (name.find_first_not_of('.') == std::string::npos) return std::nullopt;
    return GetDeploymentValue(Deployment::IspdbBaseAddress) + "v1.1/" + PercentEncode(name);
}

// The last two labels of a host, lower-cased; "" for a host of fewer than two labels.
std::string LastTwoLabels(const std::string& host) {
    const size_t last = host.rfind('.');
    if (last == std::string::npos) return "";
    const size_t before = last == 0 ? std::string::npos : host.rfind('.', last - 1);
    return AsciiLower(host.substr(before == std::string::npos ? 0 : before + 1));
}

[[noreturn]] void FailPort() {
    throw MailError("The port of a server in the settings answer is not a number from 1 to 65535");
}

uint32_t PortNumber(std::string_view text) {
    uint32_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) FailPort();
    return port;
}

TServerType ServerTypeOf(std::string_view type) {
    if (EqualsIgnoringAsciiCase(type, "imap")) return TServerType::stIMAP;
    if (EqualsIgnoringAsciiCase(type, "pop3")) return TServerType::stPOP;
    return TServerType::stSMTP;
}

TSocketType SocketTypeOf(std::string_view text) {
    if (EqualsIgnoringAsciiCase(text, "SSL")) return TSocketType::sSSL;
    if (EqualsIgnoringAsciiCase(text, "STARTTLS")) return TSocketType::sSTARTTLS;
    return TSocketType::sPlain;
}

TUserName UserNameOf(std::string_view text) {
    return EqualsIgnoringAsciiCase(text, "%EMAILADDRESS%") ? TUserName::unAddress : TUserName::unLocalPart;
}

TPassType AuthenticationOf(std::string_view text) {
    if (EqualsIgnoringAsciiCase(text, "password-cleartext")) return TPassType::ptClearText;
    if (EqualsIgnoringAsciiCase(text, "password-encrypted")) return TPassType::ptCRAMMD5;
    return TPassType::ptOther;
}

// Takes one child element of a server element into the values; names are compared exactly.
void Apply(const pugi::xml_node& child, ServerValues& values) {
    const std::string_view name = child.name();
    const std::string_view text = child.text().get();
    if (name == "hostname")
        values.hostName = text;
    else if (name == "port")
        values.port = PortNumber(text);
    else if (name == "socketType")
        values.socketType = SocketTypeOf(text);
    else if (name == "username")
        values.userName = UserNameOf(text);
    else if (name == "authentication")
        values.authentication = AuthenticationOf(text);
}

bool IsServerElement(const pugi::xml_node& node) {
    return EqualsIgnoringAsciiCase(node.name(), "incomingServer") ||
           EqualsIgnoringAsciiCase(node.name(), "outgoingServer");
}

}  // namespace

std::string TISPDB::GetDomain(const std::string& AEmail) {
    const size_t at = AEmail.find('@');
    if (at == std::string::npos) return "";
    const auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(AEmail.begin() + static_cast<std::ptrdiff_t>(at) + 1, AEmail.end(),
                                        blankOrControl);
    const auto last = std::find_if_not(AEmail.rbegin(), std::make_reverse_iterator(first), blankOrControl).base();
    return std::string(first, last);
}

bool TISPDB::FindOptions(const std::string& AEmail) {
    FServers_.clear();
    const std::optional<std::string> address = DatabaseAddress(GetDomain(AEmail));
    if (!address) throw ArgumentError("Error wrong email address");
    std::string stream;
    int status = GET(*address, stream);
    if (status != kAnswered) status = FallBackOnExchanger(AEmail, stream);
    if (status == kAnswered) Parse(stream);
    return status == kAnswered;
}

const TServerOptions* TISPDB::FindServer(TServerType AServerType, TSocketType ASocketType) const {
    const auto found = std::find_if(FServers_.begin(), FServers_.end(), [&](const TServerOptions& server) {
        return server.ServerType() == AServerType && server.SocketType() == ASocketType;
    });
    return found != FServers_.end() ? &*found : nullptr;
}

int TISPDB::GET(const std::string& AURL, std::string& AStream) const {
    try {
        HttpResponse response = HttpClient(limits_.http).Fetch(AURL);
        AStream = std::move(response.body);
        return static_cast<int>(response.status);
    } catch (const HttpException&) {
        return 0;  // unreachable, refused certificate, time-out, answer too large: the lookup goes on
    }
}

bool TISPDB::MX(const std::string& AEmail, std::vector<std::string>& AList) const {
    const std::vector<std::string> hosts = LookupMx(GetDomain(AEmail), std::chrono::steady_clock::now() + limits_.dns);
    AList.insert(AList.end(), hosts.begin(), hosts.end());
    return !hosts.empty();
}

int TISPDB::FallBackOnExchanger(const std::string& AEmail, std::string& AStream) const {
    std::vector<std::string> exchangers;
    if (!MX(AEmail, exchangers)) return 0;
    // The first of the answer, whatever the preferences say.
    const std::optional<std::string> address = DatabaseAddress(LastTwoLabels(exchangers.front()));
    if (!address) return 0;
    AStream.clear();
    return GET(*address, AStream);
}

void TISPDB::Parse(std::string_view AStream) {
    if (AStream.empty()) throw MailError("Error empty xml");
    pugi::xml_document document;
    // The default options read no DOCTYPE and expand no entity but XML's own five.
    const pugi::xml_parse_result result = document.load_buffer(AStream.data(), AStream.size());
    if (!result) throw MailError(std::string("The server settings are not well-formed XML: ") + result.description());
    ServerValues values;
    for (const pugi::xml_node& server : document.document_element().child("emailProvider").children()) {
        if (!IsServerElement(server)) continue;
        const TServerType type = ServerTypeOf(server.attribute("type").value());
        for (const pugi::xml_node& child : server.children()) Apply(child, values);
        // A server that no port reached, its own or one before it, has none that converts.
        if (!values.port) FailPort();
        FServers_.emplace_back(type, values.socketType, *values.port, values.hostName, values.userName,
                               values.authentication);
    }
}

}  // namespace juv
