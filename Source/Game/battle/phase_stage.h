// What a phase row means to the units and to the player's orders: placing the
// forces, planning a turn, or the battle running. The rows' own kind tells
// only set-up from battle, so the orders rows of the turn modes are told apart
// by their group.
#pragma once

#include <cstdint>

#include "battle/phase_table.h"

enum class PhaseStage : int32_t { Setup = 0, Orders = 1, Execution = 2 };

// The deployment rows and the editor's preview place forces, the orders rows
// plan a turn, every other row runs.
constexpr PhaseStage phaseStageOf(int32_t placement, int32_t group) {
    constexpr int32_t kSetupGroup = 1;
    constexpr int32_t kOrdersGroup = 2;
    constexpr int32_t kEditorPreviewPlacement = 2;
    if (group == kSetupGroup || placement == kEditorPreviewPlacement) return PhaseStage::Setup;
    if (group == kOrdersGroup) return PhaseStage::Orders;
    return PhaseStage::Execution;
}

constexpr PhaseStage phaseStageOf(const PhaseRow& row) { return phaseStageOf(row.placement, row.group); }
