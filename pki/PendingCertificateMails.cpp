/*
 * Holds a list of addresses without repeats in memory and mirrors each change to a line file,
 * deleting the file once the list is empty.
 */
#include "pki/PendingCertificateMails.h"

#include <algorithm>
#include <filesystem>

#include "platform/LineFile.h"

namespace juv {

PendingCertificateMails::PendingCertificateMails(std::string path) : path_(std::move(path)) {
    std::vector<std::string> lines;
    if (ReadLineFile(path_, lines)) return;
    // Empty lines and repeats in the file are dropped, and the first occurrence keeps its place.
    for (const std::string& line : lines)
        if (!line.empty() && std::find(addresses_.begin(), addresses_.end(), line) == addresses_.end())
            addresses_.push_back(line);
}

std::error_code PendingCertificateMails::Add(const std::vector<std::string>& addresses) {
    bool added = false;
    for (const std::string& address : addresses) {
        if (address.empty() || std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end()) continue;
        addresses_.push_back(address);
        added = true;
    }
    // Nothing is written when every address was empty or already listed.
    return added ? Save() : std::error_code();
}

std::error_code PendingCertificateMails::Remove(std::string_view address) {
    const auto found = std::find(addresses_.begin(), addresses_.end(), address);
    // An address that is not listed changes nothing and reports no error.
    if (found == addresses_.end()) return {};
    addresses_.erase(found);
    return Save();
}

std::error_code PendingCertificateMails::Save() const {
    if (!addresses_.empty()) return WriteLineFile(path_, addresses_);
    std::error_code error;
    // A file that is already gone gives no error code.
    std::filesystem::remove(path_, error);
    return error;
}

}  // namespace juv
