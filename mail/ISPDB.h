// The public mail-server database: for the domain of an address, the servers a provider publishes in
// the autoconfig format, asked again for the domain of the first mail exchanger when the database does
// not know the address's own domain.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DnsResolver.h"
#include "platform/HttpClient.h"

namespace juv {

enum class TServerType : uint8_t { stIMAP, stPOP, stSMTP };
enum class TSocketType : uint8_t { sSSL, sSTARTTLS, sPlain };
enum class TUserName : uint8_t { unAddress, unLocalPart, unDomain };
enum class TPassType : uint8_t { ptClearText, ptCRAMMD5, ptOther };

// One server of an answer, as the answer gives it.
class TServerOptions {
public:
    TServerOptions(TServerType AServerType, TSocketType ASocketType, uint32_t APort, std::string AHostName,
                   TUserName AUserName, TPassType AAuthentication)
        : FServerType_(AServerType),
          FSocketType_(ASocketType),
          FPort_(APort),
          FHostName_(std::move(AHostName)),
          FUserName_(AUserName),
          FAuthentication_(AAuthentication) {}

    TServerType ServerType() const { return FServerType_; }
    TSocketType SocketType() const { return FSocketType_; }
    uint32_t Port() const { return FPort_; }
    const std::string& HostName() const { return FHostName_; }
    TUserName UserName() const { return FUserName_; }
    TPassType Authentication() const { return FAuthentication_; }

private:
    TServerType FServerType_;
    TSocketType FSocketType_;
    uint32_t FPort_;
    std::string FHostName_;
    TUserName FUserName_;
    TPassType FAuthentication_;
};

// How long the database and the resolver may take; the defaults suit the public services.
struct TLookupLimits {
    HttpOptions http{.connectTimeout = std::chrono::milliseconds(10000),
                     .totalTimeout = std::chrono::milliseconds(30000),
                     .maxAnswerBytes = 1024 * 1024};
    std::chrono::milliseconds dns = kLookupWait;  // for the MX lookup
};

class TISPDB {
public:
    explicit TISPDB(TLookupLimits limits = {}) : limits_(limits) {}

    // The text after the first "@", without the blanks and control characters around it; "" without "@".
    static std::string GetDomain(const std::string& AEmail);

    // Asks the database (JUV_ISPDB_URL) for the address's domain, and on any answer but 200 for the
    // domain of the domain's first mail exchanger; true when a request was answered 200, whose servers
    // are then in the list (which may be empty). An address without a domain, or whose domain cannot be
    // one segment of the request's path, throws Exception "Error wrong email address" before any
    // request. A failed DNS lookup, an answer that is not XML and a port that is not a number from 1 to
    // 65535 (or a server with no port, neither its own nor one before it) throw Exception; the list then
    // keeps the servers read before.
    bool FindOptions(const std::string& AEmail);

    // The first server of the list of that type and socket type, or null; the list keeps it.
    const TServerOptions* FindServer(TServerType AServerType, TSocketType ASocketType) const;

    const std::vector<TServerOptions>& Servers() const { return FServers_; }

    // Appends one server per incomingServer or outgoingServer element of an answer. An empty answer, one
    // that is not XML and a port that is not a number from 1 to 65535 throw Exception; the list then
    // keeps the servers read before.
    void Parse(std::string_view AStream);

private:
    // The HTTP status of a GET of the address, its body in AStream; 0 when no exchange took place.
    int GET(const std::string& AURL, std::string& AStream) const;
    // Appends the exchange host of each MX record of the address's domain; true when there was one.
    bool MX(const std::string& AEmail, std::vector<std::string>& AList) const;
    // The status of the lookup of the domain of the first mail exchanger; 0 when none can be asked.
    int FallBackOnExchanger(const std::string& AEmail, std::string& AStream) const;

    TLookupLimits limits_;
    std::vector<TServerOptions> FServers_;
};

}  // namespace juv
