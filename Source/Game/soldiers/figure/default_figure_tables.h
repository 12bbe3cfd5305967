// Our forces' soldier figure tables: the soldier types the team types name
// (by nation block and role), their loadouts and kit, and one uniform per
// nation look with its figure, textures and equipment. The data generator
// makes the models and textures these rows name; a data test checks them.
#pragma once

#include <cstdint>
#include <string>

#include "soldiers/figure/figure_tables.h"

// The nation looks our content draws: american, british, german, italian,
// soviet. A force wears its model nation's look; the soviet look is worn by the
// soviet block of our soldier types whatever force fields them.
constexpr uint32_t kFigureLookCount = 5;
extern const char* const figureLookNames[kFigureLookCount];
// The look of a force row (by the force's model nation); american for unknown rows.
uint32_t figureLookOfForce(uint32_t force);

// Our soldier types: block b (0..9) and role r (0..15) is row 500 + 16 b + r.
constexpr uint32_t kFirstOurSoldierType = 500, kOurSoldierTypeBlocks = 10, kOurRolesPerBlock = 16;

const SoldierFigureTables& defaultSoldierFigureTables();

// Content names of a look (also what the data generator writes).
std::string figureBaseModelOfLook(uint32_t look);
std::string uniformTextureOfLook(uint32_t look, const char* part);  // "uniform", "boots", "helmet", ...
std::string skinTextureOfLook(uint32_t look);
// Numbered variants of each figure base model.
constexpr uint32_t kFigureModelVariants = 2;
