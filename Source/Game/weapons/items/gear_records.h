// The soldier's two small records of personal kit, bit-packed in soldier
// records, with their weights and values.
#pragma once

#include <cstdint>

class Stream;

struct GearRecord {
    uint32_t count4 = 0;  // 0..15
    bool itemA = false;   // 3.2 lb
    bool itemB = false;   // 0.5 lb
    bool itemC = false;   // 1 lb
    bool itemD = false;   // 30 lb
    int32_t pairs = 0;    // 2-lb items, 0..31 in current files
    int32_t singles = 0;  // 1-lb items; files carry only whether there are any
};

struct KitFlags {
    bool flagA = false, flagB = false, flagC = false, flagD = false;
};

// The data version from which gear records take two bytes.
constexpr uint32_t kGearTwoByteVersion = 141;

void writeGearFlags(const GearRecord& record, Stream& stream);
// False when the stream ends before the record.
bool readGearFlags(GearRecord& record, Stream& stream, uint32_t dataVersion);
float gearRecordWeight(const GearRecord& record);
float gearRecordValue(const GearRecord& record);

void writeKitFlags(const KitFlags& flags, Stream& stream);
bool readKitFlags(KitFlags& flags, Stream& stream);
float kitFlagsWeight(const KitFlags& flags);
float kitFlagsValue(const KitFlags& flags);
