#include "crypto/AES.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "crypto/AESNI.h"
#include "crypto/AESSubBytes.h"
#include "crypto/FileIO.h"
#include "crypto/Random.h"
#include "crypto/SecureMemory.h"

namespace juv {
namespace {

constexpr uint8_t AESXtime(uint8_t b) { return static_cast<uint8_t>((b << 1) ^ ((b & 0x80) != 0 ? 0x1B : 0x00)); }

uint32_t Load32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void Store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// ---- Portable block cipher: on the state as four column words (byte r of word c is row r, column c),
// with no table look-up and no branch on the state or the key, so that neither its time nor the
// memory it touches tells anything of them ----

using State = std::array<uint32_t, 4>;

State LoadState(const uint8_t* p) { return {Load32(p), Load32(p + 4), Load32(p + 8), Load32(p + 12)}; }

void StoreState(const State& s, uint8_t* p) {
    for (int c = 0; c < 4; ++c) Store32(p + 4 * c, s[c]);
}

void AddRoundKey(State& s, const uint8_t* roundKey) {
    for (int c = 0; c < 4; ++c) s[c] ^= Load32(roundKey + 4 * c);
}

// Row r of column c comes from column c + r (ShiftRows, step 1) or c - r (InvShiftRows, step -1).
State ShiftRows(const State& s, int step) {
    State t{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[c] |= s[(c + step * r) & 3] & (0xFFu << (8 * r));
    return t;
}

void SubBytesShiftRows(State& s) {
    AESSubBytes(s.data());
    s = ShiftRows(s, 1);
}

void InvShiftRowsSubBytes(State& s) {
    s = ShiftRows(s, -1);
    AESInvSubBytes(s.data());
}

// The four bytes of a column times 2 in GF(2^8), side by side in a word.
uint32_t Xtime4(uint32_t x) { return ((x & 0x7F7F7F7Fu) << 1) ^ (((x >> 7) & 0x01010101u) * 0x1B); }

// Rotating a column right by 8 bits brings row r + 1 to row r. Each byte becomes
// 2 a_r + 3 a_r+1 + a_r+2 + a_r+3 = 2 (a_r + a_r+1) + a_r+1 + a_r+2 + a_r+3.
uint32_t MixColumn(uint32_t a) {
    const uint32_t next = std::rotr(a, 8);
    return Xtime4(a ^ next) ^ next ^ std::rotr(a, 16) ^ std::rotr(a, 24);
}

void MixColumns(State& s) {
    for (uint32_t& column : s) column = MixColumn(column);
}

// InvMixColumns is MixColumns after adding 4 (a_r + a_r+2) to each byte (Daemen and Rijmen, 4.1.3).
void InvMixColumns(State& s) {
    for (uint32_t& a : s) a = MixColumn(a ^ Xtime4(Xtime4(a ^ std::rotr(a, 16))));
}

// SubWord of the key expansion, through the same circuit.
uint32_t PortableSubWord(uint32_t word) {
    uint32_t columns[4] = {word};
    AESSubBytes(columns);
    return columns[0];
}

void PortableEncryptBlock(const uint8_t* in, uint8_t* out, const uint8_t* xk, uint32_t nk) {
    const uint32_t nr = nk + 6;
    State s = LoadState(in);
    AddRoundKey(s, xk);
    for (uint32_t round = 1; round < nr; ++round) {
        SubBytesShiftRows(s);
        MixColumns(s);
        AddRoundKey(s, xk + 16 * round);
    }
    SubBytesShiftRows(s);
    AddRoundKey(s, xk + 16 * nr);
    StoreState(s, out);
}

// The direct inverse cipher, so one expanded key serves both directions.
void PortableDecryptBlock(const uint8_t* in, uint8_t* out, const uint8_t* xk, uint32_t nk) {
    const uint32_t nr = nk + 6;
    State s = LoadState(in);
    AddRoundKey(s, xk + 16 * nr);
    for (uint32_t round = nr - 1; round > 0; --round) {
        InvShiftRowsSubBytes(s);
        AddRoundKey(s, xk + 16 * round);
        InvMixColumns(s);
    }
    InvShiftRowsSubBytes(s);
    AddRoundKey(s, xk);
    StoreState(s, out);
}

// ---- One block in a mode, over any block cipher implementation ----

using BlockFn = void (*)(const uint8_t*, uint8_t*, const uint8_t*, uint32_t);

void EncryptStep(BlockFn encrypt, const uint8_t* in, uint8_t* out, const uint8_t* xk, uint32_t nk, uint8_t* reg,
                 uint32_t mode) {
    uint8_t t[16];
    switch (mode) {
        case kAESModeECB:
            encrypt(in, out, xk, nk);
            break;
        case kAESModeCBC:
            XorBlock(in, reg, t);
            encrypt(t, out, xk, nk);
            std::memcpy(reg, out, 16);
            break;
        case kAESModeOFB:
            encrypt(reg, reg, xk, nk);
            XorBlock(in, reg, out);
            break;
        default:  // CTR
            encrypt(reg, t, xk, nk);
            XorBlock(in, t, out);
            IncrementCounter(reg);
            break;
    }
}

void DecryptStep(BlockFn encrypt, BlockFn decrypt, const uint8_t* in, uint8_t* out, const uint8_t* xk, uint32_t nk,
                 uint8_t* reg, uint32_t mode) {
    uint8_t c[16], t[16];
    switch (mode) {
        case kAESModeECB:
            decrypt(in, out, xk, nk);
            break;
        case kAESModeCBC:
            std::memcpy(c, in, 16);  // in may be out
            decrypt(c, t, xk, nk);
            XorBlock(t, reg, out);
            std::memcpy(reg, c, 16);
            break;
        default:  // OFB and CTR run the cipher forwards
            EncryptStep(encrypt, in, out, xk, nk, reg, mode);
            break;
    }
}

void PortableEncryptRun(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* xk, uint32_t nk, uint8_t* reg,
                        uint32_t mode) {
    for (size_t i = 0; i < n; i += 16) EncryptStep(PortableEncryptBlock, in + i, out + i, xk, nk, reg, mode);
}

void PortableDecryptRun(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* xk, uint32_t nk, uint8_t* reg,
                        uint32_t mode) {
    for (size_t i = 0; i < n; i += 16)
        DecryptStep(PortableEncryptBlock, PortableDecryptBlock, in + i, out + i, xk, nk, reg, mode);
}

constexpr AESEngine kPortable{PortableEncryptBlock, PortableDecryptBlock, PortableEncryptRun, PortableDecryptRun,
                              PortableSubWord};

const AESEngine& Engine() {
    const AESEngine* fast = AESNIEngine();
    return fast != nullptr ? *fast : kPortable;
}

bool ValidNk(uint32_t nk) { return nk == 4 || nk == 6 || nk == 8; }
bool ValidMode(uint32_t mode) { return mode <= kAESModeCTR; }

// What a block run checks before it starts: whole blocks, a known mode, a schedule of 4, 6 or 8 words.
int CheckRun(uint32_t length, uint32_t nk, uint32_t mode) {
    if (length % 16 != 0) return kAESBlockLength;
    if (!ValidMode(mode)) return kAESBadMode;
    return ValidNk(nk) ? 0 : kAESKeySize;
}

// ---- The IV of the buffer and file forms: ECB uses none and leaves the register at zero ----

// Encryption: a fresh random IV (to be written in front) or the caller's. Sets *inFront.
int StartEncryptRegister(uint32_t mode, uint8_t randomIV, const uint8_t* iv, uint8_t* reg, bool* inFront) {
    *inFront = false;
    if (mode == kAESModeECB) return 0;
    if (randomIV != 0) {
        if (const int rc = RandomBytes(16, reg); rc != 0) return rc;
        *inFront = true;
        return 0;
    }
    if (iv == nullptr) return kAESNullPointer;
    std::memcpy(reg, iv, 16);
    return 0;
}

// Decryption: front is the IV read from in front of the data, or null to take the caller's.
int StartDecryptRegister(uint32_t mode, const uint8_t* front, const uint8_t* iv, uint8_t* reg) {
    if (mode == kAESModeECB) return 0;
    const uint8_t* source = front != nullptr ? front : iv;
    if (source == nullptr) return kAESNullPointer;
    std::memcpy(reg, source, 16);
    return 0;
}

// The last padded block [data, 0 < p <= 16 pad bytes] decrypted into last: the number of data bytes
// it holds, or -208. Only the final byte is examined, and 0 keeps the whole block: the stored format.
int PaddedLength(const uint8_t* last) {
    const uint8_t p = last[15];
    if (p > 16) return kAESBadPadding;
    return 16 - p;
}

// ---- File chunks ----

// Reads exactly n bytes: 0, or -203 when the file ends early or fails.
int ReadExactly(CFile& f, uint8_t* buffer, size_t n) { return f.ReadFull(buffer, n) == n ? 0 : kAESFileFailed; }

int Write(CFile& f, const uint8_t* buffer, size_t n) { return f.WriteAll(buffer, n) ? 0 : kAESFileFailed; }

// The final block of the padded file forms: the last n < 16 bytes padded and chained as in CBC
// whatever the mode (the stored format).
void EncryptPaddedBlock(const uint8_t* rest, size_t n, const AESKeySchedule& ks, uint8_t* reg, uint8_t* out) {
    uint8_t block[16] = {};
    WipeOnExit wipeBlock(block);
    std::memcpy(block, rest, n);
    PadBlockPKCS7(block, static_cast<uint32_t>(n));
    XorBlock(block, reg, block);
    AESEncryptBlock(block, out, ks.words(), ks.nk());
}

}  // namespace

// ---- Block level ----

int AESKeyBitsToNk(uint32_t keyBits) {
    switch (keyBits) {
        case 128:
            return 4;
        case 192:
            return 6;
        case 256:
            return 8;
        default:
            return kAESKeySize;
    }
}

int AESKeyExpansion(const uint8_t* key, uint8_t* expandedKey, uint32_t nk) {
    if (!ValidNk(nk)) return kAESKeySize;  // any other Nk would run past the 240-byte schedule
    const auto subWord = Engine().subWord;
    uint8_t* w = expandedKey;
    std::memcpy(w, key, 4 * nk);
    uint8_t rcon = 1;
    for (uint32_t i = nk; i < 4 * (nk + 7); ++i) {
        uint32_t t = Load32(w + 4 * (i - 1));
        if (i % nk == 0) {
            t = subWord(std::rotr(t, 8)) ^ rcon;  // RotWord: byte 1 comes first
            rcon = AESXtime(rcon);
        } else if (nk == 8 && i % 8 == 4) {
            t = subWord(t);
        }
        Store32(w + 4 * i, Load32(w + 4 * (i - nk)) ^ t);
    }
    return 0;
}

int AESEncryptBlock(const uint8_t in[16], uint8_t out[16], const uint8_t* expandedKey, uint32_t nk) {
    if (!ValidNk(nk)) return kAESKeySize;
    Engine().encryptBlock(in, out, expandedKey, nk);
    return 0;
}

int AESDecryptBlock(const uint8_t in[16], uint8_t out[16], const uint8_t* expandedKey, uint32_t nk) {
    if (!ValidNk(nk)) return kAESKeySize;
    Engine().decryptBlock(in, out, expandedKey, nk);
    return 0;
}

int AESEncryptBlockInMode(const uint8_t in[16], uint8_t out[16], const uint8_t* expandedKey, uint32_t nk,
                          uint8_t reg[16], uint32_t mode) {
    if (!ValidMode(mode)) return kAESBadMode;
    if (!ValidNk(nk)) return kAESKeySize;
    EncryptStep(Engine().encryptBlock, in, out, expandedKey, nk, reg, mode);
    return 0;
}

int AESDecryptBlockInMode(const uint8_t in[16], uint8_t out[16], const uint8_t* expandedKey, uint32_t nk,
                          uint8_t reg[16], uint32_t mode) {
    if (!ValidMode(mode)) return kAESBadMode;
    if (!ValidNk(nk)) return kAESKeySize;
    const AESEngine& e = Engine();
    DecryptStep(e.encryptBlock, e.decryptBlock, in, out, expandedKey, nk, reg, mode);
    return 0;
}

int AESEncryptBlocks(const uint8_t* in, uint32_t length, uint8_t* out, const uint8_t* expandedKey, uint32_t nk,
                     uint8_t reg[16], uint32_t mode) {
    const int rc = CheckRun(length, nk, mode);
    if (rc == 0 && length > 0) Engine().encryptRun(in, length, out, expandedKey, nk, reg, mode);
    return rc;
}

int AESDecryptBlocks(const uint8_t* in, uint32_t length, uint8_t* out, const uint8_t* expandedKey, uint32_t nk,
                     uint8_t reg[16], uint32_t mode) {
    const int rc = CheckRun(length, nk, mode);
    if (rc == 0 && length > 0) Engine().decryptRun(in, length, out, expandedKey, nk, reg, mode);
    return rc;
}

void XorBlock(const uint8_t a[16], const uint8_t b[16], uint8_t out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = a[i] ^ b[i];
}

void IncrementCounter(uint8_t block[16]) {
    for (int i = 15; i >= 0; --i)
        if (++block[i] != 0) return;
}

void PadBlockPKCS7(uint8_t block[16], uint32_t r) {
    for (uint32_t i = r; i < 16; ++i) block[i] = static_cast<uint8_t>(16 - r);
}

AESKeySchedule::~AESKeySchedule() { SecureWipe(words_, sizeof words_); }

int AESKeySchedule::Expand(const uint8_t* key, uint32_t keyBits) {
    if (key == nullptr) return kAESNullPointer;
    const int nk = AESKeyBitsToNk(keyBits);
    if (nk < 0) return nk;
    nk_ = static_cast<uint32_t>(nk);
    return AESKeyExpansion(key, words_, nk_);
}

// ---- Buffers ----

int AESEncryptBuffer(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength, const uint8_t* key,
                     uint32_t keyBits, uint8_t randomIV, const uint8_t* iv, uint8_t padding, uint32_t mode) {
    if (padding == 0 && length % 16 != 0) return kAESPlainLength;
    if (in == nullptr || out == nullptr || outLength == nullptr || key == nullptr) return kAESNullPointer;
    *outLength = 0;
    uint8_t reg[16] = {};
    WipeOnExit wipeReg(reg);
    bool ivInFront = false;
    if (const int rc = StartEncryptRegister(mode, randomIV, iv, reg, &ivInFront); rc != 0) return rc;
    uint8_t* data = out;
    if (ivInFront) {
        std::memcpy(out, reg, 16);
        data += 16;
    }
    AESKeySchedule ks;
    if (const int rc = ks.Expand(key, keyBits); rc != 0) return rc;
    if (!ValidMode(mode)) return kAESBadMode;

    const uint32_t whole = length & ~15u;
    AESEncryptBlocks(in, whole, data, ks.words(), ks.nk(), reg, mode);
    uint32_t written = whole;
    if (padding != 0) {
        uint8_t last[16] = {};
        WipeOnExit wipeLast(last);
        std::memcpy(last, in + whole, length - whole);
        PadBlockPKCS7(last, length - whole);
        AESEncryptBlockInMode(last, data + whole, ks.words(), ks.nk(), reg, mode);
        written += 16;
    }
    *outLength = written + (ivInFront ? 16 : 0);
    return 0;
}

int AESEncryptString(const char* text, uint8_t* out, uint32_t* outLength, const uint8_t* key, uint32_t keyBits,
                     uint8_t randomIV, const uint8_t* iv, uint8_t padding, uint32_t mode) {
    if (text == nullptr) return kAESNullPointer;
    return AESEncryptBuffer(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)), out,
                            outLength, key, keyBits, randomIV, iv, padding, mode);
}

