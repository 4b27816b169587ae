/*
 * Tests the library's SHA-3 digests, SHAKE outputs, file hashing and HMAC over SHA-3 and SHAKE.
 * The references are published examples, OpenSSL's EVP digests and MACs, and a Python script fed
 * many cases in one run. Ours calls both the named entry point and the size-parameterized one for
 * every hash and requires them to agree. OnBothPaths switches the process-wide ForcePortableCrypto
 * setting, so the checks it wraps run on the portable permutation and then on the detected one.
 * Tests that ask Python collect their case lines and results while they check against OpenSSL,
 * then send the whole batch at the end and compare line by line.
 */
#include "crypto/SHA3.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/CpuFeatures.h"
#include "crypto/Keccak.h"
#include "support/TestSupport.h"

namespace JUV_TEST_FILE {

using namespace juv;
using juvtest::Bytes;
using juvtest::FromHex;
using juvtest::Hex;

namespace {

// rate is 200 - bits / 4 for the fixed functions (SHA3-256: 200 - 64 = 136) and 200 - version / 8
// for SHAKE (SHAKE128: 200 - 32 = 168).
struct HashFunction {
    const char* name;  // as OpenSSL and the oracle script name it
    uint32_t rate;     // bytes
    uint32_t bits;     // output size, 0 for the extendable-output functions
    uint32_t version;  // capacity of SHAKE, 0 for SHA-3
};

const HashFunction kFunctions[] = {
    {"SHA3-224", 144, 224, 0}, {"SHA3-256", 136, 256, 0}, {"SHA3-384", 104, 384, 0},
    {"SHA3-512", 72, 512, 0},  {"SHAKE128", 168, 0, 256}, {"SHAKE256", 136, 0, 512},
};

// Unknown names throw invalid_argument, which gtest reports as a failure of the running test.
const HashFunction& Function(const std::string& name) {
    for (const auto& f : kFunctions)
        if (name == f.name) return f;
    throw std::invalid_argument(name);
}

// Our digest through the public entries: the fixed-size functions and SHA3Hash must agree, so must
// SHAKE128/256 and SHA3XOF.
Bytes Ours(const HashFunction& f, const Bytes& msg, size_t outLength) {
    // Sizes are narrowed to 32 bits because the library entries take uint32_t lengths.
    const auto n = static_cast<uint32_t>(msg.size());
    if (f.bits != 0) {
        Bytes viaEntry(f.bits / 8), viaSize(f.bits / 8);
        using Fixed = void (*)(const uint8_t*, uint32_t, uint8_t*);
        const Fixed fixed[] = {SHA3_224, SHA3_256, SHA3_384, SHA3_512};
        // Any bit count outside 224, 256 and 384 picks SHA3_512; kFunctions only holds the four
        // valid sizes.
        fixed[f.bits == 224 ? 0 : f.bits == 256 ? 1 : f.bits == 384 ? 2 : 3](msg.data(), n, viaEntry.data());
        EXPECT_EQ(SHA3Hash(msg.data(), n, f.bits, viaSize.data()), 0);
        EXPECT_EQ(viaEntry, viaSize) << f.name;
        // Returns the size-parameterized result; any disagreement with the named entry has already
        // been recorded.
        return viaSize;
    }
    Bytes viaEntry(outLength), viaXof(outLength);
    (f.version == 256 ? SHAKE128 : SHAKE256)(msg.data(), n, viaEntry.data(), static_cast<uint32_t>(outLength));
    // SHA3XOF takes its output length in bits, hence 8 * outLength.
    EXPECT_EQ(SHA3XOF(msg.data(), n, static_cast<uint32_t>(8 * outLength), f.version, viaXof.data()), 0);
    EXPECT_EQ(viaEntry, viaXof) << f.name;
    return viaXof;
}

Bytes OpenSslDigest(const HashFunction& f, const Bytes& msg, size_t outLength) {
    EVP_MD* md = EVP_MD_fetch(nullptr, f.name, nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Fixed functions ignore outLength and take their digest size from bits.
    Bytes out(f.bits != 0 ? f.bits / 8 : outLength);
    bool ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1 && EVP_DigestUpdate(ctx, msg.data(), msg.size()) == 1;
    if (f.bits != 0) {
        ok = ok && EVP_DigestFinal_ex(ctx, out.data(), nullptr) == 1;
    } else if (!out.empty()) {
        ok = ok && EVP_DigestFinalXOF(ctx, out.data(), out.size()) == 1;
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    EXPECT_TRUE(ok) << f.name;
    return out;
}

Bytes OpenSslHmacSha3(uint32_t bits, const Bytes& key, const Bytes& msg) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    // OpenSSL names the inner digest as a string such as "SHA3-256".
    std::string digest = "SHA3-" + std::to_string(bits);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest.data(), 0),
                           OSSL_PARAM_construct_end()};
    // The MAC output is the digest size, bits / 8 bytes.
    Bytes out(bits / 8);
    size_t written = 0;
    static const uint8_t kNoKey = 0;  // a null key would mean "keep the previous key" to OpenSSL
    const bool ok = EVP_MAC_init(ctx, key.empty() ? &kNoKey : key.data(), key.size(), params) == 1 &&
                    EVP_MAC_update(ctx, msg.data(), msg.size()) == 1 &&
                    EVP_MAC_final(ctx, out.data(), &written, out.size()) == 1;
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    EXPECT_TRUE(ok);
    return out;
}

// One python run for a batch of lines "NAME OUTLEN KEYHEX MSGHEX"; one hex digest back per line.
std::vector<Bytes> PythonOracle(const std::vector<std::string>& lines) {
    std::string input;
    for (const auto& line : lines) input += line + "\n";
    std::istringstream answer(juvtest::RunPython("tools/keccak_oracle.py", {}, input));
    std::vector<Bytes> out;
    for (std::string hex; std::getline(answer, hex);) out.push_back(FromHex(hex));
    // A short or long answer is recorded here; the resize then pads with empty results or cuts the
    // extra, so the callers' index loops never read past the end.
    EXPECT_EQ(out.size(), lines.size());
    out.resize(lines.size());
    return out;
}

// "-" stands in a case line for an empty key or message, so every line keeps its four
// space-separated fields.
std::string Field(const Bytes& b) { return b.empty() ? "-" : Hex(b); }

// Runs a check on the portable permutation and again on the BMI path (where the processor has it).
void OnBothPaths(const std::function<void()>& check) {
    for (bool portable : {true, false}) {
        SCOPED_TRACE(portable ? "portable permutation" : "detected permutation");
        // The switch is process-wide, so it affects every call made inside check.
        ForcePortableCrypto(portable);
        check();
    }
    // Leaves the detected path selected for whatever runs next.
    ForcePortableCrypto(false);
}

// n copies of one byte, used for the 200-byte 0xA3 message.
Bytes Repeat(uint8_t value, size_t n) { return Bytes(n, value); }
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// FIPS 202 examples: the empty message, "abc" and 200 bytes of 0xA3 (the 1600-bit example). The SHAKE
// example squeezes 4096 bits, many blocks; its first and last 32 bytes are checked.
TEST(SHA3, Fips202Examples) {
    struct Case {
        const char* function;
        Bytes message;
        size_t outLength;
        const char* head;
        const char* tail;
    };
    const Case cases[] = {
        {"SHA3-224", {}, 28, "6B4E03423667DBB73B6E15454F0EB1ABD4597F9A1B078E3F5B5A6BC7", ""},
        {"SHA3-256", {}, 32, "A7FFC6F8BF1ED76651C14756A061D662F580FF4DE43B49FA82D80A4B80F8434A", ""},
        {"SHA3-384",
         {},
         48,
         "0C63A75B845E4F7D01107D852E4C2485C51A50AAAA94FC61995E71BBEE983A2AC3713831264ADB47FB6BD1E058D5F004",
         ""},
        {"SHA3-512",
         {},
         64,
         "A69F73CCA23A9AC5C8B567DC185A756E97C982164FE25859E0D1DCC1475C80A6"
         "15B2123AF1F5F94C11E3E9402C3AC558F500199D95B6D3E301758586281DCD26",
         ""},
        {"SHAKE128", {}, 32, "7F9C2BA4E88F827D616045507605853ED73B8093F6EFBC88EB1A6EACFA66EF26", ""},
        {"SHAKE256",
         {},
         64,
         "46B9DD2B0BA88D13233B3FEB743EEB243FCD52EA62B81B82B50C27646ED5762F"
         "D75DC4DDD8C0F200CB05019D67B592F6FC821C49479AB48640292EACB3B7C4BE",
         ""},
        {"SHA3-224", Text("abc"), 28, "E642824C3F8CF24AD09234EE7D3C766FC9A3A5168D0C94AD73B46FDF", ""},
        {"SHA3-256", Text("abc"), 32, "3A985DA74FE225B2045C172D6BD390BD855F086E3E9D525B46BFE24511431532", ""},
        {"SHA3-384", Text("abc"), 48,
         "EC01498288516FC926459F58E2C6AD8DF9B473CB0FC08C2596DA7CF0E49BE4B298D88CEA927AC7F539F1EDF228376D25", ""},
        {"SHA3-512", Text("abc"), 64,
         "B751850B1A57168A5693CD924B6B096E08F621827444F70D884F5D0240D2712E"
         "10E116E9192AF3C91A7EC57647E3934057340B4CF408D5A56592F8274EEC53F0",
         ""},
        {"SHA3-224", Repeat(0xA3, 200), 28, "9376816ABA503F72F96CE7EB65AC095DEEE3BE4BF9BBC2A1CB7E11E0", ""},
        {"SHA3-256", Repeat(0xA3, 200), 32, "79F38ADEC5C20307A98EF76E8324AFBFD46CFD81B22E3973C65FA1BD9DE31787", ""},
        {"SHA3-384", Repeat(0xA3, 200), 48,
         "1881DE2CA7E41EF95DC4732B8F5F002B189CC1E42B74168ED1732649CE1DBCDD76197A31FD55EE989F2D7050DD473E8F", ""},
        {"SHA3-512", Repeat(0xA3, 200), 64,
         "E76DFAD22084A8B1467FCF2FFA58361BEC7628EDF5F3FDC0E4805DC48CAEECA8"
         "1B7C13C30ADF52A3659584739A2DF46BE589C51CA1A4A8416DF6545A1CE8BA00",
         ""},
        {"SHAKE128", Repeat(0xA3, 200), 512, "131AB8D2B594946B9C81333F9BB6E0CE75C3B93104FA3469D3917457385DA037",
         "44C9FB359FD56AC0A9A75A743CFF6862F17D7259AB075216C0699511643B6439"},
        {"SHAKE256", Repeat(0xA3, 200), 512, "CD8A920ED141AA0407A22D59288652E9D9F1A7EE0C1E7C1CA699424DA84A904D",
         "6A1A9D7846436E4DCA5728B6F760EEF0CA92BF0BE5615E96959D767197A0BEEB"},
    };
    // head is compared with the leading bytes and tail with the trailing ones; an empty tail
    // compares nothing. 512 SHAKE bytes need four squeezed blocks for both rates (168 x 3 = 504,
    // 136 x 3 = 408).
    OnBothPaths([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.function) + " of " + std::to_string(c.message.size()) + " bytes");
            const Bytes digest = Ours(Function(c.function), c.message, c.outLength);
            ASSERT_EQ(digest.size(), c.outLength);
            const Bytes head = FromHex(c.head), tail = FromHex(c.tail);
            EXPECT_EQ(Bytes(digest.begin(), digest.begin() + head.size()), head);
            EXPECT_EQ(Bytes(digest.end() - tail.size(), digest.end()), tail);
        }
    });
}

