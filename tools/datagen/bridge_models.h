#pragma once
// The bridges of the bridge table, one model per row: the deck on its end
// piers with a parapet each side, in timber, steel, stone or concrete by its
// name; and for every row that can be destroyed its "-dest" form, the two
// halves broken at the middle and hanging from their piers into the gap.
#include <filesystem>

namespace datagen {

bool writeBridgeModels(const std::filesystem::path& folder);

}  // namespace datagen
