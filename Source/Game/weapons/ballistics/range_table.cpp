/*
 * Turns a distance and a height difference into an elevation, a flight time and speeds by
 * searching flight paths integrated beforehand. The builders integrate one path per elevation; a
 * lookup finds the two neighbouring elevations whose heights at that distance bracket the target
 * and blends between them. The second half keeps one process-wide store of weapon tables, filled
 * in small slices by unforced calls or in one go by a forced one. Its cursor moves in row order,
 * so a table asked for early brings the rows before it along.
 */
#include "weapons/ballistics/range_table.h"

#include <algorithm>
#include <cmath>

#include "core/time/clock.h"
#include "weapons/ammunition_table.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/launcher.h"
#include "weapons/weapon/mortar.h"
#include "weapons/weapon_tables.h"

namespace {

constexpr float kRangeTableDegToRad = 0.017453292f;

// A trajectory at a range: the samples on either side and how far between them.
struct RangePoint {
    bool reaches = false;
    size_t i = 0;
    float u = 0.0f;
    float height = 0.0f;
};

// Sample i lies at i steps of distance, so a point needs samples i and i + 1. When the path ends
// sooner, height stays 0 and means nothing: test reaches first.
RangePoint pointAt(const Trajectory& t, size_t i, float u) {
    RangePoint p;
    p.i = i;
    p.u = u;
    p.reaches = i + 1 < t.size();
    if (p.reaches) p.height = t[i].height + u * (t[i + 1].height - t[i].height);
    return p;
}

float sampleTime(const Trajectory& t, const RangePoint& p) {
    if (t.empty()) return 0.0f;
    // A path that ends short of the range answers with its last sample, so a failed lookup still
    // yields a time.
    if (!p.reaches) return float(t.back().timeMs);
    return float(t[p.i].timeMs) + p.u * (float(t[p.i + 1].timeMs) - float(t[p.i].timeMs));
}

float sampleSpeed(const Trajectory& t, const RangePoint& p) {
    if (t.empty()) return 0.0f;
    if (!p.reaches) return t.back().speed;
    return t[p.i].speed + p.u * (t[p.i + 1].speed - t[p.i].speed);
}

}  // namespace

// The order must stay ascending: the lookup takes the first path that passes at or above the
// target and blends it with the entry before it.
const std::array<float, kDirectFireAngles> directFireAnglesDeg = {-85, -65, -48, -41, -38, -34, -25, -15, -10,
                                                                  -8,  -6,  -4,  -2,  0,   2,   4,   6,   8,
                                                                  10,  15,  25,  35,  45,  65,  85};

// Fractions of the way from the steepest elevation (0) down to 45 degrees (1), closer together at
// the steep end.
const std::array<float, kHighAngles> highAngleFractions = {
    0.0f,        0.017584188f, 0.040397856f, 0.06571551f, 0.09280991f, 0.12130714f, 0.1509746f,  0.18165193f,
    0.21322119f, 0.24559152f,  0.27869064f,  0.3124594f,  0.34684855f, 0.38181624f, 0.41732657f, 0.4533482f,
    0.48985368f, 0.52681863f,  0.56422114f,  0.6020419f,  0.64026296f, 0.6788683f,  0.71784323f, 0.7571742f,
    0.7968488f,  0.83685535f,  0.87718344f,  0.917823f,   0.9587647f,  1.0f};

