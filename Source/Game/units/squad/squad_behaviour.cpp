// What a squad or team does under pressure: the pinned-down test that keeps
// it from starting a move, and the halt of an advancing squad on contact.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/census/census.h"
#include "units/squad/squad.h"
#include "units/unit_environment.h"

namespace {
constexpr float kPinnedCoverDistance = 40.0f;
constexpr uint32_t kHaltThreatMode = 0;
constexpr float kCoverCeilingMargin = 0.001f;

// The pressure a unit with the cover must pass to be pinned.
float pinnedThreshold(float cover) { return 100.0f * (0.9f - 0.4f * cover); }
}  // namespace

bool unitIsPinnedDown(const Unit& unit) {
    Unit& u = const_cast<Unit&>(unit);
    Team* team = u.asTeam();
    Squad* squad = u.asSquad();
    Unit& holder = team && team->parentSquad ? *static_cast<Unit*>(team->parentSquad) : u;
    Squad* pressedSquad = holder.asSquad();
    Team* pressedTeam = holder.asTeam();
    const float pressure = pressedSquad ? pressedSquad->pressureLevel() : pressedTeam ? pressedTeam->pressureLevel() : 0.0f;
    // The threshold falls as the cover rises, and no cover rises above the
    // ceiling (the margin takes in the rounding of a squad's average): a
    // pressure below the threshold at the ceiling pins nobody, and the
    // members' cells (most of this test's cost) are not looked at.
    const float leastThreshold = pinnedThreshold(teamWorld().cellCoverFactorCeiling() + kCoverCeilingMargin);
    if (!(pressure > leastThreshold)) return false;
    float cover = squad ? squad->cellCover() : team ? team->cellCover() : 0.0f;
    if (!holder.waypoints.empty() && holder.waypoints.front().isCell) {
        const Waypoint& w = holder.waypoints.front();
        if (w.generated) return false;
        if (Soldier* leader = holder.leaderSoldier(true)) {
            const Vec3 at = unitEnv().soldierFacts(leader).position;
            const Vec3 cellAt = unitEnv().cellPosition(w.cell);
            const float g = teamWorld().cellCoverFactor(w.cell) -
                            std::hypot(at.x - cellAt.x, at.y - cellAt.y) / kPinnedCoverDistance;
            if (g > 0.0f) cover -= g;
        }
    }
    const bool pinned = pressure > pinnedThreshold(cover);
    // By the cover the test used, in tenths, so that the pinned share can be
    // set against the threshold's fall with cover.
    const std::string band = "cover_" + std::to_string(int32_t(std::clamp(cover, 0.0f, 1.0f) * 10.0f));
    census::note(CensusCount::PinnedTests, u.tag.side, band);
    if (pinned) census::note(CensusCount::PinnedTeamSteps, u.tag.side, band);
    return pinned;
}

void unitHaltOnContact(Unit& unit) {
    Unit& u = *unit.squadOrSelf();
    TeamWorld& world = teamWorld();
    if (Vehicle* v = u.vehicleAboard(); v && !world.vehicleOwnedBy(v, &u)) return;
    if (u.waypoints.empty() || !u.waypoints.back().holdFire || u.heavyWeapon()) {
        u.setStartDelay(0);
        return;
    }
    u.setStartDelay(0);
    ThreatSearchArgs halt;
    halt.plainMove = true;
    halt.removable = true;
    halt.onlyWithoutWaypoints = true;
    halt.mode = kHaltThreatMode;
    halt.keepFacing = true;
    u.evaluateThreats(halt);
    if (!u.waypoints.empty()) {
        u.waypoints.back().holdFire = 1;
        return;
    }
    u.holdFireFlag = 1;
    switch (u.command.kind) {
        case kCommandFace:
        case kCommandTargetUnit:
        case kCommandTargetVehicle:
        case kCommandArea:
        case kCommandAreaSecond:
        case kCommandSupportArea: u.clearCommand(); break;
        default: break;
    }
}
