/*
 * Streams a built message. The constructor takes the frame from MimeMessage::Frame, opens each
 * hole's file and sums the final size. Read hands out frame text up to the next hole, then that
 * file's base64 lines one block at a time through Refill, then frame text again. A finished part
 * is released and next_ moves on, so beyond the frame the memory used is one block and its
 * encoding.
 */
#include "platform/MimeUpload.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "crypto/Codecs.h"
#include "platform/Exception.h"
#include "platform/FileDescriptor.h"

namespace juv {

namespace {

constexpr size_t kLineBytes = 57;  // 76 base64 characters
constexpr size_t kLineChars = 78;  // with CRLF
constexpr size_t kBlockLines = 1024;

// This is the base64 length plus a CRLF per started line. For 100 bytes: 34 × 4 = 136, plus 2
// lines × 2 = 140. That is what Refill writes: 76 + 2 for 57 bytes, 60 + 2 for the other 43.
uint64_t EncodedSize(uint64_t bytes) { return (bytes + 2) / 3 * 4 + (bytes + kLineBytes - 1) / kLineBytes * 2; }

}  // namespace

struct MimeUpload::Part {
    Part(const MimeFrame::Hole& hole)
        : offset(hole.offset), path(hole.file), file(::open(hole.file.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat st {};
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
            throw SystemError("cannot open the file of a mail part " + path + ": " + std::strerror(errno));
        // left is fixed here: bytes a file gains later are never read, so Size stays exact.
        left = static_cast<uint64_t>(st.st_size);
    }

    size_t offset;
    std::string path;
    FileDescriptor file;
    uint64_t left = 0;
};

// Blocks of 57-byte lines are multiples of both 3 and 57, so only a file's last block pads or ends
// a short line, matching EncodedSize.
MimeUpload::MimeUpload(const MimeMessage& message) : block_(kLineBytes * kBlockLines) {
    MimeFrame frame = message.Frame();
    frame_ = std::move(frame.text);
    size_ = frame_.size();
    for (const MimeFrame::Hole& hole : frame.holes) {
        parts_.push_back(std::make_unique<Part>(hole));
        size_ += EncodedSize(parts_.back()->left);
    }
}

MimeUpload::~MimeUpload() = default;

size_t MimeUpload::Read(char* out, size_t capacity) {
    size_t filled = 0;
    while (filled < capacity) {
        if (encodedPosition_ < encoded_.size()) {
            const size_t n = std::min(capacity - filled, encoded_.size() - encodedPosition_);
            std::memcpy(out + filled, encoded_.data() + encodedPosition_, n);
            encodedPosition_ += n;
            filled += n;
            continue;
        }
        const size_t frameEnd = next_ < parts_.size() ? parts_[next_]->offset : frame_.size();
        if (framePosition_ < frameEnd) {
            const size_t n = std::min(capacity - filled, frameEnd - framePosition_);
            std::memcpy(out + filled, frame_.data() + framePosition_, n);
            framePosition_ += n;
            filled += n;
            continue;
        }
        if (next_ == parts_.size()) break;
        if (!Refill(*parts_[next_])) parts_[next_++].reset();
    }
    return filled;
}

bool MimeUpload::Refill(Part& part) {
    // A file of zero bytes gives no lines at all, matching EncodedSize(0).
    if (part.left == 0) return false;
    uint8_t* block = block_.data();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block_.size(), part.left));
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(part.file.get(), block + got, want - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw SystemError("the file of a mail part changed while it was sent: " + part.path);
        got += static_cast<size_t>(n);
    }
    part.left -= got;
    encoded_.resize((got + kLineBytes - 1) / kLineBytes * kLineChars);
    char* line = encoded_.data();
    for (size_t done = 0; done < got; done += kLineBytes) {
        const size_t n = std::min(kLineBytes, got - done);
        Base64Encode(block + done, static_cast<uint32_t>(n), line);
        line += (n + 2) / 3 * 4;
        *line++ = '\r';
        *line++ = '\n';
    }
    encoded_.resize(static_cast<size_t>(line - encoded_.data()));
    encodedPosition_ = 0;
    return true;
}

}  // namespace juv