// NIST CAVP byte-oriented vectors (SHA3VS / SHAKEVS, CAVS 19.0): from each ShortMsg file the 8-bit
// message and the message of exactly one rate block (which needs a padding-only second block), the first
// LongMsg message, and for SHAKE the longest VariableOut output.
TEST(SHA3, NistCavpVectors) {
    struct Case {
        const char* function;
        const char* message;
        const char* digest;
    };
    // The rate-sized messages here are 144, 136, 104, 72, 168 and 136 bytes, one per function's
    // rate. The SHAKE output length comes from each expected digest's size.
    const Case cases[] = {
        {"SHA3-224",  // 1 bytes
         "01", "488286d9d32716e5881ea1ee51f36d3660d70f0db03b3f612ce9eda4"},
        {"SHA3-224",  // 144 bytes
         "e65de91fdcb7606f14dbcfc94c9c94a57240a6b2c31ed410346c4dc011526559e44296fc988cc589de2dc713d0e82492"
         "d4991bd8c4c5e6c74c753fc09345225e1db8d565f0ce26f5f5d9f404a28cf00bd655a5fe04edb682942d675b86235f23"
         "5965ad422ba5081a21865b8209ae81763e1c4c0cccbccdaad539cf773413a50f5ff1267b9238f5602adc06764f775d3c",
         "26ec9df54d9afe11710772bfbeccc83d9d0439d3530777c81b8ae6a3"},
        {"SHA3-224",  // 289 bytes
         "31c82d71785b7ca6b651cb6c8c9ad5e2aceb0b0633c088d33aa247ada7a594ff4936c023251319820a9b19fc6c48de8a"
         "6f7ada214176ccdaadaeef51ed43714ac0c8269bbd497e46e78bb5e58196494b2471b1680e2d4c6dbd249831bd83a4d3"
         "be06c8a2e903933974aa05ee748bfe6ef359f7a143edf0d4918da916bd6f15e26a790cff514b40a5da7f72e1ed2fe63a"
         "05b8149587bea05653718cc8980eadbfeca85b7c9c286dd040936585938be7f98219700c83a9443c2856a80ff46852b2"
         "6d1b1edf72a30203cf6c44a10fa6eaf1920173cedfb5c4cf3ac665b37a86ed02155bbbf17dc2e786af9478fe0889d86c"
         "5bfa85a242eb0854b1482b7bd16f67f80bef9c7a628f05a107936a64273a97b0088b0e515451f916b5656230a12ba6dc"
         "78",
         "aab23c9e7fb9d7dacefdfd0b1ae85ab1374abff7c4e3f7556ecae412"},
        {"SHA3-256",  // 1 bytes
         "e9", "f0d04dd1e6cfc29a4460d521796852f25d9ef8d28b44ee91ff5b759d72c1e6d6"},
        {"SHA3-256",  // 136 bytes
         "56ea14d7fcb0db748ff649aaa5d0afdc2357528a9aad6076d73b2805b53d89e73681abfad26bee6c0f3d20215295f354"
         "f538ae80990d2281be6de0f6919aa9eb048c26b524f4d91ca87b54c0c54aa9b54ad02171e8bf31e8d158a9f586e92ffc"
         "e994ecce9a5185cc80364d50a6f7b94849a914242fcb73f33a86ecc83c3403630d20650ddb8cd9c4",
         "4beae3515ba35ec8cbd1d94567e22b0d7809c466abfbafe9610349597ba15b45"},
        {"SHA3-256",  // 273 bytes
         "b1caa396771a09a1db9bc20543e988e359d47c2a616417bbca1b62cb02796a888fc6eeff5c0b5c3d5062fcb4256f6ae1"
         "782f492c1cf03610b4a1fb7b814c057878e1190b9835425c7a4a0e182ad1f91535ed2a35033a5d8c670e21c575ff43c1"
         "94a58a82d4a1a44881dd61f9f8161fc6b998860cbe4975780be93b6f87980bad0a99aa2cb7556b478ca35d1f3746c33e"
         "2bb7c47af426641cc7bbb3425e2144820345e1d0ea5b7da2c3236a52906acdc3b4d34e474dd714c0c40bf006a3a1d889"
         "a632983814bbc4a14fe5f159aa89249e7c738b3b73666bac2a615a83fd21ae0a1ce7352ade7b278b587158fd2fabb217"
         "aa1fe31d0bda53272045598015a8ae4d8cec226fefa58daa05500906c4d85e7567",
         "cb5648a1d61c6c5bdacd96f81c9591debc3950dcf658145b8d996570ba881a05"},
        {"SHA3-384",  // 1 bytes
         "80", "7541384852e10ff10d5fb6a7213a4a6c15ccc86d8bc1068ac04f69277142944f4ee50d91fdc56553db06b2f5039c8ab7"},
        {"SHA3-384",  // 104 bytes
         "92c41d34bd249c182ad4e18e3b856770766f1757209675020d4c1cf7b6f7686c8c1472678c7c412514e63eb9f5aee9f5"
         "c9d5cb8d8748ab7a5465059d9cbbb8a56211ff32d4aaa23a23c86ead916fe254cc6b2bff7a9553df1551b531f95bb41c"
         "bbc4acddbd372921",
         "71307eec1355f73e5b726ed9efa1129086af81364e30a291f684dfade693cc4bc3d6ffcb7f3b4012a21976ff9edcab61"},
        {"SHA3-384",  // 209 bytes
         "5fe35923b4e0af7dd24971812a58425519850a506dfa9b0d254795be785786c319a2567cbaa5e35bcf8fe83d943e23fa"
         "5169b73adc1fcf8b607084b15e6a013df147e46256e4e803ab75c110f77848136be7d806e8b2f868c16c3a90c1446340"
         "7038cb7d9285079ef162c6a45cedf9c9f066375c969b5fcbcda37f02aacff4f31cded3767570885426bebd9eca877e44"
         "674e9ae2f0c24cdd0e7e1aaf1ff2fe7f80a1c4f5078eb34cd4f06fa94a2d1eab5806ca43fd0f06c60b63d5402b95c70c"
         "21ea65a151c5cfaf8262a46be3c722264b",
         "3054d249f916a6039b2a9c3ebec1418791a0608a170e6d36486035e5f92635eaba98072a85373cb54e2ae3f982ce132b"},
        {"SHA3-512",  // 1 bytes
         "e5",
         "150240baf95fb36f8ccb87a19a41767e7aed95125075a2b2dbba6e565e1ce8575f2b042b62e29a04e9440314a821c622"
         "4182964d8b557b16a492b3806f4c39c1"},
        {"SHA3-512",  // 72 bytes
         "0ce9f8c3a990c268f34efd9befdb0f7c4ef8466cfdb01171f8de70dc5fefa92acbe93d29e2ac1a5c2979129f1ab08c0e"
         "77de7924ddf68a209cdfa0adc62f85c18637d9c6b33f4ff8",
         "b018a20fcf831dde290e4fb18c56342efe138472cbe142da6b77eea4fce52588c04c808eb32912faa345245a850346fa"
         "ec46c3a16d39bd2e1ddb1816bc57d2da"},
        {"SHA3-512",  // 145 bytes
         "664ef2e3a7059daf1c58caf52008c5227e85cdcb83b4c59457f02c508d4f4f69f826bd82c0cffc5cb6a97af6e561c6f9"
         "6970005285e58f21ef6511d26e709889a7e513c434c90a3cf7448f0caeec7114c747b2a0758a3b4503a7cf0c69873ed3"
         "1d94dbef2b7b2f168830ef7da3322c3d3e10cafb7c2c33c83bbf4c46a31da90cff3bfd4ccc6ed4b310758491eeba603a"
         "76",
         "e5825ff1a3c070d5a52fbbe711854a440554295ffb7a7969a17908d10163bfbe8f1d52a676e8a0137b56a11cdf0ffbb4"
         "56bc899fc727d14bd8882232549d914e"},
        {"SHAKE128",  // 1 bytes
         "0e", "fa996dafaa208d72287c23bc4ed4bfd5"},
        {"SHAKE128",  // 168 bytes
         "5d9ff9fe63c328ddbe0c865ac6ba605c52a14ee8e4870ba320ce849283532f2551959e74cf1a54c8b30ed75dd92e0766"
         "37e4ad5213b3574e73d6640bd6245bc121378174dccdaa769e6e4f2dc650e1166c775d0a982021c0b160fe9438098e86"
         "b6cdc786f2a6d1ef68751551f7e99773daa28598d9961002c0b47ab511c8707df69f9b32796b723bf7685251d2c0d085"
         "67ad4e8540ddcc1b8a1a01f6c92aaaadcaf42301d9e53463",
         "f50af2684408915871948779a14c147c"},
        {"SHAKE128",  // 337 bytes
         "a6fe00064257aa318b621c5eb311d32bb8004c2fa1a969d205d71762cc5d2e633907992629d1b69d9557ff6d5e8deb45"
         "4ab00f6e497c89a4fea09e257a6fa2074bd818ceb5981b3e3faefd6e720f2d1edd9c5e4a5c51e5009abf636ed5bca53f"
         "e159c8287014a1bd904f5c8a7501625f79ac81eb618f478ce21cae6664acffb30572f059e1ad0fc2912264e8f1ca52af"
         "26c8bf78e09d75f3dd9fc734afa8770abe0bd78c90cc2ff448105fb16dd2c5b7edd8611a62e537db9331f5023e16d6ec"
         "150cc6e706d7c7fcbfff930c7281831fd5c4aff86ece57ed0db882f59a5fe403105d0592ca38a081fed84922873f538e"
         "e774f13b8cc09bd0521db4374aec69f4bae6dcb66455822c0b84c91a3474ffac2ad06f0a4423cd2c6a49d4f0d6242d6a"
         "1890937b5d9835a5f0ea5b1d01884d22a6c1718e1f60b3ab5e232947c76ef70b344171083c688093b5f1475377e30698"
         "63",
         "3109d9472ca436e805c6b3db2251a9bc"},
        {"SHAKE128",  // 16 bytes
         "a8ded9816defca8327c194a48a88ae4e",
         "ed7397b2215c6c412bf444b1b96fc55c531aef025c6dd13fb4ab53fcc20c91917d82c8d6710a8d7b4c24d18b54150490"
         "e98ee01b4a4b9790d1878810a8392d3fa203b066327c0c67cace3a08c57d0d30b62ba43121d8d715637884f055c55ad6"
         "689692249885dce01c96979f1a2b309943e14abb0ba8e227bceb381667579e10694bd442b99064aa88501431"},
        {"SHAKE256",  // 1 bytes
         "0f", "aabb07488ff9edd05d6a603b7791b60a16d45093608f1badc0c9cc9a9154f215"},
        {"SHAKE256",  // 136 bytes
         "d8f12b97f81d47aebbfb7314ff04172cf2be71c3778e238bcccdeecb691fbd542b00e5b7b1a0abb507f107f781fea700"
         "ea7e375fdea9e029754a0ea62216774bda3c59e8783d022360fe9625621c0d93e27f7bc03632942150716f019d048a75"
         "2ccc0f93139c55df0f4aaa066a0550cf22e8c54e47d0475ba56b9842a392ffbc6bd98f1e4b64abd1",
         "e2e1c432dd07c2ee89a78f31211c92eeb5306c4fa4db93c4e5cd43080d6079e4"},
        {"SHAKE256",  // 273 bytes
         "dc5a100fa16df1583c79722a0d72833d3bf22c109b8889dbd35213c6bfce205813edae3242695cfd9f59b9a1c203c1b7"
         "2ef1a5423147cb990b5316a85266675894e2644c3f9578cebe451a09e58c53788fe77a9e850943f8a275f830354b0593"
         "a762bac55e984db3e0661eca3cb83f67a6fb348e6177f7dee2df40c4322602f094953905681be3954fe44c4c902c8f6b"
         "ba565a788b38f13411ba76ce0f9f6756a2a2687424c5435a51e62df7a8934b6e141f74c6ccf539e3782d22b5955d3baf"
         "1ab2cf7b5c3f74ec2f9447344e937957fd7f0bdfec56d5d25f61cde18c0986e244ecf780d6307e313117256948d4230e"
         "bb9ea62bb302cfe80d7dfebabc4a51d7687967ed5b416a139e974c005fff507a96",
         "2bac5716803a9cda8f9e84365ab0a681327b5ba34fdedfb1c12e6e807f45284b"},
        {"SHAKE256",  // 32 bytes
         "dc886df3f69c49513de3627e9481db5871e8ee88eb9f99611541930a8bc885e0",
         "00648afbc5e651649db1fd82936b00dbbc122fb4c877860d385c4950d56de7e096d613d7a3f27ed8f26334b0ccc1407b"
         "41dccb23dfaa529818d1125cd5348092524366b85fabb97c6cd1e6066f459bcc566da87ec9b7ba36792d118ac39a4cce"
         "f6192bbf3a54af18e57b0c146101f6aeaa822bc4b4c9708b09f0b3bab41bcce964d999d1107bd7c27af989ebe1e104a3"
         "5478df362ec4c9628f5ea29cc1164b92960d42068a59b1ddcb8875722ed59df36ea654d97b6bf39e5075121ec93f8a8e"
         "a6ee5d923997ae8a9d4c315a3d074e3ff83dfa26490f0f5b00a3cc3f110f0f761eaac885a3d1eee302014191733bf77b"
         "4d58cca49258897d6460"},
    };
    OnBothPaths([&] {
        for (const auto& c : cases) {
            const Bytes message = FromHex(c.message), expected = FromHex(c.digest);
            SCOPED_TRACE(std::string(c.function) + " of " + std::to_string(message.size()) + " bytes");
            // The expected digests are lowercase hex; decoding and re-encoding them through Hex
            // makes the comparison independent of letter case.
            EXPECT_EQ(Hex(Ours(Function(c.function), message, expected.size())), Hex(expected));
        }
    });
}

