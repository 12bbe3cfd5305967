// Linear obstacle pieces: the model chosen for kind and shape with the mirror
// folded into it, the arms' world directions, the links between pieces, and
// the saved record with its bad-input rules.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"
#include "map/obstacles/obstacle_test_units.h"

namespace {

using obstacletest::L;

std::unique_ptr<LinearObstacle> piece(uint32_t kind, uint32_t shape, bool mirrored, uint32_t rotation, float x,
                                      float y, MapRandom& random) {
    return std::make_unique<LinearObstacle>(1, 1, kind, shape, mirrored, rotation, Vec3(x, y, 0), 77, random);
}

TEST(LinearObstacle, ModelsFoldTheMirrorIntoTheirNameOrTurn) {
    MapRandom random(3);
    std::set<uint32_t> rotations;
    std::set<std::string> names;
    for (int i = 0; i < 40; ++i) {
        auto hedge = piece(6, 1, true, 1, 0, 0, random);
        EXPECT_EQ(hedge->mirrored, 0);
        rotations.insert(hedge->rotation);
        names.insert(hedge->modelName);
    }
    EXPECT_EQ(rotations, (std::set<uint32_t>{1, 3}));
    EXPECT_EQ(names, (std::set<std::string>{"hedge-straight-1", "hedge-straight-2", "hedge-straight-3"}));

    const struct {
        uint32_t kind, shape, rotation;
        const char* name;
        uint32_t foldedRotation;
        uint8_t keepsMirror;
    } cases[] = {
        {7, 3, 1, "bocage-corner", 2, 0},       {6, 4, 0, "hedge-corner-wide", 2, 0},
        {6, 4, 1, "hedge-corner-wide", 1, 0},   {14, 5, 2, "low rubble-bend-mirror", 2, 1},
        {9, 6, 3, "fence-t", 3, 0},             {10, 7, 3, "wire-fence-t-wide", 0, 0},
        {11, 9, 0, "fence-picket-x-wide", 1, 0}, {12, 10, 2, "fence-stick-stub", 2, 0},
        {1, 3, 1, "", 1, 1},  // a wall keeps its mirror: its outline is mirrored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = piece(c.kind, c.shape, true, c.rotation, 0, 0, random);
        EXPECT_EQ(p->modelName, c.name);
        EXPECT_EQ(p->rotation, c.foldedRotation);
        EXPECT_EQ(p->mirrored, c.keepsMirror);
    }
    auto wall = piece(1, 1, false, 0, 0, 0, random);
    EXPECT_EQ(wall->sideTextureName(), "stone wall model");
    EXPECT_EQ(wall->topTextureName(), "stone wall model top");
    EXPECT_NEAR(wall->bounds.radius, std::sqrt(0.25f * 3.8f * 3.8f + 3.56f), 1e-5f);
}

TEST(LinearObstacle, TheSameSeedLaysTheSameVariantsAndFacings) {
    MapRandom a(99), b(99);
    for (int i = 0; i < 20; ++i) {
        auto p = piece(6, 1 + i % 2, false, uint32_t(i % 4), 0, 0, a);
        auto q = piece(6, 1 + i % 2, false, uint32_t(i % 4), 0, 0, b);
        EXPECT_EQ(p->modelName, q->modelName);
        EXPECT_EQ(p->rotation, q->rotation);
    }
}

TEST(LinearObstacle, ArmsAreMirroredAcrossYThenTurned) {
    MapRandom random(1);
    auto corner = piece(1, 3, true, 1, 0, 0, random);  // arms 2, 4 -> mirrored 2, 0 -> turned 4, 2
    EXPECT_EQ(corner->armOctant(0), 4u);
    EXPECT_EQ(corner->armOctant(1), 2u);
    auto t = piece(2, 6, false, 3, 0, 0, random);  // arms 0, 4, 6 turned by 6
    EXPECT_EQ(t->armOctant(0), 6u);
    EXPECT_EQ(t->armOctant(1), 2u);
    EXPECT_EQ(t->armOctant(2), 4u);
}

TEST(LinearObstacle, LinksFollowArmsHeightThicknessAndStubs) {
    MapRandom random(5);
    // A brick wall (0.35 m) runs into a stone wall (0.6 m) along x.
    auto brick = piece(3, 10, false, 0, 0, 0, random);   // stub pointing +x
    auto stone = piece(1, 10, false, 2, L, 0, random);   // stub pointing -x, back at the brick wall
    std::vector<LinearObstacle*> all = {brick.get(), stone.get()};
    for (auto* p : all) p->linkNeighbours(all, 1.0f);
    EXPECT_EQ(brick->neighbours[0], stone.get());
    EXPECT_EQ(stone->neighbours[0], nullptr);  // linked from the thinner side only

    // A stub beside a straight run's side does not count for the run.
    auto run = piece(1, 3, false, 0, 0, 0, random);          // corner: arms +y and -x
    auto sideStub = piece(1, 10, false, 0, 0, L, random);    // at +y, pointing +x (not back)
    auto backStub = piece(1, 10, false, 0, -L, 0, random);   // at -x, pointing +x (back)
    std::vector<LinearObstacle*> set = {run.get(), sideStub.get(), backStub.get()};
    run->linkNeighbours(set, 1.0f);
    EXPECT_EQ(run->neighbours[0], nullptr);
    EXPECT_EQ(run->neighbours[1], backStub.get());
    EXPECT_EQ(run->neighbours[2], nullptr);

    // Just over 0.1 m off the expected spot is too far.
    auto near = piece(1, 1, false, 0, 0, 0, random);
    auto off = piece(1, 1, false, 0, L + 0.12f, 0, random);
    auto onSpot = piece(1, 1, false, 0, -L + 0.09f, 0.05f, random);
    std::vector<LinearObstacle*> row = {near.get(), off.get(), onSpot.get()};
    near->linkNeighbours(row, 1.0f);
    const bool eastEnd = near->armOctant(0) == 0;
    EXPECT_EQ(near->neighbours[eastEnd ? 0 : 1], nullptr);
    EXPECT_EQ(near->neighbours[eastEnd ? 1 : 0], onSpot.get());
}

TEST(LinearObstacle, RecordRoundTripsAndBadRecordsAreRefused) {
    MapRandom random(8);
    auto p = std::make_unique<LinearObstacle>(2, 0, 3, 4, true, 2, Vec3(10.5f, 20.25f, 1.0f), 0xABCDEF, random);
    p->damage = 123.5f;
    p->destroyed = 1;
    p->intact = 0;
    MemoryStream s(128);
    p->save(s);
    std::vector<uint8_t> bytes(s.data(), s.data() + s.size());
    s.seek(0, kSeekStart);
    auto back = LinearObstacle::read(s, random);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(back->kind, 3u);
    EXPECT_EQ(back->shape, 4u);
    EXPECT_EQ(back->rotation, p->rotation);
    EXPECT_EQ(back->mirrored, 1);
    EXPECT_EQ(back->cellId, 0xABCDEFu);
    EXPECT_EQ(back->column, 2);
    EXPECT_EQ(back->row, 0);
    EXPECT_EQ(back->damage, 123.5f);
    EXPECT_EQ(back->destroyed, 1);
    EXPECT_EQ(back->intact, 0);
    EXPECT_EQ(back->position.y, 20.25f);

    const size_t bits = bytes.size() - 13;  // the five packed bytes
    const struct {
        const char* what;
        size_t at;
        uint8_t mask, value;
        size_t cut;
    } cases[] = {
        {"kind 35", bits, 0x07, 0x04, 0},  // the kind's top bit
        {"shape 12", bits + 1, 0x1F, 0x0C, 0},
        {"column 3", bytes.size() - 8, 0xFF, 3, 0},
        {"cut in the damage", 0, 0, 0, bytes.size() - 1},
        {"cut in the bits", 0, 0, 0, bits + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = bytes;
        if (c.cut)
            bad.resize(c.cut);
        else
            bad[c.at] = uint8_t((bad[c.at] & ~c.mask) | c.value);
        MemoryStream in(128);
        in.write(bad.data(), uint32_t(bad.size()));
        in.seek(0, kSeekStart);
        EXPECT_EQ(LinearObstacle::read(in, random), nullptr);
    }
}

}  // namespace

TEST(LinearObstacle, AMapLinksItsPiecesAsTheWholeListWould) {
    // Pieces of several kinds and shapes on a lattice of sub-squares over a
    // map, some a little off their spot, some two on one spot, some felled:
    // the links the map makes are those each piece finds in the whole list.
    BattleMap m(4, 4, nullptr);
    MapRandom random(9);
    std::mt19937 rng(44);
    const float step = LinearObstacle::kSubSquare * m.spacing;
    const uint32_t kinds[] = {1, 3, 6};
    for (int32_t i = 0; i < 500; ++i) {
        const float offX = rng() % 4 == 0 ? float(int32_t(rng() % 31) - 15) * 0.01f : 0.0f;
        const float offY = rng() % 4 == 0 ? float(int32_t(rng() % 31) - 15) * 0.01f : 0.0f;
        const Vec3 at(2.0f + step * float(rng() % 22) + offX, 2.0f + step * float(rng() % 22) + offY, 10.0f);
        m.obstacles.push_back(std::make_unique<LinearObstacle>(0, 0, kinds[rng() % 3], rng() % kObstacleShapes,
                                                               rng() % 2 == 0, rng() % 4, at, 10, random));
        if (rng() % 8 == 0) m.obstacles.back()->destroyed = 1;
    }
    m.finishObstacles();
    std::vector<LinearObstacle*> all;
    std::vector<std::array<LinearObstacle*, 4>> made;
    for (const auto& p : m.obstacles) {
        all.push_back(p.get());
        made.push_back({p->neighbours[0], p->neighbours[1], p->neighbours[2], p->neighbours[3]});
    }
    int32_t links = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i]->linkNeighbours(all, m.spacing);
        for (int32_t a = 0; a < 4; ++a) {
            EXPECT_EQ(made[i][size_t(a)], all[i]->neighbours[a]) << "piece " << i << " arm " << a;
            links += all[i]->neighbours[a] ? 1 : 0;
        }
    }
    EXPECT_GT(links, 50);
}
