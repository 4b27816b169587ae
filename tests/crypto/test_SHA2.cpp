/*
 * Tests the library's SHA-256 and SHA-512 digests and HMACs against published examples and against
 * OpenSSL. The one-shot calls, the streaming contexts, the file forms and the keyed HMAC contexts
 * are all checked, and each must give the same bytes as OpenSSL for the same input. Each helper
 * below sizes its output buffer from the bit count and checks the library's zero return code with
 * EXPECT, so a failed call is recorded while the caller still compares the buffer. Each TEST_P
 * runs once per crypto path of the CryptoPaths fixture. The plain TEST cases cover an input over 2
 * GiB and the error codes for bad arguments.
 */
#include "crypto/SHA2.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/CryptoPaths.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::AsBytes;
using juvtest::Bytes;
using juvtest::FromHex;
using juvtest::Hex;
using juvtest::NonNull;

namespace {

// Any bit count other than 256 selects SHA-512; the callers here only pass 256 or 512.
const EVP_MD* OpenSSLMd(uint32_t bits) { return bits == 256 ? EVP_sha256() : EVP_sha512(); }

// Output is bits / 8 bytes, 32 or 64; the length EVP_Digest writes back is not compared, only the
// return code.
Bytes OpenSSLDigest(const Bytes& data, uint32_t bits) {
    Bytes out(bits / 8);
    unsigned len = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &len, OpenSSLMd(bits), nullptr), 1);
    return out;
}

// Reference tag for the same message, key and size; NonNull keeps an empty key or message from
// reaching OpenSSL as a null pointer.
Bytes OpenSSLHmac(const Bytes& message, const Bytes& key, uint32_t bits) {
    Bytes out(bits / 8);
    unsigned len = 0;
    HMAC(OpenSSLMd(bits), NonNull(key), static_cast<int>(key.size()), NonNull(message), message.size(), out.data(),
         &len);
    return out;
}

// Library one-shot digest; on a nonzero return the caller gets the zero-filled buffer and the
// EXPECT records the failure.
Bytes Digest(const Bytes& data, uint32_t bits) {
    Bytes out(bits / 8);
    // NonNull is needed because the library answers kSHA2NullPointer to a null data pointer even
    // with length zero (see CodesForBadArguments), and an empty vector's data() may be null.
    EXPECT_EQ(SHA2Hash(NonNull(data), static_cast<uint32_t>(data.size()), bits, out.data()), 0);
    return out;
}

// Same digest read from a file path rather than memory.
Bytes FileDigest(const std::string& path, uint32_t bits) {
    Bytes out(bits / 8);
    EXPECT_EQ(SHA2HashFile(path.c_str(), bits, out.data()), 0);
    return out;
}

// Arguments go message first and key second, the same order as OpenSSLHmac, so the two helpers can
// be swapped in a comparison.
Bytes Hmac(const Bytes& message, const Bytes& key, uint32_t bits) {
    Bytes out(bits / 8);
    EXPECT_EQ(HMACSHA2(NonNull(message), static_cast<uint32_t>(message.size()), NonNull(key),
                       static_cast<uint32_t>(key.size()), bits, out.data()),
              0);
    return out;
}

// Every test runs twice: on the portable code and on the processor's fast path (SHA-NI for SHA-256).
class SHA2 : public juvtest::CryptoPaths {};
// Registers the SHA2 fixture with each crypto path; without it no TEST_P in this file would run.
JUV_INSTANTIATE_CRYPTO_PATHS(SHA2);

// The message is concatenated repeat times before hashing; digest is uppercase hex and is compared
// as a string with Hex's output, so the letter case must match.
struct DigestCase {
    std::string message;
    size_t repeat;
    uint32_t bits;
    std::string digest;
};

