/*
 * Packs an owner tag into sixteen bits followed by a branch code and soldier number, and reads
 * back older layouts by data version.
 */
#include "structures/fieldworks/field_work_tag.h"

#include "core/io/stream.h"

void FieldWorkTag::write(Stream& s) const {
    s.writeBits(side & 3u, 2);
    s.writeBits(nation & 31u, 5);
    // Formations are stored plus one, so 255 becomes 0 and reads back as 255.
    s.writeBits((formationA + 1u) & 15u, 4);
    s.writeBits((formationB + 1u) & 31u, 5);
    s.flushBits(2);
    writeU8(s, branchCode);
    writeU16(s, soldierId);
}

bool FieldWorkTag::read(Stream& s, uint32_t dataVersion) {
    if (!s.loadBits(2)) return false;
    // Old data splits the same sixteen bits 2, 6, 4, 4.
    const bool old = dataVersion < 114;
    side = s.readBits(2);
    nation = s.readBits(old ? 6 : 5);
    formationA = (s.readBits(4) + 255u) & 255u;
    formationB = (s.readBits(old ? 4 : 5) + 255u) & 255u;
    if (s.bitGroupFailed() || !readU8(s, branchCode)) return false;
    soldierId = 0;
    if (dataVersion < 50 && branchCode == 0) return true;
    return dataVersion < 84 || readU16(s, soldierId);
}
