// A facade house's walls take their models from the data by name; where the
// data has none (or there is no data), the shape the model is made from
// stands in, made once per name and shared.
#include <cmath>
#include <map>
#include <mutex>

#include "core/io/resource_manager.h"
#include "structures/building.h"
#include "structures/buildings/wall_models.h"

namespace {

// Selects the maker that madeModel calls. The kind is not part of the cache key there, so the name
// has to tell the kinds apart.
enum class PartKind : uint8_t { Wall, RubbleWall, Balcony, Roof, DamagedRoof };

// The shapes made here, by name and the way they were made.
WallModelRef madeModel(PartKind kind, const std::string& name, uint32_t wallKind, float length, float height,
                       bool glazingBars) {
    static std::mutex guard;
    static std::map<std::string, WallModelRef> made;
    // Every number that shapes the model goes into the key, so one name can hold several sizes.
    // With bars, length 8, height 3 and kind 2, the name is followed by
    // "|bars|8.000000|3.000000|2".
    const std::string key =
        name + (glazingBars ? "|bars|" : "|") + std::to_string(length) + "|" + std::to_string(height) + "|" + std::to_string(wallKind);
    // Held while the model is made as well, so two threads asking for the same key cannot both
    // build it.
    std::lock_guard<std::mutex> lock(guard);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    WallModel m;
    switch (kind) {
        case PartKind::Wall: m = makeWallModel(length, height, wallKind, glazingBars); break;
        // The rubble wall gets half the storey's height: a 3 m storey gives 1.5 m.
        case PartKind::RubbleWall: m = makeRubbleWallModel(length, 0.5f * height); break;
        case PartKind::Balcony: m = makeBalconyModel(length); break;
        // A roof: length by height metres, its rise in place of the kind (in centimetres).
        case PartKind::Roof:
        case PartKind::DamagedRoof:
            m = makeRoofModel(length, height, float(wallKind) * 0.01f, kind == PartKind::DamagedRoof);
            break;
    }
    // The name must be set before the model becomes const and shared, because slotHolds recognises
    // a slot's model by it.
    m.name = name;
    return made.emplace(key, std::make_shared<const WallModel>(std::move(m))).first->second;
}

// The slot keeps its model when it is the one asked for.
bool slotHolds(const WallModelRef& slot, const std::string& name, bool glazingBars) {
    // Glazing bars are compared only for shapes made here; a model from the data fits with or
    // without pictures.
    return slot && slot->name == name && (slot->fromData || slot->glazingBars == glazingBars);
}

// Tries the slot, then the data, then a made shape. Bars stand in for missing window pictures, so
// a made model in the slot stops matching when the pictures come or go.
WallModelRef partModel(const WallModelRef& slot, PartKind kind, const std::string& name, uint32_t wallKind,
                       const std::string& prefix, float height, bool pictured, bool force) {
    const bool bars = !pictured;
    if (slotHolds(slot, name, bars)) return slot;
    if (WallModelRef m = dataWallModel(name)) return m;
    if (!force) return nullptr;
    return madeModel(kind, name, wallKind, wallLengthOfPrefix(prefix), height, bars);
}

// With 5 storeys this holds for 0, 3 and 4; with 2 storeys only for the ground floor.
bool hasReplacementWall(const Building& b, int32_t storey) {
    return storey == 0 || (b.storeyCountValue >= 3 && storey >= b.storeyCountValue - 2);
}

// Clears found only when force is false and neither slot nor data has the wall model. Model
// buildings and parapets count as found with empty parts, which lets the caller clear their slots.
WallParts partsOf(const Building& b, const Building::Wall& w, int32_t storey, bool force, bool& found) {
    WallParts parts;
    found = true;
    if (b.isModelBuilding() || w.kind == kWallKindParapet) return parts;
    const std::string prefix = wallSizePrefix(b, w.side);
    const bool pictured = buildingTexturesAvailable(b);
    const std::string name = wallModelName(prefix, w.kind);
    parts.model = partModel(w.model, PartKind::Wall, name, w.kind, prefix, b.storeyHeight, pictured, force);
    if (!parts.model) {
        found = false;
        return parts;
    }
    // Rubble and balcony models are always forced: once the wall itself is found, these parts
    // cannot fail.
    if (hasReplacementWall(b, storey))
        parts.rubbleModel = partModel(w.rubbleModel, PartKind::RubbleWall, rubbleWallModelName(prefix), 0, prefix,
                                      b.storeyHeight, pictured, true);
    if (w.balcony != 0 && w.kind != kWallKindBlownOut)
        parts.balconyModel = partModel(w.balconyModel, PartKind::Balcony, balconyModelName(prefix, w.balcony), 0,
                                       prefix, b.storeyHeight, pictured, true);
    return parts;
}

}  // namespace

