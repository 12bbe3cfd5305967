/*
 * Counts what a battle does, by turn and side, from the journal records it posts. Installing sets
 * up the process-wide tally and the post observer; from then on posted records pass through
 * tallyPostedRecord, which sorts them by type and notes them under the side of the firer, thrower
 * or vehicle, or under the map. The tally calls back to learn whether the battle records and which
 * turn it is. Removing ends the counting but leaves the figures readable.
 */
#include "battle/census/battle_census.h"

#include "battle/battle.h"
#include "battle/turns/turn_playback.h"
#include "core/census/census.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/post_observer.h"
#include "journal/records/map/structure_records.h"
#include "journal/records/projectile/projectile_records.h"
#include "journal/records/weapon/grenade_records.h"
#include "map/sight/target_ref.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/weapon/weapon.h"

namespace {

Battle* censusBattle = nullptr;
BattleCensus theCensus;

// The weapon kinds of the weapon table that fire bursts: select-fire,
// automatic and water-cooled.
constexpr uint32_t kSelectFireKind = 7, kAutomaticKind = 9, kWaterCooledKind = 10;
// Rounds of this calibre and up come from a vehicle's gun, smaller ones from its machine guns.
constexpr float kGunCalibreMm = 19.5f;

// The record types a hit on a vehicle makes: fire seed, component damage,
// speed factor, spent reactive block, alert and decal.
struct VehicleDamageType {
    uint8_t type;
    const char* name;
};
constexpr VehicleDamageType kVehicleDamageTypes[] = {
    {33, "fire_seed"}, {42, "component_damage"}, {43, "speed_factor"},
    {97, "spent_block"}, {106, "alert"}, {109, "decal"},
};

// The building state that leaves rubble.
constexpr uint8_t kBuildingRubbleState = 4;

bool battleRecords() { return EventJournal::mayPost(); }
// Handed to the tally as a plain function, so it takes no battle and reads censusBattle; with none
// installed the turn is 1.
uint32_t currentCensusTurn() { return censusBattle ? battleCensusTurn(*censusBattle) : 1u; }

void tallyLaunch(const ProjectileLaunchJournalRecord& launch) {
    const Soldier* firer = findByWireId(soldierRegistry, launch.firerId);
    // Rounds without a man behind them (the support's shells) are counted by
    // the support's own lines.
    if (!firer) return;
    // The low bit keeps a man's side to 0 or 1; what belongs to neither side is noted under
    // kMapSide.
    const uint32_t side = firer->tag.side & 1u;
    const char* weaponClass;
    if (firer->vehicle()) {
        // The round decides here, not the man's own weapon, which need not be the one fired from a
        // vehicle: a 20 mm round counts as vehicle_gun, a 12.7 mm one as vehicle_mg.
        const float calibre = ammunitionTableRow(launch.ammunitionType).calibreMm;
        weaponClass = calibre >= kGunCalibreMm ? "vehicle_gun" : "vehicle_mg";
    } else {
        weaponClass = censusWeaponClass(firer->primaryWeapon);
        if (launch.targetVehicleId != 0) census::note(CensusCount::ShotsAtVehicles, side, weaponClass);
    }
    census::note(CensusCount::RoundsFired, side, weaponClass);
}

void tallyGrenade(const GrenadeThrowJournalRecord& thrown) {
    const Soldier* thrower = findByWireId(soldierRegistry, thrown.throwerId);
    if (!thrower) return;
    // Read from the thrower's target as it stands when the record is posted; the record itself is
    // not asked.
    const bool atVehicle = thrower->target.kind == kTargetVehicle;
    census::note(CensusCount::GrenadesThrown, thrower->tag.side & 1u, atVehicle ? "at_vehicle" : "other");
}

}  // namespace

void installBattleCensus(Battle& battle) {
    censusBattle = &battle;
    // The tally outlives its battle, so the last one's counts are emptied before this one's are
    // let in.
    theCensus.clear();
    theCensus.recording = battleRecords;
    theCensus.turnNow = currentCensusTurn;
    activeCensus = &theCensus;
    EventJournal::observePosts(tallyPostedRecord);
}

void removeBattleCensus(Battle& battle) {
    // A newer battle may have installed itself before the older one goes; its tally must stay
    // active.
    if (censusBattle != &battle) return;
    activeCensus = nullptr;
    censusBattle = nullptr;
    EventJournal::observePosts(nullptr);
}