bool lookupTrajectories(const Trajectory* trajectories, const float* anglesDeg, uint32_t count, float step,
                        float* outAngle, uint32_t* outTimeMs, float* outStrikingSpeed, float range, float dh) {
    if (count == 0) return false;
    // The paths are sampled at whole metres, so the fraction of the step has to go here too. With
    // a step of 33.3 the samples are 33 m apart, and a range of 99 m falls on sample 3.
    const float whole = std::max(1.0f, std::floor(step));
    const float f = std::max(0.0f, range) / whole;
    const size_t i = size_t(f);
    const float u = std::clamp(f - float(i), 0.0f, 1.0f);

    // The value count stands for "no path passes at or above the target".
    uint32_t found = count;
    uint32_t last = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const RangePoint p = pointAt(trajectories[k], i, u);
        last = k;
        if (!p.reaches) continue;
        if (p.height >= dh) {
            found = k;
            break;
        }
    }
    auto answer = [&](uint32_t k, const RangePoint& p) {
        if (outAngle) *outAngle = anglesDeg[k] * kRangeTableDegToRad;
        if (outTimeMs) *outTimeMs = uint32_t(std::max(0.0f, sampleTime(trajectories[k], p)));
        if (outStrikingSpeed) *outStrikingSpeed = sampleSpeed(trajectories[k], p);
    };
    // No path gets high enough at this range. The outputs are still filled, from the last angle in
    // the list, so a caller must go by the return value and not by whether they were written.
    if (found == count) {
        const RangePoint p = pointAt(trajectories[last], i, u);
        answer(last, p);
        return p.reaches && p.height >= dh;
    }
    const RangePoint K = pointAt(trajectories[found], i, u);
    const uint32_t prev = found == 0 ? 0 : found - 1;
    const RangePoint P = pointAt(trajectories[prev], i, u);
    // The angle before falls short of the range and has no height to blend with, so the found path
    // is used as it is.
    if (!P.reaches) {
        answer(found, K);
        return true;
    }
    // The weight is where dh lies between the two heights. With heights -2 and 6 and dh 0 it is 2
    // / 8 = 0.25, so angles of -2 and 0 degrees give -1.5. Nearly equal heights would make the
    // division blow up and take the midpoint instead.
    const float span = K.height - P.height;
    const float w = std::fabs(span) <= 1e-5f ? 0.5f : std::clamp((dh - P.height) / span, 0.0f, 1.0f);
    if (outAngle) *outAngle = (anglesDeg[prev] + w * (anglesDeg[found] - anglesDeg[prev])) * kRangeTableDegToRad;
    if (outTimeMs) {
        const float tP = sampleTime(trajectories[prev], P), tK = sampleTime(trajectories[found], K);
        *outTimeMs = uint32_t(std::max(0.0f, tP + w * (tK - tP)));
    }
    if (outStrikingSpeed) {
        const float sP = sampleSpeed(trajectories[prev], P), sK = sampleSpeed(trajectories[found], K);
        *outStrikingSpeed = sP + w * (sK - sP);
    }
    // Past the first angle this holds, since the search skipped the previous path for being below
    // dh. It fails when the very first path already passes above the target, which no lower angle
    // in the list can mend.
    return dh >= P.height;
}

bool DirectFireRangeTable::lookup(float* outAngle, uint32_t* outTimeMs, float* outMuzzleSpeed,
                                  float* outStrikingSpeed, float range, float dh) const {
    if (outMuzzleSpeed) *outMuzzleSpeed = muzzleSpeed;
    return lookupTrajectories(trajectories.data(), directFireAnglesDeg.data(), kDirectFireAngles, step, outAngle,
                              outTimeMs, outStrikingSpeed, range, dh);
}

// The weakest charge at the steepest elevation sets the shortest range: where that path comes down
// to height 0. Heights of 0, 4 and -12 give a fraction of 4 / 16 = 0.25 after sample 1, so 12.5 m.
// Without such a crossing the answer is 10 m.
float HighAngleRangeTable::minimumRange() const {
    const Trajectory& t = charges[0].trajectories[0];
    if (t.size() < 2) return 10.0f;
    for (size_t k = 1; k < t.size(); ++k) {
        if (t[k].height <= 0.0f) {
            const float h0 = t[k - 1].height, h1 = t[k].height;
            const float frac = h0 - h1 != 0.0f ? h0 / (h0 - h1) : 0.0f;
            return (float(k - 1) + frac) * 10.0f;
        }
    }
    return 10.0f;
}

bool HighAngleRangeTable::lookup(float* outAngle, uint32_t* outTimeMs, float* outMuzzleSpeed,
                                 float* outStrikingSpeed, float range, float dh) const {
    if (outTimeMs) *outTimeMs = 15000;
    const float minimum = minimumRange();
    // A target that is too close is looked up at the minimum range, so the outputs hold a usable
    // elevation, but the result is still false.
    const float r = std::max(range, minimum);
    // Charges run from weakest to strongest and the first that reaches the point wins. Each try
    // overwrites the outputs, so after a failure they describe the strongest charge.
    for (const Charge& c : charges) {
        if (outMuzzleSpeed) *outMuzzleSpeed = c.muzzleSpeed;
        if (lookupTrajectories(c.trajectories.data(), anglesDeg.data(), kHighAngles, 10.0f, outAngle, outTimeMs,
                               outStrikingSpeed, r, dh))
            return range >= minimum;
    }
    return false;
}

