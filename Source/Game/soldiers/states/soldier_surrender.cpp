// Giving up the fight. A pinned man whose unit has broken, who is on foot,
// sees an enemy close and no friend standing near him, lays down his
// weapons and kneels with his hands raised (state 90). He then waits: an
// enemy near him takes him prisoner (he leaves the fight, the enemy being
// his captor); a friend close by keeps him waiting; with no enemy left about
// him he gets up again.
#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "core/time/game_timer.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/team/team.h"
#include "units/unit.h"

namespace {

// The unit's condition level at which its men give up.
constexpr uint32_t kBrokenConditionLevel = 5;
// Men this motivated never give up.
constexpr uint32_t kNeverSurrenderMotivation = 5;
// An enemy this close makes giving up worth it.
constexpr float kSurrenderEnemyRadius = 75.0f;
// A friend standing this close keeps a man fighting, and a surrendering man
// waiting.
constexpr float kSurrenderFriendRadius = 24.75f;
// How long the hands stay up before he looks about him again.
constexpr float kSurrenderWaitMs = 90000.0f;
constexpr float kSurrenderWaitSpread = 0.3f;
// While surrendering: the team's contacts this close can take him.
constexpr float kCaptorRadius = 99.75f;
// With no contact that close, an enemy the battle knows of this close keeps
// him waiting.
constexpr float kEnemyAboutRadius = 150.0f;
// A friend this close stops the enemy taking him for a while.
constexpr float kFriendGuardRadius = 60.0f;
constexpr float kGuardedWaitMs = 10000.0f;
// The cues: the surrendering man's and his captor's.
constexpr uint32_t kCueSurrender = 351;
constexpr uint32_t kCueCapture = 334;
constexpr float kSurrenderCueChance = 0.5f;
constexpr float kCueDelayOnGivingUpMs = 1000.0f;
constexpr float kCueDelayOnCaptureMs = 4000.0f;
// The "surrender" action, played kneeling.
constexpr uint32_t kSurrenderAction = 19;
constexpr uint32_t kKneeling = 1;
constexpr uint32_t kSurrenderFadeMs = 250;

// Without the battle's own hit world, leaving the fight changes the soldier
// alone, stamped on the game clock.
class SoldierOnlyHitWorld : public SoldierHitWorld {
public:
    explicit SoldierOnlyHitWorld(UniformSource& d) : source(d) {}
    uint32_t nowMs() const override { return std::max<uint32_t>(1, periodicTimerNow()); }
    UniformSource& draws() override { return source; }

private:
    UniformSource& source;
};

void maybeSayCue(Soldier& s, uint32_t cue, float chance, uint32_t delayMs, UniformSource& draws) {
    if (draws.next01() < chance) soldierWorld().playSoundCue(s, cue, delayMs);
}

void restartActionTimer(Soldier& s, float periodMs) {
    s.actionTimer.setPeriod(std::max<uint32_t>(1, uint32_t(periodMs)));
    s.actionTimer.restartAt(periodicTimerNow());
}

}  // namespace

void Soldier::dropDeployedWeapons() {
    SoldierWorld& world = soldierWorld();
    for (Weapon** slot : {&primaryWeapon, &secondaryWeapon, &thirdWeapon}) {
        if (!*slot || !world.weaponDeployed(*slot)) continue;
        if (world.weaponOwner(*slot) == this) world.setWeaponOwner(*slot, nullptr);
        *slot = nullptr;
        animationSetStale = 1;
    }
}

