// A soldier's choice of whom to engage and how: his team's contacts become the
// candidates, the fire decision rates them for his primary and secondary
// weapon, a spotting aircraft overhead and a grenade throw are considered, and
// the best engagement the soldier can see (else the best hidden one) is
// returned.
//
// What the choice reads of his team, his weapons, the vehicles and the battle
// comes through TargetChoiceWorld, which the floors above implement.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "core/math/uniform_source.h"
#include "core/math/vec3.h"
#include "map/sight/target_ref.h"
#include "units/fire/fire_decision.h"

class Soldier;
class Weapon;

enum class AttackMeans : uint32_t { Primary = 0, Secondary = 1, GrenadeItem = 2, GenericGrenade = 3 };

// The row of the grenade table that stands for a soldier's generic grenades.
constexpr uint32_t kGenericGrenadeRow = 14;

struct EngagementChoice {
    bool found = false;
    FireChoice choice;
    AttackMeans attackMeans = AttackMeans::Primary;
};

enum class TargetChoiceResult : int32_t { None = 0, HiddenOnly = 1, Visible = 2 };

// One contact of the soldier's team as the choice reads it.
struct TargetContact {
    TargetRef ref;
    Vec3 position;
    uint32_t side = 0;
    bool targetForUs = true;      // an enemy the soldier may engage
    bool livingFriendly = false;  // one of ours, in the fight
    bool acceptedByArc = true;    // the unit's covered arc takes it
    bool vehicle = false;
    bool staticUnmanned = false;  // vehicles
    bool immobile = false;        // vehicles that cannot move
    bool armoured = false;
    float speed = 0.0f;           // m/s
    bool admitsGrenadesFromBuildings = false;  // vehicles: grenades thrown from a building can reach it
    int32_t building = -1;        // the building it shelters in, -1 none
    bool friendlyWithin8m = false;
};

// One of the soldier's weapons as the choice reads it.
struct ChoiceWeapon {
    Weapon* weapon = nullptr;
    bool ready = false;           // able to fire now, perhaps after a posture change
    bool needsPostureChange = false;
    uint32_t fireCategory = 0;    // 2: not rated by the fire decision
    bool deployed = false;
    bool flamethrower = false;
    bool disposable = false;
};

class TargetChoiceWorld {
public:
    virtual ~TargetChoiceWorld() = default;
    virtual bool executionPhase() const { return true; }
    // The team's contacts in its set order.
    virtual void contacts(const Soldier&, std::vector<TargetContact>& out) const { out.clear(); }
    // The same, where a world may leave out the contacts whose aim point lies
    // farther than `reach` (m) from the soldier's position: the choice asks
    // it with the farthest any of his means could take, so that what is left
    // out would change nothing. By default all are given.
    virtual void contactsWithin(const Soldier& soldier, float /*reach*/, std::vector<TargetContact>& out) const {
        contacts(soldier, out);
    }
    // How far off the weapon's rating (rateFire) takes a candidate for the
    // completed query; infinite where the world does not know.
    virtual float fireReach(const FireQuery&) const { return std::numeric_limits<float>::infinity(); }
    // The unit's command is a covered arc that restricts the candidates.
    virtual bool coveredArcActive(const Soldier&) const { return false; }
    // The misidentification pass runs only at night on difficulties that ask for it.
    virtual bool misidentificationEnabled() const { return false; }
    virtual float lightFactor() const { return 1.0f; }
    // The soldier's best vision device's two ranges (m).
    virtual void visionDeviceRanges(const Soldier&, float& r1, float& r2) const { r1 = r2 = 0.0f; }
    // The level offset of the soldier's unit's condition.
    virtual uint32_t conditionLevelOffset(const Soldier&) const { return 0; }
    // Weapon 0 is the primary, 1 the secondary.
    virtual ChoiceWeapon weapon(const Soldier&, uint32_t /*index*/, bool /*allowPostureChange*/) const { return {}; }
    virtual bool manningDeployedWeapon(const Soldier&) const { return false; }
    // The fixed part of the query (shooter, situation, position, targets) is
    // filled; this completes it: vision class, and for the weapon its mount,
    // commanded fire and the ammunition the team can supply.
    virtual void completeQuery(const Soldier&, const ChoiceWeapon&, FireQuery&) const {}
    virtual FireResult rateFire(const FireQuery& query, FireChoice& out) const { return rateFireAtTarget(query, out); }
    // A spotting aircraft the weapon can reach, not held fire at; its
    // reference, distance and the ammunition for it (0: none).
    virtual bool spottingAircraft(const Soldier&, const ChoiceWeapon&, TargetRef& /*out*/, float& /*distance*/,
                                  uint32_t& /*ammunitionType*/) const {
        return false;
    }
    // Grenades: the carried items (the last one is thrown first) and the generic count.
    virtual uint32_t grenadeItemCount(const Soldier&) const { return 0; }
    virtual uint32_t lastGrenadeItemRow(const Soldier&) const { return 0; }
    virtual uint32_t genericGrenadeCount(const Soldier&) const { return 0; }
    virtual float grenadeThrowDistance(uint32_t /*row*/, uint32_t /*posture*/) const { return 0.0f; }
    // The building the soldier stands in, -1 outside.
    virtual int32_t soldierBuilding(const Soldier&) const { return -1; }
    virtual UniformSource& draws() const = 0;

