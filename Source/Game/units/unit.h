// The roots of the battle's forces: the game entity (squads, teams and the
// entity part of soldiers) and the unit (squads and teams). Only what the battle
// needs of them is here so far: the active flag, the per-frame update, the
// notifications that make an entity drop its references to an object leaving
// play, and the move between the battle's entity lists.
#pragma once

#include <cstdint>

class Unit;
class Squad;
class Team;
class Soldier;
class Vehicle;
class GameEntity;

// What entities need of the battle that holds them; the battle installs it.
class EntityLists {
public:
    virtual ~EntityLists() = default;
    // Moves the entity to the primary (taking part) or secondary list.
    virtual void placeUnitInList(bool primary, GameEntity* entity) = 0;
};
extern EntityLists* entityLists;

class GameEntity {
public:
    GameEntity() = default;
    virtual ~GameEntity() = default;
    GameEntity(const GameEntity&) = delete;
    GameEntity& operator=(const GameEntity&) = delete;

    // The entity's own step of one frame.
    virtual void update(uint32_t) {}
    // Sets the active flag and moves the entity between the battle's lists.
    virtual void setActive(bool active);
    void deactivate() { setActive(false); }
    // The entity drops every reference it holds to the object.
    virtual void forgetUnit(Unit*) {}
    virtual void forgetTeam(Team*) {}
    virtual void forgetSoldier(Soldier*) {}
    virtual void forgetVehicle(Vehicle*) {}

    uint8_t active = 0;
};

class Unit : public GameEntity {
public:
    virtual Squad* asSquad() { return nullptr; }
    virtual Team* asTeam() { return nullptr; }
    // The unit's leading soldier, or null.
    virtual Soldier* leaderSoldier() const { return nullptr; }
    uint8_t isSquad = 0;
};

class Squad : public Unit {
public:
    Squad() { isSquad = 1; }
    Squad* asSquad() override { return this; }
};

class Team : public Unit {
public:
    Team* asTeam() override { return this; }
    // Dissolves an active team without soldiers; true when it did (the battle's
    // team lists then changed).
    virtual bool dissolveIfEmpty() { return false; }
    Squad* parentSquad = nullptr;
};
