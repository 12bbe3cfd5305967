/*
 * Lets a support asset fire through the artillery piece a team crews. The asset plans the missions
 * and asks about the piece through the private interface, whose answers are worked out from the
 * team's current weapon and soldiers at each call. The team's side reads mission points and timing
 * from the asset and reports fired rounds back to it. Loading has two stages: read restores the
 * extras, timers and offsets but only holds the state bytes, and resolveIds later feeds those to
 * the asset.
 */
#include "battle/support/team_fire_control.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "battle/save/battle_forces_state.h"
#include "core/io/stream.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "units/unit_environment.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/support/support_tables.h"
#include "weapons/tables/mortar_table.h"
#include "weapons/weapon/weapon.h"

namespace {

// Set-up factors of the soldier levels 0 to 5: a seasoned crew is quicker.
constexpr float kCrewSetUpFactor[6] = {1.33f, 1.15f, 1.0f, 0.85f, 0.75f, 0.7f};
// The saved state record is the asset's replicated state; far below this.
constexpr uint32_t kSavedFireControlStateLimit = 4096;

// The average is cut to a whole level before clamping, so 2.9 gives 2 and 7.2 gives 5. The result
// is always a valid index into kCrewSetUpFactor.
uint32_t crewLevelOf(const Team& t) {
    const float level = t.averageLevel(nullptr);
    return uint32_t(std::clamp(int32_t(level), 0, 5));
}

// Both write and read walk this list, so its order is part of the saved form.
std::vector<PeriodicTimer*> fireControlTimers(OnMapSupportAsset& a) {
    return {&a.fireTimer, &a.startTimer, &a.checkTimer};
}

// The ammunition types the piece fires: a mortar's list, else the one it loads.
std::vector<uint32_t> pieceAmmunitionTypes(const Weapon& w) {
    std::vector<uint32_t> types;
    if (w.family() == WeaponFamily::Mortar) {
        for (const MortarAmmunitionEntry& e : mortarTableRow(w.tableRow()).ammunitionList)
            if (e.ammunitionType != 0) types.push_back(e.ammunitionType);
    }
    // Also covers a mortar whose list holds only zero types, so the result always has at least one
    // entry.
    if (types.empty()) types.push_back(w.loadedOrDefaultType());
    return types;
}

}  // namespace

bool isFireControlPiece(const Weapon* w) { return w && w->isArtilleryPiece(); }

// team_ is declared before asset_, so it is already bound when the asset receives this object.
TeamFireControl::TeamFireControl(Team& team) : team_(team), asset_(*this) {}

TeamFireControl::~TeamFireControl() = default;

// ---- The piece ----

Weapon* TeamFireControl::piece() const {
    // Looked up on each call rather than stored, so a change of the team's weapon shows at once. A
    // weapon that is not an artillery piece counts as none.
    Weapon* w = team_.crewServedWeapon();
    return isFireControlPiece(w) ? w : nullptr;
}

Unit* TeamFireControl::team() const { return &team_; }
bool TeamFireControl::teamActive() const { return team_.isActive(); }
bool TeamFireControl::teamCanCallSupport() const { return team_.canCallSupport(); }
uint32_t TeamFireControl::side() const { return team_.tag.side; }
uint32_t TeamFireControl::force() const { return team_.tag.force; }
uint32_t TeamFireControl::crewLevel() const { return crewLevelOf(team_); }

uint32_t TeamFireControl::pieceRow() const {
    const Weapon* w = piece();
    if (!w) return 0;
    // Each family numbers its rows in its own table, so the row must be converted by the matching
    // function. Other families give 0, as does having no piece.
    switch (w->family()) {
        case WeaponFamily::Mortar: return pieceRowForMortar(w->tableRow());
        case WeaponFamily::Launcher: return pieceRowForLauncher(w->tableRow());
        case WeaponFamily::SmallArms: return pieceRowForWeapon(w->tableRow());
    }
    return 0;
}

bool TeamFireControl::unavailable() const {
    Weapon* w = piece();
    if (!w) return true;
    const DeployedWeapon* part = w->worldPart();
    // A piece without a world part counts as available; only a part out of action rules it out.
    return part && !part->isInAction();
}

bool TeamFireControl::readyToFire() const {
    const Weapon* w = piece();
    return w && w->isDeployed();
}

uint32_t TeamFireControl::setupSeconds() const {
    const Weapon* w = piece();
    if (!w || w->isDeployed()) return 0;
    const uint32_t cell = team_.cell();
    // The fraction of a second is dropped: a set-up time of 60 takes a level 4 crew 45 seconds and
    // a level 0 crew 79.
    return uint32_t(float(w->setupTime(&cell)) * kCrewSetUpFactor[crewLevelOf(team_)]);
}

Vec3 TeamFireControl::carrierPosition() const {
    Weapon* w = piece();
    // The deployed part's own place comes first, since the crew's centre can lie away from the
    // piece.
    if (const DeployedWeapon* part = w ? w->worldPart() : nullptr) return part->place();
    Vec3 c;
    team_.centroid(c);
    return c;
}