// Every input length from 0 to three rate blocks and one byte, against OpenSSL and python's hashlib; the
// SHAKE outputs vary in length too, up to three squeezed blocks.
TEST(SHA3, EveryLengthAgainstOpenSslAndHashlib) {
    std::vector<std::string> lines;
    std::vector<Bytes> ours;
    // Both passes compute and compare with OpenSSL, but lines and ours are cleared at the start of
    // each pass, so only the last pass's results go to Python.
    OnBothPaths([&] {
        lines.clear();
        ours.clear();
        for (const auto& f : kFunctions) {
            // Lengths 0 through 3 * rate + 1 cross every padding position of the first three
            // blocks.
            for (size_t len = 0; len <= 3 * f.rate + 1; ++len) {
                const Bytes msg = juvtest::SeededBytes(len, len * 31 + f.rate);
                // SHAKE lengths cycle through 0 to 3 * rate + 1 bytes; for SHAKE128 at len 100
                // this is 700 % 506 = 194 bytes, more than one 168-byte block.
                const size_t outLength = f.bits != 0 ? f.bits / 8 : (len * 7) % (3 * f.rate + 2);
                ours.push_back(Ours(f, msg, outLength));
                // An ASSERT failure returns only from the lambda, so the second path still runs.
                ASSERT_EQ(Hex(ours.back()), Hex(OpenSslDigest(f, msg, outLength))) << f.name << " length " << len;
                // No key, so the key field is "-"; outLength is in bytes.
                lines.push_back(std::string(f.name) + " " + std::to_string(outLength) + " - " + Field(msg));
            }
        }
    });
    // Python sees every case of the second pass in one run.
    const std::vector<Bytes> python = PythonOracle(lines);
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(Hex(ours[i]), Hex(python[i])) << lines[i];
}

