#include "core/io/haval.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hexOf(const uint8_t* p, size_t n) {
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        s += buf;
    }
    return s;
}

std::string fingerprintHex(const std::string& text) {
    uint8_t fp[32];
    havalFingerprint256(text.data(), text.size(), fp);
    return hexOf(fp, 32);
}

}  // namespace

// Published vectors of the 3-pass, 256-bit variant (the only one the game uses).
TEST(Haval, MatchesPublishedVectorsFor3Passes256Bits) {
    const std::string alnum3 =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMOPQRSTUVWXYZ0123456789"
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMOPQRSTUVWXYZ0123456789"
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMOPQRSTUVWXYZ0123456789";
    struct Case {
        std::string text;
        const char* hex;
    } cases[] = {
        {"", "4f6938531f0bc8991f62da7bbd6f7de3fad44562b8c6f4ebf146d5b4e46f7c17"},
        {"abc", "8699f1e3384d05b2a84b032693e2b6f46df85a13a50d93808d6874bb8fb9e86c"},
        {alnum3, "5537364e3d75174b846d21adf9b113f9d8f97e4750df64d428c01e782f9ade4d"},  // 186 bytes: two blocks
    };
    for (const Case& c : cases) EXPECT_EQ(fingerprintHex(c.text), c.hex) << "length " << c.text.size();
}

// Padding needs one extra block when the tail is 118 to 127 bytes long; a
// wrong boundary shows as a digest that does not depend on the last bytes or
// that collides with a neighbouring length.
TEST(Haval, EveryLengthAroundTheBlockBoundariesDigestsDistinctly) {
    std::string text;
    std::vector<std::string> seen;
    for (size_t n : {0u, 1u, 116u, 117u, 118u, 119u, 127u, 128u, 129u, 245u, 246u, 255u, 256u, 257u}) {
        text.assign(n, 'a');
        std::string hex = fingerprintHex(text);
        for (const std::string& s : seen) EXPECT_NE(hex, s) << "length " << n;
        seen.push_back(hex);
        if (n > 0) {
            std::string changed = text;
            changed.back() = 'b';
            EXPECT_NE(fingerprintHex(changed), hex) << "last byte ignored at length " << n;
        }
    }
}

TEST(Haval, DigestTextStopsAtTheFirstZeroByte) {
    uint8_t fp[32];
    for (int i = 0; i < 32; ++i) fp[i] = uint8_t(0x41 + i);
    std::string out;
    havalDigestText(fp, out);
    EXPECT_EQ(out.size(), 32u);
    fp[5] = 0;
    havalDigestText(fp, out);
    EXPECT_EQ(out, "ABCDE");
    fp[0] = 0;
    havalDigestText(fp, out);
    EXPECT_EQ(out, kHavalEmptyDigestText);
    EXPECT_EQ(out.size(), 3u);

    // The whole text is hashed, zero bytes included; an empty text is a text too.
    std::string withZero("ab\0cd", 5), cut("ab", 2), empty;
    std::string a, b, c;
    havalDigest256(withZero, a);
    havalDigest256(cut, b);
    havalDigest256(empty, c);
    EXPECT_NE(a, b);
    EXPECT_FALSE(c.empty());
    uint8_t fpAbc[32];
    havalFingerprint256("abc", 3, fpAbc);
    std::string expect;
    havalDigestText(fpAbc, expect);
    std::string got;
    havalDigest256("abc", got);
    EXPECT_EQ(got, expect);
}

// Passwords whose cut digest texts agree ("pw1" and "pw447" both start with a
// zero byte) no longer open each other's side: the whole fingerprint is kept
// and compared. A cut text from an older file is still compared as it was.
TEST(Haval, WholePasswordDigestsTellApartWhatCutTextsConfuse) {
    std::string cut1, cut447;
    havalDigest256("pw1", cut1);
    havalDigest256("pw447", cut447);
    ASSERT_EQ(cut1, cut447) << "the collision the whole digest mends";
    EXPECT_EQ(cut1, kHavalEmptyDigestText);

    std::string whole1, whole447;
    havalPasswordDigest("pw1", whole1);
    havalPasswordDigest("pw447", whole447);
    EXPECT_EQ(whole1.size(), kPasswordDigestLength);
    EXPECT_EQ(whole1.find('\0'), std::string::npos);
    EXPECT_TRUE(isWholePasswordDigest(whole1));
    EXPECT_NE(whole1, whole447);
    uint8_t fp[32];
    havalFingerprint256("pw1", 3, fp);
    EXPECT_EQ(whole1.substr(0, 2), "00") << "the first byte is the zero the cut text lost";

    struct Case {
        const char* typed;
        const std::string* stored;
        bool opens;
    };
    for (const Case& c : {Case{"pw1", &whole1, true}, Case{"pw447", &whole1, false}, Case{"pw447", &whole447, true},
                          Case{"", &whole1, false}, Case{"pw1", &cut1, true}, Case{"pw447", &cut1, true},
                          Case{"other", &cut1, false}}) {
        EXPECT_EQ(passwordMatchesDigest(c.typed, *c.stored, PasswordDigestForms::kWholeOrCut), c.opens)
            << c.typed << " against " << *c.stored;
        // Where only whole digests may stand, a cut text opens to nothing.
        const bool wholeOnly = isWholePasswordDigest(*c.stored) && c.opens;
        EXPECT_EQ(passwordMatchesDigest(c.typed, *c.stored, PasswordDigestForms::kWholeOnly), wholeOnly)
            << c.typed << " against " << *c.stored;
    }
    // A cut text is never taken for a whole digest, even when it is 32 hex-like bytes.
    EXPECT_FALSE(isWholePasswordDigest(std::string(32, 'a')));
    EXPECT_FALSE(isWholePasswordDigest(std::string(64, 'G')));
}
