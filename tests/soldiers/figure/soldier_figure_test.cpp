#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cstdlib>

#include "core/io/resource_manager.h"
#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "map/map_random.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/figure/uniform_choice.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/tables/unit_lookups.h"

namespace {

// A variant row with a tag, for the tag test.
uint32_t taggedUniformVariant() {
    for (uint32_t r = 1; r < kUniformVariantCount; ++r)
        if (uniformVariantTable[r].tag[0]) return r;
    return 0;
}

SoldierFigureTables uniformChoiceFixture() {
    SoldierFigureTables t;
    t.uniforms.resize(20);
    for (uint32_t i = 0; i < t.uniforms.size(); ++i) t.uniforms[i].id = 100 + i;
    // Row 0: nation 2 by branch and weapon; row 1: another nation only.
    t.uniformChoices = {
        {{3, kNationAny, kBranchAny, 0, 0},
         {4, 2, kBranchAny, 0, 0},
         {5, 2, 6, 0, 0},
         {6, 2, 6, 0, 0},    // same score as the entry before: the first wins
         {7, 2, 6, 31, 0},   // with the weapon
         {400, 2, 7, 0, 0},  // an exception id
         {401, 2, 8, 0, 0},  // an exception id without records
         {0, 0, 0, 0, 0},
         {9, 2, 9, 0, 0}},   // after the end: never read
        {{11, 5, kBranchAny, 0, 0}},
    };
    const uint32_t tagged = taggedUniformVariant();
    if (tagged) t.uniformChoices[0].insert(t.uniformChoices[0].begin() + 7, {12, 2, 5, 0, tagged});
    UniformExceptionRecord early;
    early.id = 400;
    early.window = {1, 1940, 12, 1942};
    early.options[0] = {1, 13, "early"};
    UniformExceptionRecord late;
    late.id = 400;
    late.window = {1, 1943, 12, 1945};
    late.options[0] = {1, 14, "late"};
    t.uniformExceptions = {early, late};
    return t;
}

class SoldierFigureTest : public ::testing::Test {
protected:
    void TearDown() override { installSoldierFigureTables(nullptr); }
};

TEST_F(SoldierFigureTest, UniformChoiceByScore) {
    const SoldierFigureTables t = uniformChoiceFixture();
    installSoldierFigureTables(&t);
    struct Case {
        uint32_t choiceRow, nation, branch, weapon;
        int32_t year;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 2, 1, 0, 1944, 4},     // nation beats "any"
        {0, 3, 1, 0, 1944, 3},     // another nation: the "any" entry
        {0, 2, 6, 0, 1944, 5},     // branch adds; a tie keeps the first
        {0, 2, 6, 31, 1944, 7},    // the weapon adds one more
        {0, 2, 7, 0, 1941, 13},    // exception by the date window
        {0, 2, 7, 0, 1944, 14},
        {0, 2, 7, 0, 1950, 13},    // no window holds the date: the first record
        {0, 2, 8, 0, 1944, 0},     // an exception id without records
        {0, 2, 9, 0, 1944, 4},     // entries after the end are not read
        {1, 2, 1, 0, 1944, 4},     // no entry of row 1 fits: the first row of the table that has one
        {1, 5, 1, 0, 1944, 11},
        {7, 5, 1, 0, 1944, 3},     // a row past the table: the first row that has a fitting entry
    };
    for (const Case& c : cases) {
        bool matched = false;
        EXPECT_EQ(chooseUniform(c.choiceRow, c.nation, c.branch, 0, c.weapon, 6, c.year, nullptr, &matched), c.expected)
            << c.choiceRow << " " << c.nation << " " << c.branch << " " << c.year;
    }
    bool matched = true;
    SoldierFigureTables onlyOther;
    onlyOther.uniformChoices = {{{11, 5, kBranchAny, 0, 0}}};
    installSoldierFigureTables(&onlyOther);
    EXPECT_EQ(chooseUniform(0, 2, 1, 0, 0, 6, 1944, nullptr, &matched), 0u);
    EXPECT_FALSE(matched);
}

