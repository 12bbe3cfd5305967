// A mortar team in a battle on the village map: halted with an enemy team in
// range and in sight, it sets its mortar up, its crew lays the tube on the
// enemy and fires round after round; the rounds fly as high-angle projectiles
// and burst near the enemy. Out of reach, inside the least range or without
// rounds it does not fire; a crew cut down fires more slowly. A computed
// minute and its replay end alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "battle/ai/battle_ai_world.h"
#include "battle/battle_test_support.h"
#include "battle/crew_served/battle_crew_served_world.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "battle/save/battle_state.h"
#include "battle/turns/state_fingerprint.h"
#include "battle/turns/turn_playback.h"
#include "soldiers/combat/crew_served_fire.h"
#include "soldiers/combat/soldier_engagement.h"
#include "core/time/game_timer.h"
#include "engine/engine_test_clock.h"
#include "journal/event_journal.h"
#include "journal/records/effect/effect_records.h"
#include "journal/records/sound/sound_cue_record.h"
#include "journal/records/weapon/deployed_weapon_records.h"
#include "map/battle_map.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/projectile.h"
#include "weapons/support/fire_mission.h"
#include "weapons/support/fire_timing.h"
#include "weapons/support/support_asset.h"
#include "weapons/weapon/mortar.h"
#include "weapons/weapon/small_arms.h"

namespace {

constexpr uint32_t kMortarStepMs = 50;
// A light mortar: one man carries and serves it, it needs no parts; its
// rounds reach 457 m.
constexpr uint32_t kLightMortarRow = 3;
constexpr uint32_t kMortarRifleRow = 80;
constexpr int32_t kMortarRounds = 60;
constexpr float kMortarEnemyRange = 250.0f;
constexpr uint32_t kMortarSeed = 3;
constexpr float kMortarPi = 3.14159265f;
// A mission's rounds are laid on the ground of the cell that holds its point:
// the cell's aim point and the slope of the ground move a burst a little
// beyond the mission's aim error and the piece's scatter.
constexpr float kMortarMissionCellSlack = 15.0f;

bool mortarSightOpen(Battle& b, const Vec3& from, const Vec3& to) {
    float visibility = 0.0f;
    return battleSightLine(b, from, 0, to, 0, 0, &visibility) && visibility >= 1.0f;
}

// Open ground with the enemy `range` metres off in plain sight.
bool mortarGround(Battle& b, float range, Vec3& from, Vec3& to) {
    const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
    const float margin = std::min(140.0f, 0.5f * range + 20.0f);
    for (float cy = margin; cy < sizeY - margin; cy += 40.0f)
        for (float cx = margin; cx < sizeX - margin; cx += 40.0f)
            for (int32_t degrees = 0; degrees < 180; degrees += 30) {
                const float a = float(degrees) * kMortarPi / 180.0f;
                const Vec3 half(std::cos(a) * range * 0.5f, std::sin(a) * range * 0.5f, 0.0f);
                from = Vec3(cx, cy, 0.0f) - half;
                to = Vec3(cx, cy, 0.0f) + half;
                using battletest::OpenGround;
                if (battletest::openGroundAround(b, from, 6, OpenGround::Walkable) &&
                    battletest::openGroundAround(b, to, 6, OpenGround::Walkable) && mortarSightOpen(b, from, to) &&
                    mortarSightOpen(b, to, from))
                    return true;
            }
    return false;
}

struct MortarSetUp {
    uint32_t row = kLightMortarRow;
    float range = kMortarEnemyRange;
    int32_t rounds = kMortarRounds;  // the gunner's tally; none loaded when 0
    bool crewCut = false;            // all but the gunner out of action before the battle
    uint32_t crewSide = 0;           // the enemy is of the other side
};

struct MortarOutcome {
    bool ran = false;
    uint32_t setUpAtMs = 0;
    uint32_t firstRoundAtMs = 0;            // the first round left the tube (0: never)
    std::vector<uint32_t> roundTimesMs;     // each round leaving the tube
    std::vector<float> missMetres;          // each burst's distance from the enemy's centre
    uint32_t roundsLaunched = 0;            // projectiles seen leaving the mortar
    uint32_t firingRecords = 0;             // state records of the piece firing
    uint32_t fireCues = 0;                  // the mortar's shot cues recorded at the piece
    uint32_t blastsNearEnemy = 0;           // explosions recorded within 50 m of the enemy
    uint32_t enemyHit = 0;                  // enemy soldiers wounded or out of action
    float layErrorAtFirstRound = -1.0f;     // radians between the tube's bearing and the enemy's
    float elevationAtFirstRound = 0.0f;
    BattleFingerprint fingerprint;
};

class MortarFireTest : public battletest::RiflemanBattleFixture {
protected:
    static void SetUpTestSuite() {
        precomputeRangeTablesAt(true, 0);
        prepareMortarRangeTables();
    }
    static void TearDownTestSuite() { resetWeaponRangeTables(); }

    Team* placeTeam(Battle& b, uint32_t side, const Vec3& at, float facing, int32_t number) {
        UnitSpec spec;
        spec.side = side;
        spec.force = 1;
        spec.quality[0] = 3;
        Team* team = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, number, spec);
        if (!team) return nullptr;
        b.forceMaker->placeUnit(*team, at, facing);
        for (Soldier* s : team->soldiers) {
            // Unloaded rifles: the mortar's fire alone is watched.
            std::unique_ptr<SmallArms> rifle = SmallArms::ofRow(kMortarRifleRow, 0, 5, nullptr);
            rifle->owner = s;
            s->primaryWeapon = rifle.get();
            s->level = 2;
            rifles.push_back(std::move(rifle));
        }
        return team;
    }

