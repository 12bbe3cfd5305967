// A weapon world that records what firing and drawing ask of the battle, item
// services that hand out stand-in models, and a weapon with knobs for the
// operations the crew-served and launcher classes give their own answers.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/models/model_instance.h"
#include "soldiers/soldier.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/table_weapon.h"
#include "weapons/weapon/weapon_world.h"

namespace firingtest {

// A model that draws nothing and counts its draws; its "muzzle" frame is given.
class StandInModel : public ModelInstance {
public:
    // The requested name is kept, so a test can see which model a weapon asked for.
    explicit StandInModel(std::string modelName) : name(std::move(modelName)) {}
    void draw(const Vec3& position, float) override {
        ++draws;
        drawnAt = position;
    }
    void pushNodeTransform() override {}
    bool accumulateNodeTransform(const std::string&, Matrix4x3&) override { return false; }
    bool lineTest(const Line&, std::vector<ModelHit>&, bool, bool, const Matrix4x3&) override { return false; }
    void poseForNodeQuery(SkinnedMeshInstance*) override {}
    // Any node other than "muzzle" is reported as missing, and so is the muzzle once hasMuzzle is
    // cleared. In both cases the caller's position and axis stay as they were.
    bool findNodeFrame(const std::string& node, Vec3& position, Vec3& axis, bool) override {
        if (node != "muzzle" || !hasMuzzle) return false;
        position = muzzle;
        axis = muzzleAxis;
        return true;
    }
    std::string name;
    int draws = 0;
    // Only the latest draw position is kept; draws tells how many there were.
    Vec3 drawnAt;
    bool hasMuzzle = true;
    Vec3 muzzle{0.8f, 0.0f, 1.2f};
    Vec3 muzzleAxis{1.0f, 0.0f, 0.0f};
    // -1 means no level of detail has been set yet, since the world's default level is 0.
    int lod = -1;
    // The value is stored as it comes, without clamping, so a test sees exactly what the weapon
    // passed.
    void setLodClamped(int32_t i) override { lod = i; }
};

struct StandInItemServices : ItemServices {
    bool withLimbered = false;
    std::vector<std::string> loaded;
    std::unique_ptr<ModelInstance> loadItemModel(const std::string& name, uint32_t) override {
        // The name is recorded before the refusal below, so a failed request shows up in the list
        // too.
        loaded.push_back(name);
        // "-limbered" is nine characters long. Asking for more than nine means something must
        // precede the suffix, and it also keeps size() - 9 from wrapping round on short names.
        const bool limbered = name.size() > 9 && name.compare(name.size() - 9, 9, "-limbered") == 0;
        if (limbered && !withLimbered) return nullptr;
        return std::make_unique<StandInModel>(name);
    }
    // Every soldier has the id 7, yet findSoldier finds nobody, so an owner cannot be recovered
    // from a saved id.
    uint32_t soldierId(const Soldier&) const override { return 7; }
    Soldier* findSoldier(uint32_t) const override { return nullptr; }
};

struct LaunchedShot {
    uint32_t type = 0;
    Vec3 muzzle, aimPoint;
    bool withRoundModel = false;
    // Points at the firing weapon without owning it, so it is good only while that weapon lives.
    const Weapon* weapon = nullptr;
};

// The fields are of two kinds: settings a test changes before it calls the weapon, and lists that
// collect what the weapon reported. Nothing empties the lists, so each test should start with a
// fresh world.
struct FiringWorld : WeaponWorld {
    // The owner.
    Vec3 ownerAt;
    Quaternion ownerTurn = Quaternion::identity();
    uint32_t posture = 0;
    bool sheltered = false;
    bool localInNetworkPlay = false;
    HoldPose pose{1, false, 0.0f};
    // When false, poseFromSkeleton fails without drawing or recording a bone.
    bool poses = true;
    bool heldInHands = true;
    // The battle.
    int32_t lod = 0;
    uint32_t timeMs = 0;
    uint32_t surface = 3;
    float dust = 1.0f;
    float ground = 0.0f;
    bool hasStationGoal = false;
    float stationGoal = 0.0f;
    bool stationFixedKind = false;
    // Cells: square cells of this size, numbered x + 100 y.
    float cellSize = 0.0f;

    std::vector<LaunchedShot> launched;
    std::vector<float> noise;
    std::vector<std::pair<uint32_t, Vec3>> backBlasts;
    struct FiringBlast {
        uint32_t strength;
        Vec3 point;
        const Vehicle* vehicle;
    };
    std::vector<FiringBlast> firingBlasts;
    std::vector<MuzzleDust> dustPuffs;
    std::vector<uint32_t> posedOnBones;
    // Small arms.
    bool braced = false;
    bool keptInVehicle = false;
    bool longRangeRole = false;
    bool upperStoreyOnly = false;
    float light = 1.0f;
    float dustSeen = 0.0f;
    struct Smoke {
        Vec3 point, velocity;
        uint32_t lifeMs;
        float size, growth;
    };
    std::vector<Smoke> smoke;
    std::vector<std::pair<float, bool>> flashes;  // strength, large

    bool ownerIsBraced(const Soldier&, uint32_t) const override { return braced; }
    bool ownerKeptInVehicle(const Soldier&) const override { return keptInVehicle; }
    bool ownerAimsLongRange(const Soldier&) const override { return longRangeRole; }
    float ambientLight() const override { return light; }
    float dustSignature(uint32_t) const override { return dustSeen; }
    void emitMuzzleSmoke(const Vec3& p, const Vec3& v, uint32_t life, float size, float growth) override {
        smoke.push_back({p, v, life, size, growth});
    }
    void spawnMuzzleFlash(const Vec3&, const Vec3&, float strength, bool large, const Soldier*) override {
        flashes.emplace_back(strength, large);
    }
    bool cellNeedsUpperStorey(uint32_t, const Weapon&) const override { return upperStoreyOnly; }