// FIPS 180-4 examples (NIST CSRC example values).
const DigestCase kFipsCases[] = {
    {"abc", 1, 256, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
    {"", 1, 256, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, 256,
     "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     1, 256, "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1"},
    {"a", 1000000, 256, "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    {"abc", 1, 512,
     "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD"
     "454D4423643CE80E2A9AC94FA54CA49F"},
    {"", 1, 512,
     "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE47D0D13C5D85F2B0FF8318D2877EEC2F"
     "63B931BD47417A81A538327AF927DA3E"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, 512,
     "204A8FC6DDA82F0A0CED7BEB8E08A41657C16EF468B228A8279BE331A703C33596FD15C13B1B07F9AA1D3BEA57789CA0"
     "31AD85C7A71DD70354EC631238CA3445"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     1, 512,
     "8E959B75DAE313DA8CF4F72814FC143F8F7779C6EB9F7FA17299AEADB6889018501D289E4900F7E4331B99DEC4B5433A"
     "C7D329EEB6DD26545E96E55B874BE909"},
    {"a", 1000000, 512,
     "E718483D0CE769644E2E42C7BC15B4638E1F98B13B2044285632A803AFA973EBDE0FF244877EA60A4CB0432CE577C31B"
     "EB009C5C2C49AA2E4EADB217AD8CC09B"},
};

TEST_P(SHA2, FipsExamples) {
    for (const auto& c : kFipsCases) {
        std::string message;
        // For the "a" x 1000000 cases this builds a one-million-byte string, many blocks of either
        // size.
        for (size_t i = 0; i < c.repeat; ++i) message += c.message;
        // Only the first 16 characters of the message go into the trace, so long messages stay
        // readable on failure.
        SCOPED_TRACE(c.message.substr(0, 16) + " x" + std::to_string(c.repeat) + " / " + std::to_string(c.bits));
        EXPECT_EQ(Hex(Digest(AsBytes(message), c.bits)), c.digest);
    }
}

// Every length across the first blocks and a few large ones, whole and fed in uneven pieces.
TEST_P(SHA2, AgreesWithOpenSSLOnEveryLength) {
    // Lengths 0 to 300 pass the padding limits of several 64- and 128-byte blocks (55/56 and
    // 111/112 among them).
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    // The offset of 3 keeps the large inputs off block boundaries: 1003, 4098, 65540 and 1048579
    // bytes.
    for (size_t n : {1000, 4095, 65537, 1 << 20}) lengths.push_back(n + 3);
    for (uint32_t bits : {256u, 512u}) {
        for (size_t n : lengths) {
            // The seed mixes length and size, so no two cases hash the same content.
            const Bytes data = juvtest::SeededBytes(n, n * 7 + bits);
            SCOPED_TRACE(std::to_string(bits) + " bits, length " + std::to_string(n));
            const Bytes expected = OpenSSLDigest(data, bits);
            ASSERT_EQ(Hex(Digest(data, bits)), Hex(expected));

            Bytes pieces(bits / 8);
            if (bits == 256) {
                SHA256Context context;
                // The piece sizes run 1, 4, 13, 40, 24, 73, 26, ... and always stay between 1 and
                // 97, so the buffered tail is left at many different fill levels; min clips the
                // last piece to the bytes left.
                for (size_t at = 0, step = 1; at < n; at += step, step = step * 3 % 97 + 1)
                    context.Update(data.data() + at, std::min(step, n - at));
                context.Final(pieces.data());
            } else {
                SHA512Context context;
                // Steps of 1, 6, 31, 157, 153, ... up to 211, so some pieces cover more than one
                // 128-byte block in a single Update.
                for (size_t at = 0, step = 1; at < n; at += step, step = step * 5 % 211 + 1)
                    context.Update(data.data() + at, std::min(step, n - at));
                context.Final(pieces.data());
            }
            ASSERT_EQ(Hex(pieces), Hex(expected));
        }
    }
}

// Reuses one context after Final without any reset: the second digest must equal SHA-256("abc")
// (kFipsCases[0]), which fails if Final leaves any state from "first message" behind.
TEST_P(SHA2, ContextStartsAfreshAfterFinal) {
    const Bytes first = AsBytes("first message"), second = AsBytes("abc");
    SHA256Context context;
    Bytes out(32);
    context.Update(first.data(), first.size());
    context.Final(out.data());
    context.Update(second.data(), second.size());
    context.Final(out.data());
    EXPECT_EQ(Hex(out), kFipsCases[0].digest);
}

// Sizes around the padding boundaries of both block sizes and around the 64 KiB read chunk.
TEST_P(SHA2, FileFormMatchesBufferForm) {
    juvtest::TempDir dir;
    // 55 and 111 are the longest inputs whose padding and length field still fit in one 64- or
    // 128-byte final block (55 + 1 + 8 = 64, 111 + 1 + 16 = 128); one byte more needs an extra
    // block.
    for (size_t n : {0, 1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 256, 65535, 65536, 65537, 200000}) {
        const Bytes data = juvtest::SeededBytes(n, n);
        const std::string path = dir.file("f" + std::to_string(n));
        // Each size gets its own file name in the temporary directory.
        juvtest::WriteFile(path, data);
        for (uint32_t bits : {256u, 512u}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, size " + std::to_string(n));
            EXPECT_EQ(Hex(FileDigest(path, bits)), Hex(OpenSSLDigest(data, bits)));
        }
        // The fixed-size file entries must agree with SHA2HashFile and with the in-memory digest.
        Bytes a(32), b(64);
        EXPECT_EQ(SHA256HashFile(path.c_str(), a.data()), 0);
        EXPECT_EQ(SHA512HashFile(path.c_str(), b.data()), 0);
        EXPECT_EQ(a, Digest(data, 256));
        EXPECT_EQ(b, Digest(data, 512));
    }
}

// A sparse file just over 2 GiB, with data at the start, across the 2^31 mark and at the end: the byte
// count and the length field must not wrap at 31 or 32 bits. OpenSSL hashes the same content built in
// memory, which spares a second read of the file.
TEST(SHA2Large, FileOverTwoGiBMatchesOpenSSL) {
    juvtest::TempDir dir;
    const std::string path = dir.file("big");
    // 2^31 + 333 = 2147483981 bytes, over what a signed 32-bit count can hold.
    const int64_t size = (int64_t{1} << 31) + 333;
    const Bytes mark = juvtest::SeededBytes(200, 1);
    // The middle mark starts 100 bytes before 2^31 and its 200 bytes end 100 bytes after it; the
    // last mark ends exactly at size.
    const int64_t marks[] = {0, (int64_t{1} << 31) - 100, size - 200};
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int64_t at : marks) {
        // Seeking past the end and writing leaves holes that read back as zeros, so the file takes
        // little disk space.
        ASSERT_EQ(fseeko(f, at, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(mark.data(), 1, mark.size(), f), mark.size());
    }
    ASSERT_EQ(std::fclose(f), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Confirms the last write reached exactly the intended size, since no hole follows the last
    // mark.
    ASSERT_EQ(st.st_size, size);

    EVP_MD_CTX* oracle = EVP_MD_CTX_new();
    ASSERT_EQ(EVP_DigestInit_ex(oracle, EVP_sha256(), nullptr), 1);
    Bytes chunk(1 << 20);
    // The expected content is rebuilt in 1 MiB chunks: each chunk is zeroed, then every mark byte
    // whose absolute offset falls in [at, at + n) is copied in. The middle mark lands 100 bytes at
    // the end of chunk 2047 and 100 at the start of chunk 2048; the final chunk holds only 333
    // bytes.
    for (int64_t at = 0; at < size; at += static_cast<int64_t>(chunk.size())) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), size - at));
        std::fill(chunk.begin(), chunk.end(), 0);
        for (int64_t m : marks)
            for (size_t i = 0; i < mark.size(); ++i)
                if (m + static_cast<int64_t>(i) >= at && m + static_cast<int64_t>(i) < at + static_cast<int64_t>(n))
                    chunk[static_cast<size_t>(m + static_cast<int64_t>(i) - at)] = mark[i];
        EVP_DigestUpdate(oracle, chunk.data(), n);
    }
    Bytes expected(32);
    EVP_DigestFinal_ex(oracle, expected.data(), nullptr);
    EVP_MD_CTX_free(oracle);

    // Only SHA-256 is checked at this size.
    EXPECT_EQ(Hex(FileDigest(path, 256)), Hex(expected));
}

