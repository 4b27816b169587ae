/*
 * Tests the SHA-3-derived functions cSHAKE, KMAC and TupleHash. Text and Counting build inputs,
 * Counting giving the ascending bytes the SP 800-185 samples use. Kmac wraps the library call with
 * the output length in bytes, and OpenSslKmac computes the same tag through EVP_MAC. Checks cover
 * the published samples, Wycheproof KMAC, agreement with OpenSSL, reduction to SHAKE, TupleHash's
 * sensitivity to string boundaries and the refusal of unknown versions. The version argument is
 * 256 or 512, a capacity in bits, giving rates of 168 and 136 bytes.
 */
#include "crypto/CSHAKE.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "crypto/SHA3.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::FromHex;
using juvtest::Hex;

namespace {

// The string's bytes without its terminator, so "" gives an empty vector.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// 00 01 02 ... n - 1, the messages of the published samples.
Bytes Counting(size_t n, uint8_t first = 0) {
    Bytes b(n);
    // first + i is cut to a byte, so Counting(6, 0x10) gives 10 11 12 13 14 15 and values past
    // 0xFF wrap.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

Bytes Kmac(uint32_t version, const Bytes& key, const Bytes& data, const Bytes& custom, size_t outLength) {
    Bytes out(outLength);
    // The output length is given in bytes, and KMAC takes bits, hence 8 * outLength.
    EXPECT_EQ(KMAC(key.data(), key.size(), data.data(), data.size(), 8 * outLength, custom.data(), custom.size(),
                   out.data(), version),
              0);
    return out;
}

Bytes OpenSslKmac(uint32_t version, const Bytes& key, const Bytes& data, const Bytes& custom, size_t outLength) {
    // The version is the capacity, so 256 selects KMAC128 and 512 selects KMAC256.
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, version == 256 ? "KMAC128" : "KMAC256", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    // OSSL_PARAM_construct_octet_string takes a non-const pointer, hence the mutable copy.
    Bytes customCopy = custom;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_CUSTOM, customCopy.data(), customCopy.size()),
        OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &outLength), OSSL_PARAM_construct_end()};
    Bytes out(outLength);
    size_t written = 0;
    // The chain stops at the first failing call, yet the context and algorithm are still freed
    // below before the result is checked.
    const bool ok = EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
                    EVP_MAC_update(ctx, data.data(), data.size()) == 1 &&
                    EVP_MAC_final(ctx, out.data(), &written, out.size()) == 1 && written == outLength;
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    EXPECT_TRUE(ok);
    return out;
}

}  // namespace

// The sample values NIST published with SP 800-185 (cSHAKE_samples, KMAC_samples, TupleHash_samples).
TEST(CSHAKE, Sp800185Samples) {
    struct Case {
        uint32_t version;
        size_t dataLength;
        const char* name;
        const char* custom;
        size_t outLength;
        const char* expected;
    };
    const Case cases[] = {
        {256, 4, "", "Email Signature", 32, "C1C36925B6409A04F1B504FCBCA9D82B4017277CB5ED2B2065FC1D3814D5AAF5"},
        {256, 200, "", "Email Signature", 32, "C5221D50E4F822D96A2E8881A961420F294B7B24FE3D2094BAED2C6524CC166B"},
        {512, 4, "", "Email Signature", 64,
         "D008828E2B80AC9D2218FFEE1D070C48B8E4C87BFF32C9699D5B6896EEE0EDD1"
         "64020E2BE0560858D9C00C037E34A96937C561A74C412BB4C746469527281C8C"},
        {512, 200, "", "Email Signature", 64,
         "07DC27B11E51FBAC75BC7B3C1D983E8B4B85FB1DEFAF218912AC86430273091727F42B17ED1DF63E8EC118F04B23633C"
         "1DFB1574C8FB55CB45DA8E25AFB092BB"},
    };
    for (const auto& c : cases) {
        const Bytes data = Counting(c.dataLength), name = Text(c.name), custom = Text(c.custom);
        Bytes out(c.outLength);
        ASSERT_EQ(CSHAKE(data.data(), data.size(), 8 * c.outLength, custom.data(), custom.size(), name.data(),
                         name.size(), out.data(), c.version),
                  0);
        EXPECT_EQ(Hex(out), c.expected) << c.version << " data " << c.dataLength;
        Bytes viaCustom(c.outLength);
        // Every sample has an empty function name, so the customization-only form must give the
        // same output.
        ASSERT_EQ(CSHAKECustom(data.data(), data.size(), 8 * c.outLength, custom.data(), custom.size(),
                               viaCustom.data(), c.version),
                  0);
        EXPECT_EQ(viaCustom, out);
    }
}

