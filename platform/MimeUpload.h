// A built message read as it goes out: its frame (MimeMessage::Frame), and the base64 lines of each
// file part encoded from its file only as the reading reaches them, so that a message of any size
// costs one fixed buffer. The lines are GMime's: 76 characters, CRLF after each, the last one short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MimeMessage.h"

namespace juv {

class MimeUpload {
public:
    // Opens every part's file at once: throws SystemError when one cannot be opened.
    explicit MimeUpload(const MimeMessage& message);
    ~MimeUpload();
    MimeUpload(const MimeUpload&) = delete;
    MimeUpload& operator=(const MimeUpload&) = delete;

    // The message's size in bytes, as its files were when they were opened.
    uint64_t Size() const { return size_; }
    // Up to capacity of the bytes after those read already; fewer only at the end. Throws SystemError
    // when a file cannot be read or holds fewer bytes than it did when it was opened.
    size_t Read(char* out, size_t capacity);

private:
    struct Part;
    // Encodes the next block of the current part's file; false when that part is done.
    bool Refill(Part& part);

    std::string frame_;
    std::vector<std::unique_ptr<Part>> parts_;  // one for each hole of the frame, in order
    uint64_t size_ = 0;
    size_t framePosition_ = 0;
    size_t next_ = 0;  // the part whose lines come after the frame's text now read
    std::vector<uint8_t> block_;  // the file bytes of one block
    std::vector<char> encoded_;
    size_t encodedPosition_ = 0;
};

}  // namespace juv