TEST(SHA3, SizesVersionsAndOutputLengths) {
    const Bytes msg = juvtest::SeededBytes(50, 1);
    uint8_t out[300];
    // 0xCC fill shows which bytes a call wrote.
    std::memset(out, 0xCC, sizeof out);
    // 200 is not one of the four SHA-3 sizes.
    EXPECT_EQ(SHA3Hash(msg.data(), 50, 200, out), kSHA3BadOutputSize);
    // 384 is not an accepted SHAKE version; neither refused call may touch out.
    EXPECT_EQ(SHA3XOF(msg.data(), 50, 256, 384, out), kSHA3BadVersion);
    EXPECT_EQ(out[0], 0xCC) << "a refused call writes nothing";

    // 12 bits give one byte and nothing more.
    EXPECT_EQ(SHA3XOF(msg.data(), 50, 12, 256, out), 0);
    // The output is cut to whole bytes: one byte is written and out[1] keeps its fill.
    EXPECT_EQ(out[1], 0xCC);
    // 256 bytes of SHAKE128 (version 256) from OpenSSL serve both checks below.
    const Bytes shake = OpenSslDigest(Function("SHAKE128"), msg, 256);
    EXPECT_EQ(out[0], shake[0]);
    // 2048 bits squeeze past the first 168-byte block.
    EXPECT_EQ(SHA3XOF(msg.data(), 50, 2048, 256, out), 0);
    // 2048 bits are 256 bytes, exactly the OpenSSL reference length.
    EXPECT_EQ(Hex(out, 256), Hex(shake));
    // Nothing past the 256 requested bytes is written.
    EXPECT_EQ(out[256], 0xCC);
}

