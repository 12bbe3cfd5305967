// The address typed on the join screen: four parts of 0..255 and a port of
// 1..65535, each in decimal digits only. Anything else is refused rather than
// cut down to some other host.
#pragma once

#include <cstdint>
#include <string>

struct ParsedJoinAddress {
    bool ok = false;
    uint32_t address = 0;  // first part in the most significant byte
    uint16_t port = 0;
    uint8_t parts[4] = {0, 0, 0, 0};
    int32_t badField = -1;  // 0..3 an address part, 4 the port
};

ParsedJoinAddress parseJoinAddress(const std::string parts[4], const std::string& port);
