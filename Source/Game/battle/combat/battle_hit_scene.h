// The fixed world the battle's rounds meet along their flight: the map's trees
// and obstacle pieces, the standing buildings' walls, the bridge decks and the
// trenches' earth. The battle installs it for its lifetime (a stand-in a test
// installed first stays) and takes it away when it ends.
#pragma once

#include "weapons/impact/hit_scene.h"

class Battle;
class BattleMap;

// A round on the walls of the battle's standing buildings: the wall the
// segment meets first stops it, turns it aside or lets it through by what it
// pierces of the wall.
class BattleBuildingHits : public ProjectileBuildingTest {
public:
    explicit BattleBuildingHits(Battle& b) : battle(b) {}
    bool traceBuildings(const Line& segment, Projectile& round, UniformSource& random, ProjectileHit& out) override;

private:
    Battle& battle;
};

// The decks of the bridges still standing.
class BattleBridgeHits : public ProjectileStructureTest {
public:
    explicit BattleBridgeHits(Battle& b) : battle(b) {}
    bool nearestHit(const Line& segment, StructureHit& out) const override;

private:
    Battle& battle;
};

// The dug earth of every trench, whichever side dug it and whether or not it
// was spotted: a round meets the parapet all the same.
class BattleTrenchHits : public ProjectileStructureTest {
public:
    explicit BattleTrenchHits(Battle& b) : battle(b) {}
    bool nearestHit(const Line& segment, StructureHit& out) const override;

private:
    Battle& battle;
};

// The vegetation of the map's cells (crops, tall grass, reeds) a segment
// crosses, from its 2 m steps: see ProjectileCoverTest::walkCover.
bool walkMapCellCover(const BattleMap& map, const Line& segment, bool big, UniformSource& draws,
                      const std::function<bool(const CoverHit&)>& visit);

class BattleCoverHits : public ProjectileCoverTest {
public:
    explicit BattleCoverHits(Battle& b) : battle(b) {}
    bool walkCover(const Line& segment, bool big, UniformSource& draws,
                   const std::function<bool(const CoverHit&)>& visit) const override;

private:
    Battle& battle;
};

class BattleHitScene {
public:
    explicit BattleHitScene(Battle& b);
    ~BattleHitScene();
    BattleHitScene(const BattleHitScene&) = delete;
    BattleHitScene& operator=(const BattleHitScene&) = delete;

    // Points the scene at the battle's map as it stands now: the map comes
    // after the battle and may be made again.
    void followMap();
    bool isInstalled() const { return projectileHitScene == &scene; }

private:
    Battle& battle;
    BattleBuildingHits buildings;
    BattleBridgeHits bridges;
    BattleTrenchHits trenches;
    BattleCoverHits cover;
    ProjectileHitScene scene;
    bool installed = false;
};