TEST(SHA2Errors, CodesForBadArguments) {
    const uint8_t data[4] = {1, 2, 3, 4};
    uint8_t out[64];
    EXPECT_EQ(SHA2Hash(nullptr, 0, 256, out), kSHA2NullPointer);
    EXPECT_EQ(SHA2Hash(nullptr, 4, 512, out), kSHA2NullPointer);
    EXPECT_EQ(SHA2Hash(data, 4, 256, nullptr), kSHA2NullPointer);
    // Size 384 is also invalid, yet the null pointer is what is reported.
    EXPECT_EQ(SHA2Hash(nullptr, 4, 384, out), kSHA2NullPointer);  // pointers are checked first
    EXPECT_EQ(SHA256Hash(nullptr, 0, out), kSHA2NullPointer);
    EXPECT_EQ(SHA512Hash(data, 4, nullptr), kSHA2NullPointer);
    // 224 and 384 are refused as well as 0 and 257: only 256 and 512 are accepted by these
    // entries.
    for (uint32_t bits : {0u, 224u, 384u, 257u}) {
        EXPECT_EQ(SHA2Hash(data, 4, bits, out), kSHA2BadSize);
        EXPECT_EQ(HMACSHA2(data, 4, data, 4, bits, out), kSHA2BadSize);
        EXPECT_EQ(HMACSHA2Verify(data, 4, data, 4, bits, out), kSHA2BadSize);
    }
    EXPECT_EQ(HMACSHA2(nullptr, 0, data, 4, 256, out), kSHA2NullPointer);
    EXPECT_EQ(HMACSHA2(data, 4, nullptr, 0, 256, out), kSHA2NullPointer);
    EXPECT_EQ(HMACSHA2(data, 4, data, 4, 512, nullptr), kSHA2NullPointer);
    EXPECT_EQ(HMACSHA2Verify(data, 4, data, 4, 256, nullptr), kSHA2NullPointer);

    juvtest::TempDir dir;
    EXPECT_EQ(SHA2HashFile(dir.file("missing").c_str(), 256, out), kSHA2FileOpen);
    // A null path gives the open error, not kSHA2NullPointer.
    EXPECT_EQ(SHA512HashFile(nullptr, out), kSHA2FileOpen);
    // A folder opens for reading on Linux but cannot be read: no digest of an empty file may come out.
    EXPECT_EQ(SHA256HashFile(dir.path().c_str(), out), kSHA2FileOpen);
    juvtest::WriteFile(dir.file("present"), Bytes{1});
    // With a readable file present, the bad size is what is reported.
    EXPECT_EQ(SHA2HashFile(dir.file("present").c_str(), 384, out), kSHA2BadSize);
    EXPECT_EQ(SHA2HashFile(dir.file("present").c_str(), 256, nullptr), kSHA2NullPointer);
}

