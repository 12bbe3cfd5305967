/*
 * Splits a name into a text part and the number at its end, then looks for a higher number that no
 * saved name with the same beginning uses.
 */
#include "frontend/save/save_name.h"

#include <cctype>
#include <cstdio>
#include <set>

// "Hill 12" gives 12 with start 5; start may be null when only the value is wanted.
int32_t trailingNumber(const std::string& text, size_t* start) {
    size_t s = text.size();
    while (s > 0 && std::isdigit(static_cast<unsigned char>(text[s - 1]))) --s;
    if (start) *start = s;
    // Long runs of digits count by their last nine, so the value stays in range.
    const size_t from = text.size() - s > 9 ? text.size() - 9 : s;
    int32_t value = 0;
    for (size_t i = from; i < text.size(); ++i) value = value * 10 + (text[i] - '0');
    return value;
}

namespace {

std::string threeDigits(int32_t n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%03d", n);
    return buffer;
}

// The casts matter because tolower() is undefined for negative char values.
bool samePrefixNoCase(const std::string& name, const std::string& base) {
    if (name.size() < base.size()) return false;
    for (size_t i = 0; i < base.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(base[i])))
            return false;
    return true;
}

}  // namespace

std::string proposeSaveName(const std::string& name, const std::vector<std::string>& savedNames) {
    if (name.empty()) return std::string();
    size_t start = 0;
    const int32_t value = trailingNumber(name, &start);
    // Digits alone are returned without looking for a free number.
    if (start == 0) return threeDigits(value);
    const std::string base = name.substr(0, start);
    std::set<int32_t> used;
    for (const std::string& saved : savedNames)
        if (samePrefixNoCase(saved, base)) used.insert(trailingNumber(saved, nullptr));
    // "Hill" has no number, so its value is 0 and the search starts at 1, giving "Hill 001" if
    // that is free.
    int32_t n = value + 1;
    while (n <= 999 && used.count(n)) ++n;
    std::string proposal = base;
    if (proposal.back() != ' ') proposal += ' ';
    return proposal + threeDigits(n);
}
