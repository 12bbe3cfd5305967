// A team issued a machine gun on a tripod in a battle on the village map: it
// sets the gun up when it halts (the tripod comes from the member who carries
// it), the gun enters the battle's map list and its records are posted; set
// up, the gunner fires it at the enemy in front; ordered to move, the team
// packs the gun and hands the tripod back to a member. The same seed gives the
// same battle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/crew_served/battle_crew_served_world.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "battle/turns/state_fingerprint.h"
#include "battle/turns/turn_playback.h"
#include "core/time/game_timer.h"
#include "engine/engine_test_clock.h"
#include "journal/event_journal.h"
#include "journal/records/weapon/deployed_weapon_records.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/orders/waypoint.h"
#include "units/team/team.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/crew_served/crew_served_weapons.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/small_arms.h"

namespace {

constexpr uint32_t kCrewTeamStepMs = 50;
// A machine gun on a tripod (the tripod is carried item 4) and a rifle.
constexpr uint32_t kCrewTeamGunRow = 20;
constexpr uint32_t kCrewTeamTripodItem = 4;
constexpr uint32_t kCrewTeamRifleRow = 80;
// A light mortar: one man carries and serves it, it needs no parts.
constexpr uint32_t kCrewTeamMortarRow = 3;
constexpr int32_t kCrewTeamGunRounds = 1000;
constexpr float kCrewTeamEnemyRange = 250.0f;
// The set-up takes the gun's set-up time (about 20 s for a regular crew); the
// team holds for this long before it is ordered on.
constexpr uint32_t kCrewTeamHoldMs = 90000;
constexpr uint32_t kCrewTeamMoveMs = 60000;
// A move this long is packed for (a short hop keeps the gun set up).
constexpr float kCrewTeamMoveMetres = 50.0f;
constexpr uint32_t kCrewTeamSeed = 3;

bool crewTeamSightOpen(Battle& b, const Vec3& from, const Vec3& to) {
    float visibility = 0.0f;
    return battleSightLine(b, from, 0, to, 0, 0, &visibility) && visibility >= 1.0f;
}

// A stretch of open ground: the gun's place, the enemy 250 m ahead in plain
// sight, and room to move 50 m back.
bool crewTeamGround(Battle& b, Vec3& from, Vec3& to) {
    const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
    for (float cy = 140.0f; cy < sizeY - 140.0f; cy += 40.0f)
        for (float cx = 140.0f; cx < sizeX - 140.0f; cx += 40.0f)
            for (int32_t degrees = 0; degrees < 180; degrees += 30) {
                const float a = float(degrees) * 3.14159265f / 180.0f;
                const Vec3 half(std::cos(a) * kCrewTeamEnemyRange * 0.5f, std::sin(a) * kCrewTeamEnemyRange * 0.5f,
                                0.0f);
                from = Vec3(cx, cy, 0.0f) - half;
                to = Vec3(cx, cy, 0.0f) + half;
                const Vec3 back = from - half * (kCrewTeamMoveMetres / (0.5f * kCrewTeamEnemyRange));
                using battletest::OpenGround;
                if (battletest::openGroundAround(b, from, 6, OpenGround::Walkable) &&
                    battletest::openGroundAround(b, to, 6, OpenGround::Walkable) &&
                    battletest::openGroundAround(b, back, 4, OpenGround::Walkable) &&
                    crewTeamSightOpen(b, from, to) && crewTeamSightOpen(b, to, from))
                    return true;
            }
    return false;
}

struct CrewTeamOutcome {
    bool ran = false;
    uint32_t setUpAtMs = 0;        // 0: never
    uint32_t firstShotSetUpAtMs = 0;  // the set-up gun's first round gone, 0: never
    uint32_t roundsFiredSetUp = 0;
    bool inMapListWhenSetUp = false;
    bool tripodOnGunWhenSetUp = false;
    bool crewLinkedWhenSetUp = false;  // the piece's world finds the team and its men in action
    uint32_t packedAtMs = 0;       // 0: never packed after the move order
    bool inPackedListAfterMove = false;
    bool tripodCarriedAfterMove = false;
    float movedMetres = 0.0f;
    uint32_t stateRecordsUp = 0, stateRecordsDown = 0;
    BattleFingerprint fingerprint;
};

class CrewTeamBattleTest : public battletest::RiflemanBattleFixture {
protected:
    static void SetUpTestSuite() { precomputeRangeTablesAt(true, 0); }
    static void TearDownTestSuite() { resetWeaponRangeTables(); }

