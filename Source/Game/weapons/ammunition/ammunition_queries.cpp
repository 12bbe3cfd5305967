/*
 * Words an ammunition row for display and answers questions about a round: whether it suits a
 * target, whether some weapon launches it, and how fast it comes down. The text functions append
 * to the caller's string and never clear it, so the order of calls is the order of the words.
 * Names are stored as numbers and looked up in the text database. Facts about soldiers and
 * buildings come through ammunitionTargetWorld, and those checks are skipped while it is null.
 */
#include "weapons/ammunition/ammunition_queries.h"

#include <cmath>
#include <cstdio>

#include "core/text/text_database.h"
#include "map/sight/target_ref.h"
#include "weapons/ammunition_table.h"
#include "weapons/ballistics/drag.h"
#include "weapons/penetration.h"
#include "weapons/tables/weapon_table.h"

AmmunitionTargetWorld* ammunitionTargetWorld = nullptr;

namespace {
constexpr uint32_t kBombShape = 4;
constexpr uint32_t kCarrierKind = 37;

void appendNameText(const TextDatabase& texts, uint32_t number, std::string& text) {
    text += texts.lookup("name", int32_t(number));
}

// Adds at most one word. The warhead class is tested before the projectile kind, so a round of
// class 6 to 14 does not get its kind's own name.
void appendClosingWord(const AmmunitionRow& row, const TextDatabase& texts, std::string& text) {
    if (row.dragShape == kBombShape) return;
    const uint32_t cls = warheadRow(row.warhead).warheadClass;
    if (cls == 13 || cls == 14) {
        text += ' ';
        appendNameText(texts, 2144, text);
    } else if (cls >= 6 && cls <= 12) {
        text += ' ';
        appendNameText(texts, 457, text);
    } else if (row.projectileKind >= 1 && row.projectileKind <= 39 && row.projectileKind != 34 &&
               row.projectileKind != 36) {
        text += ' ';
        appendNameText(texts, projectileKindOf(row).nameText, text);
    }
}
}  // namespace

void calibreText(const AmmunitionRow& row, const TextDatabase& texts, std::string& text) {
    // The nominal calibre is the one shown; the actual one serves only when no nominal is given.
    const float c = row.nominalCalibreMm != 0.0f ? row.nominalCalibreMm : row.calibreMm;
    char buffer[32];
    // Trimmed in its own string, so that cutting zeros cannot eat into text the caller already
    // had.
    std::string s;
    if (c >= 19.0f) {
        std::snprintf(buffer, sizeof buffer, "%.0f", double(c));
        s = buffer;
    } else if (c >= 10.0f) {
        std::snprintf(buffer, sizeof buffer, "%.1f", double(c));
        s = buffer;
        // Cuts the point together with the zero: 12.0 becomes 12, while 12.7 stays.
        if (s.size() >= 2 && s.back() == '0') s.resize(s.size() - 2);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2f", double(c));
        s = buffer;
        if (s.size() >= 3 && s.back() == '0') {
            // Two zeros take the point with them, so 9.00 becomes 9; a single one goes alone, so
            // 5.50 becomes 5.5 and 5.56 stays.
            if (s[s.size() - 2] == '0')
                s.resize(s.size() - 3);
            else
                s.resize(s.size() - 1);
        }
    }
    text += s;
    text += texts.lookup("metric units", 1);
}