int AESDecryptBuffer(const uint8_t* in, uint32_t length, uint8_t* out, uint32_t* outLength, const uint8_t* key,
                     uint32_t keyBits, uint8_t ivInFront, const uint8_t* iv, uint8_t padding, uint32_t mode) {
    if (mode != kAESModeCTR && length % 16 != 0) return kAESCipherLength;
    if (in == nullptr || out == nullptr || outLength == nullptr || key == nullptr) return kAESNullPointer;
    *outLength = 0;
    uint8_t reg[16] = {};
    WipeOnExit wipeReg(reg);
    const bool front = mode != kAESModeECB && ivInFront != 0;
    if (front && length < 16) return kAESTooShort;
    if (const int rc = StartDecryptRegister(mode, front ? in : nullptr, iv, reg); rc != 0) return rc;
    const uint8_t* data = in + (front ? 16 : 0);
    const uint32_t dataLength = length - (front ? 16 : 0);
    // Every padded ciphertext holds at least one whole block; an empty one is no ciphertext at all.
    if (padding != 0 && dataLength == 0) return kAESTooShort;
    if (padding != 0 && dataLength % 16 != 0) return kAESBadPadding;  // a partial CTR block cannot carry the pad
    AESKeySchedule ks;
    if (const int rc = ks.Expand(key, keyBits); rc != 0) return rc;
    if (!ValidMode(mode)) return kAESBadMode;

    const uint32_t whole = padding != 0 ? dataLength - 16 : dataLength & ~15u;
    AESDecryptBlocks(data, whole, out, ks.words(), ks.nk(), reg, mode);
    const uint32_t rest = dataLength - whole;  // with padding the last block, else a partial CTR block
    if (rest == 0) {
        *outLength = whole;
        return 0;
    }
    uint8_t last[16] = {};
    WipeOnExit wipeLast(last);
    std::memcpy(last, data + whole, rest);
    AESDecryptBlockInMode(last, last, ks.words(), ks.nk(), reg, mode);
    const int kept = padding != 0 ? PaddedLength(last) : static_cast<int>(rest);
    if (kept < 0) return kept;
    std::memcpy(out + whole, last, static_cast<size_t>(kept));
    *outLength = whole + static_cast<uint32_t>(kept);
    return 0;
}

