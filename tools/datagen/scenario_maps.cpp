#include "scenario_maps.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>

#include "core/io/codec.h"
#include "core/io/stream.h"
#include "map/build/flavor_types.h"
#include "map/map_random.h"
#include "map/build/overlay_catalogue.h"
#include "map/terrain/terrain_types.h"
#include "scenario/game_files.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_header.h"
#include "scenario_forces.h"
#include "scenario_sketch.h"
#include "scenarios/river_crossing.h"
#include "scenarios/armoured_meeting.h"
#include "scenarios/fortified_line.h"

namespace datagen {
namespace {

// 1 km x 1 km of rolling farmland around a village crossroads: two roads, fields,
// hedged orchard, a stream with a ford and a bridge, a few houses.
std::unique_ptr<ScenarioMap> villageFarmland() {
    Sketch s{};
    auto map = startMap("village farmland", "Village crossroads", 100, 100, 126, 126, s, 40.0f, kGrass);
    MapRandom rng(0x51A6E5u);
    s.hill(180, 760, 260, 22);
    s.hill(820, 240, 300, 18);
    s.hill(700, 850, 200, 12);
    // Fields in the four quarters.
    const uint32_t crops[4] = {kPloughedNS, kCrop1, kCrop3, kPloughedEW};
    for (int q = 0; q < 4; ++q) {
        const float fx = (q & 1) ? 560.0f : 80.0f, fy = (q & 2) ? 560.0f : 80.0f;
        s.paint([=](float x, float y) { return x > fx && x < fx + 330 && y > fy && y < fy + 330; },
                [&, q](MapSquare& m) { m.kind = crops[q]; });
    }
    // The orchard north-west of the crossroads.
    s.paint([](float x, float y) { return x > 330 && x < 450 && y > 560 && y < 680; },
            [&](MapSquare& m) {
                m.kind = kGrassTall;
                if (rng.below(3) == 0) m.treeDensity = foliage(uint32_t(rng.below(2)), 1);
            });
    // The roads: a paved road north to south, a gravel lane west to east meeting
    // it at the crossroads, a dirt track south from the lane to the fields.
    s.line(kPavedRoad, {{500, 0}, {500, 1000}});
    s.line(kGravelRoad, {{0, 500}, {1000, 500}});
    s.line(kDirtRoad, {{244, 500}, {244, 260}, {150, 120}, {150, 0}});
    // A stream from west to east south of the village, in a shallow valley of
    // its own: a bridge carries the paved road over it, the dirt track fords
    // it, and nothing else crosses. It runs straight across the road for a
    // stretch, so that the water keeps clear of the ground at the deck's ends. Its squares are water (a square's kind is
    // what makes it water and sets its depth), so they take no overlay piece:
    // the piece's fordable stream bed would lay a way across them.
    const std::vector<std::pair<float, float>> stream = {{0, 330}, {300, 300}, {470, 332}, {530, 332}, {1000, 310}};
    s.valley(stream, 40.0f, 12.0f, 60.0f);
    s.line(kStream, stream);
    constexpr int32_t kBridgeColumn = 62, kFordColumn = 30;
    for (const auto& [i, j] : s.waterCourse(kStream, kBridgeColumn)) {
        s.open.insert({i, j});
        s.at(i, j).kind = i == kFordColumn ? kFord : kWater;
        if (i == kFordColumn) s.at(i, j).label = "Miller's Ford";
        if (i == kBridgeColumn) {
            // Direction 4 lays the 16 m deck north to south, from the bank on
            // one side of the one square of water to the bank on the other,
            // carrying the road across the stream that runs west to east under it.
            map->block.bridges.push_back(BridgeRecord{1, 100 + i, 100 + j, 4, false});
            s.at(i, j).label = "Hollin Bridge";
        }
    }
    // Hedges round the orchard and two of the fields, a stone wall along the road
    // north of the village and a walled garden east of it.
    s.enclose(kHedge, 328, 560, 456, 688);
    s.enclose(kHedge, 80, 80, 408, 280);
    s.enclose(kHedge, 560, 560, 888, 888);
    s.line(kStoneWall, {{488, 600}, {488, 760}});
    s.enclose(kRuralWall, 528, 584, 584, 632);
    s.layPieces();
    // A village square and houses around the crossroads.
    s.paint([](float x, float y) { return std::fabs(x - 500) < 28 && std::fabs(y - 500) < 28; },
            [](MapSquare& m) { m.kind = kCobbles; });
    const int32_t houses[8][4] = {{56, 56, 0, 2}, {57, 66, 1, 4}, {66, 57, 0, 7}, {68, 66, 2, 1},
                                  {52, 66, 0, 6}, {56, 70, 3, 2}, {70, 52, 0, 9}, {51, 52, 1, 3}};
    for (const auto& house : houses) s.building(house[0], house[1], house[2], house[3], 1 + uint32_t(rng.below(2)), rng);
    s.paint([](float x, float y) { return std::fabs(x - 500) < 90 && std::fabs(y - 500) < 90; },
            [](MapSquare& m) {
                if (m.kind == kGrass) m.kind = kDirtLot;
            });
    for (int k = 0; k < 6; ++k)
        map->block.flavorObjects.push_back(
            FlavorObjectRecord{int32_t(rng.below(3)) + 4, 0, 8 * 100 + 470 + 10 * k, 8 * 100 + 530, int32_t(rng.below(8)), false});
    // Props about the village: a handcart, barrels and crates by the houses, a
    // fountain on the square, logs and a wood pile by the lane, haystacks in
    // the meadow east of it, and a vineyard of grapevine rows beyond.
    addProps(*map, {{"handcart", 472, 462, 1, 0},  {"barrel", 463, 470, 0, 0},    {"barrel", 465, 472, 3, 1},
                    {"crate", 533, 468, 2, 0},     {"crate", 534, 470, 0, 0},     {"fountain large", 506, 506, 0, 0},
                    {"log", 590, 512, 6, 0},       {"wood-pile", 596, 514, 0, 0}, {"haystack", 620, 530, 0, 0},
                    {"haystack", 628, 537, 2, 1},  {"haystack", 636, 528, 5, 0},  {"streetlamp", 492, 486, 0, 0},
                    {"streetlamp", 510, 486, 0, 0}});
    s.paint([](float x, float y) { return x > 600 && x < 680 && y > 400 && y < 432; },
            [](MapSquare& m) { m.kind = kGrapesNS; });
    s.paint([](float x, float y) { return x > 600 && x < 680 && y > 432 && y < 456; },
            [](MapSquare& m) { m.kind = kGrapesEW; });
    // A wood on the north-western hill.
    s.paint([](float x, float y) { return (x - 160) * (x - 160) + (y - 820) * (y - 820) < 120 * 120; },
            [&](MapSquare& m) {
                m.kind = kForest;
                m.treeDensity = foliage(uint32_t(rng.below(6)), 1 + uint32_t(rng.below(3)));
            });
    // Place names besides the bridge's and the ford's: the village at its
    // crossroads, the forge among its houses, the orchard, the wood and two hills.
    nameSquares(s, {{"Hollin Cross", 62, 62}, {"The Old Forge", 66, 57}, {"Pear Orchard", 48, 77},
                    {"Crowhurst Wood", 20, 102}, {"Barrow Hill", 102, 30}, {"Hob's Knoll", 87, 106}});
    finishMap(*map, s);
    return map;
}

// A valley 800 m wide running north, wooded slopes and a river in its floor
// that no one can wade.
std::unique_ptr<ScenarioMap> woodedValley() {
    Sketch s{};
    auto map = startMap("wooded valley", "Wooded valley", 300, 300, 100, 100, s, 30.0f, kGrassYellow);
    MapRandom rng(0xA11E7u);
    for (int32_t j = 0; j < s.h; ++j)
        for (int32_t i = 0; i < s.w; ++i) {
            const float d = std::fabs((float(i) + 0.5f) * 8.0f - 400.0f - 30.0f * std::sin(float(j) * 0.08f));
            s.height(i, j) += 0.0003f * d * d;
        }
    s.hill(120, 600, 150, 15);
    s.band({{400, 0}, {430, 250}, {380, 520}, {420, 800}}, 20, [](MapSquare& m) { m.kind = kWater; });
    s.paint([](float x, float) { return x < 300 || x > 520; },
            [&](MapSquare& m) {
                m.kind = rng.below(4) == 0 ? kForestHeavy : kForest;
                m.treeDensity = foliage(uint32_t(rng.below(8)), 1 + uint32_t(rng.below(3)));
            });
    // A dirt road along the western slope, cleared of trees.
    s.band({{340, 0}, {340, 800}}, 6, [](MapSquare& m) { m.treeDensity = 0; });
    s.line(kDirtRoad, {{340, 0}, {340, 800}});
    nameSquares(s, {{"Brandwater", 51, 50}, {"Cutter's Clearing", 43, 25}});
    // Woodcutters' leavings beside the road: logs, a wood pile and stumps, and a
    // milestone.
    addProps(*map, {{"milestone", 345, 60, 0, 0}, {"wood-pile", 347, 200, 0, 0}, {"log", 350, 206, 2, 0},
                    {"log", 351, 212, 3, 0},     {"stump", 334, 420, 0, 0},     {"stump", 331, 428, 5, 0},
                    {"stump", 350, 436, 2, 0},   {"milestone", 345, 460, 0, 0}});
    s.layPieces();
    finishMap(*map, s);
    return map;
}

// 500 m of level grass for trying things out.
std::unique_ptr<ScenarioMap> flatTestGround() {
    Sketch s{};
    auto map = startMap("test ground", "Flat test ground", 10, 10, 62, 62, s, 20.0f, kGrass);
    // A road to drive on and a hedge and a wall to take cover behind.
    s.line(kDirtRoad, {{0, 248}, {496, 248}});
    s.line(kHedge, {{100, 320}, {400, 320}});
    s.line(kStoneWall, {{248, 100}, {248, 200}});
    s.layPieces();
    finishMap(*map, s);
    return map;
}

// The game file writer, with nothing of a battle or campaign behind it.
class ScenarioFileWriter : public GameFiles {
public:
    bool write(const std::filesystem::path& path, ScenarioMap& map) {
        MissionData mission;
        ScenarioSetup setup;
        if (!describeScenarioSetup(map.name, map, mission, setup)) return false;
        return write(path, map, mission, setup);
    }
    bool write(const std::filesystem::path& path, const ScenarioMap& map, const MissionData& mission,
               const ScenarioSetup& setup) {
        ScenarioHeader header;
        header.title = map.title;
        header.description = "A map of the default data set.";
        // What the scenario list shows of each map: its size, the time of the
        // day, the length and a line about it.
        struct ListSummary {
            const char* name;
            int32_t size, environment, timeOfDay, gameLength, weather;
            const char* teaser;
        };
        static const ListSummary summaries[] = {
            {"village farmland", 2, 0, 510, 45, 1,
             "A crossroads village among hedged fields. Hold the houses around the square and the road north."},
            {"wooded valley", 3, 3, 780, 60, 0,
             "A stream runs through a wooded valley. Whoever holds the bridge and the ridge above it holds the valley."},
            {"test ground", 0, 4, 660, 20, 0, "Flat open ground for trying out units and orders."},
            {kRiverCrossingName, 3, 1, 570, 45, 14,
             "Two bridges over a river in the snow. Force the crossings with guns, mortars and fighter-bombers."},
            {kArmouredMeetingName, 3, 0, 450, 40, 1,
             "Two armoured companies meet on open ground. Take the village and the ridge; knock out their tanks."},
            {kFortifiedLineName, 3, 0, 390, 40, 2,
             "Dawn on a ridge held by mines, wire, a trench and bunkers. Breach the line or hold it."},
        };
        for (const ListSummary& summary : summaries) {
            if (map.name != summary.name) continue;
            header.scenarioSize = summary.size;
            header.battleEnvironment = summary.environment;
            header.timeOfDay = summary.timeOfDay;
            header.gameLength = summary.gameLength;
            header.weather = summary.weather;
            header.description = summary.teaser;
        }
        // The date, region, temperature and ground as the mission has them.
        header.region = mission.region;
        header.year = mission.year;
        header.month = mission.month;
        header.day = mission.day;
        header.temperature = mission.temperature;
        header.groundCondition = mission.groundCondition;
        header.keywords = {"default"};
        header.mapWidth = map.block.width * 8;
        header.mapHeight = map.block.height * 8;
        header.forceRow[0] = setup.forceRows[0];
        header.forceRow[1] = setup.forceRows[1];
        mission.collectModuleRequirements(moduleRequirements);

        MemoryStream file(1 << 16);
        writeGameFileHeader(file, kFileScenario, true);
        MemoryStream block(1 << 16);
        header.write(block);
        file.writeSubStream(block);
        block.clear();
        setup.briefing.writeCompressed(block);
        file.writeSubStream(block);

        MemoryStream body(1 << 20);
        writeRandomFiller(body);
        const uint8_t noSetup = 0, setupBlocks = 0;
        body.write(&noSetup, 1);
        body.write(&setupBlocks, 1);
        const uint8_t version[2] = {uint8_t(kMapDataVersion), uint8_t(kMapDataVersion >> 8)};
        body.write(version, 2);
        block.clear();
        writeMapBlock(block, map.block, *map.grid);
        body.writeSubStream(block);
        block.clear();
        writeAiPlanData(block, setup.plans);
        body.writeSubStream(block);
        block.clear();
        mission.write(block);
        body.writeSubStream(block);
        block.clear();
        setup.forces.write(block);
        body.writeSubStream(block);
        writeFillerBlock(body);
        body.rewind();
        compressStream(file, body);

        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), file.size());
        return bool(out);
    }
};

}  // namespace

std::vector<std::string> defaultScenarioMapNames() {
    return {"village farmland", "wooded valley", "test ground", kRiverCrossingName, kArmouredMeetingName,
            kFortifiedLineName};
}

std::unique_ptr<ScenarioMap> buildScenarioMap(const std::string& name) {
    if (name == "village farmland") return villageFarmland();
    if (name == "wooded valley") return woodedValley();
    if (name == "test ground") return flatTestGround();
    if (name == kRiverCrossingName) return riverCrossingMap();
    if (name == kArmouredMeetingName) return armouredMeetingMap();
    if (name == kFortifiedLineName) return fortifiedLineMap();
    return nullptr;
}

bool writeScenarioFile(const std::filesystem::path& path, const ScenarioMap& map, const MissionData& mission,
                       const ScenarioSetup& setup) {
    ScenarioFileWriter writer;
    return writer.write(path, map, mission, setup);
}

bool writeDefaultScenarioMaps(const std::filesystem::path& folder) {
    installGeneratedForceTables();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const std::string& name : defaultScenarioMapNames()) {
        auto map = buildScenarioMap(name);
        ScenarioFileWriter writer;
        if (!map || !writer.write(folder / (name + ".btt"), *map)) return false;
    }
    return true;
}

}  // namespace datagen
