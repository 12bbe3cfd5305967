// The journal records a vehicle posts, the sink it posts them to, the record
// bodies' wire forms and what each record restores on replay. The journal owns
// the record classes; it installs the sink and calls the body and apply
// functions here.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"
#include "units/supply/ammo_tally.h"

class Stream;
class Vehicle;

enum class VehicleRecordKind : uint8_t {
    Owner = 29,
    Condition = 30,
    Steering = 31,
    TrackMotion = 32,
    TrackSpeed = 35,
    Tilt = 36,
    Motion = 37,
    Orientation = 38,
    DriveState = 39,
    Charges = 40,
    Hatch = 41,
    Ammunition = 45,
    Exposure = 46,
    Traverse = 48,
    Elevation = 49,
    Recoil = 50,
    Occupant = 88,
    Sway = 89,
    Removal = 101,
};

// The kinds, for tables and fuzzing.
inline constexpr std::array<VehicleRecordKind, 19> kVehicleRecordKinds = {
    VehicleRecordKind::Owner,       VehicleRecordKind::Condition, VehicleRecordKind::Steering,
    VehicleRecordKind::TrackMotion, VehicleRecordKind::TrackSpeed,  VehicleRecordKind::Tilt,      VehicleRecordKind::Motion,
    VehicleRecordKind::Orientation, VehicleRecordKind::DriveState, VehicleRecordKind::Charges,
    VehicleRecordKind::Hatch,       VehicleRecordKind::Ammunition, VehicleRecordKind::Exposure,
    VehicleRecordKind::Traverse,    VehicleRecordKind::Elevation, VehicleRecordKind::Recoil,
    VehicleRecordKind::Occupant,    VehicleRecordKind::Sway,      VehicleRecordKind::Removal,
};

// One record: the common fields and the values of its kind (unused ones stay 0).
struct VehicleRecord {
    VehicleRecordKind kind = VehicleRecordKind::Removal;
    uint32_t time = 0;
    uint16_t vehicleId = 0;  // 0: unregistered
    uint8_t index = 0;       // station, location or hatch index; drive-state code; condition
    uint8_t code = 0;        // hatch state code; exposed flag; abandoned flag
    uint16_t word16 = 0;     // owner unit, occupant soldier, charge count
    uint32_t word32 = 0;     // hatch start time
    float value = 0.0f;      // steering, track speed, angle, impulse
    std::array<float, 2> pair{};  // tilt angles; how far each track moved
    Vec3 position, velocity;
    Quaternion quaternion, rate;
    AmmoTally tally;
};

// Files of data versions below this hold the track record's amounts as two
// f32; from it on they are packed into 8 bits each.
inline constexpr uint32_t kPackedTrackMotionVersion = 16;
// Files of data versions below this hold the steering record as an f32; from
// it on as one byte.
inline constexpr uint32_t kByteSteeringVersion = 9;
// Files of data versions from kByteSteeringVersion up to the one before this
// hold the tilt record's angles as two bytes even outside the compact form;
// older and newer files hold two f32.
inline constexpr uint32_t kFloatTiltAgainVersion = 54;
// Newer than any file: the layouts written now.
inline constexpr uint32_t kNewestVehicleRecordLayout = UINT32_MAX;

// Whether the compact forms of a network host apply, and the data version of
// the file read (writers always write the newest layouts).
struct VehicleRecordForm {
    bool compact = false;
    uint32_t dataVersion = kNewestVehicleRecordLayout;
    // Terrain height at (x, y) for the compact motion record.
    float (*terrainHeight)(float x, float y) = nullptr;
};

// Body after the journal's common head.
void writeVehicleRecordBody(const VehicleRecord& r, Stream& s, const VehicleRecordForm& form);
// False when the body ends early or carries a value out of range.
bool readVehicleRecordBody(VehicleRecord& r, Stream& s, const VehicleRecordForm& form);

// What a replayed record restores; replayNow is the replay clock. Indexes out
// of the vehicle's range are ignored.
void applyVehicleRecord(Vehicle& v, const VehicleRecord& r, uint32_t replayNow);

// Where a vehicle stands when a turn begins, with what its records restore as
// it drives: position, velocity, hull orientation and tilt, steering, track
// speed, and each location's traverse and elevation. A vehicle posts these only
// when they change, so a replay puts them back before it plays the turn's
// records; everything else the computation left stays as it is. Written as the
// u16 identifier, then the values; reading finds the vehicle by its
// identifier and is false for an unknown one, a record that ends early or a
// value that is no number.
void writeVehiclePlacement(const Vehicle& v, Stream& s);
bool readVehiclePlacement(Stream& s);

// The journal's common head: type, time (unless fixed), the identifier in one
// byte up to 127 or two (low 7 bits with the top bit set, then id / 128).
// Identifiers of 32768 and above cannot be written in two bytes and are refused.
bool writeVehicleRecordHead(const VehicleRecord& r, Stream& s, bool fixedTime);
bool readVehicleRecordHead(VehicleRecord& r, Stream& s, bool fixedTime, uint32_t fixedTimeMs);

class VehicleJournal {
public:
    virtual ~VehicleJournal() = default;
    virtual void post(const VehicleRecord& record) = 0;
    // The vehicle's replicated state as it stands now (the cargo record).
    virtual void postState(const Vehicle&) {}
};
// The journal installs its sink; null posts nowhere.
void installVehicleJournal(VehicleJournal* journal);
VehicleJournal* vehicleJournal();
