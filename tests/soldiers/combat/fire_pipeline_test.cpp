// From contacts to a fire plan: a soldier's target choice asks the real fire
// decision, whose shooter facts come from the soldier himself, and the chosen
// engagement plans its bursts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "soldiers/combat/fire_plan.h"
#include "soldiers/combat/soldier_fire_facts.h"
#include "soldiers/combat/target_choice.h"
#include "support/test_soldier.h"
#include "units/fire/fire_test_world.h"

namespace {

// The fire world reads the shooter from the soldier; everything else from
// the table of the test world.
class SoldierReadingFireWorld : public firetest::FakeFireWorld {
public:
    FireShooterFacts shooterFacts(const FireQuery& query) const override {
        return soldierShooterFacts(*query.shooter);
    }
};

class PipelineChoiceWorld : public TargetChoiceWorld {
public:
    std::vector<TargetContact> teamContacts;
    mutable firetest::FakeFireWorld* fire = nullptr;

    class PipelineDraws : public UniformSource {
    public:
        float next01() override { return 0.5f; }
    };
    mutable PipelineDraws fixedDraws;

    void contacts(const Soldier&, std::vector<TargetContact>& out) const override { out = teamContacts; }
    ChoiceWeapon weapon(const Soldier&, uint32_t index, bool) const override {
        if (index != 0) return {};
        return ChoiceWeapon{reinterpret_cast<Weapon*>(uintptr_t(64)), true, false, 1};
    }
    void completeQuery(const Soldier&, const ChoiceWeapon&, FireQuery& query) const override {
        query.ammunition.clear();
        query.ammunition.add(1, 40);
    }
    UniformSource& draws() const override { return fixedDraws; }
};

struct FirePipelineRig {
    SoldierReadingFireWorld fire;
    firetest::ScopedFireWorld scope{&fire};
    PipelineChoiceWorld choice;
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);

    FirePipelineRig() {
        soldier->WorldObject::position = Vec3(10.0f, 10.0f, 0.0f);
        fire.weapon.fireKind = 0;
        fire.weapon.burstLength = 1.0f;
        fire.ammo[1] = firetest::fireTestRifleRound();
        // A pair of merit 1.5: no threat, full volume and hit chance, effect
        // 0.6 x 0.448 x 4 = 1.075, halfway between small and good.
        fire.figureHitChance = 0.448f;
        for (uintptr_t id : {1u, 2u}) {
            FireCandidateFacts f;
            f.aimPoint = soldier->combatantPosition() + Vec3(100.0f + 50.0f * float(id), 0.0f, 0.0f);
            fire.candidates[id] = f;
            TargetContact c;
            c.ref = firetest::fireTestSoldier(id);
            c.position = f.aimPoint;
            c.side = 1;
            choice.teamContacts.push_back(c);
        }
    }
};

TEST(FirePipelineTest, TheLevelsFireThresholdDecidesWhetherASoldierOpensFire) {
    FirePipelineRig rig;
    TargetChoiceRequest request;
    request.situation = kFireSituationLevelRule;
    EngagementChoice out;
    // A recruit's threshold is 1.1: he opens fire at a merit of 1.5 ...
    rig.soldier->level = 0;
    ASSERT_EQ(chooseFireTarget(*rig.soldier, rig.choice, request, out), TargetChoiceResult::Visible);
    EXPECT_TRUE(out.choice.target.target == 1u || out.choice.target.target == 2u);
    EXPECT_EQ(out.attackMeans, AttackMeans::Primary);
    EXPECT_EQ(out.choice.ammunitionType, 1u);
    // ... a veteran's is 1.99: he holds his fire.
    rig.soldier->level = 5;
    EXPECT_EQ(chooseFireTarget(*rig.soldier, rig.choice, request, out), TargetChoiceResult::None);
    // Eager (situation 9), the veteran's threshold drops to 1.24 and he fires.
    request.situation = kFireSituationLevelRuleEager;
    ASSERT_EQ(chooseFireTarget(*rig.soldier, rig.choice, request, out), TargetChoiceResult::Visible);
}

TEST(FirePipelineTest, TheChosenEngagementPlansItsBursts) {
    FirePipelineRig rig;
    rig.soldier->level = 0;
    TargetChoiceRequest request;
    request.situation = kFireSituationLevelRule;
    EngagementChoice out;
    ASSERT_EQ(chooseFireTarget(*rig.soldier, rig.choice, request, out), TargetChoiceResult::Visible);
    rig.soldier->target = out.choice.target;
    rig.soldier->targetAmmoType = out.choice.ammunitionType;
    rig.soldier->engagementScore = out.choice.score;

    FirePlanInputs rifle;
    rifle.target = FirePlanTarget::Soldier;
    rifle.distance = (rig.fire.candidates[out.choice.target.target].aimPoint - rig.soldier->combatantPosition()).length();
    rifle.maxRange = 800.0f;
    rifle.magazineSize = 5;
    rifle.roundsLoaded = 5;
    PipelineChoiceWorld::PipelineDraws draws;
    const std::vector<int32_t> plan = planFireBursts(rifle, draws);
    ASSERT_FALSE(plan.empty());
    for (int32_t entry : plan) EXPECT_EQ(entry, 0);
    // A score just above the base of an accepted pair: a slow re-engagement.
    EXPECT_LT(quickReengageChance(rig.soldier->engagementScore), 0.5f);
}

TEST(FirePipelineTest, ShooterFactsFromTheSoldier) {
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    soldier->level = 3;
    soldier->posture = 2;
    soldier->sightingLevel = 2;
    soldier->WorldObject::position = Vec3(1.0f, 2.0f, 3.0f);
    const FireShooterFacts facts = soldierShooterFacts(*soldier);
    EXPECT_FLOAT_EQ(facts.levelFireThreshold, 1.97f);
    EXPECT_TRUE(facts.identified);
    EXPECT_EQ(facts.heightClass, 0u);  // prone
    EXPECT_FALSE(facts.insideVehicle);
    EXPECT_EQ(facts.bodyPosition, Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(facts.ownTarget.kind, uint32_t(kTargetNoneWanted));
}

}  // namespace
