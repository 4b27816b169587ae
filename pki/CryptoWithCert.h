// Writer and reader of the ".jvf" encrypted file container: one plain file compressed with THuffman
// and encrypted with AES-256-CBC under a 32-byte container key, that key wrapped for each entry (the
// recipients, then the sender). The caller draws and wraps the key; the reader unwraps its own slot
// with the reader's key pair. Layout of the headers: pki/ContainerHeader.h.
//
// Files stream through buffers of a fixed size (pki/ContainerPayload.h): no compressed or payload
// file is ever written, and an output appears under its name only once it is complete and checked (an
// exclusive 0600 file beside it, renamed over it), so a failure leaves no temporary and no partial
// container or plain file. A run killed meanwhile leaves only that fresh file, which is deleted later
// (TParameters::DeleteStaleOutputs at the next start in the program's folders, EmptyPrivateFolders in
// the private temporary ones).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "crypto/FileIO.h"
#include "pki/ContainerHeader.h"
#include "pki/KeyPairCert.h"
#include "services/LogSink.h"

namespace juv {

class MCryptoWithCert {
public:
    // The trace lines go to the log, which must outlive the object.
    explicit MCryptoWithCert(LogSink& log) : log_(log) {}
    // Wipes the container key.
    ~MCryptoWithCert();
    MCryptoWithCert(const MCryptoWithCert&) = delete;
    MCryptoWithCert& operator=(const MCryptoWithCert&) = delete;

    // Writes plainPath + ".jvf" for the entries (recipients first, the sender last) under the given
    // key, which the object keeps for later calls. An empty plain file gives an empty container.
    // Refused, leaving nothing behind: a plain file of 4 GiB or more, or one whose compressed form would
    // reach that size (-21004); no entry, a UID that is not 24 characters, a comment of more than 255
    // bytes, or more entries than the 16-bit length fields carry (-15008).
    int32_t EncryptForRecipients(const std::string& plainPath, std::span<const uint8_t, kContainerKeyBytes> key,
                                 std::span<const ContainerEntry> entries, const std::string& senderUid,
                                 const ContainerLabels& labels, std::span<const uint8_t> comment);
    // The same with the plain bytes read from sourcePath: the container is plainPath's, as if the file
    // had been copied there first.
    int32_t EncryptForRecipients(const std::string& sourcePath, const std::string& plainPath,
                                 std::span<const uint8_t, kContainerKeyBytes> key,
                                 std::span<const ContainerEntry> entries, const std::string& senderUid,
                                 const ContainerLabels& labels, std::span<const uint8_t> comment);
    // The same with the plain bytes of a stream not read yet (none: -15004, as for a plain file that
    // cannot be opened): from a memory source, plainPath's container is made with no plain file.
    int32_t EncryptForRecipients(CFile& plain, const std::string& plainPath,
                                 std::span<const uint8_t, kContainerKeyBytes> key,
                                 std::span<const ContainerEntry> entries, const std::string& senderUid,
                                 const ContainerLabels& labels, std::span<const uint8_t> comment);

    // Writes the container path less its last 4 characters, after every check has passed: the key
    // slot of the first entry with the reader's UID, the inner header, the decrypted compressed size
    // and the plain file's digest against those recorded (-12214), the decompressed size (-12234).
    // The labels, the comment with a terminating zero and its length are handed out once the inner
    // header holds together. An empty container gives an empty plain file whatever the key pair.
    int32_t DecryptForRecipient(const std::string& containerPath, TKeyPairCert& keyPair, ContainerLabels& labels,
                                ContainerComment& comment, uint32_t& commentLength);
    // The same with the plain bytes written to out at its position, where nothing else sees them (an
    // empty container writes none).
    int32_t DecryptForRecipientTo(const std::string& containerPath, CFile& out, TKeyPairCert& keyPair,
                                  ContainerLabels& labels, ContainerComment& comment, uint32_t& commentLength);

    // AES-256-CBC with a random IV in front and PKCS#7 padding, under the object's key.
    int32_t EncryptFileAes(const std::string& inputPath, const std::string& outputPath);
    int32_t DecryptFileAes(const std::string& inputPath, const std::string& outputPath);
    // out is resized to the result.
    int32_t EncryptBufferAes(std::span<const uint8_t> input, std::vector<uint8_t>& out);
    int32_t DecryptBufferAes(std::span<const uint8_t> input, std::vector<uint8_t>& out);

    // Appends the source file to the end of the target (-11203 when either cannot be opened or the
    // copy fails). It leaves the error as it found it on success.
    int32_t AppendFile(const std::string& sourcePath, const std::string& targetPath);

    int32_t GetError() const { return error_; }
    std::string GetErrorMessage() const;

private:
    int32_t Fail(int32_t code) { return error_ = code; }
    // Writes the clear header, room for the inner header, the payload, then the inner header.
    int32_t WriteContainer(CFile& plain, uint64_t size, const std::string& plainPath,
                           std::span<const ContainerEntry> entries, const std::string& senderUid,
                           const ContainerLabels& labels, std::span<const uint8_t> comment, CFile& container);
    // What writes the plain bytes into a file, and where the plain file is made for it: 0 or the code.
    using PlainWriter = std::function<int32_t(CFile&)>;
    using PlainOutput = std::function<int32_t(const PlainWriter&)>;
    int32_t Decrypt(const std::string& containerPath, TKeyPairCert& keyPair, ContainerLabels& labels,
                    ContainerComment& comment, uint32_t& commentLength, const PlainOutput& output);
    int32_t ReadContainer(CFile& container, uint64_t size, const PlainOutput& output, TKeyPairCert& keyPair,
                          ContainerLabels& labels, ContainerComment& comment, uint32_t& commentLength);
    // Reads the clear header up to L and unwraps the reader's slot into the key; the slot's digest.
    int32_t UnwrapReaderSlot(CFile& container, TKeyPairCert& keyPair, uint16_t& entries, ContainerDigest& slotDigest);

    LogSink& log_;
    std::array<uint8_t, kContainerKeyBytes> key_{};
    int32_t error_ = 0;
};

}  // namespace juv