// The file forms stream the file in chunks of rate x 10,000 bytes: files around one chunk must hash as
// the same bytes in memory do.
TEST(SHA3, FileHashesMatchBufferHashes) {
    juvtest::TempDir dir;
    const std::string path = dir.file("data.bin");
    // 136 is the SHA3-256 and SHAKE256 rate, so for those functions this is one 1,360,000-byte
    // read chunk.
    const size_t chunk = 136 * 10000;
    for (size_t size : {size_t{0}, size_t{1}, size_t{136}, chunk - 1, chunk, chunk + 1, 2 * chunk + 17}) {
        SCOPED_TRACE(size);
        const Bytes data = juvtest::SeededBytes(size, size);
        juvtest::WriteFile(path, data);
        for (uint32_t bits : {224u, 256u, 384u, 512u}) {
            // 64 bytes hold the largest fixed digest; only bits / 8 of them are compared.
            uint8_t fromFile[64], fromBuffer[64];
            ASSERT_EQ(SHA3HashFile(path.c_str(), bits, fromFile), 0);
            ASSERT_EQ(SHA3Hash(data.data(), static_cast<uint32_t>(size), bits, fromBuffer), 0);
            EXPECT_EQ(Hex(fromFile, bits / 8), Hex(fromBuffer, bits / 8)) << bits;
        }
        for (uint32_t version : {256u, 512u}) {
            Bytes fromFile(300), fromBuffer(300);
            // 2400 bits = 300 bytes, more than two blocks at either SHAKE rate.
            ASSERT_EQ(SHAKEHashFile(path.c_str(), 2400, version, fromFile.data()), 0);
            ASSERT_EQ(SHA3XOF(data.data(), static_cast<uint32_t>(size), 2400, version, fromBuffer.data()), 0);
            EXPECT_EQ(Hex(fromFile), Hex(fromBuffer)) << version;
        }
        // Any capacity that leaves a whole number of bytes is a sponge of its own, 199-byte rate included.
        for (uint32_t capacity : {8u, 448u, 1000u}) {
            Bytes fromFile(64), fromSponge(64);
            ASSERT_EQ(SHAKEHashFile(path.c_str(), 512, capacity, fromFile.data()), 0);
            // KeccakSponge takes rate and capacity in bits and the output length in bytes, with
            // the SHAKE suffix; it serves as the in-memory reference for any capacity.
            KeccakSponge(1600 - capacity, capacity, data.data(), size, kSHAKESuffix, fromSponge.data(), 64);
            EXPECT_EQ(Hex(fromFile), Hex(fromSponge)) << capacity;
        }
    }
}

