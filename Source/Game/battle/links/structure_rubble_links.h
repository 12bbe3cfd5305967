// What the battle does with the leavings of its buildings: the rubble piles,
// falling wall pieces and launched cases of its RubbleField, drawn from the
// battle's seeded generator and posted to the journal; the replay of their
// records (installed while the battle exists); and the soldiers and weapons
// caught inside a building that falls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "structures/rubble.h"

class Battle;
class Building;
class MeshInstance;
class SaveLinks;

class BattleRubble final : public RubbleWorld {
public:
    explicit BattleRubble(Battle& battle);
    ~BattleRubble() override;
    BattleRubble(const BattleRubble&) = delete;
    BattleRubble& operator=(const BattleRubble&) = delete;

    UniformSource& draws() override;
    float groundHeight(float x, float y) const override;
    uint32_t nowMs() const override;
    bool recordsJournal() const override;
    void postRubbleCreated(uint16_t id, const Vec3& at, bool settle, float yaw) override;
    void postRubbleRemoved(uint16_t id) override;
    // The dust of a falling wall is the battle's smoke; a replay leaves it to
    // the puff records the live fall posted.
    void dustPuff(uint32_t sheet, const Vec3& at, const Vec3& drift, uint32_t lifeMs, float growth, float size,
                  float opacity) override;
    void cameraShake(const Vec3& at, float strength) override;

    RubbleField& field() { return rubble; }
    const RubbleField& field() const { return rubble; }

    // A computed turn's replay begins without piles: each pile there when the
    // turn began posts its record, which brings it back.
    void postEveryPile();
    // Launches a small piece (a cartridge case) and posts its record.
    bool launch(uint8_t kind, uint8_t side, const Vec3& start, const Vec3& velocity, float heading);
    // The launched pieces the local side may see, each drawn with its model.
    void drawLaunched(uint32_t localSide);

private:
    Battle& battle;
    std::unique_ptr<UniformSource> battleDraws;
    RubbleField rubble{*this};
    // The small-object models by kind, loaded when first drawn.
    std::array<std::unique_ptr<MeshInstance>, kFallingDebrisModels.size()> smallModels;
};

// The battle's rubble of the battle whose links are installed, or null.
BattleRubble* installedBattleRubble();

// Soldiers and deployed weapons within reach of a falling building whose
// storeys 0..storeyCount-1 come down: those above the ground storey are
// gravely hurt and laid on the ground; those on the ground storey by the
// chance of the storeys above them. Returns how many soldiers were hurt.
uint32_t hurtThoseInside(Battle& battle, const Building& building);

// The battle's buildings and bridges by their list positions, as saved links
// and the journal's building and bridge records name them.
std::unique_ptr<SaveLinks> makeBattleStructureLinks(Battle& battle);