// Tag fields are uppercase hex; a tag shorter than the full output is compared against the leading
// part of the computed tag.
struct HmacCase {
    std::string key;  // hex
    std::string message;
    std::string tag256;  // hex; RFC 4231 test case 5 gives only the first 128 bits
    std::string tag512;
};

// Key filler of n copies of one byte, as in the RFC keys.
Bytes Repeat(uint8_t byte, size_t n) { return Bytes(n, byte); }

// RFC 4231 test cases 1 to 7.
const HmacCase kRfc4231[] = {
    {Hex(Repeat(0x0b, 20)), "Hi There", "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7",
     "87AA7CDEA5EF619D4FF0B4241A1D6CB02379F4E2CE4EC2787AD0B30545E17CDEDAA833B7D6B8A702038B274EAEA3F4E4"
     "BE9D914EEB61F1702E696C203A126854"},
    {Hex(AsBytes("Jefe")), "what do ya want for nothing?",
     "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843",
     "164B7A7BFCF819E2E395FBE73B56E0A387BD64222E831FD610270CD7EA2505549758BF75C05A994A6D034F65F8F0E6FD"
     "CAEAB1A34D4A6B4B636E070A38BCE737"},
    {Hex(Repeat(0xaa, 20)), std::string(50, '\xdd'), "773EA91E36800E46854DB8EBD09181A72959098B3EF8C122D9635514CED565FE",
     "FA73B0089D56A284EFB0F0756C890BE9B1B5DBDD8EE81A3655F83E33B2279D39BF3E848279A722C806B485A47E67C807"
     "B946A337BEE8942674278859E13292FB"},
    {"0102030405060708090A0B0C0D0E0F10111213141516171819", std::string(50, '\xcd'),
     "82558A389A443C0EA4CC819899F2083A85F0FAA3E578F8077A2E3FF46729665B",
     "B0BA465637458C6990E5A8C5F61D4AF7E576D97FF94B872DE76F8050361EE3DBA91CA5C11AA25EB4D679275CC5788063"
     "A5F19741120C4F2DE2ADEBEB10A298DD"},
    {Hex(Repeat(0x0c, 20)), "Test With Truncation", "A3B6167473100EE06E0C796C2955552B",
     "415FAD6271580A531D4179BC891D87A6"},
    {Hex(Repeat(0xaa, 131)), "Test Using Larger Than Block-Size Key - Hash Key First",
     "60E431591EE0B67F0D8A26AACBF5B77F8E0BC6213728C5140546040F0EE37F54",
     "80B24263C7C1A3EBB71493C1DD7BE8B49B46D1F41B4AEEC1121B013783F8F3526B56D037E05F2598BD0FD2215D6A1E52"
     "95E64F73F63F0AEC8B915A985D786598"},
    {Hex(Repeat(0xaa, 131)),
     "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
     "be hashed before being used by the HMAC algorithm.",
     "9B09FFA71B942FCB27635FBCD5B0E944BFDC63644F0713938A7F51535C3A35E2",
     "E37B6A775DC87DBAA4DFA9F96E5E3FFDDEBD71F8867289865DF5A32D20CDC944B6022CAC3C4982B10D5EEB55C3E4DE15"
     "134676FB6DE0446065C97440FA8C6A58"},
};