    Team* placeTeam(Battle& b, uint32_t side, const Vec3& at, float facing, int32_t number, bool armed) {
        Team* team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(side), number, at, facing);
        // The enemy stands unloaded: it is there to be fired at.
        if (team) battletest::armRifles(b, *team, {kCrewTeamRifleRow, armed, 0, 2u}, &rifles);
        return team;
    }

    static void countStateRecords(uint16_t id, CrewTeamOutcome& out) {
        out.stateRecordsUp = out.stateRecordsDown = 0;
        for (const auto& r : currentEventQueue) {
            if (r->type() != DeployedWeaponStateRecord::kType) continue;
            const auto& state = static_cast<const DeployedWeaponStateRecord&>(*r);
            if (state.subjectId != id) continue;
            ++(state.inBattle ? out.stateRecordsUp : out.stateRecordsDown);
        }
    }

    // The village battle seeded, the gun team at one end of the open stretch
    // and the enemy at the other; the second man is issued the gun through the
    // battle's kit and the third carries its tripod.
    struct Stage {
        Battle* battle = nullptr;
        Team* crew = nullptr;
        Team* enemy = nullptr;
        Soldier* gunner = nullptr;
        Weapon* gun = nullptr;
        DeployedWeapon* part = nullptr;
        Vec3 from, to;
    };
    enum class Piece { TripodGun, LightMortar };
    bool stage(uint32_t seed, Stage& out, Piece piece = Piece::TripodGun) {
        Battle* started = startSeededVillage(seed);
        if (!started) return false;
        Battle& b = *started;
        out.battle = &b;
        if (!crewTeamGround(b, out.from, out.to)) return false;
        const float facing = std::atan2(out.to.y - out.from.y, out.to.x - out.from.x);
        out.crew = placeTeam(b, 0, out.from, facing, 7, true);
        out.enemy = placeTeam(b, 1, out.to, facing + 3.14159265f, 9, false);
        if (!out.crew || !out.enemy || out.crew->soldiers.size() < 3) return false;
        Soldier* gunner = out.gunner = out.crew->soldiers[1];
        Soldier* bearer = out.crew->soldiers[2];
        Weapon* gun = out.gun = piece == Piece::TripodGun
                                    ? soldierWorld().createWeapon(kCrewTeamGunRow, *gunner, 5)
                                    : soldierWorld().createMortar(kCrewTeamMortarRow, *gunner);
        if (!gun || !(out.part = gun->worldPart())) return false;
        gunner->secondaryWeapon = gunner->primaryWeapon;
        gunner->primaryWeapon = gun;
        gun->setOwner(gunner);
        const uint32_t rounds = gun->defaultAmmunitionType();
        gun->loadAmmunition(rounds, std::max(gun->roundsPerLoad(), 1));
        gunner->ammunition.add(rounds, kCrewTeamGunRounds);
        if (piece == Piece::LightMortar) return true;
        CarriedItem* tripod = soldierWorld().createCarriedItem(kCrewTeamTripodItem, *bearer);
        if (!tripod) return false;
        bearer->carriedItems.push_back(tripod);
        return true;
    }
    // The soldiers let go of the test's rifles before the battle goes.
    void endStage(Stage& st) {
        for (Team* t : {st.crew, st.enemy})
            if (t)
                for (Soldier* s : t->soldiers) s->primaryWeapon = s->secondaryWeapon = nullptr;
        discard();
        rifles.clear();
    }

