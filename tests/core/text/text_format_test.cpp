// Number and duration formatting, and the name helpers.
#include "core/text/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

TEST(TextFormatting, IntegersDurationsAndFloats) {
    struct Case {
        std::string got, want;
    };
    // A negative width pads with zeros, a positive one with blanks, up to its absolute value. A
    // longer number is not cut, and the x shows that text is appended.
    auto intPadded = [](int32_t v, int32_t w) {
        std::string s = "x";
        appendIntPadded(s, v, w);
        return s;
    };
    // 3725 seconds are 1 h 2 min 5 s. The short form drops the hours of 125 seconds, and without
    // seconds the long form loses its colon too: 0102.
    auto duration = [](int32_t secs, bool shortForm, bool withSecs) {
        std::string s;
        appendDuration(s, secs, shortForm, withSecs);
        return s;
    };
    auto flt = [](uint32_t d, float v) {
        std::string s;
        appendFloat(s, d, v);
        return s;
    };
    std::string plain;
    // The lowest int32_t is written as a difference because 2147483648 does not fit in an int.
    appendInt(plain, -2147483647 - 1);
    appendUInt(plain, 4294967295u);
    appendCrLf(plain);
    std::string fpad;
    // 2.26 rounds to 2.3 at one decimal, and width -6 fills up with zeros to 0002.3.
    appendFloatPadded(fpad, 1, -6, 2.26f);
    const Case cases[] = {
        {intPadded(7, -3), "x007"},
        {intPadded(7, 3), "x  7"},
        {intPadded(1234, 2), "x1234"},
        {intPadded(-5, -4), "x00-5"},  // zeros go before the sign
        {plain, "-21474836484294967295\r\n"},
        {duration(3725, false, true), "01:02:05"},
        {duration(3725, false, false), "0102"},
        {duration(125, true, true), "02:05"},
        {duration(125, true, false), "02"},
        {duration(125, false, true), "00:02:05"},
        {duration(-61, true, true), "-01:01"},
        {duration(360000, false, true), "100:00:00"},
        {flt(2, 3.14159f), "3.14"},
        {flt(0, 2.5f), "3"},
        {flt(1, -0.04f), "-0.0"},
        {flt(3, 1.0006f), "1.001"},
        {flt(2, 0.01f), "0.01"},
        {flt(0, 5e10f), "5.000E+10"},
        {fpad, "0002.3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Names, PrefixesCaseAndNormalising) {
    EXPECT_TRUE(startsWith("soldier names german", "soldier names "));
    EXPECT_FALSE(startsWith("sold", "soldier"));
    EXPECT_TRUE(endsWith("model-lod-2", "-2"));
    // The suffix is longer than the text, so the comparison must not start before its first
    // character.
    EXPECT_FALSE(endsWith("2", "-2"));
    std::string up = "MiXeD 1";
    toLowerInPlace(up);
    EXPECT_EQ(up, "mixed 1");
    toUpperInPlace(up);
    EXPECT_EQ(up, "MIXED 1");

    struct Case {
        const char* src;
        bool strip;
        const char* want;
    } cases[] = {
        {"Rifle Squad \t ", false, "rifle squad"},
        {"\"Quoted_\"", true, "quoted"},
        {"\"Quoted_\"", false, "\"quoted_\""},
        {"Name_", true, "name"},
        {"\"", true, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        // The old content shows that normaliseName replaces dst, also when the result is empty. A
        // lone quote is both first and last character and must be removed just once.
        std::string dst = "stale";
        normaliseName(c.src, dst, c.strip);
        EXPECT_EQ(dst, c.want) << c.src;
    }
}