    struct Stage {
        Battle* battle = nullptr;
        Team* crew = nullptr;
        Team* enemy = nullptr;
        Soldier* gunner = nullptr;
        Weapon* mortar = nullptr;
        DeployedWeapon* part = nullptr;
        Vec3 from, to;
    };
    bool stage(uint32_t seed, const MortarSetUp& setUp, Stage& out) {
        std::srand(11);
        env.setGameTime(1000);
        clock.gameTime = 1000;
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return false;
        std::srand(11);
        b.seedRandom(seed);
        out.battle = &b;
        if (!mortarGround(b, setUp.range, out.from, out.to)) return false;
        const float facing = std::atan2(out.to.y - out.from.y, out.to.x - out.from.x);
        out.crew = placeTeam(b, setUp.crewSide, out.from, facing, 7);
        out.enemy = placeTeam(b, 1 - setUp.crewSide, out.to, facing + kMortarPi, 9);
        if (!out.crew || !out.enemy || out.crew->soldiers.size() < 2) return false;
        // Each team halted in a cell of its own ground, its men about the
        // gunner and the enemy's leader: none has a walk back to his team.
        if (!battletest::closeUpInOneCell(b, *out.crew, 1) || !battletest::closeUpInOneCell(b, *out.enemy))
            return false;
        Soldier* gunner = out.gunner = out.crew->soldiers[1];
        Weapon* mortar = out.mortar = soldierWorld().createMortar(setUp.row, *gunner);
        if (!mortar || !(out.part = mortar->worldPart())) return false;
        gunner->secondaryWeapon = gunner->primaryWeapon;
        gunner->primaryWeapon = mortar;
        mortar->setOwner(gunner);
        if (setUp.rounds > 0) gunner->ammunition.add(mortar->defaultAmmunitionType(), setUp.rounds);
        if (setUp.crewCut)
            for (Soldier* s : out.crew->soldiers)
                if (s != gunner) s->timeOutOfAction = 1;
        return true;
    }
    // A red crew at the medium mortar (row 1), a piece of the support table.
    static MortarSetUp redMortar() {
        MortarSetUp setUp;
        setUp.row = 1;
        setUp.crewSide = 1;
        return setUp;
    }
    // The spotter's mission of a few rounds on the cell of the point, as the
    // support panel calls it.
    static FireMission pointMission(Battle& b, Unit& spotter, const SupportAsset& asset, const Vec3& at) {
        FireMission m;
        m.clear();
        m.requester = &spotter;
        m.pieces = asset.pieceCount();
        m.shape = TargetShape::Point;
        m.target.kind = kTargetCell;
        m.target.target = b.map->cellAt(at).number;
        setMissionLength(m, 107, 0.5f, 0.0f);
        return m;
    }
    // The battle's clock and the battle run on by ms, in the test's steps.
    void advance(Battle& b, uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += kMortarStepMs) {
            env.setGameTime(env.gameTime() + kMortarStepMs);
            clock.advance(kMortarStepMs);
            b.update(kMortarStepMs);
            if (timerQueue) timerQueue->runFor(0);
        }
    }
    // The red crew's piece as a fire-control object, with its base plate and
    // bipod carried by the crew and a red spotter team 12 m to its side; the
    // battle runs (for at most two minutes) until the piece is set up.
    struct ArmedPiece {
        SupportAsset* asset = nullptr;
        Team* spotter = nullptr;
    };
    ArmedPiece armFireControl(Stage& st) {
        ArmedPiece out;
        Battle& b = *st.battle;
        for (uint32_t type : st.mortar->requiredPartTypes())
            if (type) teamWorld().addCarriedItem(st.crew->soldiers.back(), type, 1);
        st.crew->attachSupportAsset(nullptr);
        if (!st.crew->supportAsset) return out;
        out.asset = st.crew->supportAsset->asset();
        const float facing = std::atan2(st.to.y - st.from.y, st.to.x - st.from.x);
        out.spotter = placeTeam(b, 1, st.from + Vec3(-std::sin(facing), std::cos(facing), 0.0f) * 12.0f, facing, 11);
        b.phase = kContinuousRow;
        EventJournal::clearCurrent();
        for (uint32_t waited = 0; waited < 120000 && !st.mortar->isDeployed(); waited += 1000) advance(b, 1000);
        return out;
    }
    void endStage(Stage& st) {
        for (Team* t : {st.crew, st.enemy})
            if (t)
                for (Soldier* s : t->soldiers) s->primaryWeapon = s->secondaryWeapon = nullptr;
        discard();
        rifles.clear();
    }

    // The gunner's rounds in flight; one gone from the list has burst where
    // it was last seen, so far from the centre.
    static void trackRounds(Battle& b, const Stage& st, const Vec3& centre, std::map<const Projectile*, Vec3>& inFlight,
                            uint32_t& launched, std::vector<float>& missMetres) {
        std::set<const Projectile*> seen;
        for (const Projectile* p : b.projectiles)
            if (p && p->firer == st.gunner && st.mortar->ammunitionIndex(p->ammunitionType) >= 0) {
                if (!inFlight.count(p)) ++launched;
                inFlight[p] = p->WorldObject::position;
                seen.insert(p);
            }
        for (auto it = inFlight.begin(); it != inFlight.end();) {
            if (seen.count(it->first)) {
                ++it;
                continue;
            }
            const Vec3 d = it->second - centre;
            missMetres.push_back(std::hypot(d.x, d.y));
            it = inFlight.erase(it);
        }
    }

    static Vec3 teamCentre(const Team& team) {
        Vec3 sum;
        float n = 0.0f;
        for (const Soldier* s : team.soldiers)
            if (s) {
                sum += s->WorldObject::position;
                n += 1.0f;
            }
        return n > 0.0f ? sum * (1.0f / n) : sum;
    }

    MortarOutcome run(uint32_t seed, const MortarSetUp& setUp, uint32_t durationMs) {
        MortarOutcome out;
        Stage st;
        if (!stage(seed, setUp, st)) {
            endStage(st);
            return out;
        }
        Battle& b = *st.battle;
        b.phase = kContinuousRow;
        EventJournal::clearCurrent();
        std::srand(13);
        const Vec3 enemyAt = teamCentre(*st.enemy);
        std::map<const Projectile*, Vec3> inFlight;
        DeployedWeaponState last = st.part->state();
        for (uint32_t t = kMortarStepMs; t <= durationMs; t += kMortarStepMs) {
            env.setGameTime(env.gameTime() + kMortarStepMs);
            clock.advance(kMortarStepMs);
            b.update(kMortarStepMs);
            if (timerQueue) timerQueue->runFor(0);
            if (!out.setUpAtMs && st.mortar->isDeployed()) out.setUpAtMs = t;
            const DeployedWeaponState now = st.part->state();
            if (last == DeployedWeaponState::Firing && now != DeployedWeaponState::Firing) {
                out.roundTimesMs.push_back(t);
                if (!out.firstRoundAtMs) {
                    out.firstRoundAtMs = t;
                    const Vec3 tube = st.part->barrelDirection();
                    const Vec3 toEnemy = enemyAt - st.part->place();
                    float off = std::atan2(tube.y, tube.x) - std::atan2(toEnemy.y, toEnemy.x);
                    while (off > kMortarPi) off -= 2.0f * kMortarPi;
                    while (off < -kMortarPi) off += 2.0f * kMortarPi;
                    out.layErrorAtFirstRound = std::fabs(off);
                    out.elevationAtFirstRound = st.part->elevation;
                }
            }
            last = now;
            trackRounds(b, st, enemyAt, inFlight, out.roundsLaunched, out.missMetres);
        }
        for (const auto& r : currentEventQueue) {
            if (r->type() == ExplosionEffectsRecord::kType) {
                const Vec3 d = static_cast<const ExplosionEffectsRecord&>(*r).explosion.position - enemyAt;
                if (std::hypot(d.x, d.y) < 50.0f) ++out.blastsNearEnemy;
            }
            if (r->type() == SoundCueRecord::kType) {
                const auto& cue = static_cast<const SoundCueRecord&>(*r);
                if (cue.cue == st.mortar->fireSoundCue(1) && (cue.point - st.part->place()).length() < 1.0f)
                    ++out.fireCues;
            }
            if (r->type() != DeployedWeaponStateRecord::kType) continue;
            const auto& state = static_cast<const DeployedWeaponStateRecord&>(*r);
            if (state.subjectId == st.part->wireId() && state.worldState == uint8_t(DeployedWeaponState::Firing))
                ++out.firingRecords;
        }
        for (const Soldier* s : st.enemy->soldiers)
            if (s && (s->woundLevel > 0 || !s->isInAction())) ++out.enemyHit;
        out.fingerprint = battleStateFingerprint(b);
        out.ran = true;
        endStage(st);
        return out;
    }

    // The piece as the computation left it and as a replay shows it.
    static std::string pieceState(const DeployedWeapon& part) {
        std::ostringstream o;
        o.precision(4);
        o << (part.isDeployed() ? "set up" : "packed") << " state " << uint32_t(part.state()) << " at "
          << part.place().x << ',' << part.place().y << " traverse " << part.traverse << " elevation "
          << part.elevation << (part.owner() ? " held" : " unheld");
        return o.str();
    }

    enginetest::TestClock clock;
    std::vector<std::unique_ptr<SmallArms>> rifles;
};