TEST(SHA3, FileHashErrors) {
    juvtest::TempDir dir;
    const std::string path = dir.file("data.bin");
    juvtest::WriteFile(path, Bytes(10, 1));
    uint8_t out[64];
    EXPECT_EQ(SHA3HashFile(nullptr, 256, out), kSHA3NullPointer);
    EXPECT_EQ(SHA3HashFile(path.c_str(), 256, nullptr), kSHA3NullPointer);
    EXPECT_EQ(SHA3HashFile(path.c_str(), 200, out), kSHA3BadOutputSize);
    EXPECT_EQ(SHA3HashFile(dir.file("missing").c_str(), 256, out), kSHA3FileError);
    EXPECT_EQ(SHAKEHashFile(nullptr, 256, 256, out), kSHA3NullPointer);
    EXPECT_EQ(SHAKEHashFile(path.c_str(), 256, 256, nullptr), kSHA3NullPointer);
    // 255 leaves a rate that is not a whole number of bytes, 1600 leaves no rate at all, and 1608
    // exceeds the 1600-bit state.
    for (uint32_t capacity : {255u, 1600u, 1608u})
        EXPECT_EQ(SHAKEHashFile(path.c_str(), 256, capacity, out), kSHA3BadRate) << capacity;
    EXPECT_EQ(SHAKEHashFile(dir.file("missing").c_str(), 256, 256, out), kSHA3FileError);
    // A folder opens but cannot be read: an error, not the digest of an empty file.
    EXPECT_EQ(SHA3HashFile(dir.path().c_str(), 256, out), kSHA3FileError);
    // The SHAKE file form must refuse a directory too.
    EXPECT_EQ(SHAKEHashFile(dir.path().c_str(), 256, 512, out), kSHA3FileError);
}

