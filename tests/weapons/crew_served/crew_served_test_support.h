// A crew-served piece whose figures the test sets (weight, arcs, rates) and a
// battle stand-in that records what the piece asks of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/time/periodic_timer.h"
#include "units/id_registry.h"
#include "weapons/crew_served/crew_served_world.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/weapon/table_weapon.h"

namespace crewtest {

// The figures a piece under test answers with.
struct PieceFigures {
    // A light piece, which starts packed; tests that need one standing on the map from the start
    // pass a weight such as 1500.
    float weightKg = 40.0f;
    float traverseLimit = 0.3490658f;  // 20 degrees
    // The carriage rate is in radians per second. At 1.0 a piece without a crew, which turns at a
    // tenth of the rate, covers 0.1 rad in a second.
    float traverseRate = 0.5f, elevationRate = 0.5f, carriageRate = 0.5f;
    float lowestElevation = -0.17453292f;  // -10 degrees
    float highestElevation = 0.5f;
    bool antiAircraft = false;
    bool limbers = true;
    uint32_t rig = 6;
};

// Answers the queries for weight, arcs and rates from its own copy of the figures, so a test can
// try a value that no table row has. Whatever is not overridden still comes from the row given to
// TableWeapon.
class FiguredWeapon : public TableWeapon {
public:
    FiguredWeapon(uint32_t row, const PieceFigures& f) : TableWeapon(row, 1), figures(f) {}
    // The flag makes no difference here: the weight is the same for either value.
    float weight(bool) const override { return figures.weightKg; }
    float traverseLimit() const override { return figures.traverseLimit; }
    float traverseRate() const override { return figures.traverseRate; }
    float elevationRate() const override { return figures.elevationRate; }
    float carriageTraverseRate() const override { return figures.carriageRate; }
    float lowestElevation() const override { return figures.lowestElevation; }
    float highestElevation() const override { return figures.highestElevation; }
    bool isAntiAircraft() const override { return figures.antiAircraft; }
    bool canLimber() const override { return figures.limbers; }
    uint32_t pieceStyle() const override { return figures.rig; }
    PieceFigures figures;
};

// The machine-gun row the pieces take their ammunition from.
constexpr uint32_t kPieceRow = 20;

// Weapon and world part in one object. The two bases share operation names, so the overrides pass
// calls made through the weapon on to the DeployedWeapon base. Where a name exists in both bases,
// as with owner or id, a test has to say which one it means, for example
// gun.DeployedWeapon::owner().
class PieceUnderTest : public FiguredWeapon, public DeployedWeapon {
public:
    // The order of the bases matters. FiguredWeapon is built first, so the figures are in place
    // when DeployedWeapon is constructed on top of them and settles from the weight whether the
    // piece starts packed, deployed or limbered. Swapping the bases would have it read figures
    // that do not exist yet.
    explicit PieceUnderTest(const PieceFigures& f = {}, int8_t formationNumber = 0, uint32_t side = 0)
        : FiguredWeapon(kPieceRow, f), DeployedWeapon(*this, side, 1, 1, formationNumber, 0) {}
    bool isDeployed() const override { return deployed; }
    DeployedWeapon* worldPart() override { return this; }
    uint32_t aimAt(const Vec3& p) override { return DeployedWeapon::aimAt(p); }
    void recoil(uint32_t type, uint32_t barrel) override { DeployedWeapon::recoil(type, barrel); }
    void deploy() override { DeployedWeapon::deploy(); }
    void pack(bool force) override { DeployedWeapon::pack(force); }
    void turnTo(float h) override { DeployedWeapon::turnTo(h); }
    void setAimAngles(float t, float e) override { DeployedWeapon::setAimAngles(t, e); }
    bool canTraverseTo(const Vec3& p) const override { return DeployedWeapon::canTraverseTo(p); }
    // The result of the base's detachFromOwner is dropped here; a test that wants it calls the
    // base by name.
    void detachFromOwner(bool abandon) override { DeployedWeapon::detachFromOwner(abandon); }
    void placeAtGunner() override { DeployedWeapon::placeAtGunner(); }
    // There is no fire sequence in this piece, so a fire order is refused; that sequence is tested
    // on CrewServedMortar.
    bool beginFire(uint32_t, const Vec3&) override { return false; }
};

// One post call, flattened to a common shape. What extra holds depends on the kind: the deployed
// flag for a state, the barrel for a recoil, the soldier for an owner. A position keeps only its x
// and an orientation only its w, so the other components cannot be checked from here.
struct PostedRecord {
    std::string kind;
    uint16_t weaponId = 0;
    float value = 0.0f;
    uint32_t extra = 0;
};

class RecordingCrewWorld : public CrewServedWorld {
public:
    // Taking the weapon out of both lists first keeps it in one list at most, so placing it again
    // moves it instead of entering it twice. Deployed pieces go to first, packed ones to second.
    void placeWeaponInList(bool deployed, DeployedWeapon* w) override {
        forgetWeapon(w);
        (deployed ? first : second).push_back(w);
    }
    void forgetWeapon(DeployedWeapon* w) override {
        std::erase(first, w);
        std::erase(second, w);
    }
    bool isPlanningPhase() const override { return planning; }
    bool journalRecords() const override { return recording; }
    void postState(uint16_t id, uint8_t state, bool deployed) override {
        posts.push_back({"state", id, float(state), deployed ? 1u : 0u});
    }
    void postTraverse(uint16_t id, float v) override { posts.push_back({"traverse", id, v, 0}); }
    void postElevation(uint16_t id, float v) override { posts.push_back({"elevation", id, v, 0}); }
    void postPosition(uint16_t id, const Vec3& p) override { posts.push_back({"position", id, p.x, 0}); }
    void postOrientation(uint16_t id, const Quaternion& q) override { posts.push_back({"orientation", id, q.w, 0}); }
    void postOwner(uint16_t id, uint16_t soldier) override { posts.push_back({"owner", id, 0.0f, soldier}); }
    void postRecoil(uint16_t id, uint8_t barrel, float kick) override {
        posts.push_back({"recoil", id, kick, barrel});
    }
    // The number in action is filled in even when the answer is that there is no team.
    bool linkedTeamCrew(const DeployedWeapon&, uint32_t& inAction) const override {
        inAction = teamInAction;
        return hasTeam;
    }
    bool soldierFrame(const Soldier&, Vec3& at, float& heading) const override {
        at = gunnerAt;
        heading = gunnerHeading;
        return true;
    }
    float groundCoverDepthAt(const Vec3&) const override { return coverDepth; }
    Vehicle* soldierVehicle(const Soldier&) const override { return towVehicle; }
    bool trailerPose(const Vehicle&, uint32_t, float distance, float, TowedPose& out) const override {
        // The method is const, so the distance asked for is kept in a mutable field for the test
        // to read afterwards.
        askedTowDistance = distance;
        out = towed;
        return true;
    }
    // Notes the time instead of the sound, so a test can measure how long after the order the shot
    // was heard.
    void playFireSound(const Weapon&, const Vec3&) override { sounds.push_back(periodicTimerNow()); }
    void releaseWeapon(Soldier&, Weapon& w) override { w.clearOwner(); }
    // Whoever is asked about has number 77, and findSoldier turns 77 back into the soldier the
    // test has set, which is null until then. Other numbers find nobody.
    uint32_t soldierId(const Soldier&) const override { return 77; }
    Soldier* findSoldier(uint32_t id) const override { return id == 77 ? soldier : nullptr; }