float meanOf(const std::vector<float>& v) {
    float sum = 0.0f;
    for (float x : v) sum += x;
    return v.empty() ? 0.0f : sum / float(v.size());
}

uint32_t roundsWithin(const std::vector<uint32_t>& times, uint32_t from, uint32_t spanMs) {
    return uint32_t(std::count_if(times.begin(), times.end(), [&](uint32_t t) { return t >= from && t < from + spanMs; }));
}

TEST_F(MortarFireTest, AHaltedMortarTeamFiresAtTheEnemyAndItsRoundsBurstNearThem) {
    env.mode = env.stored = 1;
    const MortarOutcome out = run(kMortarSeed, {}, 240000);
    if (!out.ran) GTEST_SKIP() << "no village map or no open ground in the data";
    const float meanMiss = meanOf(out.missMetres);
    // After the ranging round: the series laid on what it taught the gunner.
    const std::vector<float> seriesMiss(out.missMetres.begin() + (out.missMetres.empty() ? 0 : 1), out.missMetres.end());
    const uint32_t seriesStart = out.roundTimesMs.size() > 1 ? out.roundTimesMs[1] : 0;
    std::printf("series from %u ms: %u rounds in its first 60 s, mean miss %.1f m\n", seriesStart,
                roundsWithin(out.roundTimesMs, seriesStart, 60000), meanOf(seriesMiss));
    std::printf("set up at %u ms, first round at %u ms (%u ms after set-up), %zu rounds in 240 s, %u in the 60 s "
                "from the first, %zu bursts seen (%u recorded near the enemy), mean miss %.1f m, %u enemy hit, tube %.2f deg off the enemy's "
                "bearing at %.1f deg elevation\n",
                out.setUpAtMs, out.firstRoundAtMs, out.firstRoundAtMs - out.setUpAtMs, out.roundTimesMs.size(),
                roundsWithin(out.roundTimesMs, out.firstRoundAtMs, 60000), out.missMetres.size(), out.blastsNearEnemy, meanMiss,
                out.enemyHit, out.layErrorAtFirstRound * 180.0f / kMortarPi,
                out.elevationAtFirstRound * 180.0f / kMortarPi);
    for (size_t i = 0; i < out.missMetres.size(); ++i) std::printf("  burst %zu: %.1f m off\n", i, out.missMetres[i]);
    ASSERT_GT(out.setUpAtMs, 0u);
    ASSERT_GT(out.firstRoundAtMs, out.setUpAtMs) << "the set-up mortar fired";
    EXPECT_GE(out.roundTimesMs.size(), 3u);
    EXPECT_EQ(out.roundsLaunched, out.roundTimesMs.size()) << "every round fired flew as a projectile";
    EXPECT_GE(out.firingRecords, out.roundTimesMs.size()) << "each shot's state is recorded";
    EXPECT_GE(out.fireCues, out.roundTimesMs.size()) << "each shot is heard at the piece";
    EXPECT_GE(out.blastsNearEnemy, out.missMetres.size() - 1) << "the series burst among them, recorded";
    EXPECT_GT(out.enemyHit, 0u) << "and hurt them";
    ASSERT_FALSE(out.missMetres.empty());
    EXPECT_LT(*std::min_element(out.missMetres.begin(), out.missMetres.end()), 40.0f) << "a round burst near them";
    EXPECT_LT(meanMiss, 0.4f * kMortarEnemyRange);
    EXPECT_LT(out.layErrorAtFirstRound, 0.035f) << "the tube was laid on the enemy's bearing";
    EXPECT_GE(out.elevationAtFirstRound, 0.7853982f) << "at a high angle";
}

