/*
 * Answers update questions from the archives in the Update folder, reading the files as they lie
 * on each call. A program name is checked to be plain and is mapped to its archive by stem. Its
 * entry is read with libzip and hashed with SHA-256; ISUPDA compares that digest, and DOWUPD signs
 * it through the authority's root key. A prepared .dowupd file replaces the computed answer, and a
 * .hold file marks an archive whose transfer is held.
 */
#include "UpdateFolder.h"

#include <zip.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "crypto/SHA2.h"
#include "platform/AsciiText.h"
#include "services/Converter.h"

namespace juv {

namespace {

constexpr size_t kSignatureBytes = 128;  // the signature field of "DOWUPD"

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// The bytes of the entry of that name, as libzip reads it.
std::optional<std::vector<uint8_t>> EntryBytes(const std::string& archive, const std::string& name) {
    int error = 0;
    // zip_discard closes the archive without writing anything back.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open(archive.c_str(), ZIP_RDONLY, &error),
                                                             &zip_discard);
    if (!zip) return std::nullopt;
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(zip_fopen(zip.get(), name.c_str(), 0), &zip_fclose);
    if (!entry) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    // The entry is read in 64 KiB chunks until zip_fread returns zero or less.
    for (zip_int64_t got; (got = zip_fread(entry.get(), buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    return bytes;
}

bool IsPlainName(std::string_view name) {
    // A leading dot rejects "." and ".." along with hidden files, and no slash keeps every name
    // inside folder_.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos;
}

}  // namespace

UpdateFolder::UpdateFolder(const std::string& authorityFolder, AuthorityFolder& authority)
    : folder_(authorityFolder + (authorityFolder.ends_with('/') ? "" : "/") + "Update/"), authority_(authority) {}

std::optional<std::string> UpdateFolder::DigestHex(std::string_view name) const {
    if (!IsPlainName(name)) return std::nullopt;
    const std::string file(name);
    // The archive is named after the stem and the entry after the full name, so "Dravelin.exe" is
    // looked up as entry "Dravelin.exe" inside "Dravelin.zip".
    const auto bytes = EntryBytes(folder_ + std::filesystem::path(file).stem().string() + ".zip", file);
    std::array<uint8_t, 32> digest{};
    if (!bytes || bytes->size() > UINT32_MAX ||
        SHA256Hash(bytes->data(), static_cast<uint32_t>(bytes->size()), digest.data()) != 0)
        return std::nullopt;
    return TConverter().BytesToHex(digest);
}

bool UpdateFolder::HasUpdate(std::string_view digestHex, std::string_view name) const {
    const auto digest = DigestHex(name);
    // The archive's digest is upper-case, so the request's digest is upper-cased before comparing.
    // A missing archive or entry means no update.
    return digest && *digest != AsciiUpper(digestHex);
}

std::string UpdateFolder::DigestAndSignature(std::string_view name) const {
    if (!IsPlainName(name)) return "";
    // A prepared .dowupd file is returned as it is, without computing or signing anything.
    if (const auto published = ReadWhole(folder_ + std::string(name) + ".dowupd")) return *published;
    const auto digest = DigestHex(name);
    if (!digest) return "";
    // The 64 hexadecimal characters become the 32 digest bytes that the root signs.
    std::vector<uint8_t> digestBytes(digest->size() / 2);
    TConverter converter;
    converter.HexToBytes(*digest, digestBytes);
    std::vector<uint8_t> signature = authority_.SignWithRoot(digestBytes);
    // Pads the signature with zeros to the 128-byte field, giving 64 + 256 = 320 characters in
    // all.
    signature.resize(kSignatureBytes, 0);
    return *digest + converter.BytesToHex(signature);
}

std::optional<std::string> UpdateFolder::Archive(std::string_view archiveName) const {
    if (!IsPlainName(archiveName) || !archiveName.ends_with(".zip")) return std::nullopt;
    return ReadWhole(folder_ + std::string(archiveName));
}

bool UpdateFolder::IsHeld(std::string_view archiveName) const {
    std::error_code ignored;
    // Uses the error_code overload so that a failing exists() returns false instead of throwing.
    return IsPlainName(archiveName) && std::filesystem::exists(folder_ + std::string(archiveName) + ".hold", ignored);
}

}  // namespace juv
