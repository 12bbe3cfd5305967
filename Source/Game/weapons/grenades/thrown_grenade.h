// A grenade or charge in flight: thrown by a soldier or launched by a
// discharger, it falls, bounces on hard ground and bridge decks, keeps to the
// storey of the building it was thrown in and goes off on its fuse or on
// first contact. Its flight is recorded for the replay (records 55 to 57).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/world/world_object.h"
#include "weapons/items/item_id.h"

class ModelInstance;
class Soldier;
class Stream;

// Data versions of the saved form.
constexpr uint32_t kThrownGrenadeSteepVersion = 28;
constexpr uint32_t kThrownGrenadeFuseVersion = 42;
constexpr uint32_t kThrownGrenadeBouncedVersion = 101;

// What a thrown grenade needs of the battle; the battle installs it. Without
// it the grenade flies over soft level ground at height 0 in an unbounded map
// with no buildings.
class GrenadeWorld {
public:
    virtual ~GrenadeWorld() = default;
    virtual bool insideMap(const Vec3&) const { return true; }
    virtual float groundHeight(float, float) const { return 0.0f; }
    // The surface under a point: a bridge deck below it or the ground.
    virtual float surfaceHeight(const Vec3& p) const { return groundHeight(p.x, p.y); }
    // A bridge deck above the point (its height); false when there is none.
    virtual bool deckAbove(const Vec3&, float& /*deckHeight*/) const { return false; }
    // The terrain at a point is hard ground that a grenade bounces on.
    virtual bool hardGround(float, float) const { return false; }
    // The building at a point (0: none), with or without the storey test, and
    // its base height and storey height.
    virtual uint32_t buildingAt(const Vec3&, bool /*storeyTest*/) const { return 0; }
    virtual float buildingBase(uint32_t) const { return 0.0f; }
    virtual float storeyHeight(uint32_t) const { return 3.0f; }
    // The thrower: where he is, his side (0, 1) and whether he is in action.
    virtual Vec3 throwerPosition(const Soldier&) const { return Vec3(); }
    virtual uint32_t throwerSide(const Soldier&) const { return 2; }
    virtual bool throwerInAction(const Soldier&) const { return true; }
    virtual uint32_t soldierId(const Soldier&) const { return 0; }
    virtual Soldier* findSoldier(uint32_t) const { return nullptr; }
    // A smoke grenade's burst: the impact dust of its effect code.
    virtual void spawnSmoke(const Vec3&, uint32_t /*grenadeRow*/) {}
    // In flight a grenade passes the thrower's own men and crew-served pieces
    // and the vehicle he rides in; it strikes anything else it meets.
    virtual bool sparedByGrenade(const Soldier& /*thrower*/, WorldObject& /*other*/) const { return false; }
    // The model of the row; null when there is none to be had.
    virtual std::unique_ptr<ModelInstance> loadGrenadeModel(uint32_t grenadeRow);
};
extern GrenadeWorld* grenadeWorld;

class ThrownGrenade : public WorldObject {
public:
    ThrownGrenade();
    ~ThrownGrenade() override;

    // Throws at a target: the throw solution of the row for the posture, then launch.
    void throwAt(Soldier* thrower, uint32_t posture, const Vec3& start, const Vec3& target, uint32_t grenadeType,
                 bool steepThrow);
    // A discharger's launch with a given velocity.
    void launchWithVelocity(Soldier* thrower, const Vec3& start, const Vec3& velocity, uint32_t grenadeType);

    // Gravity, the move, the flight record and the start of the fuse; the
    // grenade moves itself (false: the motion step is not to move it again).
    bool beginMove(uint32_t dtMs) override;
    // Ground and deck contact, the fuse and the building rule.
    void step(uint32_t dtMs) override;
    ObjectKind kind() const override { return ObjectKind::Thrown; }
    // It meets men, vehicles and crew-served pieces (not the thrower's own);
    // meeting one, it goes off there.
    bool canCollideWith(WorldObject& other) override;
    bool onCollide(WorldObject& other, uint32_t dtMs, bool notifyOther, bool& detail) override;
    void draw(float alpha) override;
    // The burst (or the smoke), called by the battle when goOff is set.
    void goOffNow();

    // The saved form: id, the world-object record, the row's grenade id, the
    // thrower's id, the throw flags and (explosive rows) the fuse time.
    void save(Stream& stream) const;
    // False when the stream ends inside the record; the thrower is an id until resolveIds.
    bool load(Stream& stream, uint32_t dataVersion);
    void resolveIds();

    uint64_t id() const { return idHandle.id(); }

    ItemIdHandle<ThrownGrenade> idHandle;
    uint32_t throwerId = 0;  // while a saved game is read
    Soldier* thrower = nullptr;
    uint32_t grenadeType = 0;
    std::unique_ptr<ModelInstance> model;
    uint8_t goOff = 0;
    uint8_t throwerInAction = 0;
    uint8_t steepThrow = 0;
    uint8_t bounced = 0;
    uint32_t fuseTime = 0;  // game ms; 0 while the fuse has not started

private:
    void launch(Soldier* thrower, const Vec3& start, uint32_t grenadeType);
    void applyBuildingRule();
};
