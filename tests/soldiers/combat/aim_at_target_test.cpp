/*
 * Checks where a soldier's weapon is laid: at the target, above it, ahead of it when it moves, and
 * off it by the errors of a new aim. A fake world answers each question the aiming code asks, and
 * its random draws follow a script, so the results can be worked out by hand. Each test takes a
 * fresh rig of soldier and world, changes a few answers, calls aimAtTarget and reads the result
 * from the soldier. The soldier keeps his errors between calls, so the order of calls within a
 * test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "soldiers/combat/aim_at_target.h"
#include "support/test_soldier.h"

namespace {

// Gives the scripted values in order and then the same resting value for ever, so a test need not
// know exactly how many draws one aim takes.
class ScriptedLayDraws : public UniformSource {
public:
    float rest = 0.5f;
    std::vector<float> values;
    size_t next = 0;
    float next01() override { return next < values.size() ? values[next++] : rest; }
};

// Flat fire at 800 m/s: the weapon is laid straight at the point.
class FakeAimWorld : public SoldierAimWorld {
public:
    bool primary = true;
    int32_t fireKind = 0;
    Vec3 point{200.0f, 0.0f, 1.0f};
    // Only 0.4 m above the normal point, so the height of the resulting aim tells which of the two
    // was used.
    Vec3 raisedPoint{200.0f, 0.0f, 1.4f};
    bool visible = true;
    bool suits = false;
    bool support = false;
    bool launched = false;
    Vec3 velocity;
    RangeErrorInputs errors;
    DispersionInputs dispersion;
    // Mutable because draws() is const but has to hand out a source that moves on with each draw.
    mutable ScriptedLayDraws scripted;

    FakeAimWorld() {
        errors.fixedCellTarget = true;  // no range error unless a test wants one
        dispersion.stabilised = true;   // no dispersion unless a test wants one
    }
    bool hasPrimary(const Soldier&) const override { return primary; }
    int32_t primaryFireKind(const Soldier&) const override { return fireKind; }
    Vec3 targetPoint(const Soldier&, bool raised) const override { return raised ? raisedPoint : point; }
    bool targetVisible(const Soldier&, const Vec3&) const override { return visible; }
    bool roundSuitsTarget(const Soldier&, const Vec3&) const override { return suits; }
    bool supportFireAt(const Soldier&, const Vec3&) const override { return support; }
    // The muzzle is at the same height as the target point, so an aim without errors runs level
    // along x.
    WeaponNodeFrame muzzleFrame(const Soldier&) const override {
        WeaponNodeFrame f;
        f.found = true;
        f.position = Vec3(0.0f, 0.0f, 1.0f);
        f.direction = Vec3(1.0f, 0.0f, 0.0f);
        return f;
    }
    bool loadedLaunchedWarhead(const Soldier&) const override { return launched; }
    // Returns the point itself, without any drop, and sets the flight time in whole milliseconds:
    // 200 m / 800 m/s = 250 ms.
    Vec3 ballisticAim(const Soldier&, const Vec3& muzzle, const Vec3& p, uint32_t& t) const override {
        t = uint32_t((p - muzzle).length() / 800.0f * 1000.0f);
        return p;
    }
    Vec3 targetVelocity(const Soldier&, bool) const override { return velocity; }
    float sightLeadWobbleLimit(const Soldier&) const override { return 0.3f; }
    RangeErrorInputs rangeErrorInputs(const Soldier&) const override { return errors; }
    DispersionInputs dispersionInputs(const Soldier&, bool) const override { return dispersion; }
    UniformSource& draws() const override { return scripted; }
};

// The members are made before the constructor body runs, so the soldier already exists when his
// target is set. The target is a soldier because a cell would not be led.
struct AimRig {
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    FakeAimWorld world;
    AimRig() {
        soldier->target.kind = kTargetSoldier;
        soldier->target.target = 3;
    }
};

TEST(AimAtTargetTest, IndirectFireWeaponsAreNotLaidHere) {
    AimRig rig;
    rig.world.fireKind = 2;
    rig.soldier->aimPoint = Vec3(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(aimAtTarget(*rig.soldier, rig.world, true, true));
    EXPECT_EQ(rig.soldier->aimPoint, Vec3(1.0f, 2.0f, 3.0f));
    rig.world.fireKind = 0;
    // The fire kind is back at 0, so the missing primary weapon is the only reason left to refuse.
    rig.world.primary = false;
    EXPECT_FALSE(aimAtTarget(*rig.soldier, rig.world, true, true));
}

TEST(AimAtTargetTest, WithoutErrorsTheWeaponIsLaidAtTheTarget) {
    AimRig rig;
    ASSERT_TRUE(aimAtTarget(*rig.soldier, rig.world, true, true));
    EXPECT_NEAR((rig.soldier->aimPoint - rig.world.point).length(), 0.0f, 1e-3f);
    // Hidden, it is laid at where the target shows; a round that suits the
    // target goes 2.2 m higher, support fire 3 m.
    rig.world.visible = false;
    aimAtTarget(*rig.soldier, rig.world, true, true);
    EXPECT_NEAR(rig.soldier->aimPoint.z, 1.4f, 1e-3f);
    // The rig is used again, so each switch is put back before the next one is tried; otherwise
    // the raised point or the 2.2 m would mix into the next height.
    rig.world.visible = true;
    rig.world.suits = true;
    aimAtTarget(*rig.soldier, rig.world, true, true);
    EXPECT_NEAR(rig.soldier->aimPoint.z, 1.0f + 2.2f, 1e-3f);
    rig.world.suits = false;
    rig.world.support = true;
    aimAtTarget(*rig.soldier, rig.world, true, true);
    EXPECT_NEAR(rig.soldier->aimPoint.z, 1.0f + 3.0f, 1e-3f);
}

TEST(AimAtTargetTest, AMovingTargetIsLedByTheFlightTimeAndTheWobble) {
    AimRig rig;
    rig.world.velocity = Vec3(0.0f, 5.0f, 0.0f);
    rig.world.scripted.rest = 0.5f;  // a wobble of exactly 1
    Vec3 undispersed;
    ASSERT_TRUE(aimAtTarget(*rig.soldier, rig.world, true, true, &undispersed));
    // Repeats the fake world's cut to whole milliseconds: 250 ms, or 0.25 s, and at 5 m/s a lead
    // of 1.25 m.
    const float flight = float(uint32_t(200.0f / 800.0f * 1000.0f)) * 0.001f;
    EXPECT_NEAR(undispersed.y, 5.0f * flight, 1e-3f);
    EXPECT_NEAR(rig.soldier->wobbleFactor, 1.0f, 1e-6f);
    // A cell is never led.
    rig.soldier->target.kind = kTargetCell;
    // The target's velocity is still 5 m/s; only its kind has changed, and that alone must bring
    // the lead to zero.
    aimAtTarget(*rig.soldier, rig.world, true, true, &undispersed);
    EXPECT_NEAR(undispersed.y, 0.0f, 1e-6f);
}

// The errors of a new aim stay with the burst: aiming again without a new aim
// lays the weapon where the first aim put it.
TEST(AimAtTargetTest, ErrorsOfANewAimAreKeptUntilTheNextNewAim) {
    AimRig rig;
    // Fresh inputs undo the two switches the fake world sets to keep errors out, so both range
    // error and dispersion apply.
    rig.world.dispersion = DispersionInputs{};
    rig.world.dispersion.level = 0;
    rig.world.errors = RangeErrorInputs{};
    rig.world.errors.level = 0;
    rig.world.scripted.values = {0.3f, 0.6f, 0.9f, 0.8f, 0.9f, 0.1f};
    rig.world.scripted.rest = 0.7f;
    ASSERT_TRUE(aimAtTarget(*rig.soldier, rig.world, true, true));
    const Vec3 first = rig.soldier->aimPoint;
    const float factor = rig.soldier->rangeFactor;
    EXPECT_NE(factor, 1.0f);
    EXPECT_GT(rig.soldier->dispersionAngle, 0.0f);
    EXPECT_GT((first - rig.world.point).length(), 0.01f);
    // The draws left in the source would give other errors, so landing on the first point again
    // shows that the stored range factor and dispersion were used.
    aimAtTarget(*rig.soldier, rig.world, false, false);
    EXPECT_NEAR((rig.soldier->aimPoint - first).length(), 0.0f, 1e-3f);
    EXPECT_EQ(rig.soldier->rangeFactor, factor);
    // A new aim draws new errors.
    rig.world.scripted.rest = 0.1f;
    aimAtTarget(*rig.soldier, rig.world, true, true);
    EXPECT_GT((rig.soldier->aimPoint - first).length(), 0.01f);
}

TEST(AimAtTargetTest, ANewAimClearsTheRecoil) {
    AimRig rig;
    // Recoil left from earlier shots: both the pending mark and the drift must be gone after a new
    // aim, or the drift would go on into it.
    rig.soldier->recoilPending = 1;
    rig.soldier->recoilDrift = Vec3(0.0f, 0.0f, 0.3f);
    aimAtTarget(*rig.soldier, rig.world, true, true);
    EXPECT_EQ(rig.soldier->recoilPending, 0);
    EXPECT_EQ(rig.soldier->recoilDrift, Vec3());
}

}  // namespace