    // The owner's frame is always available here, whichever soldier is asked about.
    bool ownerFrame(const Soldier&, Vec3& position, Quaternion& orientation) const override {
        position = ownerAt;
        orientation = ownerTurn;
        return true;
    }
    uint32_t postureCode(const Soldier&) const override { return posture; }
    bool isSheltered(const Soldier&) const override { return sheltered; }
    HoldPose holdInfo(const Soldier&, const Item&) const override { return pose; }
    bool isHeldWeapon(const Soldier&, const Weapon&) const override { return heldInHands; }
    bool poseFromSkeleton(const Soldier&, ModelInstance& model, bool, float alpha, uint32_t bone) const override {
        if (!poses) return false;
        // The interface makes this method const, but the bone has to be recorded, hence the cast.
        // A FiringWorld must therefore not itself be declared const.
        const_cast<FiringWorld*>(this)->posedOnBones.push_back(bone);
        model.draw(ownerAt, alpha);
        return true;
    }
    // Only the back storage bone has a number of its own; other names give 0.
    uint32_t boneId(const char* name) const override { return std::string(name) == "storage-back" ? 42u : 0u; }
    bool ownerIsLocalInNetworkPlay(const Soldier&) const override { return localInNetworkPlay; }
    int32_t lodIndexAt(const Vec3&) const override { return lod; }
    uint32_t gameTimeMs() const override { return timeMs; }
    void launchShot(FireRecord&& shot) override {
        // The shot is reduced to what tests compare. Of the round model only its presence is
        // noted.
        launched.push_back({shot.ammunitionType, shot.muzzle, shot.aimPoint, shot.roundModel != nullptr, shot.weapon});
    }
    void noticeBackBlast(uint32_t code, const Vec3& point, const Soldier&) override {
        backBlasts.emplace_back(code, point);
    }
    void firingBlast(uint32_t strength, const Vec3& point, const Vehicle& vehicle) override {
        // The vehicle's address is stored, so a test can check that it is the very same vehicle.
        firingBlasts.push_back({strength, point, &vehicle});
    }
    void reportShotNoise(const Soldier&, float loudness) override { noise.push_back(loudness); }
    uint32_t surfaceClassAt(const Vec3&) const override { return surface; }
    float dustAmount(uint32_t) const override { return dust; }
    float groundHeight(float, float) const override { return ground; }
    void emitMuzzleDust(const MuzzleDust& puff) override { dustPuffs.push_back(puff); }
    bool stationMuzzleGoal(const Vehicle&, const Weapon&, float& elevation, bool& fixedKind) const override {
        // Both outputs are written even when the answer is false, so the return value alone says
        // whether a goal exists.
        elevation = stationGoal;
        fixedKind = stationFixedKind;
        return hasStationGoal;
    }
    bool cellAt(const Vec3& p, uint32_t& cell) const override {
        // A cell size of 0 means there are no cells, and leaving early also avoids dividing by it.
        // Negative coordinates are refused because they cannot be converted to unsigned numbers.
        if (cellSize <= 0.0f || p.x < 0.0f || p.y < 0.0f) return false;
        // With 10 m cells the point (25, 37) lies in column 2 of row 3, which is cell 302. Columns
        // must stay below 100, or the number would run into the next row.
        cell = uint32_t(p.x / cellSize) + 100u * uint32_t(p.y / cellSize);
        return true;
    }
    Vec3 cellPosition(uint32_t cell) const override {
        // Gives the centre of the cell at height 0: cell 302 with 10 m cells is (25, 35), so a
        // point does not generally come back unchanged.
        return Vec3((float(cell % 100u) + 0.5f) * cellSize, (float(cell / 100u) + 0.5f) * cellSize, 0.0f);
    }
};

// A weapon row with the answers of the classes still to come set by the test.
class KnobWeapon : public TableWeapon {
public:
    using TableWeapon::TableWeapon;
    uint32_t defaultAmmunitionType() const override { return defaultType; }
    // The speed is the same for every round and the call always succeeds, so tests can work out
    // flight figures from one number.
    bool muzzleVelocity(uint32_t, float& out) const override {
        out = speed;
        return true;
    }
    uint32_t backBlastCode() const override { return backBlast; }
    bool isFlamethrower() const override { return flame; }
    bool isDeployed() const override { return deployed; }
    bool canMove() const override { return movable; }
    bool isBusy() const override { return busy; }
    bool nodeFrame(const std::string& name, Vec3& position, Vec3& direction, bool) override {
        if (name == "muzzle" && hasPieceMuzzle) {
            // The piece's muzzle sits at the origin and only its direction can be set. Without
            // hasPieceMuzzle the call fails instead of asking the base class.
            position = Vec3();
            direction = pieceMuzzle;
            return true;
        }
        return false;
    }
    // Every position number gives the same entry, by reference to a member, so a change to
    // crewEntry shows at once.
    const CrewPositionEntry& crewPosition(uint32_t) const override { return crewEntry; }

    uint32_t defaultType = 3;
    float speed = 400.0f;
    uint32_t backBlast = 0;
    bool flame = false;
    bool deployed = false;
    bool movable = true;
    bool busy = false;
    bool hasPieceMuzzle = false;
    Vec3 pieceMuzzle{1.0f, 0.0f, 0.0f};
    CrewPositionEntry crewEntry{2, 0, 1, 0.0f, 0.0f, 0.0f, 0};
};

}  // namespace firingtest
