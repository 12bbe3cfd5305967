// Little-endian record fields on a stream, for the readers of map and scenario
// records: every read says whether the stream delivered the whole field, and the
// signed reads widen with the sign as the stored forms ask.
#pragma once

#include <cstdint>

#include "core/io/byte_order.h"
#include "core/io/stream.h"

namespace recordio {

inline void put8(Stream& s, int32_t v) {
    const uint8_t b = uint8_t(v);
    s.write(&b, 1);
}
inline void put16(Stream& s, int32_t v) {
    uint8_t b[2];
    putU16(b, uint16_t(v));
    s.write(b, 2);
}
inline void put32(Stream& s, uint32_t v) {
    uint8_t b[4];
    putU32(b, v);
    s.write(b, 4);
}
inline bool getS8(Stream& s, int32_t& v) {
    uint8_t b = 0;
    if (s.read(&b, 1) != 1) return false;
    v = int8_t(b);
    return true;
}
inline bool getU8(Stream& s, uint8_t& v) { return s.read(&v, 1) == 1; }
inline bool getS16(Stream& s, int32_t& v) {
    uint8_t b[2] = {};
    if (s.read(b, 2) != 2) return false;
    v = int16_t(getU16(b));
    return true;
}
inline bool getU32(Stream& s, uint32_t& v) {
    uint8_t b[4] = {};
    if (s.read(b, 4) != 4) return false;
    v = ::getU32(b);
    return true;
}

}  // namespace recordio
