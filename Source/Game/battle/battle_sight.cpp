// The battle's line-of-sight service: one cache over the battle's map, answering
// with the battle's game time; the frame clears it or starts it anew.
#include "battle/battle.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/line_of_sight.h"

namespace {

class BattleSightWorld : public SightWorld {
public:
    uint32_t now() const override {
        const uint32_t t = battleEnv().gameTime();
        return t ? t : 1;
    }
};

class BattleSight : public SightCache {
public:
    explicit BattleSight(BattleMap& m) : map(&m), los(std::make_unique<LineOfSight>(m, &world)) {}
    uint32_t entryCount() const override { return los->entryCount(); }
    void clearCache() override { los->clearCache(); }
    void rebuild() override {
        los.reset();
        los = std::make_unique<LineOfSight>(*map, &world);
    }

private:
    BattleMap* map;
    BattleSightWorld world;
    std::unique_ptr<LineOfSight> los;
};

}  // namespace

std::unique_ptr<SightCache> makeBattleSightCache(BattleMap& map) { return std::make_unique<BattleSight>(map); }