    CrewTeamOutcome run(uint32_t seed, Piece piece = Piece::TripodGun) {
        CrewTeamOutcome out;
        Stage st;
        if (!stage(seed, st, piece)) {
            endStage(st);
            return out;
        }
        Battle& b = *st.battle;
        Team* crew = st.crew;
        Soldier* gunner = st.gunner;
        Weapon* gun = st.gun;
        DeployedWeapon* part = st.part;
        const Vec3 from = st.from, to = st.to;
        // A round fired leaves the gun's load one short; a reload only adds.
        // (Without its tripod the gun may be fired as it is: only the rounds
        // fired from the set-up gun count here.)
        int32_t loaded = gun->roundsLoaded;
        auto countShots = [&](uint32_t now) {
            if (gun->roundsLoaded < loaded && gun->isDeployed()) {
                out.roundsFiredSetUp += uint32_t(loaded - gun->roundsLoaded);
                if (!out.firstShotSetUpAtMs) out.firstShotSetUpAtMs = now;
            }
            loaded = gun->roundsLoaded;
        };

        b.phase = kContinuousRow;
        EventJournal::clearCurrent();
        std::srand(13);
        auto step = [&] {
            env.setGameTime(env.gameTime() + kCrewTeamStepMs);
            clock.advance(kCrewTeamStepMs);
            b.update(kCrewTeamStepMs);
            if (timerQueue) timerQueue->runFor(0);
        };
        for (uint32_t t = 0; t < kCrewTeamHoldMs; t += kCrewTeamStepMs) {
            step();
            if (!out.setUpAtMs && gun->isDeployed()) {
                out.setUpAtMs = t + kCrewTeamStepMs;
                out.inMapListWhenSetUp = std::count(b.primaryWeapons.begin(), b.primaryWeapons.end(), part) == 1;
                out.tripodOnGunWhenSetUp = gun->hasRequiredParts();
                uint32_t inAction = 0;
                out.crewLinkedWhenSetUp = crewServedWorld().linkedTeamCrew(*part, inAction) &&
                                          inAction == uint32_t(crew->soldiers.size());
            }
            countShots(t + kCrewTeamStepMs);
        }

        // Ordered 50 m back: the team packs the gun before it goes.
        const Vec3 back = from - (to - from) * (kCrewTeamMoveMetres / kCrewTeamEnemyRange);
        const Vec3 startedAt = gunner->WorldObject::position;
        Waypoint w = Waypoint::toCell(1, b.map->cellAt(back).number);
        w.hasPoint = 1;
        w.pointX = back.x;
        w.pointY = back.y;
        crew->waypoints.push_back(w);
        for (uint32_t t = 0; t < kCrewTeamMoveMs; t += kCrewTeamStepMs) {
            step();
            if (!out.packedAtMs && !gun->isDeployed()) out.packedAtMs = t + kCrewTeamStepMs;
        }
        out.inPackedListAfterMove =
            std::count(b.secondaryWeapons.begin(), b.secondaryWeapons.end(), part) == 1 &&
            std::count(b.primaryWeapons.begin(), b.primaryWeapons.end(), part) == 0;
        for (Soldier* s : crew->soldiers)
            for (const CarriedItem* c : s->carriedItems)
                if (c && c->type == kCrewTeamTripodItem) out.tripodCarriedAfterMove = true;
        out.movedMetres = (gunner->WorldObject::position - startedAt).length();
        countStateRecords(part->wireId(), out);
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
    struct ComputedMinute {
        Battle* battle = nullptr;
        const DeployedWeapon* part = nullptr;
        const Soldier* gunner = nullptr;
        bool seen = false;
        int32_t roundsLeft = 0;
        BattleFingerprint fingerprint;
        std::string piece;
    };
    static void noteComputedMinute(void* context) {
        auto& m = *static_cast<ComputedMinute*>(context);
        m.seen = true;
        m.fingerprint = battleStateFingerprint(*m.battle);
        m.piece = pieceState(*m.part);
        const Weapon& gun = m.part->equipment();
        m.roundsLeft = m.gunner->ammunition.count(gun.loadedOrDefaultType()) + std::max(gun.roundsLoaded, 0);
    }

    enginetest::TestClock clock;
    std::vector<std::unique_ptr<SmallArms>> rifles;
};

TEST_F(CrewTeamBattleTest, ATeamSetsUpItsGunWhenHaltedFiresItAndPacksItToMove) {
    env.mode = env.stored = 1;
    const CrewTeamOutcome first = run(kCrewTeamSeed);
    if (!first.ran) GTEST_SKIP() << "no village map or no open ground in the data";
    std::printf("set up at %u ms, first round from it at %u ms, %u rounds fired set up; packed %u ms after the "
                "move order, moved %.1f m; state records %u up, %u down\n",
                first.setUpAtMs, first.firstShotSetUpAtMs, first.roundsFiredSetUp, first.packedAtMs, first.movedMetres,
                first.stateRecordsUp, first.stateRecordsDown);
    ASSERT_GT(first.setUpAtMs, 0u) << "the halted team set its gun up";
    EXPECT_TRUE(first.inMapListWhenSetUp) << "the set-up gun stands on the map";
    EXPECT_TRUE(first.tripodOnGunWhenSetUp) << "the tripod went from its bearer onto the gun";
    EXPECT_TRUE(first.crewLinkedWhenSetUp) << "the set-up piece counts its team's men in action";
    EXPECT_GT(first.roundsFiredSetUp, 0u) << "the set-up gun was fired at the enemy";
    EXPECT_GT(first.packedAtMs, 0u) << "ordered to move, the team packed the gun";
    EXPECT_TRUE(first.inPackedListAfterMove);
    EXPECT_TRUE(first.tripodCarriedAfterMove) << "a member carries the tripod again";
    EXPECT_GE(first.stateRecordsUp, 1u);
    EXPECT_GE(first.stateRecordsDown, 1u);

    const CrewTeamOutcome again = run(kCrewTeamSeed);
    ASSERT_TRUE(again.ran);
    EXPECT_EQ(again.setUpAtMs, first.setUpAtMs);
    EXPECT_EQ(again.roundsFiredSetUp, first.roundsFiredSetUp);
    EXPECT_EQ(again.fingerprint, first.fingerprint) << again.fingerprint.describe() << " / "
                                                    << first.fingerprint.describe();
}

// The minute is computed with the gun team halted in front of the enemy, and
// replayed from the turn's start: the replay sets the gun up, lays and fires it
// from the records the computation posted, and ends where the computation did.
TEST_F(CrewTeamBattleTest, AComputedMinuteAndItsReplayEndAlike) {
    Stage st;
    if (!stage(kCrewTeamSeed, st)) {
        endStage(st);
        GTEST_SKIP() << "no village map or no open ground in the data";
    }
    Battle& b = *st.battle;
    EventJournal::clearCurrent();
    ComputedMinute computed;
    computed.battle = &b;
    computed.part = st.part;
    computed.gunner = st.gunner;
    const int32_t roundsAtStart =
        st.gunner->ammunition.count(st.gun->loadedOrDefaultType()) + std::max(st.gun->roundsLoaded, 0);
    TurnPlayback::observeComputedTurns(noteComputedMinute, &computed);
    b.phase = 11;
    b.enterPhase(false);  // computes the minute, then enters the replay row
    TurnPlayback::observeComputedTurns(nullptr, nullptr);
    ASSERT_TRUE(computed.seen);
    std::printf("computed: %s, %d rounds fired\n", computed.piece.c_str(), roundsAtStart - computed.roundsLeft);
    EXPECT_NE(computed.piece.find("set up"), std::string::npos) << "the gun was set up within the minute";
    EXPECT_LT(computed.roundsLeft, roundsAtStart) << "and fired";

    b.replayTo(b.turnEnd);
    const BattleFingerprint replayed = battleStateFingerprint(b);
    // Smoke drifts by the replay's own slices: it is not the gun's to agree on.
    static constexpr const char* kSmokeApart[] = {"smoke"};
    const FingerprintComparison comparison =
        compareFingerprints(computed.fingerprint, replayed, FingerprintCheck::Replay, kSmokeApart);
    EXPECT_TRUE(comparison.agrees()) << comparison.report() << "\n"
                                     << replayed.describe() << " / " << computed.fingerprint.describe();
    EXPECT_EQ(pieceState(*st.part), computed.piece);
    endStage(st);
}

// A piece among trees is seen from less far than one in the open: the battle
// answers the cover of the cell it stands in, and each tree dims it by how much
// sight passes the tree, far more in bad weather.
TEST_F(CrewTeamBattleTest, APieceAmongTreesIsSeenFromLessFarThanInTheOpen) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    auto* world = dynamic_cast<BattleCrewServedWorld*>(&crewServedWorld());
    ASSERT_NE(world, nullptr);
    const BattleMap& map = *b.map;
    Vec3 open, wooded;
    bool foundOpen = false, foundWooded = false;
    for (int32_t y = 20; y < map.tileRows - 20 && !(foundOpen && foundWooded); y += 3)
        for (int32_t x = 20; x < map.tileRowLength - 20; x += 3) {
            const Vec3 p(float(x), float(y), 0.0f);
            const MapCell& cell = b.map->cellAt(p);
            if (cell.isStoreyCell() || cell.isBridgeCell()) continue;
            const TerrainType& type = terrainTypeTable[cell.terrainRow(map)];
            if (!foundOpen && cell.coverObjectCount == 0 && type.vegetationHeight == 0.0f) {
                open = p;
                foundOpen = true;
            }
            if (!foundWooded && cell.coverObjectCount > 0 && world->coverFactor(p, 0.5f) < 1.0f) {
                wooded = p;
                foundWooded = true;
            }
        }
    if (!foundOpen || !foundWooded) GTEST_SKIP() << "no open and wooded cells on the map";

