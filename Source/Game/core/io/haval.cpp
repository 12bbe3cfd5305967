/*
 * Computes a three-pass, 256-bit HAVAL fingerprint and turns it into text that can be compared
 * with a stored password digest. havalFingerprint256 feeds the input to havalTransform in 128-byte
 * blocks, each updating the same eight-word state, and ends with a padded tail. The fingerprint
 * then becomes either 64 hex digits or its raw bytes cut at the first zero. passwordMatchesDigest
 * picks between these forms by the look of the stored text. The tables are constant and the
 * working state is local, so calls do not affect each other.
 */
#include "core/io/haval.h"

#include <cstring>

#include "core/io/byte_order.h"

// Takes the place of a cut digest that would otherwise be empty because the fingerprint starts
// with a zero byte.
const char* const kHavalEmptyDigestText = "#0#";

namespace {

constexpr uint32_t kInitialState[8] = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344,
                                       0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89};

// The order in which the second pass reads the block's words: step 0 takes word 5, step 1 word 14.
// Each index from 0 to 31 occurs once, so no word is skipped or repeated; kOrder3 does the same
// for the third pass.
constexpr uint8_t kOrder2[32] = {5,  14, 26, 18, 11, 28, 7,  16, 0,  23, 20, 22, 1,  10, 4,  8,
                                 30, 3,  21, 9,  17, 24, 29, 6,  19, 12, 15, 13, 2,  25, 31, 27};
constexpr uint8_t kOrder3[32] = {19, 9,  4,  20, 28, 17, 8,  22, 29, 14, 25, 12, 24, 30, 16, 26,
                                 31, 15, 7,  3,  1,  0,  18, 27, 13, 6,  21, 10, 23, 11, 5,  2};

constexpr uint32_t kConst2[32] = {
    0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917,
    0x9216D5D9, 0x8979FB1B, 0xD1310BA6, 0x98DFB5AC, 0x2FFD72DB, 0xD01ADFB7, 0xB8E1AFED, 0x6A267E96,
    0xBA7C9045, 0xF12C7F99, 0x24A19947, 0xB3916CF7, 0x0801F2E2, 0x858EFC16, 0x636920D8, 0x71574E69,
    0xA458FEA3, 0xF4933D7E, 0x0D95748F, 0x728EB658, 0x718BCD58, 0x82154AEE, 0x7B54A41D, 0xC25A59B5};
constexpr uint32_t kConst3[32] = {
    0x9C30D539, 0x2AF26013, 0xC5D1B023, 0x286085F0, 0xCA417918, 0xB8DB38EF, 0x8E79DCB0, 0x603A180E,
    0x6C9E0E8B, 0xB01E8A3E, 0xD71577C1, 0xBD314B27, 0x78AF2FDA, 0x55605C60, 0xE65525F3, 0xAA55AB94,
    0x57489862, 0x63E81440, 0x55CA396A, 0x2AAB10B6, 0xB4CC5C34, 0x1141E8CE, 0xA15486AF, 0x7C72E993,
    0xB3EE1411, 0x636FBC2A, 0x2BA9C55D, 0x741831F6, 0xCE5C3E16, 0x9B87931E, 0xAFD6BA33, 0x6C24CF5C};

// n must be 1 to 31; with 0 the left shift would be by 32, which is undefined for a 32-bit value.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The pass functions, arguments named x6 .. x0 as published.
inline uint32_t f1(uint32_t x6, uint32_t x5, uint32_t x4, uint32_t x3, uint32_t x2, uint32_t x1, uint32_t x0) {
    return (x1 & (x0 ^ x4)) ^ (x2 & x5) ^ (x3 & x6) ^ x0;
}
inline uint32_t f2(uint32_t x6, uint32_t x5, uint32_t x4, uint32_t x3, uint32_t x2, uint32_t x1, uint32_t x0) {
    return (x2 & ((x1 & ~x3) ^ (x4 & x5) ^ x6 ^ x0)) ^ (x4 & (x1 ^ x5)) ^ (x3 & x5) ^ x0;
}
inline uint32_t f3(uint32_t x6, uint32_t x5, uint32_t x4, uint32_t x3, uint32_t x2, uint32_t x1, uint32_t x0) {
    return (x3 & ((x1 & x2) ^ x6 ^ x0)) ^ (x1 & x4) ^ (x2 & x5) ^ x0;
}

// The word permutations of the three-pass variant applied before each function.
inline uint32_t phi(int pass, const uint32_t* x) {
    // x[k] is x_k.
    switch (pass) {
        // Arguments run from x6 down to x0, so here x[1] takes the role of x6 and x[4] that of x0.
        // Reordering them changes every digest.
        case 0: return f1(x[1], x[0], x[3], x[5], x[6], x[2], x[4]);
        case 1: return f2(x[4], x[2], x[1], x[0], x[5], x[3], x[6]);
        default: return f3(x[6], x[1], x[2], x[3], x[4], x[5], x[0]);
    }
}

}  // namespace

