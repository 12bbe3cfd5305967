// The digest that protects a side's password: HAVAL (version 1, 3 passes,
// 256-bit fingerprint). Only digests are kept and compared, never passwords.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The three-character text that stands for a fingerprint whose first byte is 0,
// so that a digest text is never empty.
extern const char* const kHavalEmptyDigestText;

// Compresses one 128-byte block (32 little-endian words) into the state.
void havalTransform(uint32_t state[8], const uint8_t block[128]);

// The 32-byte fingerprint of length bytes of data (zero bytes included).
void havalFingerprint256(const void* data, size_t length, uint8_t out[32]);

// The digest text of a fingerprint: its bytes before the first zero byte, or
// kHavalEmptyDigestText when the first byte is 0.
void havalDigestText(const uint8_t fingerprint[32], std::string& out);

// out = the digest text of every byte of text. This is the form files below
// data version 156 store: cut at the first zero byte, so it is kept only to
// read those files.
void havalDigest256(const std::string& text, std::string& out);

// Length of a whole password digest: the 32-byte fingerprint as 64 lower-case
// hexadecimal digits (no zero bytes, so it survives every string field).
constexpr size_t kPasswordDigestLength = 64;
// out = the whole digest of every byte of text.
void havalPasswordDigest(const std::string& text, std::string& out);
// Whether a stored digest has the whole-fingerprint form.
bool isWholePasswordDigest(const std::string& digest);
// Which stored forms a comparison accepts: the cut text only for a digest read
// from a file older than whole digests (far more passwords than one match a
// short cut text: a stored "#0#" opens to one password in 256).
enum class PasswordDigestForms : uint8_t { kWholeOnly, kWholeOrCut };
// Whether typed opens a side whose stored digest is `stored`: compared in full
// for a whole digest, as the older cut text when `forms` allows it; any other
// stored text opens to nothing.
bool passwordMatchesDigest(const std::string& typed, const std::string& stored, PasswordDigestForms forms);