TEST(KMAC, Sp800185Samples) {
    struct Case {
        uint32_t version;
        size_t dataLength;
        const char* custom;
        size_t outLength;
        const char* expected;
    };
    const Case cases[] = {
        {256, 4, "", 32, "E5780B0D3EA6F7D3A429C5706AA43A00FADBD7D49628839E3187243F456EE14E"},
        {256, 4, "My Tagged Application", 32, "3B1FBA963CD8B0B59E8C1A6D71888B7143651AF8BA0A7070C0979E2811324AA5"},
        {256, 200, "My Tagged Application", 32, "1F5B4E6CCA02209E0DCB5CA635B89A15E271ECC760071DFD805FAA38F9729230"},
        {512, 4, "My Tagged Application", 64,
         "20C570C31346F703C9AC36C61C03CB64C3970D0CFC787E9B79599D273A68D2F7"
         "F69D4CC3DE9D104A351689F27CF6F5951F0103F33F4F24871024D9C27773A8DD"},
        {512, 200, "", 64,
         "75358CF39E41494E949707927CEE0AF20A3FF553904C86B08F21CC414BCFD691"
         "589D27CF5E15369CBBFF8B9A4C2EB17800855D0235FF635DA82533EC6B759B69"},
        {512, 200, "My Tagged Application", 64,
         "B58618F71F92E1D56C1B8C55DDD7CD188B97B4CA4D99831EB2699A837DA2E4D9"
         "70FBACFDE50033AEA585F1A2708510C32D07880801BD182898FE476876FC8965"},
    };
    // Bytes 40 to 5F, the 32-byte key of the KMAC samples.
    const Bytes key = Counting(32, 0x40);
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Kmac(c.version, key, Counting(c.dataLength), Text(c.custom), c.outLength)), c.expected)
            << c.version << " data " << c.dataLength << " \"" << c.custom << "\"";
    }
}

TEST(TupleHash, Sp800185Samples) {
    struct Case {
        uint32_t version;
        size_t count;
        const char* custom;
        size_t outLength;
        const char* expected;
    };
    const Case cases[] = {
        {256, 2, "", 32, "C5D8786C1AFB9B82111AB34B65B2C0048FA64E6D48E263264CE1707D3FFC8ED1"},
        {256, 2, "My Tuple App", 32, "75CDB20FF4DB1154E841D758E24160C54BAE86EB8C13E7F5F40EB35588E96DFB"},
        {256, 3, "My Tuple App", 32, "E60F202C89A2631EDA8D4C588CA5FD07F39E5151998DECCF973ADB3804BB6E84"},
        {512, 2, "", 64,
         "CFB7058CACA5E668F81A12A20A2195CE97A925F1DBA3E7449A56F82201EC6073"
         "11AC2696B1AB5EA2352DF1423BDE7BD4BB78C9AED1A853C78672F9EB23BBE194"},
        {512, 2, "My Tuple App", 64,
         "147C2191D5ED7EFD98DBD96D7AB5A11692576F5FE2A5065F3E33DE6BBA9F3AA1"
         "C4E9A068A289C61C95AAB30AEE1E410B0B607DE3620E24A4E3BF9852A1D4367E"},
        {512, 3, "My Tuple App", 64,
         "45000BE63F9B6BFD89F54717670F69A9BC763591A4F05C50D68891A744BCC6E7"
         "D6D5B5E82C018DA999ED35B0BB49C9678E526ABD8E85C13ED254021DB9E790CE"},
    };
    // The strings 000102, 10 to 15 and 20 to 28; a count of 2 takes only the first two.
    const Bytes tuple[] = {Counting(3), Counting(6, 0x10), Counting(9, 0x20)};
    const uint8_t* strings[] = {tuple[0].data(), tuple[1].data(), tuple[2].data()};
    // Each string's length in bytes.
    const uint64_t lengths[] = {3, 6, 9};
    for (const auto& c : cases) {
        const Bytes custom = Text(c.custom);
        Bytes out(c.outLength);
        ASSERT_EQ(
            TupleHash(strings, lengths, c.count, 8 * c.outLength, custom.data(), custom.size(), out.data(), c.version),
            0);
        EXPECT_EQ(Hex(out), c.expected) << c.version << " " << c.count << " strings \"" << c.custom << "\"";
    }
}

// TupleHash keeps the boundaries: moving a byte from one string to the next changes the hash.
TEST(TupleHash, BoundariesMatter) {
    const Bytes ab = Text("ab"), c = Text("c"), a = Text("a"), bc = Text("bc");
    const uint8_t* first[] = {ab.data(), c.data()};
    const uint8_t* second[] = {a.data(), bc.data()};
    const uint64_t firstLengths[] = {2, 1}, secondLengths[] = {1, 2};
    Bytes x(32), y(32);
    // Both tuples concatenate to "abc", so only the encoded boundaries can make the hashes differ.
    ASSERT_EQ(TupleHash(first, firstLengths, 2, 256, nullptr, 0, x.data(), 256), 0);
    ASSERT_EQ(TupleHash(second, secondLengths, 2, 256, nullptr, 0, y.data(), 256), 0);
    EXPECT_NE(x, y);
}

