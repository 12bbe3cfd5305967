// The battle's side of the crew-served weapons: it keeps their parts in its
// two weapon lists, answers the phase, posts their journal records and plays
// the records back on them. Made with the battle; installs itself while it lives.
#pragma once

#include "weapons/crew_served/crew_served_world.h"

class Battle;

class BattleCrewServedWorld : public CrewServedWorld {
public:
    explicit BattleCrewServedWorld(Battle& battle);
    ~BattleCrewServedWorld() override;
    BattleCrewServedWorld(const BattleCrewServedWorld&) = delete;
    BattleCrewServedWorld& operator=(const BattleCrewServedWorld&) = delete;

    void placeWeaponInList(bool deployed, DeployedWeapon* w) override;
    void forgetWeapon(DeployedWeapon* w) override;
    bool isPlanningPhase() const override;
    bool journalRecords() const override;
    void postState(uint16_t weaponId, uint8_t state, bool deployed) override;
    void postTraverse(uint16_t weaponId, float radians) override;
    void postElevation(uint16_t weaponId, float radians) override;
    void postPosition(uint16_t weaponId, const Vec3& position) override;
    void postOrientation(uint16_t weaponId, const Quaternion& orientation) override;
    void postOwner(uint16_t weaponId, uint16_t soldierId) override;
    void postRecoil(uint16_t weaponId, uint8_t barrel, float kick) override;
    float groundHeight(float x, float y) const override;
    bool soldierFrame(const Soldier& soldier, Vec3& position, float& heading) const override;
    Vehicle* soldierVehicle(const Soldier& soldier) const override;
    // The load rides hitched behind the vehicle's tail, its wheels the tow
    // distance past the hitch, swinging after the hull as it turns.
    bool trailerPose(const Vehicle& vehicle, uint32_t dtMs, float towDistance, float currentHeading,
                     TowedPose& out) const override;
    uint32_t soldierId(const Soldier& soldier) const override;
    Soldier* findSoldier(uint32_t id) const override;

    // ---- The team that serves a piece and the map under it ----
    // The team linked to the piece (serving it in the battle's first team
    // list), else its owner's team; the soldiers of it in action.
    bool linkedTeamCrew(const DeployedWeapon& part, uint32_t& inAction) const override;
    bool unitHasWaypoints(const Soldier& soldier) const override;
    uint32_t soldierSide(const Soldier& soldier) const override;
    // The map in play's cell under the point (null without a map).
    MapCell* cellAt(const Vec3& point) const override;
    Vec3 clampToMap(const Vec3& point) const override;
    // A storey or bridge-deck cell: the piece is not dropped to the ground there.
    bool isRaisedCell(const Vec3& point) const override;
    // How well the cell's vegetation hides the piece (1: nothing grows there).
    float terrainSightingFactor(const Vec3& point) const override;
    // Each cover object in the cell dims the piece by how much sight passes it
    // (the more it is felled, the more), raised to the power.
    float coverFactor(const Vec3& point, float power) const override;
    // The mission's weather, as the battle was dressed in it.
    float visibilityRatio() const override;
    // A piece struck hard enough bursts into its own splinters: a detonation
    // of the mass as casing and charge, on no side.
    void detonateSplinters(const Vec3& at, float massKg, Soldier* firer) override;
    // The mission's snow lies on the deep-cover terrain only, and never on a
    // storey or a bridge deck: so deep a piece sinks into it there.
    float groundCoverDepthAt(const Vec3& point) const override;
    // The crew lets go of a knocked-out piece: it leaves his weapon slots.
    void releaseWeapon(Soldier& soldier, Weapon& weapon) override;
    // The shot's cue at the piece, heard by both sides and recorded for the replay.
    void playFireSound(const Weapon& weapon, const Vec3& at) override;

private:
    Battle& battle;
};
