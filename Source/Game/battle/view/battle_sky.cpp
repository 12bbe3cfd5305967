/*
 * Turns a battle's weather, date and place into a sky, then keeps the scene's lighting in step
 * with it. Building the sky replaces the old one, picks cloud layers through the plan and hands
 * the map a plain pointer to the new sky, which the battle owns. The lighting update works on that
 * sky and on the cloud cover stored when it was built, so it does nothing until a sky exists.
 */
#include "battle/view/battle_sky.h"

#include <algorithm>
#include <memory>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/math/shape.h"
#include "engine/render/light_state.h"
#include "engine/render/render_host.h"
#include "map/sky/sky_box.h"
#include "map/sky/sky_lighting.h"
#include "map/terrain/terrain_types.h"
#include "map/sky/wind_model.h"
#include "structures/buildings/building_mesh.h"

SkyCloudPlan skyCloudPlan(float cloudCover, uint32_t skyRow, uint32_t windDirectionCode) {
    SkyCloudPlan plan;
    // Set before the early returns, so even a plan without clouds carries a drift angle.
    plan.driftAngle = WindModel::directionForCode(directionTable[windDirectionCode & 7].opposite);
    // The comparison is exact: a cover of 0.99 still takes its layers from the sky row.
    if (cloudCover == 1.0f) {
        plan.low = true;
        plan.lowName = "overcast clouds";
        plan.lowMinutes = 250.0f;
        plan.lowRepeats = 7.0f;
        return plan;
    }
    const int32_t layers = skyRow < static_cast<uint32_t>(kSkyRowCount) ? skyTable[skyRow].cloudLayers : 0;
    if (layers == 0) return plan;
    plan.high = true;
    plan.highName = "alpha clouds";
    plan.highMinutes = 500.0f;
    if (layers == 1) {
        plan.low = true;
        plan.lowName = "alpha clouds2";
        plan.lowMinutes = 200.0f;
        plan.lowRepeats = 10.0f;
    }
    return plan;
}

void Battle::buildSky(const BattleSkySetup& setup) {
    // The map must let go of its pointer before the reset destroys the sky it points to.
    if (map) map->setSky(nullptr);
    sky.reset();
    currentCloudCover = setup.cloudCover;
    // A row outside the table falls back to row 0, which keeps the skyTable lookup for the
    // mountains in bounds.
    const uint32_t row = setup.skyRow < static_cast<uint32_t>(kSkyRowCount) ? setup.skyRow : 0;
    sky = std::make_unique<SkyBox>(setup.year, setup.month0 + 1, setup.day, row,
                                   static_cast<float>(setup.timeOfDayMinutes) / 60.0f, setup.utOffset,
                                   setup.latitudeDegrees);
    float centreX = 0.0f, centreY = 0.0f, extent = 0.0f, margin = 800.0f;
    if (map) {
        centreX = 0.5f * map->mapWidth;
        centreY = 0.5f * map->mapHeight;
        AlignedBox box;
        map->boundingBox(box, 0.0f);
        extent = std::max(box.maxX - box.minX, box.maxY - box.minY);
        // The map's border, in blocks, becomes samples and then world distance, and widens the
        // margin beyond its base of 800.
        margin += static_cast<float>(map->border * Terrain::kBlockSamples) * map->spacing;
    }
    sky->createGraphics(centreX, centreY, extent, margin);
    const SkyCloudPlan clouds = skyCloudPlan(setup.cloudCover, row, setup.windDirectionCode);
    if (clouds.high) sky->setHighCloudLayer(clouds.highName, clouds.highMinutes, clouds.driftAngle);
    if (clouds.low) sky->setLowCloudLayer(clouds.lowName, clouds.lowMinutes, clouds.driftAngle, clouds.lowRepeats);
    sky->setMountains(skyTable[row].mountainsBase, 0.52f);
    sky->setDistantGround("distant ground");
    if (map) map->setSky(sky.get());
}

namespace {

// The houses' colours carry a clear noon's light; the scene's ambient, sun and
// fill light together, against that noon's (about 1.6), say how far to darken them.
float structureLightOfSky(const SkyBox& sky) {
    constexpr float kClearNoonLight = 1.6f;
    const LightState* lights = renderHost ? renderHost->sceneLights() : nullptr;
    if (!lights) return std::clamp(sky.sceneLight, 0.0f, 1.0f);
    float ambient = 0.0f, key = 0.0f;
    lights->averages(&ambient, &key, nullptr);
    // For example, ambient 0.5, key 0.7 and fill 0.2 give 1.4 / 1.6 = 0.875; a negative fill
    // counts as 0.
    return std::clamp((ambient + key + std::max(sky.fillLight, 0.0f)) / kClearNoonLight, 0.0f, 1.0f);
}

}  // namespace

bool Battle::updateSkyLighting(bool brightNights, bool snowGround, bool shadowsSwitch) {
    if (!sky) return false;
    const bool noShadowLight = sky->updateLighting(brightNights, snowGround, currentCloudCover);
    setStructureLightLevel(structureLightOfSky(*sky));
    // A phase outside the table leaves the sky's clock running.
    sky->clockFrozen = phase < kPhaseCount && !phaseTable[phase].clockRuns ? 1 : 0;
    return !noShadowLight && shadowsSwitch;
}