// The light mortar's least range: the ground its high-angle rounds cannot reach.
TEST_F(MortarFireTest, TheLightMortarHasALeastRangeInsideItsReach) {
    auto mortar = std::make_unique<Mortar>(kLightMortarRow, nullptr, 0);
    const uint32_t type = mortar->defaultAmmunitionType();
    std::printf("least range %.1f m, reach %.1f m\n", mortar->minimumRange(type), mortar->maximumRange(type));
    EXPECT_GT(mortar->minimumRange(type), 0.0f);
    EXPECT_LT(mortar->minimumRange(type), kMortarEnemyRange);
    EXPECT_GT(mortar->maximumRange(type), kMortarEnemyRange);
}

// A mortar team that cannot reach its enemy, or has nothing to fire, sets up
// and stays silent. (The least range is the soldiers' own test: a team placed
// 10 m from its enemy is mixed up with it.)
struct SilentCase {
    const char* name;
    MortarSetUp setUp;
};
class MortarSilentTest : public MortarFireTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(MortarSilentTest, TheMortarDoesNotFire) {
    env.mode = env.stored = 1;
    const MortarOutcome out = run(kMortarSeed, GetParam().setUp, 90000);
    if (!out.ran) GTEST_SKIP() << "no village map or no open ground " << GetParam().setUp.range << " m long";
    std::printf("%s: set up at %u ms, %zu rounds\n", GetParam().name, out.setUpAtMs, out.roundTimesMs.size());
    EXPECT_GT(out.setUpAtMs, 0u) << "the halted team set its mortar up";
    EXPECT_TRUE(out.roundTimesMs.empty());
    EXPECT_EQ(out.roundsLaunched, 0u);
}

MortarSetUp silentAt(float range, int32_t rounds) {
    MortarSetUp s;
    s.range = range;
    s.rounds = rounds;
    return s;
}

