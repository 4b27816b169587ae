// The addresses whose renewed own certificate has not been mailed to the contacts yet, kept in a line
// file beside the certificates so that a start without the network leaves them to the next start with
// it. A folder without the file (a store from before it existed) has none waiting.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace juv {

inline constexpr std::string_view kPendingCertificateMailsFile = "RenewedNotMailed.txt";

class PendingCertificateMails {
public:
    // Reads the file at the path; one that cannot be read holds none.
    explicit PendingCertificateMails(std::string path);

    // In the order they were added, each once.
    const std::vector<std::string>& Addresses() const { return addresses_; }
    // Each address not waiting yet is added. The list changes whatever the disk says; a failure to
    // keep it there is returned (the system's error).
    std::error_code Add(const std::vector<std::string>& addresses);
    // The same for an address mailed (or gone); the file goes with the last one.
    std::error_code Remove(std::string_view address);

private:
    std::error_code Save() const;

    std::string path_;
    std::vector<std::string> addresses_;
};

}  // namespace juv