void Soldier::stowWeapons(bool emptyHands) {
    SoldierWorld& world = soldierWorld();
    // A weapon set up on the ground is not lifted into a slot.
    if (!primaryWeapon || world.weaponDeployed(primaryWeapon)) return;
    const auto byHand = [&](const Weapon* w) { return w && !world.weaponCrewServed(w); };
    const auto fixed = [&](const Weapon* w) { return w && (world.weaponDeployed(w) || world.weaponVehicleMounted(w)); };
    if (!secondaryWeapon) {
        secondaryWeapon = primaryWeapon;
        primaryWeapon = nullptr;
        animationSetStale = 1;
    } else if (!byHand(primaryWeapon) && byHand(secondaryWeapon)) {
        std::swap(primaryWeapon, secondaryWeapon);
        animationSetStale = 1;
    }
    if (!primaryWeapon) return;
    if (!emptyHands && byHand(primaryWeapon) && !world.weaponIsPistol(primaryWeapon)) return;
    if (!thirdWeapon && !fixed(secondaryWeapon)) {
        if (world.weaponIsPistol(primaryWeapon)) {
            thirdWeapon = primaryWeapon;
        } else {
            thirdWeapon = secondaryWeapon;
            secondaryWeapon = primaryWeapon;
        }
        primaryWeapon = nullptr;
        animationSetStale = 1;
    }
    if (!emptyHands || !primaryWeapon || world.weaponVehicleMounted(primaryWeapon)) return;
    // Three weapons and none free in hand: the third is left behind.
    if (thirdWeapon) {
        if (world.weaponOwner(thirdWeapon) == this) world.setWeaponOwner(thirdWeapon, nullptr);
        thirdWeapon = nullptr;
    }
    thirdWeapon = secondaryWeapon;
    secondaryWeapon = primaryWeapon;
    primaryWeapon = nullptr;
    animationSetStale = 1;
}

bool Soldier::trySurrender() {
    SoldierCombatWorld* fight = soldierCombatWorld();
    Unit* u = unit();
    if (!fight || !u || !team) return false;
    if (u->conditionLevel() != kBrokenConditionLevel || motivation >= kNeverSurrenderMotivation) return false;
    if (carrier) return false;
    const Vec3 at = WorldObject::position;
    if (team->contactsNear(at, nullptr, nullptr, false, kSurrenderEnemyRadius) < 1) return false;
    bool friendNear = false;
    team->contactsNear(at, &friendNear, nullptr, true, kSurrenderFriendRadius);
    if (friendNear) return false;

    UniformSource& draws = fight->draws();
    dropDeployedWeapons();
    stowWeapons(true);
    refreshAnimationSet();
    requestAction(kSurrenderAction, kKneeling, kSurrenderFadeMs);
    const float u1 = draws.next01(), u2 = draws.next01();
    restartActionTimer(*this, std::trunc(randomFactorOf(kSurrenderWaitSpread, u1, u2) * kSurrenderWaitMs));
    setState(kStateSurrendering);
    const uint32_t delay = uint32_t(draws.next01() * kCueDelayOnGivingUpMs);
    maybeSayCue(*this, kCueSurrender, kSurrenderCueChance, delay, draws);
    return true;
}

void Soldier::surrenderBehaviour() {
    SoldierCombatWorld* fight = soldierCombatWorld();
    if (!fight || !team || !actionTimer.isDue()) return;
    const Vec3 at = WorldObject::position;
    Soldier* captor = nullptr;
    if (team->contactsNear(at, nullptr, &captor, false, kCaptorRadius) < 1) {
        bool friendNear = false;
        team->contactsNear(at, &friendNear, nullptr, true, kSurrenderFriendRadius);
        // An enemy still about and nobody to go back to: the hands stay up.
        if (fight->enemiesNear(*this, kEnemyAboutRadius) && !friendNear) return;
        setState(kStateResting);
        return;
    }
    UniformSource& draws = fight->draws();
    bool guarded = false;
    team->contactsNear(at, &guarded, nullptr, true, kFriendGuardRadius);
    if (guarded) {
        const float u1 = draws.next01(), u2 = draws.next01();
        restartActionTimer(*this, std::floor(randomFactorOf(kSurrenderWaitSpread, u1, u2) * kGuardedWaitMs));
        return;
    }
    if (captor) soldierWorld().playSoundCue(*captor, kCueCapture, 0);
    const uint32_t delay = uint32_t(std::floor(draws.next01() * kCueDelayOnCaptureMs));
    maybeSayCue(*this, kCueSurrender, kSurrenderCueChance, delay, draws);
    SoldierHitWorld* battleHits = fight->hits();
    SoldierOnlyHitWorld ownHits(draws);
    putOutOfAction(*this, OutOfActionCause::Surrender, captor, battleHits ? *battleHits : ownHits);
}
