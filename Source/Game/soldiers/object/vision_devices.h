// The vision devices a soldier looks through, as a small ascending set of
// device numbers: the sighting pass gathers one for every observer each pass,
// so it lives on the stack and never allocates.
#pragma once

#include <array>
#include <cstdint>

// Device numbers of the vision device table: rows below 2 are empty; 70 is the
// naked eye (the sight of most weapons), 71 binoculars.
inline constexpr uint32_t kFirstVisionDevice = 2, kVisionDeviceRows = 85;
inline constexpr uint32_t kNakedEyeDevice = 70, kBinocularsDevice = 71;

struct VisionDevices {
    std::array<uint32_t, 16> ids{};  // ascending, each once
    uint32_t count = 0;
    // A number outside the table's rows is left out, and so is one past the sixteenth.
    void insert(uint32_t device);
    void clear() { count = 0; }
    bool contains(uint32_t device) const;
    const uint32_t* begin() const { return ids.data(); }
    const uint32_t* end() const { return ids.data() + count; }
};