bool LaunchedRangeTable::lookup(float* outAngle, uint32_t* outTimeMs, float* outMuzzleSpeed,
                                float* outStrikingSpeed, float range, float dh) const {
    // Aims along the straight line to the target, raised by 2 degrees (0.0349 rad), unless the
    // weapon fires level.
    if (outAngle) *outAngle = flat ? 0.0f : std::atan2(dh, range) + 0.03490658f;
    // Constant speed over the horizontal distance alone: 300 m at 150 m/s gives 2000 ms.
    if (outTimeMs) *outTimeMs = flightSpeed > 0.0f ? uint32_t(range * 1000.0f / flightSpeed) : 0u;
    if (outMuzzleSpeed) *outMuzzleSpeed = muzzleSpeed;
    if (outStrikingSpeed) *outStrikingSpeed = flightSpeed;
    return true;
}

std::unique_ptr<DirectFireRangeTable> buildDirectFireTable(const TrajectoryRound& round, float speed, float range,
                                                           float maxRange) {
    auto table = std::make_unique<DirectFireRangeTable>();
    table->muzzleSpeed = speed;
    // A range of 400 m gives a step of 40 m, 20 m is raised to 5 and 2000 m is held at 50. The
    // range sets the spacing, while maxRange sets how far the paths are followed.
    table->step = std::clamp(range / 10.0f, 5.0f, 50.0f);
    integrateTrajectories(round, directFireAnglesDeg.data(), kDirectFireAngles, table->trajectories.data(), speed,
                          maxRange, table->step);
    return table;
}

std::unique_ptr<HighAngleRangeTable> buildHighAngleTable(const TrajectoryRound& round, float rangeMax,
                                                         float elevationMaxDeg) {
    auto table = std::make_unique<HighAngleRangeTable>();
    for (uint32_t i = 0; i < kHighAngles; ++i)
        table->anglesDeg[i] = elevationMaxDeg - highAngleFractions[i] * (elevationMaxDeg - 45.0f);
    // Set outright, because the subtraction above may miss 45 by a rounding error.
    table->anglesDeg[kHighAngles - 1] = 45.0f;

    // The full charge: the muzzle speed whose 45 degree path comes down 5 m past the range.
    const float target = rangeMax + 5.0f, limit = rangeMax + 605.0f;
    // The first guess grows with the range: 75 m/s for 1000 m. A negative previousR marks that
    // there is no earlier try yet.
    float v = std::max(1.0f, 0.075f * rangeMax), previousV = 0.0f, previousR = -1.0f;
    for (int round45 = 0; round45 < 20; ++round45) {
        const Trajectory t = integrateTrajectory(round, 45.0f, v, 10, limit);
        // A path still in the air at the limit counts as landing there, which is well past the
        // target and pushes the next speed down.
        const float r = trajectoryGroundRange(t, 10.0f, limit);
        // Stops within 0.25 m of the target, or when the range repeats, since the secant step
        // below would then divide by zero.
        if (r == previousR || std::fabs(r - target) <= 0.25f) break;
        float next;
        // Without drag, range grows with the square of the speed, hence the root: 574 m at 75 m/s
        // against a target of 1005 m suggests about 99 m/s. Later rounds draw a line through the
        // last two tries.
        if (previousR < 0.0f || r == previousR)
            next = v * std::sqrt(std::max(target, 1.0f) / std::max(r, 1.0f));
        else
            next = v + (target - r) * (v - previousV) / (r - previousR);
        // A wild secant step can at most double the speed, and cannot turn it negative.
        const float ratio = std::clamp(next / v, 0.0f, 2.0f);
        previousV = v;
        previousR = r;
        v = std::max(1.0f, v * ratio);
    }
    // Shares of the full charge's muzzle speed. They must ascend, because the lookup tries them in
    // order and minimumRange reads the first.
    constexpr float kChargeShares[kCharges] = {0.318f, 0.4885f, 0.659f, 0.8295f, 1.0f};
    for (uint32_t c = 0; c < kCharges; ++c) {
        HighAngleRangeTable::Charge& charge = table->charges[c];
        charge.muzzleSpeed = v * kChargeShares[c];
        // The extra 10.1 m leaves a sample beyond rangeMax, which a lookup at the full range needs
        // for its upper neighbour.
        for (uint32_t a = 0; a < kHighAngles; ++a)
            charge.trajectories[a] = integrateTrajectory(round, table->anglesDeg[a], charge.muzzleSpeed, 10,
                                                         rangeMax + 10.1f);
    }
    return table;
}

