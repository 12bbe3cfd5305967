/*
 * Converts a force member's identity between memory and a five-byte record, and gives members two
 * shared behaviours: leaving the selection on destruction and finding the cell under their
 * position. Force rows pass through the installed translation, or unchanged when none is
 * installed. Writing has one layout, while reading picks field widths and optional fields by data
 * version.
 */
#include "units/force_member.h"

#include "core/io/stream.h"
#include "units/unit_environment.h"

ForceIdTranslation forceIdTranslation;

namespace {
constexpr uint8_t kBranchCodes[10] = {0, 15, 1, 16, 6, 17, 5, 10, 11, 12};
constexpr uint32_t kWideFormationVersion = 114;
constexpr uint32_t kSoldierIdVersion = 84;
constexpr uint32_t kBranchCodeZeroVersion = 50;
}  // namespace

uint8_t branchCodeOfBranch(uint32_t branch) { return branch < 10 ? kBranchCodes[branch] : kBranchCodes[1]; }

uint32_t branchOfCode(uint8_t code) {
    for (uint32_t b = 0; b < 10; ++b)
        if (kBranchCodes[b] == code) return b;
    return 1;
}

void FormationTag::write(Stream& s) const {
    const int32_t forceId = forceIdTranslation.idOfRow ? forceIdTranslation.idOfRow(int32_t(force)) : int32_t(force);
    s.writeBits(side, 2);
    s.writeBits(uint32_t(forceId), 5);
    // Adding 1 in a byte wraps kNoFormation (255) to 0, and reading subtracts 1 to get 255 back;
    // formation 3 is stored as 4.
    s.writeBits(uint32_t(uint8_t(formationA + 1)), 4);
    s.writeBits(uint32_t(uint8_t(formationB + 1)), 5);
    s.flushBits();
    writeU8(s, branchCodeOfBranch(branch));
    writeU16(s, uint16_t(soldierId));
}

bool FormationTag::read(Stream& s, uint32_t dataVersion) {
    if (!s.loadBits(2)) return false;
    const bool wide = dataVersion >= kWideFormationVersion;
    FormationTag t;
    t.side = s.readBits(2);
    // Both layouts fill 16 bits, 2+5+4+5 or 2+6+4+4, so the two bytes loaded above suffice for
    // either.
    const int32_t forceValue = int32_t(s.readBits(wide ? 5 : 6));
    t.formationA = uint8_t(s.readBits(4) - 1);
    t.formationB = uint8_t(s.readBits(wide ? 5 : 4) - 1);
    t.force = uint32_t(forceIdTranslation.rowFromFile ? forceIdTranslation.rowFromFile(forceValue, int32_t(dataVersion))
                                                      : forceValue);
    uint8_t code = 0;
    if (!readU8(s, code)) return false;
    t.branch = (dataVersion < kBranchCodeZeroVersion && code == 0) ? 1 : branchOfCode(code);
    if (dataVersion >= kSoldierIdVersion) {
        uint16_t id = 0;
        if (!readU16(s, id)) return false;
        t.soldierId = id;
    }
    *this = t;
    // The tag is replaced only here, so a short read leaves it as it was.
    return true;
}

ForceMember::ForceMember(Stream& s, uint32_t dataVersion, ForceMemberKind kind) : memberKind(kind) {
    identityComplete = tag.read(s, dataVersion);
}

ForceMember::~ForceMember() { unitEnv().forgetSelected(this); }

uint32_t ForceMember::cell() const {
    Vec3 at;
    position(at, true);
    return unitEnv().cellAt(at.x, at.y);
}