// A file past 4 GiB, where a 32-bit size would wrap: a sparse file of zeros, against the digest python
// computed (tests/gen/keccak_large_file.py).
TEST(SHA3, FileHashPastFourGibibytes) {
    std::ifstream vector(juvtest::TestPath("vectors/keccak/large_file.txt"));
    uint64_t size = 0;
    std::string expected;
    // The vector file holds the size followed by the expected SHA3-256 digest in hex.
    ASSERT_TRUE(vector >> size >> expected);
    // Guards that the stored size really is past what 32 bits can count.
    ASSERT_GT(size, uint64_t{0xFFFFFFFF});
    juvtest::TempDir dir;
    const std::string path = dir.file("large.bin");
    juvtest::WriteFile(path, {});
    // Extending an empty file with truncate makes a sparse file that reads back as zeros, without
    // writing gigabytes.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    uint8_t digest[32];
    ASSERT_EQ(SHA3HashFile(path.c_str(), 256, digest), 0);
    EXPECT_EQ(Hex(digest, 32), Hex(FromHex(expected)));
}

// Wycheproof HMAC-SHA3-256 and -512, every case; tags shorter than the digest are its leading bytes.
TEST(HMACSHA3, WycheproofSuites) {
    for (auto [file, bits] : {std::pair{"hmac_sha3_256_test.json", 256u}, std::pair{"hmac_sha3_512_test.json", 512u}}) {
        SCOPED_TRACE(file);
        juvtest::ForEachWycheproofCase(file, [bits = bits](const nlohmann::json& group, const nlohmann::json& t) {
            // tagSize is in bits; the comparison below uses the leading tagLength bytes of the
            // full tag.
            const size_t tagLength = group["tagSize"].get<size_t>() / 8;
            const Bytes key = FromHex(t["key"]), msg = FromHex(t["msg"]), tag = FromHex(t["tag"]);
            const bool valid = t["result"] == "valid";
            Bytes full(bits / 8);
            ASSERT_EQ(HMACSHA3(msg.data(), static_cast<uint32_t>(msg.size()), key.data(),
                               static_cast<uint32_t>(key.size()), bits, full.data()),
                      0);
            // A valid case must match the full tag's prefix exactly; an invalid one must not.
            EXPECT_EQ(Bytes(full.begin(), full.begin() + tagLength) == tag, valid);
            // HMACSHA3Verify checks a full-size tag, so truncated cases stop at the comparison
            // above.
            if (tagLength == full.size()) {
                EXPECT_EQ(HMACSHA3Verify(msg.data(), static_cast<uint32_t>(msg.size()), key.data(),
                                         static_cast<uint32_t>(key.size()), bits, tag.data()),
                          valid ? 0 : kSHA3TagMismatch);
            }
        });
    }
}

// Keys around the block size (hashed first above it, used as they are at it) and messages around the
// rate, against OpenSSL's HMAC and python's hmac.
TEST(HMACSHA3, KeysAroundTheBlockAgainstOpenSslAndPython) {
    std::vector<std::string> lines;
    std::vector<Bytes> ours;
    for (uint32_t bits : {224u, 256u, 384u, 512u}) {
        // The HMAC block equals the rate: 144, 136, 104 and 72 bytes for 224, 256, 384 and 512
        // bits.
        const uint32_t block = 200 - bits / 4;
        for (size_t keyLength :
             {size_t{0}, size_t{1}, size_t{block - 1}, size_t{block}, size_t{block + 1}, size_t{2 * block + 1}}) {
            for (size_t msgLength : {size_t{0}, size_t{1}, size_t{block}, size_t{3 * block + 1}}) {
                const Bytes key = juvtest::SeededBytes(keyLength, keyLength + bits);
                const Bytes msg = juvtest::SeededBytes(msgLength, msgLength * 3 + 1);
                Bytes tag(bits / 8);
                ASSERT_EQ(HMACSHA3(msg.data(), static_cast<uint32_t>(msgLength), key.data(),
                                   static_cast<uint32_t>(keyLength), bits, tag.data()),
                          0);
                // Each tag is checked against OpenSSL at once; Python gets the same cases in one
                // batch after the loops.
                ASSERT_EQ(Hex(tag), Hex(OpenSslHmacSha3(bits, key, msg)))
                    << bits << " key " << keyLength << " message " << msgLength;
                ours.push_back(tag);
                // The output-length field is 0 because the HMAC-SHA3 output size follows from the
                // name.
                lines.push_back("HMAC-SHA3-" + std::to_string(bits) + " 0 " + Field(key) + " " + Field(msg));
            }
        }
    }
    const std::vector<Bytes> python = PythonOracle(lines);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Hex(ours[i]), Hex(python[i])) << lines[i];
}