int AESDecryptBufferNoLength(const uint8_t* in, uint32_t length, uint8_t* out, const uint8_t* key, uint32_t keyBits,
                             uint8_t ivInFront, const uint8_t* iv, uint8_t padding, uint32_t mode) {
    uint32_t discarded = 0;
    return AESDecryptBuffer(in, length, out, &discarded, key, keyBits, ivInFront, iv, padding, mode);
}

// ---- Files ----

int AESEncryptFile(const char* inPath, const char* outPath, const uint8_t* key, uint32_t keyBits, uint8_t randomIV,
                   const uint8_t* iv, uint8_t padding, uint32_t mode) {
    if (inPath == nullptr || outPath == nullptr || key == nullptr) return kAESNullPointer;
    CFile in(inPath, "rb");
    if (!in) return kAESFileFailed;
    TempOutputFile out(outPath, kCopyOutput);  // a failure leaves no partial ciphertext under the name
    if (!out) return kAESFileFailed;
    if (padding == 0) {
        const int64_t size = in.Size();
        if (size < 0) return kAESFileFailed;
        if (size % 16 != 0) return kAESPlainLength;
    }
    uint8_t reg[16] = {};
    WipeOnExit wipeReg(reg);
    bool ivInFront = false;
    if (const int rc = StartEncryptRegister(mode, randomIV, iv, reg, &ivInFront); rc != 0) return rc;
    if (ivInFront)
        if (const int rc = Write(out.file(), reg, 16); rc != 0) return rc;
    AESKeySchedule ks;
    if (const int rc = ks.Expand(key, keyBits); rc != 0) return rc;
    ChunkBuffer plain(kAESFileChunk), cipher(kAESFileChunk);
    if (plain.p == nullptr || cipher.p == nullptr) return kAESNoMemory;
    if (!ValidMode(mode)) return kAESBadMode;

    // Every full chunk is encrypted whole; the first short one (possibly empty) is the last.
    int rc = 0;
    const bool read = ReadChunks(in, plain, [&](const uint8_t* bytes, size_t n) {
        const bool padLast = padding != 0 && n < plain.size;
        const auto whole = static_cast<uint32_t>(padLast ? n & ~size_t{15} : n);
        rc = AESEncryptBlocks(bytes, whole, cipher.p, ks.words(), ks.nk(), reg, mode);
        if (rc != 0) return false;  // without padding the file changed size under us
        if (padLast) EncryptPaddedBlock(bytes + whole, n - whole, ks, reg, cipher.p + whole);
        rc = Write(out.file(), cipher.p, whole + (padLast ? 16 : 0));
        return rc == 0;
    });
    if (!read) return rc != 0 ? rc : kAESFileFailed;
    return out.Commit() ? 0 : kAESFileFailed;
}

