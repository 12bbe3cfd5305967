/*
 * Turns numbers and durations into text at the end of the caller's string, and compares and
 * normalises names. Numbers are first made into complete text by decimalText, signedText or
 * floatText, and appendPadded then fills up to the width. The appending functions never clear the
 * string, so calls can be chained to build a line.
 */
#include "core/text/text_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Digits of v, most significant first.
std::string decimalText(uint64_t v) {
    // The largest 64-bit value has 20 digits, so 24 places are enough. Digits arrive last first
    // and are reversed below; the do loop makes 0 give "0".
    char buf[24];
    int n = 0;
    do {
        buf[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    std::string out;
    out.reserve(size_t(n));
    while (n > 0) out.push_back(buf[--n]);
    return out;
}

std::string signedText(int32_t v) {
    // Widened before negating, because -2147483648 has no positive counterpart in 32 bits.
    if (v < 0) return "-" + decimalText(uint64_t(-int64_t(v)));
    return decimalText(uint64_t(v));
}

// Appends text padded in front to |width| characters: zeros for a negative
// width, blanks for a positive one.
void appendPadded(std::string& s, const std::string& text, int32_t width) {
    // Worked out in 64 bits so that even the lowest int32 width can be negated. Text longer than
    // the width is appended uncut.
    int64_t w = width < 0 ? -int64_t(width) : int64_t(width);
    int64_t fill = w - int64_t(text.size());
    if (fill > 0) s.append(size_t(fill), width < 0 ? '0' : ' ');
    s += text;
}

std::string floatText(uint32_t decimals, float v) {
    std::string s;
    if (v < 0.0f) {
        s += "-";
        v = -v;
    }
    uint32_t d = std::min<uint32_t>(decimals, 12);
    // Adds half a unit of the last decimal, because the digits are cut off below: 1.378 with two
    // decimals becomes 1.383 and prints 1.38. The sign is already removed, so negative values
    // round the same way.
    v += 0.5f * float(std::pow(10.0, -double(d)));
    int e = 0;
    // Values that do not fit in 32 bits are scaled below 10 and get an exponent with three
    // decimals: 5e9 prints 5.000E+9. The cap on e ends the loop for infinity, which division never
    // lowers.
    if (v >= 4294967296.0f) {
        while (v >= 10.0f && e < 50) {
            v /= 10.0f;
            ++e;
        }
        d = 3;
    }
    if (!(v < 4294967296.0f)) v = 0.0f;  // a NaN or infinity prints as 0
    uint32_t whole = uint32_t(v);
    s += decimalText(whole);
    if (d == 0 && e == 0) return s;
    s += ".";
    float scale = float(std::pow(10.0, double(d)));
    uint64_t frac = uint64_t((v - float(whole)) * scale);
    std::string digits = decimalText(frac);
    // Restores the zeros the integer fraction loses: 1.05 with two decimals has the fraction 5,
    // written as "05".
    if (digits.size() < d) s.append(d - digits.size(), '0');
    s += digits;
    if (e != 0) {
        s += "E+";
        s += decimalText(uint64_t(e));
    }
    return s;
}

void appendTwoDigits(std::string& s, int32_t v) { appendPadded(s, signedText(v), -2); }

}  // namespace

// ---- Text formatting ----

void appendInt(std::string& s, int32_t v) { s += signedText(v); }

void appendIntPadded(std::string& s, int32_t v, int32_t width) { appendPadded(s, signedText(v), width); }

void appendUInt(std::string& s, uint32_t v) { s += decimalText(v); }

void appendUIntPadded(std::string& s, uint32_t v, int32_t width) { appendPadded(s, decimalText(v), width); }

void appendFloat(std::string& s, uint32_t decimals, float v) { s += floatText(decimals, v); }

void appendFloatPadded(std::string& s, uint32_t decimals, int32_t width, float v) {
    appendPadded(s, floatText(decimals, v), width);
}

// 3725 seconds give "01:02:05", or "0102" without seconds; 125 seconds in the short form give
// "02:05". Hours of 100 and more keep all their digits. The 64-bit total lets the lowest int32 be
// negated.
void appendDuration(std::string& s, int32_t seconds, bool shortUnderAnHour, bool withSeconds) {
    int64_t total = seconds;
    if (total < 0) {
        s += "-";
        total = -total;
    }
    int32_t hours = int32_t(total / 3600);
    int32_t minutes = int32_t(total / 60 % 60);
    int32_t secs = int32_t(total % 60);
    if (hours == 0 && shortUnderAnHour) {
        appendTwoDigits(s, minutes);
        if (withSeconds) {
            s += ":";
            appendTwoDigits(s, secs);
        }
        return;
    }
    appendTwoDigits(s, hours);
    if (withSeconds) {
        s += ":";
        appendTwoDigits(s, minutes);
        s += ":";
        appendTwoDigits(s, secs);
    } else {
        appendTwoDigits(s, minutes);
    }
}

void appendCrLf(std::string& s) { s += "\r\n"; }

// ---- Names ----

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    // The size test must come first: for a longer suffix the unsigned subtraction would wrap.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void toLowerInPlace(std::string& s) {
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // signed char can hold.
    for (char& c : s) c = char(tolower((unsigned char)c));
}

void toUpperInPlace(std::string& s) {
    for (char& c : s) c = char(toupper((unsigned char)c));
}

void normaliseName(const std::string& src, std::string& dst, bool stripQuotes) {
    dst = src;
    if (stripQuotes) {
        if (!dst.empty() && dst.front() == '"') dst.erase(0, 1);
        // Looks at the end of src before blanks are trimmed, so a quote followed by a blank stays.
        // For a lone quote the first erase has already emptied dst, hence the last test.
        if (!src.empty() && src.back() == '"' && !dst.empty()) dst.pop_back();
        if (!dst.empty() && dst.back() == '_') dst.pop_back();
    }
    while (!dst.empty() && (dst.back() == ' ' || dst.back() == '\t')) dst.pop_back();
    toLowerInPlace(dst);
}
