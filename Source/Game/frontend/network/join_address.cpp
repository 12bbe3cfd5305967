/*
 * Turns the typed address parts and port into numbers, stopping at the first field that is not
 * plain decimal or lies out of range and reporting it in badField.
 */
#include "frontend/network/join_address.h"

namespace {

// A decimal number of at most `digits` digits, no sign, no blanks.
bool decimalField(const std::string& text, size_t digits, uint32_t& value) {
    // The digit limit also rules out overflow: five digits reach 99999 at most.
    if (text.empty() || text.size() > digits) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

}  // namespace

ParsedJoinAddress parseJoinAddress(const std::string parts[4], const std::string& port) {
    ParsedJoinAddress out;
    for (int i = 0; i < 4; ++i) {
        uint32_t v = 0;
        if (!decimalField(parts[i], 3, v) || v > 255) {
            out.badField = i;
            return out;
        }
        out.parts[i] = static_cast<uint8_t>(v);
        // Parts 1, 2, 3, 4 give 0x01020304.
        out.address = (out.address << 8) | v;
    }
    uint32_t p = 0;
    if (!decimalField(port, 5, p) || p < 1 || p > 65535) {
        out.badField = 4;
        return out;
    }
    out.port = static_cast<uint16_t>(p);
    out.ok = true;
    return out;
}
