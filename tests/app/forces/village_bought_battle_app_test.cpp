// The village started as a battle whose forces were bought (its set-up read
// from memory, as a force purchase or a generated battle leaves it): every unit
// of both sides starts in its side's set-up zone, one to a cell. Loaded from
// its file, the scenario keeps its author's places.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "app/village_app_game.h"
#include "battle/battle.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "units/squad/squad.h"
#include "units/team/team.h"

namespace {

class VillageBoughtBattle : public apptest::VillageAppGame {
protected:
    void SetUp() override { makeGame(640, 400, "brov village bought battle"); }

    // The village's file handed to the start sequence as set-up data built in memory.
    Battle* startBoughtVillage() {
        std::ifstream in(apptest::kVillageScenario, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        gameApp->prepareSetupData();
        gameApp->files.setupData->write(bytes.data(), uint32_t(bytes.size()));
        gameApp->files.setupData->seek(0, kSeekStart);
        gameApp->options.playMode = 1;
        gameApp->session.startCommand = 325;
        gameApp->session.startState = 5;
        frameStep();
        if (auto* briefing = coreSystem ? dynamic_cast<BriefingScreen*>(coreSystem->topWindow()) : nullptr) {
            briefing->handleCommand(BriefingScreen::kContinue);
            coreSystem->deleteClosedWidgets();
        }
        return battleInstance;
    }

    // The squads and the teams outside squads: the units the zones take.
    static std::vector<Unit*> placedUnits(const Battle& b) {
        std::vector<Unit*> out;
        for (Squad* s : b.primarySquads) out.push_back(s);
        for (Team* t : b.primaryTeams)
            if (!t->parentSquad) out.push_back(t);
        return out;
    }
    static std::vector<Soldier*> menOf(Unit& u) {
        std::vector<Soldier*> men;
        u.collectMembers(men, true);
        return men;
    }
    static int menOutsideZone(const Battle& b, Unit& u) {
        const auto* zone = b.map->zoneCells(int32_t(3 * u.tag.side + 1));
        int outside = 0;
        for (const Soldier* s : menOf(u)) {
            const Vec3& p = s->WorldObject::position;
            if (!zone || !zone->count({int32_t(p.x / 8.0f), int32_t(p.y / 8.0f)})) ++outside;
        }
        return outside;
    }
};

TEST_F(VillageBoughtBattle, EveryUnitStartsInItsSidesZoneOneToACellAndOnlyThen) {
    // Loaded from its file the scenario keeps its author's places.
    Battle* plain = startVillageBattle();
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(gameApp->purchaseBattle());
    // The same entities are made in the same order either way.
    std::vector<Vec3> authors;
    for (Unit* u : placedUnits(*plain)) authors.push_back(menOf(*u).front()->WorldObject::position);
    plain->destroy();
    delete plain;
    battleInstance = nullptr;
    gameApp->showMainMenu();

    Battle* b = startBoughtVillage();
    ASSERT_NE(b, nullptr) << gameApp->files.lastFileError;
    ASSERT_TRUE(gameApp->purchaseBattle());
    const std::vector<Unit*> units = placedUnits(*b);
    ASSERT_FALSE(units.empty());
    std::set<uint32_t> cells;
    bool sides[2] = {false, false};
    for (Unit* u : units) {
        SCOPED_TRACE(u->tag.side * 1000 + u->number);
        sides[u->tag.side & 1] = true;
        EXPECT_EQ(menOutsideZone(*b, *u), 0);
        EXPECT_TRUE(u->vehicle || cells.insert(u->cell()).second) << "one unit to a cell";
    }
    EXPECT_TRUE(sides[0] && sides[1]);
    // Most units stand elsewhere than the author put them.
    ASSERT_EQ(authors.size(), units.size());
    size_t moved = 0;
    for (size_t i = 0; i < units.size(); ++i)
        if ((menOf(*units[i]).front()->WorldObject::position - authors[i]).length() > 8.0f) ++moved;
    EXPECT_GT(moved, units.size() / 2);
}

}  // namespace
