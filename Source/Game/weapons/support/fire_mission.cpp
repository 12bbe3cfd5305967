/*
 * Writes and reads fire missions in the layout of a given data version and sets how many rounds a
 * mission asks for. The target, its shape and its extent form one block with its own pair of
 * functions, which the mission calls in the middle of its record. Fields added by later versions
 * follow that block, each behind a version test, so the order of the reads has to follow the order
 * of the writes.
 */
#include "weapons/support/fire_mission.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/io/stream.h"
#include "units/unit.h"

namespace {

uint8_t shapeCode(TargetShape shape) {
    switch (shape) {
        case TargetShape::Line: return 0;
        case TargetShape::Area: return 1;
        default: return 2;
    }
}

}  // namespace

void FireMission::clear() {
    requester = nullptr;
    requesterId = 0;
    target = TargetRef{};
    // Kind 11 lies outside the kinds below 8 that hasTarget accepts, so a cleared mission has no
    // target. The pieces, rounds, fuse and extent keep their old values.
    target.kind = 11;
    shape = TargetShape::Point;
    spareWord = 0;
    lengthClass = 0;
    spareByte = 0;
}

void writeShapedTarget(Stream& s, const TargetRef& target, TargetShape shape, float radius, uint32_t lineEndCell,
                       uint32_t dataVersion) {
    target.write(s, dataVersion);
    const uint8_t code = shapeCode(shape);
    writeU8(s, code);
    // A point has no extent, so nothing follows its code; a line or an area adds four bytes.
    if (code == 0) writeU32(s, lineEndCell);
    if (code == 1) writeU32(s, std::bit_cast<uint32_t>(radius));
}

FireMissionReadResult readShapedTarget(Stream& s, TargetRef& target, TargetShape& shape, float& radius,
                                       uint32_t& lineEndCell, uint32_t dataVersion) {
    if (target.read(s, dataVersion, true) != TargetReadResult::Ok) return FireMissionReadResult::Truncated;
    uint32_t code = 2;
    if (dataVersion < 40) {
        uint16_t value = 0;
        if (!readU16(s, value)) return FireMissionReadResult::Truncated;
        // Old files kept the shape value itself, one lower before version 38.
        const uint32_t v = uint32_t(value) + (dataVersion < 38 ? 1u : 0u);
        // A value of 85 from version 37 becomes 86, a point; from version 38 on, 86 is stored as
        // it stands.
        if (v < 86 || v > 88) return FireMissionReadResult::BadShape;
        code = v == 88 ? 0 : v == 87 ? 1 : 2;
    } else {
        uint8_t c = 0;
        if (!readU8(s, c)) return FireMissionReadResult::Truncated;
        if (c > 2) return FireMissionReadResult::BadShape;
        code = c;
    }
    shape = code == 0 ? TargetShape::Line : code == 1 ? TargetShape::Area : TargetShape::Point;
    // For a point the caller's radius and line end are left untouched.
    if (code < 2) {
        uint32_t extent = 0;
        if (!readU32(s, extent)) return FireMissionReadResult::Truncated;
        if (code == 0) lineEndCell = extent;
        else {
            radius = std::bit_cast<float>(extent);
            // A radius that is no number (or endless) would poison every round's offset.
            if (!std::isfinite(radius) || radius < 0.0f) return FireMissionReadResult::BadShape;
        }
    }
    return FireMissionReadResult::Ok;
}

void FireMission::write(Stream& s, uint32_t dataVersion) const {
    writeU8(s, uint8_t(pieces));
    writeU8(s, uint8_t(kind));
    if (dataVersion < 47) writeU8(s, uint8_t(rounds));
    else writeU16(s, uint16_t(rounds));
    writeU8(s, uint8_t(fuse));
    writeU8(s, uint8_t(delayMinutes));
    // A mission that was read but whose requester is not yet resolved still writes the id it was
    // read with. No id at all goes out as 0.
    const uint64_t id = requester ? requester->UnitIdHandle::id : requesterId;
    writeU32(s, id == kNoId ? 0u : uint32_t(id));
    writeShapedTarget(s, target, shape, radius, lineEndCell, dataVersion);
    if (dataVersion >= 56) {
        writeU8(s, lengthClass);
        writeU8(s, spareByte);
    }
    if (dataVersion >= 67) writeU32(s, spareWord);
    if (dataVersion >= 102) writeU8(s, prePlanned ? 1 : 0);
}

// Members are filled as the reading goes on, so after any result but Ok the mission can hold a mix
// of old and new values and should not be used.
FireMissionReadResult FireMission::read(Stream& s, uint32_t dataVersion) {
    uint8_t p = 0, k = 0, f = 0, d = 0;
    uint32_t r = 0;
    if (!readU8(s, p) || !readU8(s, k)) return FireMissionReadResult::Truncated;
    if (dataVersion < 47) {
        uint8_t r8 = 0;
        if (!readU8(s, r8)) return FireMissionReadResult::Truncated;
        r = r8;
    } else {
        uint16_t r16 = 0;
        if (!readU16(s, r16)) return FireMissionReadResult::Truncated;
        r = r16;
    }
    if (!readU8(s, f) || !readU8(s, d) || !readU32(s, requesterId)) return FireMissionReadResult::Truncated;
    pieces = p;
    kind = k;
    rounds = r;
    fuse = f;
    delayMinutes = d;
    // The pointer stays null until requesterId is resolved to a unit.
    requester = nullptr;
    const FireMissionReadResult t = readShapedTarget(s, target, shape, radius, lineEndCell, dataVersion);
    if (t != FireMissionReadResult::Ok) return t;
    // These defaults must come before the version tests, so that an older record does not leave
    // values from an earlier mission in the later fields.
    lengthClass = spareByte = 0;
    spareWord = 0;
    prePlanned = false;
    if (dataVersion >= 56 && (!readU8(s, lengthClass) || !readU8(s, spareByte))) return FireMissionReadResult::Truncated;
    if (dataVersion >= 67 && !readU32(s, spareWord)) return FireMissionReadResult::Truncated;
    if (dataVersion >= 102) {
        uint8_t pre = 0;
        if (!readU8(s, pre)) return FireMissionReadResult::Truncated;
        prePlanned = pre != 0;
    }
    return FireMissionReadResult::Ok;
}

void setMissionLength(FireMission& mission, uint32_t code, float draw, float rateFactor) {
    uint32_t cls = 2;
    // A kept class above 4 falls into the default case below and becomes class 2.
    if (code == 0) cls = mission.lengthClass;
    else if (code >= 104 && code <= 108) cls = code - 104;
    uint32_t rounds = 0;
    switch (cls) {
        case 0: rounds = kEndlessRounds; break;
        case 1: rounds = 22 + uint32_t(draw * 10.0f); break;
        case 3: rounds = 6 + uint32_t(draw * 6.0f); break;
        case 4: rounds = 2 + uint32_t(draw * 3.0f); break;
        // A draw of 0.5 gives 12 + 3 = 15 rounds; over the whole range of draws this class gives
        // 12 to 18.
        default: cls = 2; rounds = 12 + uint32_t(draw * 7.0f); break;
    }
    mission.lengthClass = uint8_t(cls);
    // The endless class is scaled too; the wire's 16 bits hold what that gives.
    if (rateFactor > 0.0f) rounds = uint32_t(std::min(65535.0f, float(rounds) * rateFactor + 0.5f));
    mission.rounds = rounds;
}
