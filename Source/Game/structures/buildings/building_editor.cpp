// The map editor's changes to a building by hand: its roof style and turn, its
// facade style and detail variant. Each leaves the building's parts to be made
// again, so the next drawing shows the change.
#include <algorithm>

#include "core/math/random.h"
#include "structures/building.h"

uint32_t Building::roofFootprintType(uint32_t atOrientation) const {
    const BuildingFootprint& f = footprintOf(int32_t(footprintType));
    const bool twinned = isDiagonal() ? (atOrientation % 4 == 3) : (atOrientation % 4 == 0);
    return twinned ? f.twin : footprintType;
}

bool Building::roofStyleFits(uint32_t style, uint32_t atOrientation, const RoofRegion& region) const {
    if (style >= kRoofStyleCount || (style >= 13 && style <= 28)) return false;
    const RoofStyle& row = roofStyleTable[style];
    return row.footprintType == roofFootprintType(atOrientation) && (region.any || row.region == region.mission);
}

bool Building::changeRoof(bool anyRegion, bool rebuild, bool turn, uint32_t missionRegion) {
    if (isModelBuilding()) return false;
    const RoofRegion region{missionRegion, anyRegion};
    const BuildingFootprint& f = footprintOf(int32_t(footprintType));
    const uint32_t step = f.width != f.depth ? 4u : 2u;
    const uint32_t oldOrientation = orientation, oldStyle = roofStyle;
    bool keepStyle = false;
    if (turn) {
        orientation = (oldOrientation + step) % 8u;
        // Turning on through the half circle keeps a style that still fits;
        // past it the turn starts again from the first orientation.
        if (orientation > oldOrientation && roofStyleFits(roofStyle, orientation, region))
            keepStyle = true;
        else
            orientation = oldOrientation % step;
    }
    if (!keepStyle) {
        uint32_t found = kRoofStyleCount;
        for (uint32_t i = 1; i < kRoofStyleCount && found == kRoofStyleCount; ++i) {
            const uint32_t s = (roofStyle + i) % kRoofStyleCount;
            if (roofStyleFits(s, orientation, region)) found = s;
        }
        if (found == kRoofStyleCount) {
            orientation = oldOrientation;
            return false;
        }
        roofStyle = found;
    }
    if (rebuild) {
        buildRoofGeometry(*this);
        updateTopAndBounds();
    }
    return roofStyle != oldStyle || orientation != oldOrientation;
}

void Building::nextFacadeStyle(int32_t facadeCount) {
    if (!isModelBuilding()) {
        facade = facade % std::max(facadeCount, 1) + 1;
        buildWallParts();
        return;
    }
    // A model building wears the next texture variant its model has, the first
    // after the last, any when the list lacks its current one.
    const ModelTextureVariants* kept = findModelTextureVariants(modelTextureVariantTable, modelId);
    const std::vector<int32_t>* list = kept ? &kept->variants : nullptr;
    const auto at = list ? std::find(list->begin(), list->end(), facade) : std::vector<int32_t>::const_iterator();
    if (!list || list->empty() || at == list->end())
        facade = battleRandomBelow(128);
    else
        facade = std::next(at) == list->end() ? list->front() : *std::next(at);
    buildWallParts();
}

void Building::nextFacadeVariant() {
    if (isModelBuilding()) return;
    variant = variant % 10u + 1u;
    buildWallParts();
}