const SupportStock& TeamFireControl::ammunition() const {
    // The same list is refilled on every call, so a returned reference shows the new count after
    // the next one.
    stock_.clear();
    const Weapon* w = piece();
    if (!w) return stock_;
    for (uint32_t type : pieceAmmunitionTypes(*w)) {
        // The loaded rounds count only towards their own type, and negative counts are taken as 0.
        // With 1 round loaded, two men in action carrying 6 and 4, and a man out of action
        // carrying 5, the total is 11. The sum is 64-bit so that it cannot overflow before it is
        // capped.
        int64_t rounds = w->loadedType == type ? std::max(w->roundsLoaded, 0) : 0;
        for (const Soldier* s : team_.soldiers)
            if (s && s->isInAction()) rounds += std::max(s->ammunition.count(type), 0);
        if (rounds > 0) stock_.push_back({type, int32_t(std::min<int64_t>(rounds, INT32_MAX))});
    }
    return stock_;
}

bool TeamFireControl::reaches(const Vec3& point) const {
    const Weapon* w = piece();
    if (!w) return false;
    const Vec3 from = carrierPosition();
    const float d = std::hypot(point.x - from.x, point.y - from.y);
    const uint32_t type = w->loadedOrDefaultType();
    return d >= w->minimumRange(type) && d <= w->maximumRange(type);
}

float TeamFireControl::mapWidth() const { return unitEnv().mapWidth(); }
float TeamFireControl::mapHeight() const { return unitEnv().mapHeight(); }

// ---- The mission as the team sees it ----

void TeamFireControl::refreshMissions() { asset_.update(0); }

bool TeamFireControl::missionPoints(Vec3& pointA, Vec3& pointB, bool& area) const {
    return asset_.targetPoints(pointA, pointB, area);
}

bool TeamFireControl::roundDue(uint32_t& waitMs) const { return asset_.timeToNextRound(waitMs); }

int32_t TeamFireControl::roundsToFire() const { return int32_t(asset_.roundsPerStep()); }

void TeamFireControl::noteRoundFired() {
    // Tested before the asset hears of the round, so the tally goes by the step in force when it
    // was fired.
    if (asset_.roundsPerStep() > 0) ++roundsFired_;
    asset_.onRoundFired();
}

void TeamFireControl::dropReferencesTo(Unit* gone) { asset_.dropReferencesTo(gone); }

// ---- Records ----

void TeamFireControl::writeSync(Stream& s) const { asset_.writeState(s); }

bool TeamFireControl::readSync(Stream& s) { return asset_.readState(s) == SupportStateResult::Ok; }

void TeamFireControl::write(Stream& s) const {
    // The state goes through its own stream so that it is saved with its length, which lets read
    // lift the bytes out without parsing them.
    MemoryStream state(256);
    asset_.writeState(state);
    s.writeSubStream(state);
    asset_.writeSavedExtras(s);
    // The helper takes a mutable asset because read fills the timers through it; here they are
    // only read.
    OnMapSupportAsset& a = const_cast<OnMapSupportAsset&>(asset_);
    for (const PeriodicTimer* t : fireControlTimers(a)) writeRunningTimer(s, *t);
    writeValue(s, asset_.secondPoint);
    writeF32(s, asset_.aimOffsetX);
    writeF32(s, asset_.aimOffsetY);
}

std::unique_ptr<TeamFireControl> TeamFireControl::read(Team& team, Stream& s) {
    auto out = std::make_unique<TeamFireControl>(team);
    uint32_t length = 0;
    // The length is checked before the buffer is sized, so a damaged record cannot ask for a huge
    // allocation: 5000 is refused even if that many bytes remain.
    if (!readU32(s, length) || length > kSavedFireControlStateLimit || length > s.remaining()) return nullptr;
    out->savedState_.resize(length);
    if (length > 0 && s.read(out->savedState_.data(), length) != length) return nullptr;
    OnMapSupportAsset& a = out->asset_;
    if (a.readSavedExtras(s) != SupportStateResult::Ok) return nullptr;
    for (PeriodicTimer* t : fireControlTimers(a))
        if (s.remaining() < kSavedRunningTimerBytes || !readRunningTimer(s, *t)) return nullptr;
    Vec3 second;
    float dx = 0.0f, dy = 0.0f;
    if (!readValue(s, second) || !readF32(s, dx) || !readF32(s, dy)) return nullptr;
    a.secondPoint = second;
    a.aimOffsetX = dx;
    a.aimOffsetY = dy;
    return out;
}

void TeamFireControl::resolveIds() {
    // The bytes are cleared after use, so a second call, or one on an object that was not loaded,
    // does nothing.
    if (savedState_.empty()) return;
    MemoryStream state(uint32_t(savedState_.size()) + 1);
    state.write(savedState_.data(), uint32_t(savedState_.size()));
    state.seek(0, kSeekStart);
    // A state that does not parse leaves the asset idle, as a new one.
    asset_.readState(state);
    savedState_.clear();
}