INSTANTIATE_TEST_SUITE_P(MortarOutOfReach, MortarSilentTest,
                         ::testing::Values(SilentCase{"beyond its reach", silentAt(560.0f, kMortarRounds)},
                                           SilentCase{"without rounds", silentAt(kMortarEnemyRange, 0)}),
                         [](const ::testing::TestParamInfo<SilentCase>& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

// Red's three-man mortar team stands beside a red rifle team that sees a blue
// team 250 m off. The mission that team calls on the mortar team's own piece
// (its fire-control object) is fired by the crew: the tube set up and laid on
// the mission's ground, and its rounds fired there until the mission is done.
TEST_F(MortarFireTest, AMissionARedSpotterCallsOnARedMortarTeamIsFiredByItsCrew) {
    env.mode = env.stored = 1;
    Stage st;
    if (!stage(kMortarSeed, redMortar(), st)) {
        endStage(st);
        GTEST_SKIP() << "no village map or no open ground in the data";
    }
    Battle& b = *st.battle;
    ASSERT_TRUE(mortarSightOpen(b, st.from, st.to));
    // Set up first: a packed piece is refused, as a battery out of action.
    const ArmedPiece armed = armFireControl(st);
    ASSERT_NE(st.crew->supportAsset, nullptr) << "a team serving a mortar of the piece table has its fire control";
    SupportAsset* asset = armed.asset;
    ASSERT_NE(asset, nullptr);
    Team* spotter = armed.spotter;
    ASSERT_NE(spotter, nullptr);
    const auto step = [&](uint32_t ms) { advance(b, ms); };
    ASSERT_TRUE(st.mortar->isDeployed()) << "the halted team set its mortar up";
    ASSERT_EQ(asset->requestStatus(4, spotter), RequestStatus::Ready);

    const FireMission m = pointMission(b, *spotter, *asset, st.to);
    const uint32_t missionRounds = m.rounds;
    ASSERT_GT(missionRounds, 0u);
    BattleAiWorld ai(b, b.ensureComputerPlayer());
    EXPECT_TRUE(ai.supportReaches(*asset, st.to)) << "250 m is within the mortar's reach";
    const Vec3 far = st.from + (st.to - st.from) * 12.0f;
    EXPECT_FALSE(ai.supportReaches(*asset, far)) << "3 km is not";
    ai.callMission(*asset, m);
    ASSERT_TRUE(asset->pending || asset->isEngaged()) << "the piece took the mission";

    // Every round the gunner fires while the mission runs is counted, and
    // where it bursts.
    std::map<const Projectile*, Vec3> inFlight;
    std::vector<float> missMetres;
    uint32_t launched = 0, sawEffect = 0;
    bool ended = false;
    for (uint32_t t = 0; t < 300000 && !ended; t += kMortarStepMs) {
        step(kMortarStepMs);
        if (asset->firePhase == kPhaseEffect) ++sawEffect;
        trackRounds(b, st, st.to, inFlight, launched, missMetres);
        ended = sawEffect > 0 && !asset->pending && !asset->isEngaged();
    }
    std::printf("mission of %u rounds: %u launched, ended %d, phase %u, mean miss %.1f m\n", missionRounds, launched,
                ended ? 1 : 0, asset->firePhase, double(meanOf(missMetres)));
    EXPECT_GT(sawEffect, 0u) << "the piece fired for effect";
    EXPECT_TRUE(ended) << "and the mission ran out";
    EXPECT_GE(launched, 1u) << "the crew fired the mission's rounds";
    ASSERT_FALSE(missMetres.empty());
    EXPECT_LT(*std::min_element(missMetres.begin(), missMetres.end()), 60.0f) << "on the mission's ground";
    EXPECT_EQ(st.crew->command.kind, kCommandNone) << "the team's support-area command ends with the mission";
    for (Soldier* s : spotter->soldiers) s->primaryWeapon = s->secondaryWeapon = nullptr;
    endStage(st);
}

// The red crew is already firing at the blue team it sees when the spotter
// calls a point mission on other ground, 250 m from that team. Once the piece
// fires for effect the crew lays it on the mission's point: those rounds burst
// there, inside the aim error its adjustment left and the piece's dispersion,
// and none of them falls on the crew's own target.
TEST_F(MortarFireTest, AMissionCalledWhileTheCrewFiresAtWhatItSeesTakesThePiece) {
    env.mode = env.stored = 1;
    Stage st;
    if (!stage(kMortarSeed, redMortar(), st)) {
        endStage(st);
        GTEST_SKIP() << "no village map or no open ground in the data";
    }
    Battle& b = *st.battle;
    const ArmedPiece armed = armFireControl(st);
    SupportAsset* asset = armed.asset;
    ASSERT_NE(asset, nullptr);
    ASSERT_NE(armed.spotter, nullptr);
    ASSERT_TRUE(st.mortar->isDeployed()) << "the halted team set its mortar up";

    // The crew takes up the enemy it sees on its own.
    std::map<const Projectile*, Vec3> atEnemy;
    std::vector<float> ownMiss;
    uint32_t ownLaunched = 0;
    for (uint32_t t = 0; t < 120000 && ownLaunched < 2; t += kMortarStepMs) {
        advance(b, kMortarStepMs);
        trackRounds(b, st, st.to, atEnemy, ownLaunched, ownMiss);
    }
    ASSERT_GE(ownLaunched, 2u) << "the crew fires at the enemy it sees";

    // The mission's point: the enemy's place turned about the piece, as far
    // from the piece and inside the map.
    const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
    Vec3 point;
    bool found = false;
    for (float turn : {1.0472f, -1.0472f, 1.5708f, -1.5708f}) {
        const Vec3 d = st.to - st.from;
        point = st.from + Vec3(d.x * std::cos(turn) - d.y * std::sin(turn), d.x * std::sin(turn) + d.y * std::cos(turn), 0.0f);
        if (point.x > 20.0f && point.y > 20.0f && point.x < sizeX - 20.0f && point.y < sizeY - 20.0f) {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found) << "no ground for the mission inside the map";
    const float pointToEnemy = std::hypot(point.x - st.to.x, point.y - st.to.y);
    ASSERT_GT(pointToEnemy, 200.0f);
    BattleAiWorld ai(b, b.ensureComputerPlayer());
    ASSERT_TRUE(ai.supportReaches(*asset, point));
    ai.callMission(*asset, pointMission(b, *armed.spotter, *asset, point));
    ASSERT_TRUE(asset->pending || asset->isEngaged()) << "the piece took the mission";

    // Each round from now on: whether it left the tube while the piece fired
    // for effect, the aim error the mission held then, and where it burst.
    struct Round {
        Vec3 last;
        bool forEffect = false;
        float aimError = 0.0f;
    };
    std::map<const Projectile*, Round> flying;
    std::vector<Round> burst;
    uint32_t sawEffect = 0, effectFor = 0;
    bool ended = false;
    // On until the mission has run out and its last round has burst.
    for (uint32_t t = 0, after = 0; t < 400000 && after < 60000 && !(ended && flying.empty()); t += kMortarStepMs) {
        advance(b, kMortarStepMs);
        if (asset->firePhase == kPhaseEffect) {
            ++sawEffect;
            effectFor += kMortarStepMs;
        } else {
            effectFor = 0;
        }
        // A round leaves the tube a while after the crew fires it: one that
        // leaves as the mission takes the piece was fired before.
        const bool forEffect = effectFor > kCrewFireOrderDelayMs + kMortarStepMs;
        std::set<const Projectile*> seen;
        for (const Projectile* p : b.projectiles)
            if (p && p->firer == st.gunner && st.mortar->ammunitionIndex(p->ammunitionType) >= 0) {
                seen.insert(p);
                auto it = flying.find(p);
                if (it == flying.end()) {
                    const float error = std::fabs(aimErrorDistance(asset->errorLevel));
                    it = flying.emplace(p, Round{Vec3(), forEffect, error}).first;
                }
                it->second.last = p->WorldObject::position;
            }
        for (auto it = flying.begin(); it != flying.end();)
            if (seen.count(it->first)) {
                ++it;
            } else {
                burst.push_back(it->second);
                it = flying.erase(it);
            }
        ended = sawEffect > 0 && !asset->pending && !asset->isEngaged();
        if (ended) after += kMortarStepMs;
    }
    uint32_t forEffect = 0;
    for (const Round& r : burst) {
        if (!r.forEffect) continue;
        ++forEffect;
        const float fromPoint = std::hypot(r.last.x - point.x, r.last.y - point.y);
        const float fromEnemy = std::hypot(r.last.x - st.to.x, r.last.y - st.to.y);
        std::printf("  round for effect: %.1f m from the mission's point (aim error %.1f m), %.1f m from the crew's "
                    "own target\n",
                    fromPoint, r.aimError, fromEnemy);
        EXPECT_LT(fromPoint, r.aimError + asset->dispersion() + kMortarMissionCellSlack)
            << "a round for effect bursts at the mission's point";
        EXPECT_GT(fromEnemy, 0.5f * pointToEnemy) << "not at the crew's own target";
    }
    std::printf("%zu rounds after the call, %u for effect; mission ended %d\n", burst.size(), forEffect, ended ? 1 : 0);
    EXPECT_GT(sawEffect, 0u) << "the piece fired for effect";
    EXPECT_GT(forEffect, 0u) << "and the crew fired the mission's rounds";
    EXPECT_TRUE(ended) << "until the mission ran out";
    for (Soldier* s : armed.spotter->soldiers) s->primaryWeapon = s->secondaryWeapon = nullptr;
    endStage(st);
}

// The crew's pace follows the men left to serve the piece: a three-man mortar
// with its team whole keeps its full rate; with one man left, a third of it.
TEST_F(MortarFireTest, AMortarCrewCutBelowItsNeedKeepsAShareOfItsRate) {
    constexpr uint32_t kThreeManMortarRow = 1;
    MortarSetUp setUp;
    setUp.row = kThreeManMortarRow;
    Stage st;
    if (!stage(kMortarSeed, setUp, st)) {
        endStage(st);
        GTEST_SKIP() << "no village map or no open ground in the data";
    }
    SoldierCombatWorld* fight = soldierCombatWorld();
    ASSERT_NE(fight, nullptr);
    const float full = float(st.mortar->sustainedRate());
    ASSERT_EQ(st.mortar->crewPositionCount(), 3u);
    EXPECT_FLOAT_EQ(fight->crewRate(*st.gunner), full);
    uint32_t left = uint32_t(st.crew->soldiers.size());
    for (Soldier* s : st.crew->soldiers)
        if (s != st.gunner && left > 1) {
            s->timeOutOfAction = 1;
            --left;
        }
    EXPECT_FLOAT_EQ(fight->crewRate(*st.gunner), full / 3.0f);
    endStage(st);
}

// The minute is computed with the mortar team halted before the enemy and
// replayed from the turn's start: the replay sets the mortar up, lays and
// fires it from the records the computation posted and ends where it did.
TEST_F(MortarFireTest, AComputedMinuteAndItsReplayEndAlike) {
    Stage st;
    if (!stage(kMortarSeed, {}, st)) {
        endStage(st);
        GTEST_SKIP() << "no village map or no open ground in the data";
    }
    Battle& b = *st.battle;
    EventJournal::clearCurrent();
    struct Computed {
        Battle* battle = nullptr;
        const DeployedWeapon* part = nullptr;
        const Soldier* gunner = nullptr;
        bool seen = false;
        int32_t roundsLeft = 0;
        BattleFingerprint fingerprint;
        std::string piece;
    } computed{&b, st.part, st.gunner};
    const int32_t roundsAtStart = st.gunner->ammunition.count(st.mortar->defaultAmmunitionType());
    TurnPlayback::observeComputedTurns(
        [](void* context) {
            auto& m = *static_cast<Computed*>(context);
            m.seen = true;
            m.fingerprint = battleStateFingerprint(*m.battle);
            m.piece = pieceState(*m.part);
            const Weapon& w = m.part->equipment();
            m.roundsLeft = m.gunner->ammunition.count(w.defaultAmmunitionType()) + std::max(w.roundsLoaded, 0);
        },
        &computed);
    b.phase = 11;
    b.enterPhase(false);  // computes the minute, then enters the replay row
    TurnPlayback::observeComputedTurns(nullptr, nullptr);
    ASSERT_TRUE(computed.seen);
    std::printf("computed: %s, %d rounds fired\n", computed.piece.c_str(), roundsAtStart - computed.roundsLeft);
    EXPECT_NE(computed.piece.find("set up"), std::string::npos);
    EXPECT_LT(computed.roundsLeft, roundsAtStart) << "and fired within the minute";

    b.replayTo(b.turnEnd);
    const BattleFingerprint replayed = battleStateFingerprint(b);
    // Smoke drifts by the replay's own slices: it is not the mortar's to agree on.
    static constexpr const char* kSmokeApart[] = {"smoke"};
    const FingerprintComparison comparison =
        compareFingerprints(computed.fingerprint, replayed, FingerprintCheck::Replay, kSmokeApart);
    EXPECT_TRUE(comparison.agrees()) << comparison.report() << "\n"
                                     << replayed.describe() << " / " << computed.fingerprint.describe();
    EXPECT_EQ(pieceState(*st.part), computed.piece);
    endStage(st);
}

// A piece knocked out leaves its gunner's hands; he keeps his rifle.
TEST_F(MortarFireTest, AKnockedOutMortarLeavesItsGunnersHands) {
    Stage st;
    if (!stage(kMortarSeed, {}, st)) {
        endStage(st);
        GTEST_SKIP() << "no village map or no open ground in the data";
    }
    Weapon* rifle = st.gunner->secondaryWeapon;
    st.part->knockOut(nullptr);
    EXPECT_EQ(st.part->state(), DeployedWeaponState::KnockedOut);
    EXPECT_EQ(st.gunner->primaryWeapon, nullptr);
    EXPECT_EQ(st.part->owner(), nullptr);
    EXPECT_EQ(st.gunner->secondaryWeapon, rifle);
    endStage(st);
}

// Snow of the mission's deepest cover sinks a piece 0.17 m on the soft-cover
// (snow) rows; on any other ground, gravel among it, not at all, nor without
// snow.
TEST_F(MortarFireTest, APieceSinksIntoSnowOnlyOnTheDeepCoverTerrain) {
    Stage st;
    if (!stage(kMortarSeed, {}, st)) {
        endStage(st);
        GTEST_SKIP() << "no village map or no open ground in the data";
    }
    Battle& b = *st.battle;
    auto* world = dynamic_cast<BattleCrewServedWorld*>(&crewServedWorld());
    ASSERT_NE(world, nullptr);
    // Two open tiles outside houses and off bridges: one snowed over, one of gravel.
    std::vector<Vec3> open;
    for (int32_t y = 2; y < b.map->tileRows - 2 && open.size() < 2; y += 2)
        for (int32_t x = 2; x < b.map->tileRowLength - 2 && open.size() < 2; x += 2) {
            const Vec3 p(float(x), float(y), 0.0f);
            if (!world->isRaisedCell(p) && terrainTypeTable[b.map->terrainAt(x, y)].openGround) open.push_back(p);
        }
    ASSERT_EQ(open.size(), 2u);
    const Vec3 deep = open[0], gravel = open[1];
    const uint32_t deepWas = b.map->terrainAt(int32_t(deep.x), int32_t(deep.y));
    const uint32_t gravelWas = b.map->terrainAt(int32_t(gravel.x), int32_t(gravel.y));
    b.map->setTerrain(int32_t(deep.x), int32_t(deep.y), 47);      // dirt snow
    b.map->setTerrain(int32_t(gravel.x), int32_t(gravel.y), 4);   // gravel
    b.groundCoverClass = 3;
    EXPECT_EQ(world->groundCoverDepthAt(Vec3(-50.0f, -50.0f, 0.0f)), 0.0f) << "off the map";
    EXPECT_EQ(world->groundCoverDepthAt(gravel), 0.0f) << "gravel is no soft cover";
    EXPECT_FLOAT_EQ(world->groundCoverDepthAt(deep), 0.17f);
    b.groundCoverClass = 1;
    EXPECT_FLOAT_EQ(world->groundCoverDepthAt(deep), 0.05f) << "thin snow";
    b.groundCoverClass = 0;
    EXPECT_EQ(world->groundCoverDepthAt(deep), 0.0f) << "no snow";
    b.map->setTerrain(int32_t(deep.x), int32_t(deep.y), deepWas);
    b.map->setTerrain(int32_t(gravel.x), int32_t(gravel.y), gravelWas);
    b.groundCoverClass = 0;
    endStage(st);
}

}  // namespace

namespace {

// What a team's fire control shows of its mission, to the bit.
struct MissionState {
    bool pending = false;
    uint32_t firePhase = 0;
    int32_t adjustingRoundsLeft = 0, roundsLeft = 0, errorLevel = 0;
    Vec3 aimPoint, targetPoint;
    bool operator==(const MissionState&) const = default;
};
MissionState missionStateOf(const SupportAsset& a) {
    return {a.pending, a.firePhase, a.adjustingRoundsLeft, a.roundsLeft, a.errorLevel, a.aimPoint, a.targetPoint};
}
std::string describe(const MissionState& m) {
    std::ostringstream o;
    o << "pending " << m.pending << " phase " << m.firePhase << " adjusting " << m.adjustingRoundsLeft << " rounds "
      << m.roundsLeft << " error " << m.errorLevel << " aim " << m.aimPoint.x << ',' << m.aimPoint.y;
    return o.str();
}

// A red mortar team fires a mission a red spotter called; the battle is saved
// while the piece fires for effect with rounds still to go, goes on for a
// while, and the saved battle is loaded into a fresh one.
class MortarSavedMission : public MortarFireTest {
protected:
    struct Saved {
        MissionState atSave, goneOn;
        uint64_t ownerId = 0;
        uint64_t pieceId = 0;
        BattleFingerprint never;
    };
    Team* loadedCrew = nullptr;
    static constexpr uint32_t kStepMs = kMortarStepMs;
    static constexpr uint32_t kSmokeBeforeSaveMs = 2500;
    void step(Battle& battle, uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += kStepMs) {
            env.setGameTime(env.gameTime() + kStepMs);
            clock.advance(kStepMs);
            battle.update(kStepMs);
            if (timerQueue) timerQueue->runFor(0);
        }
    }
    // False (with the reason in skip) when the data cannot stage it; the
    // loaded battle is then the current one and its crew's asset `loadedAsset`.
    // inSmoke: the battle is saved while the smoke of the bursts drifts and
    // its sight lines look at it.
    bool saveAndLoad(uint32_t goOnMs, Saved& out, SupportAsset*& loadedAsset, std::string& skip,
                     bool inSmoke = false) {
        Stage st;
        if (!stage(kMortarSeed, redMortar(), st)) {
            endStage(st);
            skip = "no village map or no open ground in the data";
            return false;
        }
        Battle& b = *st.battle;
        for (uint32_t type : st.mortar->requiredPartTypes())
            if (type) teamWorld().addCarriedItem(st.crew->soldiers.back(), type, 1);
        // The piece reached the crew after the team was made: the team serves
        // it as a team made with it would.
        st.crew->servedWeapon = teamWorld().weaponWorldPart(st.mortar);
        st.crew->attachSupportAsset(nullptr);
        SupportAsset* asset = st.crew->supportAsset ? st.crew->supportAsset->asset() : nullptr;
        const float facing = std::atan2(st.to.y - st.from.y, st.to.x - st.from.x);
        Team* spotter = placeTeam(b, 1, st.from + Vec3(-std::sin(facing), std::cos(facing), 0.0f) * 12.0f, facing, 11);
        EXPECT_TRUE(asset && spotter);
        if (!asset || !spotter) return false;
        // The test's own rifles are no items of the battle and would not be
        // saved: the men take rifles of the battle's in their place.
        for (Team* t : {spotter, st.crew, st.enemy})
            for (Soldier* s : t->soldiers)
                for (Weapon** slot : {&s->primaryWeapon, &s->secondaryWeapon})
                    if (std::any_of(rifles.begin(), rifles.end(), [&](const auto& r) { return r.get() == *slot; })) {
                        *slot = soldierWorld().createWeapon(kMortarRifleRow, *s, 5);
                        if (*slot) (*slot)->setOwner(s);
                    }
        b.phase = kContinuousRow;
        EventJournal::clearCurrent();
        for (uint32_t waited = 0; waited < 120000 && !st.mortar->isDeployed(); waited += 1000) step(b, 1000);
        EXPECT_EQ(asset->requestStatus(4, spotter), RequestStatus::Ready);
        BattleAiWorld(b, b.ensureComputerPlayer()).callMission(*asset, pointMission(b, *spotter, *asset, st.to));
        for (uint32_t t = 0; t < 300000 && !(asset->firePhase == kPhaseEffect && asset->roundsLeft > 1); t += kStepMs)
            step(b, kStepMs);
        // A few seconds into the smoke, so that its sight answers were made
        // before the save: smoke drifting for 2.5 s on end while rounds are
        // still to come (a single burst's puff may be gone sooner).
        uint32_t smokeMs = 0;
        for (uint32_t t = 0; inSmoke && t < 120000 && smokeMs < kSmokeBeforeSaveMs; t += kStepMs) {
            step(b, kStepMs);
            smokeMs = !b.obscurants.empty() && asset->roundsLeft > 1 ? smokeMs + kStepMs : 0;
        }
        if (inSmoke) EXPECT_FALSE(b.obscurants.empty()) << "smoke drifts as the battle is saved";
        EXPECT_EQ(asset->firePhase, kPhaseEffect) << "the mission reached fire for effect";
        EXPECT_GT(asset->roundsLeft, 1);

        const uint32_t clockAtSave = env.gameTime(), testClockAtSave = clock.gameTime;
        MemoryStream saved(1 << 20);
        b.writeState(saved);
        const std::vector<uint8_t> bytes(saved.data(), saved.data() + saved.size());
        out.atSave = missionStateOf(*asset);
        const Unit* owner = asset->missionOwner();
        out.ownerId = owner ? owner->id : 0;
        out.pieceId = st.mortar->id();
        std::srand(17);
        step(b, goOnMs);
        out.goneOn = missionStateOf(*asset);
        out.never = battleStateFingerprint(b);
        // The battle never saved goes; the gunner's mortar is the battle's own.
        for (Team* t : {spotter, st.crew, st.enemy})
            for (Soldier* s : t->soldiers) s->primaryWeapon = s->secondaryWeapon = nullptr;

        Battle& loaded = make(kStartPlaceholderRow);
        rifles.clear();
        MemoryStream in(uint32_t(bytes.size() + 1));
        in.write(bytes.data(), uint32_t(bytes.size()));
        in.rewind();
        EXPECT_EQ(loaded.readState(in, kBattleStateVersion), BattleStateResult::Ok);
        dressSavedBattle(loaded, missionOfSavedBattle(loaded.mission));
        env.setGameTime(clockAtSave);
        clock.gameTime = testClockAtSave;
        loaded.finishLoading(false, false);
        loadedAsset = nullptr;
        for (Team* t : loaded.primaryTeams)
            if (t && t->supportAsset) {
                loadedAsset = t->supportAsset->asset();
                loadedCrew = t;
            }
        EXPECT_NE(loadedAsset, nullptr) << "the loaded crew keeps its fire control";
        std::srand(17);
        return loadedAsset != nullptr;
    }
};

}  // namespace

// The loaded piece holds the mission as it was saved: the same phase, rounds
// still to fire, adjustment and aim, for the same spotter.
TEST_F(MortarSavedMission, AMortarTeamSavedMidMissionComesBackWithItsMission) {
    env.mode = env.stored = 1;
    Saved saved;
    SupportAsset* again = nullptr;
    std::string skip;
    if (!saveAndLoad(0, saved, again, skip)) {
        discard();
        if (!skip.empty()) GTEST_SKIP() << skip;
        return;
    }
    EXPECT_EQ(missionStateOf(*again), saved.atSave) << describe(missionStateOf(*again)) << " / " << describe(saved.atSave);
    ASSERT_NE(again->missionOwner(), nullptr) << "the mission is still the spotter's";
    EXPECT_EQ(again->missionOwner()->id, saved.ownerId);
    // The crew knows its piece again (its men go on serving it).
    ASSERT_NE(loadedCrew, nullptr);
    ASSERT_NE(loadedCrew->servedWeapon, nullptr) << "the loaded crew lost its piece";
    EXPECT_EQ(static_cast<const DeployedWeapon*>(loadedCrew->servedWeapon)->equipment().id(), saved.pieceId);
    discard();
}

// Some time on, the loaded piece has fired the same rounds of the mission and
// the loaded battle stands as the one never saved.
struct GoingOn {
    uint32_t goOnMs;
    bool inSmoke;  // saved while the bursts' smoke drifts
};
class MortarSavedMissionGoingOn : public MortarSavedMission, public ::testing::WithParamInterface<GoingOn> {};

TEST_P(MortarSavedMissionGoingOn, AMortarTeamSavedMidMissionCarriesItOnWhenLoaded) {
    env.mode = env.stored = 1;
    const GoingOn& p = GetParam();
    Saved saved;
    SupportAsset* again = nullptr;
    std::string skip;
    if (!saveAndLoad(p.goOnMs, saved, again, skip, p.inSmoke)) {
        discard();
        if (!skip.empty()) GTEST_SKIP() << skip;
        return;
    }
    ASSERT_LT(saved.goneOn.roundsLeft, saved.atSave.roundsLeft) << "the piece fired on in the battle never saved";
    step(*battle, p.goOnMs);
    EXPECT_EQ(missionStateOf(*again), saved.goneOn) << describe(missionStateOf(*again)) << " / " << describe(saved.goneOn);
    const BattleFingerprint after = battleStateFingerprint(*battle);
    EXPECT_EQ(after, saved.never) << after.describe() << " / " << saved.never.describe();
    discard();
}

// Half a minute; a full minute from a save in the smoke, long enough for the
// smoke's sight answers to be retired several times after the load.
INSTANTIATE_TEST_SUITE_P(AfterTheLoad, MortarSavedMissionGoingOn,
                         ::testing::Values(GoingOn{30000, false}, GoingOn{60000, true}),
                         [](const ::testing::TestParamInfo<GoingOn>& info) {
                             return std::to_string(info.param.goOnMs / 1000) + "s" +
                                    (info.param.inSmoke ? "SavedInSmoke" : "");
                         });
