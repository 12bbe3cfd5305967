// Where and when a team last saw an enemy object: the position and time part of
// a contact entry, stored plainly (16 bytes) or packed into 8 bytes (7 in files
// older than data version 131) with the height kept as a small offset above the
// ground.
#pragma once

#include <cstdint>

class Stream;

// The ground height under a map point (the battle's terrain provides it).
class HeightField {
public:
    virtual ~HeightField() = default;
    virtual float heightAt(float x, float y) const = 0;
};

struct ContactPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t time = 1;  // game time in ms; 0 is not used

    // Packed: x, y in 16 bits over [-1, 8001]; the height above the ground in 8 bits
    // over [-1, 30]; time / 4 in 24 bits. Without a terrain the ground is at 0.
    void write(Stream& stream, bool packed, const HeightField* terrain = nullptr) const;
    // Reads the form of the file being read (GameFiles::fileVersion). False when the
    // stream ends first.
    bool read(Stream& stream, bool packed, const HeightField* terrain = nullptr);

    // Bytes one entry takes in a stream of the given data version.
    static uint32_t storedSize(bool packed, int32_t dataVersion);
};