// With no function name and no customization cSHAKE is SHAKE itself.
TEST(CSHAKE, EmptyNameAndCustomizationIsShake) {
    // 167 and 168 sit around the 168-byte rate of version 256, and 500 spans several blocks.
    for (size_t length : {0, 1, 167, 168, 500}) {
        const Bytes data = juvtest::SeededBytes(length, length);
        for (uint32_t version : {256u, 512u}) {
            Bytes viaCShake(300), viaShake(300);
            // 2400 bits are the 300 bytes each buffer holds.
            ASSERT_EQ(CSHAKE(data.data(), data.size(), 2400, nullptr, 0, nullptr, 0, viaCShake.data(), version), 0);
            ASSERT_EQ(SHA3XOF(data.data(), static_cast<uint32_t>(data.size()), 2400, version, viaShake.data()), 0);
            EXPECT_EQ(viaCShake, viaShake) << version << " length " << length;
        }
    }
}

TEST(CSHAKE, VersionOtherThan256Or512IsRefused) {
    const Bytes data = Text("data"), custom = Text("S");
    const uint8_t* strings[] = {data.data()};
    const uint64_t lengths[] = {4};
    // Filled with 0xCC and checked at the end, so no refused call may write to it.
    Bytes out(32, 0xCC);
    EXPECT_EQ(CSHAKE(data.data(), 4, 256, custom.data(), 1, nullptr, 0, out.data(), 384), kSHA3BadOutputSize);
    EXPECT_EQ(CSHAKECustom(data.data(), 4, 256, custom.data(), 1, out.data(), 128), kSHA3BadOutputSize);
    // KMAC's version is its last argument, here 0.
    EXPECT_EQ(KMAC(data.data(), 4, data.data(), 4, 256, nullptr, 0, out.data(), 0), kSHA3BadOutputSize);
    EXPECT_EQ(TupleHash(strings, lengths, 1, 256, nullptr, 0, out.data(), 1024), kSHA3BadOutputSize);
    EXPECT_EQ(out, Bytes(32, 0xCC));
}

// Wycheproof KMAC128 and KMAC256 without customization, every case: the tag size is KMAC's output length L.
TEST(KMAC, WycheproofSuites) {
    for (auto [file, version] : {std::pair{"kmac128_no_customization_test.json", 256u},
                                 std::pair{"kmac256_no_customization_test.json", 512u}}) {
        SCOPED_TRACE(file);
        juvtest::ForEachWycheproofCase(file, [version = version](const nlohmann::json& group, const nlohmann::json& t) {
            // The group's tagSize is in bits. L is part of KMAC's input, so computing at that
            // length and comparing bytes decides validity, and invalid cases must come out
            // different.
            const size_t tagLength = group["tagSize"].get<size_t>() / 8;
            const Bytes tag = FromHex(t["tag"]);
            const Bytes computed = Kmac(version, FromHex(t["key"]), FromHex(t["msg"]), {}, tagLength);
            EXPECT_EQ(computed == tag, t["result"] == "valid");
        });
    }
}

// Keys, data and customization around the rate, and outputs past one block, against OpenSSL's KMAC.
TEST(KMAC, AgainstOpenSsl) {
    for (uint32_t version : {256u, 512u}) {
        // The rate in bytes: 256 gives 168 and 512 gives 136.
        const size_t rate = (1600 - version) / 8;
        // Key lengths around the rate put the padded key on either side of a block boundary; 300
        // bytes spans more than one block at either rate.
        for (size_t keyLength : {size_t{4}, size_t{32}, rate - 3, rate, rate + 1, size_t{300}}) {
            for (size_t dataLength : {size_t{0}, size_t{1}, rate - 1, rate, 2 * rate + 5}) {
                // A customization exactly one rate long, beside the empty and the sample
                // customization strings.
                for (const Bytes& custom : {Bytes{}, Text("My Tagged Application"), juvtest::SeededBytes(rate, 3)}) {
                    // 200 bytes of output need more than one block at either rate.
                    for (size_t outLength : {16, 64, 200}) {
                        const Bytes key = juvtest::SeededBytes(keyLength, keyLength);
                        const Bytes data = juvtest::SeededBytes(dataLength, dataLength + 1);
                        ASSERT_EQ(Hex(Kmac(version, key, data, custom, outLength)),
                                  Hex(OpenSslKmac(version, key, data, custom, outLength)))
                            << version << " key " << keyLength << " data " << dataLength << " custom " << custom.size()
                            << " out " << outLength;
                    }
                }
            }
        }
    }
}

}  // namespace JUV_TEST_FILE