TEST_F(SoldierFigureTest, UniformTagsFromVariantAndException) {
    const SoldierFigureTables t = uniformChoiceFixture();
    installSoldierFigureTables(&t);
    std::vector<std::string> tags;
    EXPECT_EQ(chooseUniform(0, 2, 7, 0, 0, 6, 1944, &tags), 14u);
    EXPECT_EQ(tags, std::vector<std::string>{"late"});
    const uint32_t tagged = taggedUniformVariant();
    if (tagged) {
        tags.clear();
        EXPECT_EQ(chooseUniform(0, 2, 5, tagged, 0, 6, 1944, &tags), 12u);
        EXPECT_EQ(tags, std::vector<std::string>{uniformVariantTable[tagged].tag});
    }
}

// An exception of two even options drawn forty times with the battle's draws of
// the seed installed; the system generator must neither answer nor move.
std::vector<uint32_t> exceptionUniformsWithSeed(uint32_t seed) {
    MapRandom random(seed);
    BattleDrawsFrom<MapRandom> draws(random);
    installBattleDrawSource(&draws);
    std::srand(seed + 5u);
    const int expectedNext = std::rand();
    std::srand(seed + 5u);
    std::vector<uint32_t> rows;
    for (int i = 0; i < 40; ++i) rows.push_back(chooseUniform(0, 2, 7, 0, 0, 6, 1944));
    EXPECT_EQ(std::rand(), expectedNext) << "the system generator moved";
    installBattleDrawSource(nullptr);
    return rows;
}

TEST_F(SoldierFigureTest, AnExceptionUniformFollowsTheBattlesDraws) {
    SoldierFigureTables t = uniformChoiceFixture();
    t.uniformExceptions[1].options[1] = {1, 15, ""};
    installSoldierFigureTables(&t);
    const uint32_t seeds[] = {1u, 2u, 0xC0FFEEu};
    std::vector<std::vector<uint32_t>> seen;
    for (uint32_t seed : seeds) {
        const std::vector<uint32_t> rows = exceptionUniformsWithSeed(seed);
        EXPECT_EQ(exceptionUniformsWithSeed(seed), rows) << seed;
        EXPECT_EQ(std::set<uint32_t>(rows.begin(), rows.end()), (std::set<uint32_t>{14, 15})) << seed;
        for (const auto& other : seen) EXPECT_NE(other, rows) << seed;
        seen.push_back(rows);
    }
}

TEST_F(SoldierFigureTest, ExceptionOptionsSumRepeatedRows) {
    UniformExceptionRecord r;
    r.options[0] = {2, 7, ""};
    r.options[1] = {1, 8, "eight"};
    r.options[2] = {2, 7, "second seven"};  // adds to row 7; its tag is not used
    r.options[3] = {0, 9, "ends"};
    r.options[4] = {5, 9, "after the end"};
    struct Case {
        float r;
        uint32_t row;
        const char* tag;
    };
    // Total 5: row 7 weighs 4, row 8 weighs 1.
    const Case cases[] = {{0.0f, 7, nullptr}, {0.79f, 7, nullptr}, {0.8f, 8, "eight"}, {1.0f, 8, "eight"}};
    for (const Case& c : cases) {
        std::vector<std::string> tags;
        EXPECT_EQ(pickExceptionUniform(r, c.r, &tags), c.row) << c.r;
        if (c.tag) EXPECT_EQ(tags, std::vector<std::string>{c.tag});
        else EXPECT_TRUE(tags.empty());
    }
    EXPECT_EQ(pickExceptionUniform(UniformExceptionRecord{}, 0.5f, nullptr), 0u);
}

TEST_F(SoldierFigureTest, SupplyFactors) {
    const float expected[5] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    for (uint32_t s = 0; s < 5; ++s) EXPECT_FLOAT_EQ(supplyFactor(s), expected[s]);
    EXPECT_FLOAT_EQ(supplyFactor(99), 1.0f);
}

// ---- Issuing kit ----