    std::vector<DeployedWeapon*> first, second;
    std::vector<PostedRecord> posts;
    std::vector<uint32_t> sounds;
    // The piece's team stands by it unless a test takes it away.
    bool planning = false, recording = true, hasTeam = true;
    uint32_t teamInAction = 1;
    Vec3 gunnerAt;
    float gunnerHeading = 0.0f;
    float coverDepth = 0.0f;
    Soldier* soldier = nullptr;
    Vehicle* towVehicle = nullptr;  // the owner rides in it
    TowedPose towed;
    mutable float askedTowDistance = 0.0f;

    size_t count(const std::string& kind) const {
        size_t n = 0;
        for (const PostedRecord& p : posts) n += p.kind == kind;
        return n;
    }
};

// The battle stand-in installed, a clock the test drives, fresh registries.
class CrewServedFixture : public ::testing::Test {
protected:
    // The clock is a static that outlives the fixture, so it is put back to 1000 here; otherwise a
    // test would start at the time the previous one reached. The world goes in last, before the
    // test body builds its pieces.
    void SetUp() override {
        clearAllIdRegistries();
        now() = 1000;
        periodicTimerClock = [] { return now(); };
        installCrewServedWorld(&world);
    }
    // The installed pointer refers to a member of this fixture and has to be withdrawn before the
    // fixture is destroyed. The pieces are locals of the test body and are gone by now.
    void TearDown() override {
        installCrewServedWorld(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    // Returns a reference, so the same call reads the clock and sets it.
    static uint32_t& now() {
        static uint32_t clock = 0;
        return clock;
    }
    // Steps the piece frame by frame, the clock with it.
    static void run(DeployedWeapon& w, uint32_t totalMs, uint32_t frameMs = 10) {
        // The clock moves before the update, so a timer that falls due at the new time is seen in
        // that same step. Only whole frames are taken: 25 ms in frames of 10 gives three steps and
        // moves the clock by 30.
        for (uint32_t t = 0; t < totalMs; t += frameMs) {
            now() += frameMs;
            w.update(int32_t(frameMs));
        }
    }
    RecordingCrewWorld world;
};

// A soldier stand-in: the pieces only compare and hand on the pointer.
inline Soldier* fakeSoldier() {
    // No Soldier lives at this address, so nothing may be read through it. Static storage makes it
    // non-null and the same on each call, which is enough for comparing owners.
    static char storage;
    return reinterpret_cast<Soldier*>(&storage);
}

}  // namespace crewtest
