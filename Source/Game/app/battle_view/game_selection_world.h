// The game application's answers to the selection and its orders: the core
// system's modifier keys, the local side, the battle's phase and set-up zones.
#pragma once

#include "battleview/selection/selection_world.h"

class GameApp;

class GameSelectionWorld final : public SelectionWorld {
public:
    explicit GameSelectionWorld(GameApp& a) : app(a) {}
    bool shiftDown() const override;
    bool controlDown() const override;
    bool isLocalSide(uint32_t side) const override;
    OrderStage orderStage() const override;
    bool isOrdersPhase() const override;
    uint32_t setupZoneAt(uint32_t side, const Vec3& point) const override;
    Unit* commandingUnitOf(Vehicle* vehicle) const override;
    void orderDismount(Unit& unit, bool all) override;

private:
    GameApp& app;
};

// The order stage of a phase row from its placement and group: the deployment
// rows and the editor's preview place forces, the orders rows plan a turn,
// every other row runs live.
OrderStage orderStageOfPhase(int32_t placement, int32_t group);