// Leaves the wall's slots untouched. The found flag can be ignored because a forced lookup always
// ends in a model or in intentionally empty parts.
WallParts resolveWallParts(const Building& b, const Building::Wall& w, int32_t storey) {
    bool found = false;
    return partsOf(b, w, storey, true, found);
}

// The slots are written only after the lookup succeeds, so a false return leaves the wall's
// earlier models in place.
bool buildWallGeometry(Building& b, Building::Wall& w, int32_t storey, bool force) {
    bool found = false;
    WallParts parts = partsOf(b, w, storey, force, found);
    if (!found) return false;
    w.model = std::move(parts.model);
    w.rubbleModel = std::move(parts.rubbleModel);
    w.balconyModel = std::move(parts.balconyModel);
    return true;
}

void Building::buildWallParts() {
    for (size_t s = 0; s < storeys.size(); ++s)
        for (Wall& w : storeys[s].walls) buildWallGeometry(*this, w, int32_t(s), true);
    buildRoofGeometry(*this);
}

RoofParts resolveRoofParts(const Building& b) {
    RoofParts parts;
    const RoofStyle& style = roofStyleOf(b.roofStyle);
    // Empty parts mean no roof model, as for any style rising less than 0.3 m.
    if (b.isModelBuilding() || b.isRubble() || style.extraLevel || style.height < 0.3f) return parts;
    const BuildingFootprint& f = footprintOf(int32_t(b.footprintType));
    const bool diagonal = f.diagonal != 0;
    const std::string ab = roofSizePrefix(f.width, f.depth, diagonal), ba = roofSizePrefix(f.depth, f.width, diagonal);
    const uint32_t o = b.orientation;
    // The orientation only decides which order of width and depth is looked up first; the other
    // order is the fallback.
    const bool abFirst = o == 0 || o == 3 || o == 4 || o == 7;
    std::string prefix = abFirst ? ab : ba;
    if (!dataWallModel(roofModelName(prefix, style.modelNumber, false))) prefix = abFirst ? ba : ab;
    if (WallModelRef whole = dataWallModel(roofModelName(prefix, style.modelNumber, false))) {
        parts.roof = whole;
        parts.damagedRoof = dataWallModel(roofModelName(prefix, style.modelNumber, true));
        // True when the model found is laid out depth by width. On a square footprint both
        // prefixes are equal, so no turn is set.
        parts.quarterTurn = prefix != ab;
    }
    // Without the data's model, the shape it is made from over this footprint.
    const uint32_t riseCm = uint32_t(std::lround(style.height * 100.0f));
    const std::string own = roofModelName(ab, style.modelNumber, false);
    if (!parts.roof) {
        parts.quarterTurn = false;
        parts.roof = madeModel(PartKind::Roof, own, riseCm, b.widthMetres(), b.depthMetres(), false);
    }
    // The damaged roof shares quarterTurn with the whole one, so it must be made in the same
    // order: for a turned 10 by 20 m house, length 20 and depth 10.
    if (!parts.damagedRoof)
        parts.damagedRoof = madeModel(PartKind::DamagedRoof, roofModelName(parts.quarterTurn ? ba : ab, style.modelNumber, true),
                                      riseCm, parts.quarterTurn ? b.depthMetres() : b.widthMetres(),
                                      parts.quarterTurn ? b.widthMetres() : b.depthMetres(), false);
    return parts;
}

void buildRoofGeometry(Building& b) { b.roofParts = resolveRoofParts(b); }