// The trace numbers cases from 1 in table order, matching the RFC numbering.
TEST_P(SHA2, HmacRfc4231) {
    int number = 1;
    for (const auto& c : kRfc4231) {
        SCOPED_TRACE("test case " + std::to_string(number++));
        const Bytes key = FromHex(c.key), message = AsBytes(c.message);
        for (auto [bits, tag] : {std::pair{256u, c.tag256}, std::pair{512u, c.tag512}}) {
            const Bytes full = Hmac(message, key, bits);
            // Compares only as many hex digits as the expected tag has: all of them, or 32 for the
            // truncated case 5.
            EXPECT_EQ(Hex(full).substr(0, tag.size()), tag);
            // HMACSHA2Verify takes no tag length and checks a full-size tag, so it is only called
            // when the expected tag is full length.
            if (tag.size() == 2 * full.size())
                EXPECT_EQ(HMACSHA2Verify(message.data(), static_cast<uint32_t>(message.size()), key.data(),
                                         static_cast<uint32_t>(key.size()), bits, FromHex(tag).data()),
                          0);
        }
    }
}

// Keys on both sides of the block size (used as they are up to B bytes, hashed beyond) and messages
// of every length across the first blocks; the precomputed context is reused message after message.
TEST_P(SHA2, HmacAgreesWithOpenSSL) {
    for (uint32_t bits : {256u, 512u}) {
        // Block size in bytes: 64 for SHA-256, 128 for SHA-512.
        const size_t block = bits == 256 ? 64 : 128;
        for (size_t keyLength : {size_t{0}, size_t{1}, size_t{32}, block - 1, block, block + 1, 2 * block + 3}) {
            const Bytes key = juvtest::SeededBytes(keyLength, keyLength + bits);
            // Both contexts are keyed once per key length and then reused for every message below.
            HMACSHA256Context context256(key.data(), key.size());
            HMACSHA512Context context512(key.data(), key.size());
            // n runs 0 to 139 in steps of 1, then 140, 147, ... 294 in steps of 7.
            for (size_t n = 0; n <= 300; n += (n < 140 ? 1 : 7)) {
                SCOPED_TRACE(std::to_string(bits) + " bits, key " + std::to_string(keyLength) + ", message " +
                             std::to_string(n));
                const Bytes message = juvtest::SeededBytes(n, n);
                const Bytes expected = OpenSSLHmac(message, key, bits);
                ASSERT_EQ(Hex(Hmac(message, key, bits)), Hex(expected));
                Bytes reused(bits / 8);
                if (bits == 256) {
                    // The SHA-256 context gets each message in two halves and the SHA-512 context
                    // in one call; both are reused after Final, so Final must return them to the
                    // keyed starting state.
                    context256.Update(message.data(), n / 2);
                    context256.Update(message.data() + n / 2, n - n / 2);
                    context256.Final(reused.data());
                } else {
                    context512.Update(message.data(), n);
                    context512.Final(reused.data());
                }
                ASSERT_EQ(Hex(reused), Hex(expected));
            }
        }
    }
}