uint32_t soldierFigureTestNow = 0;
uint32_t soldierFigureTestClock() { return soldierFigureTestNow; }

// Weapons and grenades are small tokens the world hands out and counts.
class SoldierFigureTestWorld : public SoldierWorld {
public:
    Weapon* createWeapon(uint32_t type, const Soldier&, uint32_t) override { return make(type, false); }
    Weapon* createLauncher(uint32_t type, const Soldier&) override { return make(100 + type, false); }
    uint32_t weaponCapacity(const Weapon* w) const override { return token(w).capacity; }
    uint32_t loadWeaponFull(Weapon*) override { return 12; }
    int32_t loadWeaponFromTally(Weapon*, AmmoTally&, uint32_t) override { return 0; }
    void loadWeaponRounds(Weapon* w, uint32_t, int32_t rounds) override { tokenOf(w).loaded = rounds; }
    bool weaponIsShortRange(const Weapon* w) const override { return token(w).shortRange; }
    uint32_t weaponCarryClass(const Weapon* w) const override { return token(w).carryClass; }
    void setWeaponOwner(Weapon* w, Soldier* s) override { tokenOf(w).owner = s; }
    uint32_t playMode() const override { return mode; }
    Grenade* createGrenade(uint32_t type, Soldier&) override {
        grenadeTypes.push_back(type);
        return reinterpret_cast<Grenade*>(&grenadeTypes);  // only counted
    }
    uint32_t grenadeKind(uint32_t type) const override { return type == 50 ? 0 : 1; }

    struct Token {
        uint32_t type = 0, capacity = 30, carryClass = 0;
        bool shortRange = false;
        int32_t loaded = 0;
        Soldier* owner = nullptr;
    };
    Weapon* make(uint32_t type, bool shortRange) {
        tokens.push_back(std::make_unique<Token>());
        tokens.back()->type = type;
        tokens.back()->shortRange = shortRange;
        return reinterpret_cast<Weapon*>(tokens.back().get());
    }
    static const Token& token(const Weapon* w) { return *reinterpret_cast<const Token*>(w); }
    static Token& tokenOf(Weapon* w) { return *reinterpret_cast<Token*>(w); }
    std::vector<std::unique_ptr<Token>> tokens;
    std::vector<uint32_t> grenadeTypes;
    uint32_t mode = 0;
};

class SoldierIssueTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        periodicTimerClock = soldierFigureTestClock;
        tables.soldierTypes = {{}, {2, 0, 1, 1, 1, 0}};
        tables.loadouts.resize(2);
        LoadoutRow& l = tables.loadouts[1];
        l.mainWeaponType = 20;
        l.defaultLoads = 4;
        l.grenadeTypeA = 50;
        l.grenadeCountA = 2;
        l.grenadeTypeB = 60;
        l.grenadeCountB = 3;
        tables.kits.resize(2);
        SoldierKitRow& k = tables.kits[1];
        k.ammoType = {5, 6, 7};
        k.ammoCount = {10, 0, 40};  // C is not reached past an empty B
        k.launcherType = 2;
        k.equipmentFlags = {1, 0, 3, 0};
        k.gearFlags = {1, 0, 0, 0};
        installSoldierFigureTables(&tables);
        installSoldierWorld(&world);
    }
    void TearDown() override {
        installSoldierWorld(nullptr);
        installSoldierFigureTables(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    std::unique_ptr<Soldier> make(uint32_t supply) {
        SoldierUnitData unit;
        unit.supply = supply;
        return Soldier::create(1, 0, 1, unit, nullptr);
    }
    SoldierFigureTables tables;
    SoldierFigureTestWorld world;
};

TEST_F(SoldierIssueTest, KitScaledBySupply) {
    struct Case {
        uint32_t supply;
        int32_t kitRounds;     // trunc(10 x f + 0.25)
        int32_t spareRounds;   // (4 x f - 1) x 30, rounded half up
        size_t grenadesA, grenadesB;
    };
    const Case cases[] = {
        {0, 2, 0, 0, 0},   // 2 x 0.2 grenades round to none, so no B grenades either
        {2, 6, 42, 1, 2},
        {4, 10, 90, 2, 3},
    };
    for (const Case& c : cases) {
        world.grenadeTypes.clear();
        auto s = make(c.supply);
        EXPECT_EQ(s->ammunition.count(5), c.kitRounds) << c.supply;
        EXPECT_EQ(s->ammunition.count(7), 0) << c.supply;
        EXPECT_EQ(s->ammunition.count(12), c.spareRounds) << c.supply;
        const size_t a = size_t(std::count(world.grenadeTypes.begin(), world.grenadeTypes.end(), 50u));
        const size_t b = size_t(std::count(world.grenadeTypes.begin(), world.grenadeTypes.end(), 60u));
        EXPECT_EQ(a, c.grenadesA) << c.supply;
        // B grenades only when A's rounded count is positive.
        EXPECT_EQ(b, a > 0 ? c.grenadesB : 0u) << c.supply;
        EXPECT_EQ(s->items.size(), a);  // kind 0 goes to the items
        EXPECT_EQ(s->grenades.size(), b);
        // The weapon in hand, the launcher second, each loaded and owned.
        ASSERT_NE(s->primaryWeapon, nullptr);
        EXPECT_EQ(SoldierFigureTestWorld::token(s->primaryWeapon).type, 20u);
        ASSERT_NE(s->secondaryWeapon, nullptr);
        EXPECT_EQ(SoldierFigureTestWorld::token(s->secondaryWeapon).type, 102u);
        EXPECT_EQ(SoldierFigureTestWorld::token(s->secondaryWeapon).loaded, 1);
        EXPECT_EQ(SoldierFigureTestWorld::token(s->primaryWeapon).owner, s.get());
        // Gear from the kit: binoculars, the radio flag, the third flag moved to the counter.
        EXPECT_EQ(s->gear.equipmentFlags[0], 1);
        EXPECT_EQ(s->gear.equipmentFlags[2], 0);
        EXPECT_EQ(s->gear.counter, 3);
        EXPECT_EQ(s->gear.gearFlags, 1u);
    }
}

// A soldier carried over from an earlier battle brings what he carried then,
// not his type's loadout.
TEST_F(SoldierIssueTest, ARosterSoldierWithEquipmentBringsHisOwn) {
    RosterSoldierRecord record;
    record.listsEquipment = true;
    record.ammunition.add(9, 17);
    record.gear.gearFlags = 0x0100;
    record.gear.count = 2;
    record.weapons[0] = {3, 44};  // a small arm
    record.weapons[1] = {5, 4};   // a launcher
    record.grenadeTypes = {60, 60, 50};
    SoldierUnitData unit;
    auto s = Soldier::create(1, 0, 1, unit, &record);
    EXPECT_EQ(s->ammunition.count(9), 17);
    EXPECT_EQ(s->ammunition.count(5), 0);  // none of the type's kit ammunition
    EXPECT_EQ(s->gear.gearFlags, 0x0100u);
    EXPECT_EQ(s->gear.count, 2);
    ASSERT_NE(s->primaryWeapon, nullptr);
    ASSERT_NE(s->secondaryWeapon, nullptr);
    std::set<uint32_t> types = {SoldierFigureTestWorld::token(s->primaryWeapon).type,
                                SoldierFigureTestWorld::token(s->secondaryWeapon).type};
    EXPECT_EQ(types, (std::set<uint32_t>{44, 104}));
    EXPECT_EQ(world.grenadeTypes, (std::vector<uint32_t>{60, 60, 50}));
    EXPECT_EQ(s->grenades.size(), 2u);
    EXPECT_EQ(s->items.size(), 1u);
    // Without listed equipment the type's loadout is issued as ever.
    RosterSoldierRecord plain;
    world.grenadeTypes.clear();
    auto t = Soldier::create(1, 0, 1, unit, &plain);
    ASSERT_NE(t->primaryWeapon, nullptr);
    EXPECT_EQ(SoldierFigureTestWorld::token(t->primaryWeapon).type, 20u);
}

TEST_F(SoldierIssueTest, WeaponSlotsAndOrdering) {
    auto s = make(4);
    Weapon* third = world.make(77, false);
    s->addWeapon(s->primaryWeapon);  // already held: nothing
    s->addWeapon(third);             // both full outside network play: nothing
    EXPECT_NE(s->primaryWeapon, third);
    EXPECT_NE(s->secondaryWeapon, third);
    world.mode = 4;
    Weapon* old = s->primaryWeapon;
    s->addWeapon(third);
    EXPECT_EQ(s->primaryWeapon, third);
    EXPECT_EQ(SoldierFigureTestWorld::token(old).owner, nullptr);
    EXPECT_EQ(s->animationSetStale, 1);

    struct Case {
        bool shortA, shortB;
        uint32_t carryA, carryB;
        bool swapped;
    };
    const Case cases[] = {
        {true, false, 0, 0, true},  {false, true, 0, 0, false}, {false, false, 1, 2, true},
        {false, false, 2, 1, false}, {true, true, 0, 3, true},   {false, false, 2, 2, false},
    };
    for (const Case& c : cases) {
        Weapon* a = world.make(1, c.shortA);
        Weapon* b = world.make(2, c.shortB);
        world.tokenOf(a).carryClass = c.carryA;
        world.tokenOf(b).carryClass = c.carryB;
        s->primaryWeapon = a;
        s->secondaryWeapon = b;
        s->orderWeapons();
        EXPECT_EQ(s->primaryWeapon, c.swapped ? b : a) << c.shortA << c.shortB << c.carryA << c.carryB;
    }
}

TEST_F(SoldierIssueTest, AttachmentsByChanceConditionsKitAndModels) {
    ResourceManager resources;
    for (const char* model : {"helmet", "binoculars", "radio", "pack", "pack2", "pouch"})
        resources.registerResource(std::string(model) + ".mdr", ResourceEntry{FilePath("Data/x.mdr"), 0, 1});
    tables.equipment.resize(10);
    const char* models[10] = {"", "helmet", "missing", "radio", "binoculars", "pack", "pack2", "pouch", "", ""};
    for (uint32_t i = 0; i < 10; ++i) {
        tables.equipment[i].id = 200 + i;
        tables.equipment[i].model = models[i];
    }
    tables.equipment[3].needsRadio = 1;
    tables.equipment[5].backItem = 1;
    tables.equipment[6].backItem = 1;
    tables.uniforms.resize(1);
    auto entry = [](uint32_t row, std::array<int32_t, 4> conditions = {}) {
        UniformEquipmentEntry e;
        e.equipmentRow = row;
        e.conditions = conditions;
        return e;
    };
    tables.uniforms[0].equipment = {
        entry(1), entry(1),            // a second helmet is not hung
        entry(2),                      // no model: skipped
        entry(3), entry(4),            // radio and binoculars by the kit
        entry(5), entry(6),            // only one back item
        entry(7, {1, -9, 0, 0}),       // needs the helmet, forbids row 9
        entry(8, {-1, 0, 0, 0}),       // forbidden by the helmet
        entry(0), entry(1),            // the end
    };
    struct Case {
        uint8_t binoculars;
        uint32_t radio;
        bool secondWeapon;
        std::vector<uint32_t> rows;
    };
    const Case cases[] = {
        {1, 1, false, {1, 3, 4, 5, 7}},
        {0, 0, false, {1, 5, 7}},
        {0, 0, true, {1, 7}},  // both hands full, no slung launcher: no back item
    };
    for (const Case& c : cases) {
        auto s = make(4);
        s->attachments.clear();
        s->uniformRow = 0;
        s->gear.equipmentFlags[0] = c.binoculars;
        s->gear.gearFlags = c.radio;
        if (!c.secondWeapon) s->secondaryWeapon = nullptr;
        s->chooseAttachments();
        std::vector<uint32_t> rows;
        for (const auto& a : s->attachments) rows.push_back(a->equipmentRow);
        EXPECT_EQ(rows, c.rows);
    }
}

}  // namespace
