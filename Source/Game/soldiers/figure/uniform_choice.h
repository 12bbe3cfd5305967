// Choosing a soldier's uniform by nation, branch, unit variant, weapon and date,
// and the model his figure is drawn with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soldiers/figure/figure_tables.h"

// The uniform row of a choice row; an exception id is resolved by the date to
// one of its weighted uniforms. No match anywhere gives row 0. `tags` gains the
// unit variant's tag (and an exception option's); `matched` tells whether an
// entry matched.
uint32_t chooseUniform(uint32_t choiceRow, uint32_t nation, uint32_t branch, uint32_t unitVariant,
                       uint32_t weaponRow, int32_t month, int32_t year, std::vector<std::string>* tags = nullptr,
                       bool* matched = nullptr);
// Weighted choice among a record's options with a draw r in [0, 1).
uint32_t pickExceptionUniform(const UniformExceptionRecord& record, float r, std::vector<std::string>* tags);
// The figure's model: the variant's base model, or one of its numbered
// variants "<base> <n>" (n = 1, 2, ... while they exist) picked by r in [0, 1).
std::string figureModelName(uint32_t uniformRow, float r);