std::unique_ptr<RangeTable> buildRangeTable(uint32_t type, uint32_t motorStartMs, uint32_t motorEndMs,
                                            float maximumRange, float muzzleSpeed, float motorThrust) {
    // A maximum range of 50 m is still followed to 200 m, 400 m to 500 m, and 7000 m is cut to
    // 6000 m.
    const float limit = std::clamp(maximumRange + 100.0f, 200.0f, 6000.0f);
    const AmmunitionRow& ammo = ammunitionTableRow(type);
    const WarheadRow& warhead = warheadRow(ammo.warhead);
    if (isLaunchedWarheadClass(warhead.warheadClass)) {
        auto table = std::make_unique<LaunchedRangeTable>();
        table->muzzleSpeed = muzzleSpeed;
        // A warhead without a speed of its own flies at the muzzle speed, kept at 1 m/s or more so
        // that the flight time can be divided out.
        table->flightSpeed = warhead.speed > 0.0f ? warhead.speed : std::max(1.0f, muzzleSpeed);
        table->flat = warhead.warheadClass == 12 || warhead.warheadClass == 13;
        return table;
    }
    TrajectoryRound round{ammo.dragShape, ammo.dragDiameterMm, ammo.massKg, ammo.dragParameter,
                          motorStartMs,   motorEndMs,          motorThrust};
    return buildDirectFireTable(round, muzzleSpeed, maximumRange, limit);
}

// ---- The shared tables ----

namespace {

// Holds both the finished tables and the place where the build stopped. A weapon entry adds
// exactly one table before the cursor moves on, so a table's index in its row equals its index in
// the ammunition list.
struct WeaponRangeTableStore {
    std::vector<std::vector<std::unique_ptr<RangeTable>>> rows;  // by weapon row, in ammunition-list order
    uint32_t row = 0, entry = 0;
    // A direct-fire table part-built by earlier slices, and its next elevation.
    std::unique_ptr<DirectFireRangeTable> pending;
    uint32_t pendingAngle = 0;
    TrajectoryRound pendingRound;
    float pendingLimit = 0.0f;
    bool complete = false;
    // The launcher tables come after the weapon rows, one a call.
    uint32_t launcherRow = 0, launcherEntry = 0;
    bool launchersComplete = false;
    // Mortar tables are built only when everything is asked for at once.
    bool mortarsBuilt = false;
    bool worked = false;
    uint32_t lastWorkMs = 0;
};

WeaponRangeTableStore& rangeTableStore() {
    static WeaponRangeTableStore store;
    return store;
}

// Works on the next table until `budgetMs` milliseconds of flight have been
// integrated (at least one trajectory) or the table is done. False when every
// row is done.
bool buildNextWeaponSlice(WeaponRangeTableStore& s, uint64_t budgetMs) {
    while (s.row < kWeaponRows) {
        const WeaponRow& w = weaponTableRow(s.row);
        // Done before the entry count is checked, so a row without ammunition gets an empty list
        // and later rows keep their index.
        if (s.rows.size() <= s.row) s.rows.resize(s.row + 1);
        if (s.entry >= weaponAmmunitionCount(w)) {
            ++s.row;
            s.entry = 0;
            continue;
        }
        const AmmunitionEntry& e = w.ammunitionList[s.entry];
        const float range = weaponEntryRange(w, e);
        if (!s.pending) {
            const AmmunitionRow& ammo = ammunitionTableRow(e.ammunitionType);
            // Launched tables need no integration, so one is finished within the call whatever the
            // budget.
            if (isLaunchedWarheadClass(warheadRow(ammo.warhead).warheadClass)) {
                s.rows[s.row].push_back(buildRangeTable(e.ammunitionType, 0, 0, range, e.muzzleVelocity, 0.0f));
                ++s.entry;
                return true;
            }
            // These values repeat what buildRangeTable and buildDirectFireTable set up for a round
            // without a motor. Change them together, or sliced tables will differ from those built
            // in one go.
            s.pending = std::make_unique<DirectFireRangeTable>();
            s.pending->muzzleSpeed = e.muzzleVelocity;
            s.pending->step = std::clamp(range / 10.0f, 5.0f, 50.0f);
            s.pendingAngle = 0;
            s.pendingRound = TrajectoryRound{ammo.dragShape, ammo.dragDiameterMm, ammo.massKg, ammo.dragParameter,
                                             0, 0, 0.0f};
            // Adds the same margin as integrateTrajectories: a range of 400 m gives 500 + 40 + 0.1
            // = 540.1 m.
            s.pendingLimit = std::clamp(range + 100.0f, 200.0f, 6000.0f) + s.pending->step + 0.1f;
        }
        uint64_t spent = 0;
        // The test for zero lets the first path through even with a budget of 0, so a call always
        // makes progress.
        while (s.pendingAngle < kDirectFireAngles && (spent < budgetMs || spent == 0)) {
            Trajectory& t = s.pending->trajectories[s.pendingAngle];
            t = integrateTrajectory(s.pendingRound, directFireAnglesDeg[s.pendingAngle], s.pending->muzzleSpeed,
                                    uint32_t(s.pending->step), s.pendingLimit);
            // At least 1 is counted, or a path with no flight time would leave spent at 0. With a
            // budget of 15000, paths of 6000 and 10000 ms add up to 16002 and end the slice.
            spent += t.empty() ? 1 : uint64_t(t.back().timeMs) + 1;
            ++s.pendingAngle;
        }
        // A table enters the rows once its last angle is done, so readers do not see a partial
        // one. The move also empties pending, which makes the next call start a new table.
        if (s.pendingAngle == kDirectFireAngles) {
            s.rows[s.row].push_back(std::move(s.pending));
            ++s.entry;
        }
        return true;
    }
    s.complete = true;
    return false;
}

// Builds the next launcher table; false when every launcher row is done.
bool buildNextLauncherTable(WeaponRangeTableStore& s) {
    // A call returns at the first table it obtains; launcherEntry remembers where the next call
    // goes on.
    while (s.launcherRow < kLauncherRows) {
        // A row's list ends at its first entry without a table.
        if (s.launcherEntry < kLauncherAmmunitionEntries && launcherRangeTable(s.launcherRow, s.launcherEntry)) {
            ++s.launcherEntry;
            return true;
        }
        ++s.launcherRow;
        s.launcherEntry = 0;
    }
    s.launchersComplete = true;
    return false;
}

}  // namespace

