// The payload of the ".jvf" container: the plain file in the compressor's ".hfc" form, encrypted with
// AES-256-CBC under the container key (a random IV in front, PKCS#7 padding: the AES file format).
// Both directions stream through buffers of a fixed size, so a file of any size takes the same
// memory, and neither the compressed form nor any other temporary touches the disk; the buffers that
// hold plain or compressed bytes are wiped when they are freed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "crypto/FileIO.h"
#include "pki/ContainerHeader.h"
#include "services/LogSink.h"

namespace juv {

// Writes the payload of the plain file's first `size` bytes at out's position. The plain file is read
// twice from its position (frequencies, then codes); `record` receives the digest of what was coded and
// the compressed size. -21004 when the plain file cannot be read, changes between the two readings, or
// would compress to 4 GiB or more; -22004 when AES fails; -15007 when out is written short.
int32_t WriteContainerPayload(CFile& plain, uint64_t size, const std::string& baseName,
                              std::span<const uint8_t, kContainerKeyBytes> key, CFile& out, PayloadRecord& record);

// Reads a payload of `length` bytes at the container's position and writes the plain file to out,
// checking it against what the inner header records: -22005 when the payload cannot be read or
// decrypted, -12214 when the compressed size or the plain file's digest differs, -21005 when the
// compressed form is damaged or out is written short, -12234 when the plain file is shorter than its
// compressed form announces. Storing the output overlaps with decoding it (a helper thread). The
// compressor's messages go to the sink.
int32_t ReadContainerPayload(CFile& container, uint64_t length, std::span<const uint8_t, kContainerKeyBytes> key,
                             const PayloadRecord& expected, CFile& out, LogSink& messages);

}  // namespace juv
