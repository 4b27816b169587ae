// The two twisted Edwards curves -x^2 + y^2 = 1 + d x^2 y^2 of the library, as traits that the field,
// point and signature templates are written over: sizes, constants and each curve's error codes.
// Elements are arrays of kWords 16-bit words, least significant first; a reduced element fills the low
// kHalf words.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace juv {

// Codes the two curves share.
constexpr int kEdwardsSubtractBelowZero = -911;
constexpr int kEdwardsDecrementZero = -912;
constexpr int kEdwardsBadMontgomeryFactor = -913;

namespace edwards {

// Big-endian hexadecimal text to N words, least significant first (compile time only).
template <uint32_t N>
constexpr std::array<uint16_t, N> HexWords(std::string_view hex) {
    std::array<uint16_t, N> out{};
    uint32_t bit = 0;
    for (size_t i = hex.size(); i-- > 0; bit += 4) {
        const char c = hex[i];
        const uint16_t digit = static_cast<uint16_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        out[bit / 16] = static_cast<uint16_t>(out[bit / 16] | digit << (bit % 16));
    }
    return out;
}

// A constant of kHalf words widened to a full element of kWords words.
template <class Curve>
constexpr std::array<uint16_t, Curve::kWords> Wide(const std::array<uint16_t, Curve::kHalf>& half) {
    std::array<uint16_t, Curve::kWords> wide{};
    for (uint32_t i = 0; i < Curve::kHalf; ++i) wide[i] = half[i];
    return wide;
}

}  // namespace edwards

// Ed25519: p = 2^255 - 19, d = -121665/121666, the base point and order of RFC 8032.
struct Curve25519 {
    static constexpr uint32_t kWords = 32;
    static constexpr uint32_t kHalf = kWords / 2;
    static constexpr uint32_t kLimbs = kHalf / 4;  // 64-bit limbs of the fast internal form
    static constexpr uint64_t kFold = 38;          // 2^(16 kHalf) mod p
    static constexpr uint32_t kDigits = 4 * kHalf;
    static constexpr uint32_t kRows = kDigits / 2;
    static constexpr bool kPStaysReduced = true;           // the reduction leaves p itself, standing for zero
    static constexpr bool kRecodingReducesScalar = false;  // its recoding expects a scalar below L

    static constexpr int kTooLong = -400;
    static constexpr int kAboveP = -404;
    static constexpr int kZeroZ = -405;
    static constexpr int kSamePoints = -406;
    static constexpr int kNoRoot = -407;

    static constexpr auto kP = edwards::HexWords<kHalf>(
        "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed");
    static constexpr auto kD = edwards::HexWords<kHalf>(
        "52036cee2b6ffe738cc740797779e89800700a4d4141d8ab75eb4dca135978a3");
    static constexpr auto kL = edwards::HexWords<kHalf>(
        "1000000000000000000000000000000014def9dea2f79cd65812631a5cf5d3ed");
    // floor(2^(32 kHalf) / L)
    static constexpr auto kMu = edwards::HexWords<kHalf + 4>(
        "fffffffffffffffffffffffffffffffeb2106215d086329a7ed9ce5a30a2c131b");
    static constexpr auto kSqrtMinusOne = edwards::HexWords<kHalf>(
        "2b8324804fc1df0b2b4d00993dfbd7a72f431806ad2fe478c4ee1b274a0ea0b0");
    static constexpr auto kBaseX = edwards::HexWords<kHalf>(
        "216936d3cd6e53fec0a4e231fdd6dc5c692cc7609525a7b2c9562d608f25d51a");
    static constexpr auto kBaseY = edwards::HexWords<kHalf>(
        "6666666666666666666666666666666666666666666666666666666666666658");
};

// Ed511187: the twisted Edwards form (a = -1) of the Montgomery curve M-511, p = 2^511 - 187,
// d = -530436/530440, base point y = 2/3 with x odd.
struct Curve511187 {
    static constexpr uint32_t kWords = 64;
    static constexpr uint32_t kHalf = kWords / 2;
    static constexpr uint32_t kLimbs = kHalf / 4;
    static constexpr uint64_t kFold = 374;
    static constexpr uint32_t kDigits = 4 * kHalf;
    static constexpr uint32_t kRows = kDigits / 2;
    static constexpr bool kPStaysReduced = false;
    static constexpr bool kRecodingReducesScalar = true;

    static constexpr int kTooLong = -900;
    static constexpr int kAboveP = -904;
    static constexpr int kZeroZ = -905;
    static constexpr int kSamePoints = -906;
    static constexpr int kNoRoot = -907;
    static constexpr int kNotOnCurve = -910;

    static constexpr auto kP = edwards::HexWords<kHalf>(
        "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff45");
    static constexpr auto kD = edwards::HexWords<kHalf>(
        "7761252f4ce9f5366792dfcdb70d218e33d6494dcd4a53ba7ccf15ef1cbab32b"
        "c977cf1ae04452c3631362c4504acf475aa8ab5554aca5633109b1e0ac1b022d");
    static constexpr auto kL = edwards::HexWords<kHalf>(
        "1000000000000000000000000000000000000000000000000000000000000000"
        "17b5feff30c7f5677ab2aeebd13779a2ac125042a6aa10bfa54c15bab76baf1b");
    static constexpr auto kMu = edwards::HexWords<kHalf + 4>(
        "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffe"
        "84a0100cf380a98854d51142ec8865d53edafbd5955ef405ab3ea45489450e523");
    static constexpr auto kSqrtMinusOne = edwards::HexWords<kHalf>(
        "0ecda5605ac73ca62d360dd35afc67fcb2d9d627c653c0cdcff56cdde9b11586"
        "2a4216356433c83fdf4744e63847e9b2a6526b3ddabf1019abca2025f19a0806");
    static constexpr auto kBaseX = edwards::HexWords<kHalf>(
        "43345ca02fc660b5d1b06beccda3ff1fed514b3b1d62cfea1be76b1d3cde6238"
        "48a3cb72cafa664b5cb9722d96699e5e936e948be3259c6ec182f1a77ed64e11");
    static constexpr auto kBaseY = edwards::HexWords<kHalf>(
        "2aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa6d");
};

// A point in extended coordinates: x = X/Z, y = Y/Z, x y = T/Z; never normalised.
template <class Curve>
struct EdwardsPoint {
    uint16_t X[Curve::kWords];
    uint16_t Y[Curve::kWords];
    uint16_t Z[Curve::kWords];
    uint16_t T[Curve::kWords];
};

}  // namespace juv