void havalTransform(uint32_t state[8], const uint8_t block[128]) {
    uint32_t w[32];
    for (int i = 0; i < 32; ++i) w[i] = getU32(block + 4 * i);
    uint32_t t[8];
    // The passes work on a copy, because the old state is needed again for the final addition.
    std::memcpy(t, state, sizeof t);
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < 32; ++i) {
            // At step i the register playing x_j is t[(j - i) mod 8].
            uint32_t x[7];
            // Adding 64, a multiple of 8, keeps the index from going negative, since j - i can be
            // as low as -31. At step 1, x_0 is t[63 & 7] = t[7] and x_7 is t[70 & 7] = t[6].
            for (int j = 0; j < 7; ++j) x[j] = t[(j - i + 64) & 7];
            uint32_t& x7 = t[(7 - i + 64) & 7];
            uint32_t word, k;
            if (pass == 0) {
                word = w[i];
                k = 0;
            } else if (pass == 1) {
                word = w[kOrder2[i]];
                k = kConst2[i];
            } else {
                word = w[kOrder3[i]];
                k = kConst3[i];
            }
            // x7 refers into t, so this overwrites one register in place. At the next step the
            // same register plays x_0, which saves moving the other seven.
            x7 = rotr(phi(pass, x), 7) + rotr(x7, 11) + word + k;
        }
    }
    // Adding the old state, modulo 2^32, makes each block depend on those before it and keeps the
    // passes from simply being run backwards.
    for (int i = 0; i < 8; ++i) state[i] += t[i];
}

void havalFingerprint256(const void* data, size_t length, uint8_t out[32]) {
    uint32_t state[8];
    std::memcpy(state, kInitialState, sizeof state);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t whole = length / 128;
    for (size_t b = 0; b < whole; ++b) havalTransform(state, p + 128 * b);

    // Tail: the rest, 0x01, zeros up to 118 mod 128, then the 10-byte trailer.
    uint8_t tail[256] = {};
    size_t rest = length - whole * 128;
    // Empty input may come with a null pointer, which memcpy must not be given even for 0 bytes.
    if (rest) std::memcpy(tail, p + whole * 128, rest);
    tail[rest] = 0x01;
    // The marker byte and the 10-byte trailer must fit behind the rest. With 117 bytes left, 118 +
    // 10 fills one block exactly; with 118 left, a second block is needed.
    size_t tailLength = rest + 1 <= 118 ? 128 : 256;
    uint8_t* trailer = tail + tailLength - 10;
    // Works out to 0x19, and the next byte to 0x40: the length 256 is split into its low 2 bits
    // here and the remaining bits there.
    trailer[0] = uint8_t(((256 & 3) << 6) | (3 << 3) | 1);  // fingerprint length, passes, version
    trailer[1] = uint8_t(256 >> 2);
    // The length counts bits and is stored lowest byte first.
    uint64_t bits = uint64_t(length) * 8u;
    for (int i = 0; i < 8; ++i) trailer[2 + i] = uint8_t(bits >> (8 * i));
    havalTransform(state, tail);
    if (tailLength == 256) havalTransform(state, tail + 128);

    // Each word is written lowest byte first whatever the machine's byte order: 0x11223344 becomes
    // 44 33 22 11.
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 4; ++b) out[4 * i + b] = uint8_t(state[i] >> (8 * b));
}

void havalDigestText(const uint8_t fingerprint[32], std::string& out) {
    // Bytes 41 42 00 and so on give "AB". The text is raw bytes, 1 to 32 of them, and what follows
    // the first zero is lost.
    size_t n = 0;
    while (n < 32 && fingerprint[n] != 0) ++n;
    if (n == 0)
        out = kHavalEmptyDigestText;
    else
        out.assign(reinterpret_cast<const char*>(fingerprint), n);
}

void havalDigest256(const std::string& text, std::string& out) {
    uint8_t fp[32];
    havalFingerprint256(text.data(), text.size(), fp);
    havalDigestText(fp, out);
}

void havalPasswordDigest(const std::string& text, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    uint8_t fp[32];
    havalFingerprint256(text.data(), text.size(), fp);
    // The loop writes positions 0 to 63, so kPasswordDigestLength must be at least 64. The high
    // half of a byte comes first: 0xA7 becomes "a7".
    out.resize(kPasswordDigestLength);
    for (size_t i = 0; i < 32; ++i) {
        out[2 * i] = kHex[fp[i] >> 4];
        out[2 * i + 1] = kHex[fp[i] & 15];
    }
}

bool isWholePasswordDigest(const std::string& digest) {
    if (digest.size() != kPasswordDigestLength) return false;
    // Upper-case digits are refused because havalPasswordDigest writes only lower-case ones, and
    // the later comparison is byte for byte.
    for (char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// An empty stored text never matches, since both forms yield at least one byte. The cut form is
// tried only when forms is kWholeOrCut.
bool passwordMatchesDigest(const std::string& typed, const std::string& stored, PasswordDigestForms forms) {
    std::string digest;
    // A cut text is at most 32 bytes, so it never looks like a whole digest.
    if (isWholePasswordDigest(stored))
        havalPasswordDigest(typed, digest);
    else if (forms == PasswordDigestForms::kWholeOrCut)
        havalDigest256(typed, digest);
    else
        return false;
    // Every byte is compared, whatever the first difference.
    if (digest.size() != stored.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < digest.size(); ++i) diff |= static_cast<unsigned char>(digest[i] ^ stored[i]);
    return diff == 0;
}
