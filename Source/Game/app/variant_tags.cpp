// Which resource variant tags are in force: the map's tags from the scenario's
// region, date, time of day and ground, and one level per force's loads.
#include <cstdlib>

#include "app/core_system.h"
#include "app/game_app.h"
#include "editor/scenario_editor.h"
#include "scenario/mission_tables.h"

namespace {

ResourceManager* resources() { return coreSystem ? &coreSystem->resourceManager : nullptr; }

// The battle's mission date and ground, for the force loads.
struct MissionDate {
    uint32_t groundCondition = 0, year = 0, month = 0;
};

}  // namespace

void GameApp::setMapVariantTags(uint32_t region, uint32_t minuteOfDay, uint32_t month, uint32_t year,
                                uint32_t groundCondition) {
    ResourceManager* rm = resources();
    if (!rm) return;
    rm->clearVariantLevels();
    if (region != 0) {
        const char* tag = regionVariantTag(region);
        if (tag[0]) rm->addVariantTag(tag);
    }
    if (isGroundConditionInSnowRange(groundCondition)) rm->addVariantTag("snow");
    const bool autumn = month == 9 || month == 10;
    const bool winter = month < 3 || month > 10;
    if (autumn) rm->addVariantTag("autumn");
    if (winter) rm->addVariantTag("winter");
    if (month == 3 || month == 4) rm->addVariantTag("spring");
    if (autumn || winter) rm->addVariantTag("cold");
    if (!isDaylight(int32_t(minuteOfDay), int32_t(month))) rm->addVariantTag("night");
    if (!(month <= 7 && year < 1944)) rm->addVariantTag("mainland");
    // The scenario's own tags: the scenario header's list (read with the
    // scenario subsystem), else the open editor's.
    if (scenarioEditor) rm->addVariantTags(scenarioEditor->tagList);
}

void GameApp::addScenarioVariantTags() {
    // The scenario header's fields come with the scenario subsystem; without a
    // header there are no map tags to set.
}

void GameApp::addNationTag(int32_t nation) {
    ResourceManager* rm = resources();
    if (!rm || nation < 0 || uint32_t(nation) >= kForceRowCount) return;
    const char* tag = forceVariantTag(uint32_t(nation));
    if (tag[0]) rm->addVariantTag(tag);
}

void GameApp::addForceResourceTags(int32_t nation) {
    // The battle's mission data holds the date and ground; before battles exist
    // the loads of a force see an undated mission on dry ground.
    const MissionDate mission;
    addForceResourceTagsFor(nation, mission.groundCondition, mission.year, mission.month);
}

void GameApp::addForceResourceTagsFor(int32_t nation, uint32_t groundCondition, uint32_t year, uint32_t month) {
    ResourceManager* rm = resources();
    if (!rm) return;
    rm->pushVariantLevel();
    if (nation >= 0 && uint32_t(nation) < kForceRowCount) {
        const char* tag = forceVariantTag(uint32_t(nation));
        if (tag[0]) rm->addVariantTag(tag);
        const bool lateWar = year > 1944 || (year == 1944 && month > 2);
        if (nation >= 1 && nation <= 4 && lateWar) rm->addVariantTag("olive");
    }
    const float r = float(double(std::rand()) / 2147483648.0);
    if (groundConditionMudChance(groundCondition) > r) rm->addVariantTag("muddy");
}
