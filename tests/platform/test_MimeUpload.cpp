// The message read as it goes out, its file parts encoded on the fly: byte for byte what GMime writes
// when the same contents are in memory, at every length around base64's groups and lines and past one
// read block, and a file that changes under the reading fails instead of sending other bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include "platform/Exception.h"
#include "platform/MimeMessage.h"
#include "platform/MimeUpload.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

namespace {

using juv::MimeMessage;
using juv::MimePart;
using juv::MimeUpload;

MimeMessage Message(const std::vector<juvtest::Bytes>& contents) {
    MimeMessage m;
    m.from = {"", "alice@example.test"};
    m.to = {{"Bob", "bob@example.test"}};
    m.subject = "[JUV_01_13/12/2026 10:00:00] caf\xc3\xa9";
    m.date = std::chrono::system_clock::from_time_t(1797156000);
    m.messageId = "1234.abcd@example.test";
    for (size_t i = 0; i < contents.size(); ++i) {
        MimePart part;
        part.fileName = "PJ_" + std::to_string(i) + ".txt.jvf";
        part.data = contents[i];
        m.parts.push_back(part);
    }
    return m;
}

// The same message with each part's content in a file of the folder.
MimeMessage FromFiles(MimeMessage m, const juvtest::TempDir& dir) {
    for (MimePart& part : m.parts) {
        part.file = dir.file(part.fileName);
        juvtest::WriteFile(part.file, part.data);
        part.data.clear();
    }
    return m;
}

// GMime draws a new boundary for every message written.
std::string OneBoundary(const std::string& bytes) {
    std::smatch found;
    if (!std::regex_search(bytes, found, std::regex("boundary=\"([^\"]+)\""))) return bytes;
    std::string out = bytes;
    for (size_t at = 0; (at = out.find(found[1].str(), at)) != std::string::npos;) out.replace(at, found[1].length(), "B");
    return out;
}

std::string ReadInSlices(MimeUpload& upload, size_t slice) {
    std::string out;
    std::string buffer(slice, '\0');
    for (size_t n; (n = upload.Read(buffer.data(), slice)) != 0;) out.append(buffer, 0, n);
    return out;
}

TEST(MimeUpload, WritesWhatGMimeWritesFromMemory) {
    const juvtest::TempDir dir;
    constexpr size_t kBlock = 57 * 1024;
    for (const size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{56}, size_t{57}, size_t{58},
                              size_t{114}, kBlock - 1, kBlock, 2 * kBlock + 5}) {
        SCOPED_TRACE(size);
        const MimeMessage inMemory = Message({juvtest::SeededBytes(size, size), juvtest::SeededBytes(70, 1)});
        const MimeMessage streamed = FromFiles(inMemory, dir);
        const std::string written = inMemory.ToBytes();
        const std::string want = OneBoundary(written);
        MimeUpload upload(streamed);
        EXPECT_EQ(upload.Size(), written.size());
        // Slices that end inside the frame, inside a line and across a block.
        EXPECT_EQ(OneBoundary(ReadInSlices(upload, 1000)), want);
        EXPECT_EQ(upload.Read(nullptr, 0), 0u);
        EXPECT_EQ(OneBoundary(streamed.ToBytes()), want);
        for (const MimePart& part : streamed.parts) ::unlink(part.file.c_str());
    }
}

TEST(MimeUpload, AFileThatIsGoneOrShrinksFails) {
    const juvtest::TempDir dir;
    const MimeMessage m = FromFiles(Message({juvtest::SeededBytes(300000, 7)}), dir);
    {
        MimeUpload upload(m);
        std::string buffer(4096, '\0');
        ASSERT_EQ(upload.Read(buffer.data(), buffer.size()), buffer.size());
        ASSERT_EQ(::truncate(m.parts[0].file.c_str(), 1000), 0);
        EXPECT_THROW(ReadInSlices(upload, 65536), juv::SystemError);
    }
    ::unlink(m.parts[0].file.c_str());
    EXPECT_THROW(MimeUpload{m}, juv::SystemError);
}

}  // namespace

}  // namespace JUV_TEST_FILE
