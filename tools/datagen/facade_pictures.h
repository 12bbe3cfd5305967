#pragma once
// The pictures houses are dressed in: for each facade style (1 stone, 2 brick,
// 3 plaster) the outside wall of one storey in its four forms (a house of one
// storey, the ground storey with its plinth, a middle storey, the top storey
// under its cornice), the inside wall, the trim of the openings, the door, the
// window and the long window (with their upstairs forms) and the balcony
// railing; and the floor, the ceiling and the roof coverings by texture group
// with their damaged forms.
#include <string>
#include <vector>

#include "images.h"

namespace datagen {

// The number of facade styles drawn.
inline constexpr int kFacadeStyles = 3;
// The number of roof texture groups drawn ("roof1" .. "roof7").
inline constexpr int kRoofGroups = 7;

std::vector<NamedPicture> facadePictures();
// The pictures of the catalogue's model buildings, in every variant: each
// model's walls ("building012 (01)") and roof ("building012-roof (01)"), by
// its kind (planks for barns and sheds, stone for churches, brick for
// workshops, plaster for farmhouses). Models with a base wear the base's.
std::vector<NamedPicture> buildingModelPictures();

}  // namespace datagen