bool precomputeRangeTablesAt(bool force, uint32_t nowMs) {
    WeaponRangeTableStore& s = rangeTableStore();
    bool built = false;
    // Comes before the completeness test, so a forced call still prepares the mortars when idle
    // calls have finished the rest.
    if (force && !s.mortarsBuilt) {
        prepareMortarRangeTables();
        s.mortarsBuilt = true;
        built = true;
    }
    if (s.complete && s.launchersComplete) return built;
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 10 it gives 26 ms.
    if (!force && s.worked && nowMs - s.lastWorkMs < kRangeTablePacingMs) return false;
    if (force) {
        while (buildNextWeaponSlice(s, UINT64_MAX)) built = true;
        while (buildNextLauncherTable(s)) built = true;
    } else {
        // The launcher step runs only when the weapon step returns false, so one unforced call
        // does one piece of work.
        built = buildNextWeaponSlice(s, kRangeTableSliceFlightMs) || buildNextLauncherTable(s);
    }
    s.worked = true;
    s.lastWorkMs = nowMs;
    return built;
}

// The bounds are those of what is built so far, so an entry not reached yet and one that does not
// exist both give null. The store keeps ownership of the table.
const RangeTable* weaponRangeTable(uint32_t weaponRow, uint32_t index) {
    const WeaponRangeTableStore& s = rangeTableStore();
    if (weaponRow >= s.rows.size() || index >= s.rows[weaponRow].size()) return nullptr;
    return s.rows[weaponRow][index].get();
}

const RangeTable* requireWeaponRangeTable(uint32_t weaponRow, uint32_t index) {
    // Without this test, a row that does not exist would build the whole store before giving null.
    if (weaponRow >= kWeaponRows) return nullptr;
    // The store builds in row order: every row up to this one is finished.
    WeaponRangeTableStore& s = rangeTableStore();
    while (!s.complete && s.row <= weaponRow) buildNextWeaponSlice(s, UINT64_MAX);
    return weaponRangeTable(weaponRow, index);
}

// Launcher and mortar tables do not count towards this.
bool weaponRangeTablesComplete() { return rangeTableStore().complete; }

// Destroys the tables, so pointers handed out earlier must not be used afterwards. The build
// starts again from the first row.
void resetWeaponRangeTables() { rangeTableStore() = WeaponRangeTableStore{}; }

void precomputeRangeTables(bool force) { precomputeRangeTablesAt(force, monotonicMs()); }