// The chain of digest-sized tags as PBKDF2 runs it, against HMAC recomputed step by step, with a
// message in progress that it must leave alone.
template <class Context>
void CheckTagChain(uint32_t bits) {
    // A 200-byte key is longer than both block sizes, so it goes through the hashed-key route.
    for (size_t keyLength : {size_t{0}, size_t{32}, size_t{200}}) {
        const Bytes key = juvtest::SeededBytes(keyLength, keyLength);
        Context context(key.data(), key.size());
        const Bytes pending = AsBytes("in progress");
        // This pending message stays open through every ChainTags call; the Final at the end must
        // tag it alone.
        context.Update(pending.data(), pending.size());
        // u and t start fresh for each count. With count 3, u ends as HMAC applied three times to
        // its start value, and t as its start value XOR each of the three intermediate u values;
        // with count 0 both stay unchanged.
        for (uint32_t count : {0u, 1u, 3u}) {
            Bytes u = juvtest::SeededBytes(bits / 8, bits), t = juvtest::SeededBytes(bits / 8, 7);
            Bytes expectedU = u, expectedT = t;
            for (uint32_t step = 0; step < count; ++step) {
                expectedU = OpenSSLHmac(expectedU, key, bits);
                for (size_t k = 0; k < t.size(); ++k) expectedT[k] ^= expectedU[k];
            }
            context.ChainTags(u.data(), t.data(), count);
            ASSERT_EQ(Hex(u), Hex(expectedU)) << bits << " bits, key " << keyLength << ", count " << count;
            ASSERT_EQ(Hex(t), Hex(expectedT)) << bits << " bits, key " << keyLength << ", count " << count;
        }
        Bytes tag(bits / 8);
        context.Final(tag.data());
        // The tag of "in progress" alone shows ChainTags neither fed its data into the open
        // message nor reset it.
        EXPECT_EQ(Hex(tag), Hex(OpenSSLHmac(pending, key, bits)));
    }
}

// Runs the chain check once with the SHA-256 context type and once with the SHA-512 one.
TEST_P(SHA2, TagChainMatchesHmacStepByStep) {
    CheckTagChain<HMACSHA256Context>(256);
    CheckTagChain<HMACSHA512Context>(512);
}

TEST_P(SHA2, HmacVerifyRefusesAnyChangedByte) {
    const Bytes key = juvtest::SeededBytes(40, 1), message = AsBytes("verify me");
    for (uint32_t bits : {256u, 512u}) {
        const Bytes tag = Hmac(message, key, bits);
        // 9 and 40 are the byte lengths of "verify me" and of the key.
        ASSERT_EQ(HMACSHA2Verify(message.data(), 9, key.data(), 40, bits, tag.data()), 0);
        // Flips the low bit of the first, a middle (16 or 32) and the last tag byte.
        for (size_t at : {size_t{0}, tag.size() / 2, tag.size() - 1}) {
            Bytes changed = tag;
            changed[at] ^= 0x01;
            EXPECT_EQ(HMACSHA2Verify(message.data(), 9, key.data(), 40, bits, changed.data()), kHMACMismatch)
                << bits << " bits, byte " << at;
        }
    }
}

// Every case of the Wycheproof HMAC-SHA-256 and HMAC-SHA-512 suites, truncated tags included: a
// truncated tag is checked against the leading bytes of the full tag.
TEST_P(SHA2, HmacWycheproof) {
    // Structured binding copies bits, and the lambda captures it by value as bits = bits.
    for (auto [file, bits] : {std::pair{"hmac_sha256_test.json", 256u}, std::pair{"hmac_sha512_test.json", 512u}}) {
        SCOPED_TRACE(file);
        juvtest::ForEachWycheproofCase(file, [bits = bits](const nlohmann::json& group, const nlohmann::json& t) {
            // The group's tagSize is in bits; dividing by 8 gives the bytes to compare.
            const size_t tagBytes = group["tagSize"].get<size_t>() / 8;
            const Bytes key = FromHex(t["key"]), message = FromHex(t["msg"]), tag = FromHex(t["tag"]);
            const bool valid = t["result"] == "valid";
            ASSERT_EQ(tag.size(), tagBytes);
            const Bytes full = Hmac(message, key, bits);
            // The leading tagBytes of the full tag must match exactly when the case is valid and
            // differ when it is not.
            EXPECT_EQ(Bytes(full.begin(), full.begin() + tagBytes) == tag, valid);
            // The verify call only takes full-size tags, so truncated cases are checked by the
            // comparison above alone.
            if (tagBytes == bits / 8)
                EXPECT_EQ(HMACSHA2Verify(NonNull(message), static_cast<uint32_t>(message.size()), key.data(),
                                         static_cast<uint32_t>(key.size()), bits, tag.data()),
                          valid ? 0 : kHMACMismatch);
        });
    }
}

}  // namespace

}  // namespace JUV_TEST_FILE