    EXPECT_EQ(world->coverFactor(open, 0.5f), 1.0f);
    EXPECT_EQ(world->terrainSightingFactor(open), 1.0f);
    EXPECT_FALSE(world->isRaisedCell(open));
    const float clear = world->coverFactor(wooded, 0.5f), murky = world->coverFactor(wooded, 7.0f);
    EXPECT_GT(clear, 0.0f);
    EXPECT_LT(murky, clear) << "bad weather raises the trees' dimming to a higher power";

    EquipmentOwnerTag tag;
    tag.nation = 1;
    auto gun = createWeapon(kCrewTeamGunRow, tag, 2, nullptr);
    DeployedWeapon* part = gun->worldPart();
    ASSERT_NE(part, nullptr);
    part->place() = open;
    const float inTheOpen = part->sightingRange();
    part->place() = wooded;
    const float amongTrees = part->sightingRange();
    std::printf("seen from %.0f m in the open, %.0f m among trees\n", inTheOpen, amongTrees);
    EXPECT_LT(amongTrees, inTheOpen);
}

// A light mortar's team sets it up when halted, as the gun team does, and
// packs it at once when ordered on (it needs no parts to be gathered).
TEST_F(CrewTeamBattleTest, AMortarTeamSetsItsMortarUpWhenHaltedAndPacksItToMove) {
    env.mode = env.stored = 1;
    const CrewTeamOutcome out = run(kCrewTeamSeed, Piece::LightMortar);
    if (!out.ran) GTEST_SKIP() << "no village map or no open ground in the data";
    std::printf("mortar set up at %u ms, packed %u ms after the move order, moved %.1f m\n", out.setUpAtMs,
                out.packedAtMs, out.movedMetres);
    ASSERT_GT(out.setUpAtMs, 0u);
    EXPECT_TRUE(out.inMapListWhenSetUp);
    EXPECT_TRUE(out.crewLinkedWhenSetUp);
    EXPECT_GT(out.packedAtMs, 0u);
    EXPECT_TRUE(out.inPackedListAfterMove);
    EXPECT_GE(out.stateRecordsUp, 1u);
    EXPECT_GE(out.stateRecordsDown, 1u);
}

}  // namespace