    // ---- A given target (engageTarget) ----
    // The distance to the target's aim point asked from the soldier.
    virtual float targetDistance(const Soldier&, const TargetRef&) const { return 0.0f; }
    // The target stands in a building cell.
    virtual bool targetInBuildingCell(const TargetRef&) const { return false; }
    // One weapon's ammunition choice and shot rating at the target (fire
    // category 2 and, for indirect fire, anything but artillery are not
    // rated; smallArmsOnly refuses the rest): false when not rated.
    virtual bool rateWeaponShot(const Soldier&, const ChoiceWeapon&, const TargetRef&, bool /*smallArmsOnly*/,
                                int32_t /*situation*/, bool /*indirect*/, float /*distance*/, uint32_t& /*type*/,
                                float& /*score*/) const {
        return false;
    }
    // Spreads a cell target's aim point over the cell, seen from the soldier.
    virtual void pickCellAimOffset(const Soldier&, TargetRef&) const {}
};

struct TargetChoiceRequest {
    const TargetRef* currentTarget = nullptr;
    int32_t situation = kFireSituationNone;
    bool restrained = false;
    float centreHeading = 0.0f;
    float arcHalfWidth = 0.0f;  // 0: all around
};

// The soldier's fire choice; `out` is written for Visible and HiddenOnly.
TargetChoiceResult chooseFireTarget(Soldier& soldier, const TargetChoiceWorld& world,
                                    const TargetChoiceRequest& request, EngagementChoice& out);

// A given target (a player's order, area fire): chooses the weapon and the
// ammunition, or a grenade, and stores the engagement in the soldier's
// fields. False, with the fields untouched, when nothing can engage it.
bool engageTarget(Soldier& soldier, const TargetChoiceWorld& world, const TargetRef& target, bool smallArmsOnly,
                  int32_t situation, bool indirect);

// The score of an ordered engagement: the fire choice counts it well above
// middling, so the soldier keeps at it.
constexpr float kOrderedEngagementScore = 26.0f / 35.0f;

// ---- The rules the choice is made of ----

// A weapon's shot score at a given target: a set-up weapon or a flamethrower
// counts twenty-fold, a disposable one is kept for a better moment (the draw
// to the 22nd power), and a needed posture change costs a third.
struct ShotScoreFacts {
    bool deployed = false;
    bool flamethrower = false;
    bool disposable = false;
    bool needsPostureChange = false;
};
float adjustShotScore(float score, const ShotScoreFacts& facts, float draw);

// Keeps the better of a new fire decision result and the best so far; a
// weapon that needs a posture change first loses 0.05 of a visible score.
void keepBetterEngagement(FireResult result, const FireChoice& choice, bool needsPostureChange, AttackMeans means,
                          EngagementChoice& bestVisible, EngagementChoice& bestHidden);

// Whether a contact lies within the half-width of the centre heading.
bool insideFireArc(const Vec3& from, const Vec3& contact, float centreHeading, float arcHalfWidth);

// The first posture (in the order tried from the current one) the weapon can
// fire from: posture-fire class 3 means it cannot. -1 when none.
int32_t firingPosture(uint32_t posture, const uint32_t fireClassByPosture[3]);

// The chance of looking for a grenade target at all, by situation.
float grenadeSearchChance(int32_t situation);
// Whether a contact is within a throw and one a grenade is good for.
struct GrenadeReach {
    float distanceSq = 0.0f;
    float throwRange = 0.0f;       // already shortened inside a building
    bool fromBuilding = false;
    int32_t soldierBuilding = -1;
};
bool grenadeCanTake(const TargetContact& contact, const GrenadeReach& reach);
// The chance that a grenade thrown at a vehicle is worth it.
float grenadeVehicleChance(const TargetContact& contact, uint32_t level, uint32_t motivation);

// Misidentification: how visible a friendly at distance d is through the
// vision device, the chance he is taken for an enemy, and the chance he is
// added when the nearest enemy is e away from him.
float misidentificationVisibility(float distance, float r1, float r2, float lightFactor);
float misidentificationChance(float visibility, uint32_t level, uint32_t levelOffset);
float misidentificationPick(float distance, float nearestEnemy);

// The score of a spotting aircraft at distance d.
inline float spottingAircraftScore(float distance) { return 0.9f - 0.0001f * distance; }

// How long an idle soldier waits before he looks for a target again: his
// level's reaction time, a third and less once his last shot is more than 5 s
// old, a tenth with a set-up weapon; at least 1 ms.
uint32_t reactionPeriodMs(uint32_t level, uint32_t nowMs, uint32_t lastFireTimeMs, bool deployedPrimary);

// The reach of a weapon's range class as an order of magnitude (1, 100, 10^4, 10^6).
float weaponReachMagnitude(uint32_t rangeClass);