BattleCensus& battleCensusOf(Battle&) { return theCensus; }

namespace {
uint32_t computedTurnStartMs = 0;
}  // namespace

void noteCensusTurnComputed(uint32_t startMs) { computedTurnStartMs = startMs; }

uint32_t battleCensusTurn(const Battle&) {
    // A computed turn's counts are its own, the step past its end too; what
    // happens at the orders phase after it belongs to the turn it prepares.
    const uint32_t at = TurnPlayback::turnBeingComputed() ? computedTurnStartMs : battleEnv().gameTime();
    // Minutes counted from 1: 59999 ms is turn 1 and 60000 ms turn 2. A turn computed from 60000
    // ms stays turn 2 even when the clock reaches 120000.
    return at / 60000u + 1u;
}

// The first matching test names the class, so their order matters. Family, flame and artillery
// come before the mount, so a vehicle's flamethrower is flamethrower, not vehicle_gun; the mount
// comes before calibre and fire kind; pistol comes before automatic, so a pistol that fires bursts
// is no smg.
const char* censusWeaponClass(const Weapon* weapon) {
    if (!weapon) return "none";
    if (weapon->family() == WeaponFamily::Launcher) return "launcher";
    if (weapon->family() == WeaponFamily::Mortar) return "mortar";
    if (weapon->isFlamethrower()) return "flamethrower";
    if (weapon->isArtilleryPiece()) return "artillery";
    const uint32_t kind = weapon->weaponKindNumber();
    const bool automatic = kind == kSelectFireKind || kind == kAutomaticKind || kind == kWaterCooledKind;
    if (weapon->vehicle) return weapon->isSmallCalibre() ? "vehicle_mg" : "vehicle_gun";
    if (!weapon->isSmallCalibre()) return automatic ? "heavy_mg" : "gun";
    if (weapon->isPistolClass()) return "pistol";
    // Sub-machine guns reach short; machine guns far.
    if (automatic) return weapon->isShortRange() ? "smg" : "mg";
    return "rifle";
}

void tallyPostedRecord(const EventRecord& record) {
    if (!activeCensus || !activeCensus->counting()) return;
    const uint8_t type = record.type();
    switch (type) {
        case ProjectileLaunchJournalRecord::kType:
            tallyLaunch(static_cast<const ProjectileLaunchJournalRecord&>(record));
            return;
        case GrenadeThrowJournalRecord::kType:
            tallyGrenade(static_cast<const GrenadeThrowJournalRecord&>(record));
            return;
        case BuildingStateJournalRecord::kType: {
            const auto& r = static_cast<const BuildingStateJournalRecord&>(record);
            census::note(CensusCount::BuildingDamage, BattleCensus::kMapSide,
                         r.body.newState == kBuildingRubbleState ? "collapsed" : "state_change");
            return;
        }
        case WallBlownJournalRecord::kType:
            census::note(CensusCount::BuildingDamage, BattleCensus::kMapSide, "wall_blown");
            return;
        case WallDamageJournalRecord::kType:
            census::note(CensusCount::BuildingDamage, BattleCensus::kMapSide, "wall_damage");
            return;
        case BuildingDamageJournalRecord::kType:
            census::note(CensusCount::BuildingDamage, BattleCensus::kMapSide, "damage");
            return;
        case BridgeStateJournalRecord::kType: {
            const auto& r = static_cast<const BridgeStateJournalRecord&>(record);
            census::note(CensusCount::BridgeDamage, BattleCensus::kMapSide, r.destroyed ? "destroyed" : "repaired");
            return;
        }
        default:
            break;
    }
    // Only types the switch left alone get here, and one outside the table is not counted.
    for (const VehicleDamageType& d : kVehicleDamageTypes) {
        if (d.type != type) continue;
        const auto* about = dynamic_cast<const VehicleEventRecord*>(&record);
        const Vehicle* v = about ? findByWireId(vehicleRegistry, about->subjectId) : nullptr;
        // A record that is no vehicle event, or whose vehicle is not found in the registry, still
        // counts, under the map.
        census::note(CensusCount::VehicleDamageRecords, v ? (v->tag.side & 1u) : BattleCensus::kMapSide, d.name);
    }
}