// HMAC over SHAKE keeps a 168-byte block for both versions; python builds the same construction from
// hashlib's SHAKE. Long keys are reduced to the output length.
TEST(HMACSHAKE, AgainstPythonConstruction) {
    std::vector<std::string> lines;
    std::vector<Bytes> ours;
    for (uint32_t version : {256u, 512u}) {
        for (size_t keyLength : {0, 20, 167, 168, 169, 400}) {
            for (size_t outLength : {1, 32, 168, 169, 500}) {
                // Such a key would be reduced to outLength bytes of SHAKE, more than the 168-byte
                // block holds; that case is tested in LongKeyWithLongOutputIsRefused.
                if (keyLength > 168 && outLength > 168) continue;  // refused, see below
                const Bytes key = juvtest::SeededBytes(keyLength, keyLength + version);
                // Message lengths of outLength + 100 make them vary along with the output size.
                const Bytes msg = juvtest::SeededBytes(outLength + 100, outLength);
                Bytes tag(outLength);
                // The output length is passed in bits; version 256 corresponds to the
                // "HMAC-SHAKE128" label below.
                ASSERT_EQ(HMACSHAKE(msg.data(), static_cast<uint32_t>(msg.size()), key.data(),
                                    static_cast<uint32_t>(keyLength), static_cast<uint32_t>(8 * outLength), version,
                                    tag.data()),
                          0);
                ours.push_back(tag);
                lines.push_back(std::string(version == 256 ? "HMAC-SHAKE128 " : "HMAC-SHAKE256 ") +
                                std::to_string(outLength) + " " + Field(key) + " " + Field(msg));
            }
        }
    }
    const std::vector<Bytes> python = PythonOracle(lines);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Hex(ours[i]), Hex(python[i])) << lines[i];
}

// A key over 168 bytes is replaced by output-length bytes of SHAKE, which must fit in the 168-byte block:
// a longer output is refused before anything is written, never written past the block.
TEST(HMACSHAKE, LongKeyWithLongOutputIsRefused) {
    const Bytes key = juvtest::SeededBytes(169, 5), msg = Text("message");
    Bytes out(400, 0xCC);
    // 1352 bits are 169 bytes, one more than the block, with a 169-byte key that must be reduced:
    // refused.
    EXPECT_EQ(HMACSHAKE(msg.data(), 7, key.data(), 169, 1352, 256, out.data()), kSHA3BadOutputSize);
    // The refusal leaves every byte of out unchanged.
    EXPECT_EQ(out, Bytes(400, 0xCC));
    EXPECT_EQ(HMACSHAKEVerify(msg.data(), 7, key.data(), 169, 1352, 512, out.data()), kSHA3BadOutputSize);
    // 1344 bits are exactly 168 bytes, so the reduced key still fits.
    EXPECT_EQ(HMACSHAKE(msg.data(), 7, key.data(), 169, 1344, 256, out.data()), 0);
    // A 168-byte key is not reduced, so a 400-byte output is accepted.
    EXPECT_EQ(HMACSHAKE(msg.data(), 7, key.data(), 168, 3200, 512, out.data()), 0);
    // 384 is not an accepted SHAKE version.
    EXPECT_EQ(HMACSHAKE(msg.data(), 7, key.data(), 16, 256, 384, out.data()), kSHA3BadVersion);
}

// The verify forms accept the exact tag and refuse a change in any byte; argument errors come through.
TEST(HMACVerify, AcceptsTheTagAndRefusesAnyChangedByte) {
    const Bytes key = juvtest::SeededBytes(32, 9), msg = juvtest::SeededBytes(77, 10);
    const auto m = static_cast<uint32_t>(msg.size());
    struct Form {
        const char* name;
        size_t tagLength;
        std::function<int(uint8_t*)> compute;
        std::function<int(const uint8_t*)> verify;
    };
    // HMACSHA3 at 384 bits gives 48 bytes; HMACSHAKE at 1600 bits gives 200 bytes, longer than the
    // 168-byte block.
    const Form forms[] = {
        {"HMACSHA3", 48, [&](uint8_t* t) { return HMACSHA3(msg.data(), m, key.data(), 32, 384, t); },
         [&](const uint8_t* t) { return HMACSHA3Verify(msg.data(), m, key.data(), 32, 384, t); }},
        {"HMACSHAKE", 200, [&](uint8_t* t) { return HMACSHAKE(msg.data(), m, key.data(), 32, 1600, 512, t); },
         [&](const uint8_t* t) { return HMACSHAKEVerify(msg.data(), m, key.data(), 32, 1600, 512, t); }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        Bytes tag(form.tagLength);
        ASSERT_EQ(form.compute(tag.data()), 0);
        EXPECT_EQ(form.verify(tag.data()), 0);
        // Each byte is flipped in turn and restored before the next, so every position is tested
        // on its own.
        for (size_t i = 0; i < tag.size(); ++i) {
            tag[i] ^= 0x01;
            EXPECT_EQ(form.verify(tag.data()), kSHA3TagMismatch) << i;
            tag[i] ^= 0x01;
        }
    }
    uint8_t tag[64] = {};
    // 200 bits is not a SHA-3 size, and the verify form reports it rather than a mismatch.
    EXPECT_EQ(HMACSHA3Verify(msg.data(), m, key.data(), 32, 200, tag), kSHA3BadOutputSize);
    // An unknown version is reported by the SHAKE verify form before any comparison.
    EXPECT_EQ(HMACSHAKEVerify(msg.data(), m, key.data(), 32, 256, 384, tag), kSHA3BadVersion);
}

}  // namespace JUV_TEST_FILE
