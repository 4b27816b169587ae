// The authority's revocation list as a file of lines ("CRL.txt"): the count N, N entries (each starts
// with a revoked certificate identifier; the rest of the line is carried, not compared), a line nobody
// reads, the issue date, the issuer's identifier and the signature in hexadecimal. The signature covers
// N~entry1~...~entryN~~date~issuer~ with each character reduced to its low 8 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pki/Certificate.h"
#include "pki/KeyPairCert.h"
#include "platform/DateTime.h"

namespace juv {

constexpr int32_t kCRLCompromised = -11242;
constexpr size_t kCRLMaxSignatureChars = 2 * kCertSignatureBytes;

struct CRLContents {
    std::vector<std::string> entries;
    DateTime date;
    std::string issuerUID;
    CertSignature signature{};
};

// Reads the lines of a list file into out. 0, or -11242 for lines that break the format (a count that
// is not a decimal number or that the lines do not hold, an entry shorter than an identifier, a date
// line that is not 14 digits of a date, a signature line that is not an even number of hexadecimal
// digits, at most 1024); out is then left as it was.
int32_t ParseCRL(const std::vector<std::string>& lines, CRLContents& out);

// The bytes the signature covers.
std::vector<uint8_t> CRLSignedForm(const CRLContents& list);

// Signs the list as the authority: the issuer becomes the key pair's identifier. 0 or the key pair's
// code.
int32_t SignCRL(CRLContents& list, TKeyPairCert& authority);

// The lines of the list file, the signature written over the signature length of the issuer's
// algorithm.
std::vector<std::string> CRLLines(const CRLContents& list, int32_t signatureAlgorithm);

}  // namespace juv