// Level 0 gives the longest text, level 1 drops the extra calibre or third name, and level 2 and
// up also drops the closing word. The first name number that is set wins; a row with neither is
// described by weight if it has the bomb shape, otherwise by calibre.
void describeAmmunition(const AmmunitionRow& row, uint32_t level, const TextDatabase& texts, std::string& text) {
    if (row.nameNumber != 0) {
        appendNameText(texts, row.nameNumber, text);
        if (level >= 2 || row.dragShape == kBombShape) return;
    } else if (row.secondNameNumber != 0) {
        appendNameText(texts, row.secondNameNumber, text);
        if (level == 0) {
            text += ' ';
            calibreText(row, texts, text);
        }
        if (level >= 2) return;
    } else if (row.dragShape == kBombShape) {
        if (level >= 2) {
            appendNameText(texts, 570, text);
            return;
        }
        if (level == 0 && row.thirdNameNumber != 0) {
            appendNameText(texts, row.thirdNameNumber, text);
            text += ' ';
        }
        // Adding a half before the cut rounds to the nearest whole number: 249.6 is shown as 250.
        text += std::to_string(int64_t(row.massKg + 0.5f));
        text += texts.lookup("metric units", 2);
        text += ' ';
        if (row.projectileKind == 7 || row.projectileKind == kCarrierKind) {
            appendNameText(texts, projectileKindOf(row).nameText, text);
            text += ' ';
        }
        appendNameText(texts, 570, text);
        return;
    } else {
        calibreText(row, texts, text);
        if (level == 0 && row.thirdNameNumber != 0) {
            text += ' ';
            appendNameText(texts, row.thirdNameNumber, text);
        }
        if (level >= 2) return;
    }
    appendClosingWord(row, texts, text);
}

bool ammunitionSuitsTarget(const AmmunitionRow& row, const TargetRef& target, const Vec3& point) {
    if (target.kind == 2 || target.kind == 6 || target.kind == 7) return false;
    const uint32_t k = row.projectileKind;
    if (k != 5 && k != 6 && k != 35 && k != 39) return false;
    if (ammunitionTargetWorld) {
        // The world can only veto a round that has already passed the kind tests above.
        if (target.kind == 1 && ammunitionTargetWorld->soldierInStaticVehicle(target)) return false;
        if (ammunitionTargetWorld->pointInBuildingStorey(point)) return false;
    }
    return true;
}

bool isLaunchedByWeapon(uint32_t type) {
    if (!isLaunchedWarheadClass(warheadRow(ammunitionTableRow(type).warhead).warheadClass)) return false;
    // Being of a launched class is not enough; some weapon row must list the type. A type that
    // none lists costs a scan of the whole table.
    for (uint32_t row = 1; row < kWeaponRows; ++row) {
        const WeaponRow& w = weaponTableRow(row);
        for (uint32_t i = 0; i < weaponAmmunitionCount(w); ++i)
            if (w.ammunitionList[i].ammunitionType == type) return true;
    }
    return false;
}

bool terminalFallVelocity(uint32_t type, FallOfRound& out, float angle) {
    bool carried = false;
    // Follows carriers down to the round that finally falls. Up to three carriers in a row are
    // resolved; a longer chain, or one that loops, returns false with out untouched.
    for (int depth = 0; depth < 4; ++depth) {
        // Checked on every pass, so a carried type is tested before its row is read.
        if (!ammunitionLaunchable(type)) return false;
        const AmmunitionRow& row = ammunitionTableRow(type);
        if (row.projectileKind == kCarrierKind) {
            type = row.motorStartMs;
            carried = true;
            continue;
        }
        // The falling speed is where drag, growing with the square of the speed, equals gravity. A
        // quarter of the resistance therefore doubles it.
        const float c = dragCoefficient(row.dragShape, 1.0f, row.dragParameter);
        const float resistance = c * row.dragLoad;
        // A round the air does not slow (drag shape 13, or no drag load) would fall
        // without end; it falls at the fastest speed answered.
        float v = resistance > 0.0f ? std::sqrt(kGravityPerMs / resistance) : kFastestFall;
        // The negated test catches NaN as well as speeds that are too high.
        if (!(v <= kFastestFall)) v = kFastestFall;
        out.velocity = Vec3(v * std::cos(angle), 0.0f, -v * std::sin(angle));
        // Carried rounds start from a fixed height. Others scale with their downward speed: 100 at
        // 30 degrees gives 2.1 * 50 = 105.
        out.height = carried ? 150.0f : 2.1f * v * std::sin(angle);
        // Reports the round that falls, which differs from the type asked about when that was a
        // carrier.
        out.type = type;
        return true;
    }
    return false;
}