int AESDecryptFile(const char* inPath, const char* outPath, const uint8_t* key, uint32_t keyBits, uint8_t ivInFront,
                   const uint8_t* iv, uint8_t padding, uint32_t mode) {
    if (inPath == nullptr || outPath == nullptr || key == nullptr) return kAESNullPointer;
    AESKeySchedule ks;
    if (const int rc = ks.Expand(key, keyBits); rc != 0) return rc;
    CFile in(inPath, "rb");
    if (!in) return kAESFileFailed;
    TempOutputFile out(outPath, kCopyOutput);  // the plaintext takes its name only once its padding holds
    if (!out) return kAESFileFailed;
    const int64_t size = in.Size();
    if (size < 0) return kAESFileFailed;
    if (padding == 0 && mode != kAESModeCTR && size % 16 != 0) return kAESPlainLength;

    uint8_t reg[16] = {}, front[16];
    WipeOnExit wipeReg(reg);
    const bool hasFront = mode != kAESModeECB && ivInFront != 0;
    if (hasFront) {
        if (size < 16) return kAESTooShort;
        if (const int rc = ReadExactly(in, front, 16); rc != 0) return rc;
    }
    if (const int rc = StartDecryptRegister(mode, hasFront ? front : nullptr, iv, reg); rc != 0) return rc;
    const uint64_t dataLength = static_cast<uint64_t>(size) - (hasFront ? 16 : 0);
    if (padding != 0 && dataLength < 16) return kAESTooShort;
    if (dataLength % 16 != 0) return kAESBlockLength;  // only CTR without padding, or padding on, get here
    ChunkBuffer cipher(kAESFileChunk), plain(kAESFileChunk);
    if (plain.p == nullptr || cipher.p == nullptr) return kAESNoMemory;
    if (!ValidMode(mode)) return kAESBadMode;

    // Everything before the padded block goes through in whole chunks; that block is handled apart.
    for (uint64_t left = dataLength - (padding != 0 ? 16 : 0); left > 0;) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(left, kAESFileChunk));
        if (const int rc = ReadExactly(in, cipher.p, n); rc != 0) return rc;
        AESDecryptBlocks(cipher.p, n, plain.p, ks.words(), ks.nk(), reg, mode);
        plain.used = std::max<size_t>(plain.used, n);
        if (const int rc = Write(out.file(), plain.p, n); rc != 0) return rc;
        left -= n;
    }
    if (padding != 0) {
        // The mirror of the encryptor's final block: chained as in CBC whatever the mode.
        uint8_t block[16];
        WipeOnExit wipeBlock(block);
        if (const int rc = ReadExactly(in, block, 16); rc != 0) return rc;
        AESDecryptBlock(block, block, ks.words(), ks.nk());
        XorBlock(block, reg, block);
        const int kept = PaddedLength(block);
        if (kept < 0) return kept;
        if (const int rc = Write(out.file(), block, static_cast<size_t>(kept)); rc != 0) return rc;
    }
    return out.Commit() ? 0 : kAESFileFailed;
}

}  // namespace juv
