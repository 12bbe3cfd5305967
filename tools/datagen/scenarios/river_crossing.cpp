#include "river_crossing.h"

#include "../scenario_kit.h"
#include "../scenario_sketch.h"
#include "scenario/mission_data.h"

namespace datagen {
namespace {

// The river's course, west to east, in metres from the map's corner. It runs
// straight where a bridge crosses it, so that the water under each deck has
// the width its span was chosen for: three squares at the wooden bridge
// (its 32 m deck centred on the middle one), two at the stone bridge (its
// 24 m deck centred on the line between them), a bank of 4 m under each end.
const std::vector<std::pair<float, float>> kRiver = {
    {0, 468}, {120, 468}, {200, 508}, {360, 508}, {440, 536}, {780, 536}, {860, 500}, {1000, 500}};
constexpr float kRiverWidth = 22.0f;
// The bridges' squares in the window and their kinds in the bridge table.
constexpr int32_t kMillBridgeX = 37, kMillBridgeY = 63, kStoneBridgeX = 87, kStoneBridgeY = 67;
constexpr int32_t kWoodenRoadBridge32 = 42, kStoneTwoLaneBridge24 = 15;
// Direction 4 lays a deck north to south.
constexpr int32_t kNorthSouth = 4;

// The conifers among the tree kinds (the others stand bare in the snow).
constexpr uint32_t kConifers[4] = {0, 2, 4, 6};

// The mission: the Ardennes' northern shoulder in January, light snow falling
// on frozen ground under snow, the attack going in mid-morning.
constexpr int32_t kNorthRegion = 1, kLightSnow = 14, kCold = 5, kSnowCovered = 7;

}  // namespace

std::unique_ptr<ScenarioMap> riverCrossingMap() {
    Sketch s{};
    auto map = startMap(kRiverCrossingName, "River crossing", 150, 150, 126, 126, s, 30.0f, kGrass);
    MapRandom rng(0x5170A7u);
    // Low farmland south of the river, a ridge along its northern bank with
    // the Eichberg at its western end, and a knoll in the south where the
    // Americans' observers stand.
    s.hill(220, 820, 260, 20);
    s.hill(640, 760, 320, 14);
    s.hill(880, 880, 180, 10);
    s.hill(500, 90, 160, 8);
    s.valley(kRiver, 30.0f, 14.0f, 70.0f);
    // Fields on both banks, a meadow along the water.
    s.paint([](float x, float y) { return y < 400 && x > 60 && x < 460; }, [](MapSquare& m) { m.kind = kPloughedEW; });
    s.paint([](float x, float y) { return y < 380 && x > 540 && x < 960; }, [](MapSquare& m) { m.kind = kCrop1; });
    s.paint([](float x, float y) { return y > 700 && x > 420 && x < 620; }, [](MapSquare& m) { m.kind = kPloughedNS; });
    s.paint([](float x, float y) { return Sketch::distanceToLine(kRiver, x, y) < 60; },
            [](MapSquare& m) { m.kind = kGrassTall; });
    // The river: no one wades it; its squares take no overlay piece.
    s.band(kRiver, kRiverWidth, [](MapSquare& m) {
        m.kind = kWater;
        m.treeDensity = 0;
    });
    for (int32_t j = 0; j < s.h; ++j)
        for (int32_t i = 0; i < s.w; ++i)
            if (s.at(i, j).kind == kWater) s.open.insert({i, j});
    map->block.bridges.push_back(
        BridgeRecord{kWoodenRoadBridge32, map->block.x + kMillBridgeX, map->block.y + kMillBridgeY, kNorthSouth, false});
    map->block.bridges.push_back(BridgeRecord{kStoneTwoLaneBridge24, map->block.x + kStoneBridgeX,
                                              map->block.y + kStoneBridgeY, kNorthSouth, false});
    // A dirt road over the wooden mill bridge, the paved road over the stone
    // bridge up to Kesselbach and on north, and a gravel lane along each bank
    // joining them.
    s.line(kDirtRoad, {{300, 0}, {300, 300}, {300, 1000}});
    s.line(kPavedRoad, {{700, 0}, {700, 1000}});
    s.line(kGravelRoad, {{0, 300}, {1000, 300}});
    s.line(kGravelRoad, {{0, 620}, {1000, 620}});
    // Hedges along the southern fields, a stone wall round Kesselbach's churchyard.
    s.line(kHedge, {{60, 400}, {460, 400}});
    s.line(kHedge, {{540, 380}, {960, 380}});
    s.enclose(kStoneWall, 728, 680, 776, 728);
    // Woods: the Eichberg's pines over the mill bridge, Hollow Wood on the
    // southern bank east of the paved road, a copse by the eastern lane.
    const auto wood = [&](float cx, float cy, float r, uint32_t heavyOneIn) {
        s.paint([=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r; },
                [&](MapSquare& m) {
                    if (m.kind == kWater) return;
                    m.kind = rng.below(heavyOneIn) == 0 ? kForestHeavy : kForest;
                    m.treeDensity = foliage(kConifers[rng.below(4)], 1 + uint32_t(rng.below(3)));
                });
    };
    wood(160, 800, 130, 4);
    wood(860, 200, 110, 5);
    wood(940, 760, 70, 6);
    // Keep the roads through the woods clear.
    s.band({{300, 0}, {300, 1000}}, 8, [](MapSquare& m) { m.treeDensity = 0; });
    s.band({{0, 620}, {1000, 620}}, 8, [](MapSquare& m) { m.treeDensity = 0; });
    s.layPieces();
    // Kesselbach: houses round its crossroads north of the stone bridge.
    const int32_t houses[6][4] = {{81, 71, 0, 2}, {82, 81, 1, 4}, {91, 72, 0, 7},
                                  {93, 81, 2, 1}, {77, 81, 0, 6}, {81, 85, 3, 2}};
    for (const auto& house : houses) s.building(house[0], house[1], house[2], house[3], 1 + uint32_t(rng.below(2)), rng);
    s.paint([](float x, float y) { return std::fabs(x - 700) < 80 && std::fabs(y - 640) < 60; },
            [](MapSquare& m) {
                if (m.kind == kGrass || m.kind == kGrassTall) m.kind = kDirtLot;
            });
    // A mill's leavings by the wooden bridge, a wood pile and barrels in the
    // hamlet, milestones by the paved road, stumps on the Eichberg's edge.
    addProps(*map, {{"wood-pile", 318, 552, 0, 0}, {"log", 324, 560, 2, 0},     {"log", 328, 566, 5, 0},
                    {"barrel", 676, 606, 0, 0},    {"barrel", 678, 609, 3, 1},  {"crate", 724, 604, 1, 0},
                    {"handcart", 688, 660, 2, 0},  {"milestone", 708, 420, 0, 0}, {"milestone", 708, 880, 0, 0},
                    {"stump", 272, 700, 0, 0},     {"stump", 266, 708, 4, 0},   {"streetlamp", 692, 612, 0, 0}});
    nameSquares(s, {{"Mill Bridge", kMillBridgeX, kMillBridgeY}, {"Stone Bridge", kStoneBridgeX, kStoneBridgeY},
                    {"Kesselbach", 87, 78}, {"Eichberg", 25, 101}, {"Hollow Wood", 107, 25}, {"Gallows Knoll", 62, 11}});
    finishMap(*map, s);
    return map;
}

void describeRiverCrossing(ScenarioMap& map, MissionData& mission, ScenarioSetup& out) {
    markZone(map, kBlueZone, 48, 16, 952, 260);
    markZone(map, kRedZone, 48, 576, 952, 920);
    sidesFromSouthAndNorth(mission);
    setObjective(map, mission.objectives[0][0], "Kesselbach", kOccupyObjective, 300, 656, 600, 744, 672);
    setObjective(map, mission.objectives[0][1], "Stone Bridge", kOccupyObjective, 150, 672, 552, 728, 592);
    setObjective(map, mission.objectives[0][2], "Mill Bridge", kOccupyObjective, 150, 272, 528, 328, 568);
    setObjective(map, mission.objectives[1][0], "Kesselbach", kOccupyObjective, 300, 656, 600, 744, 672);
    setObjective(map, mission.objectives[1][1], "Stone Bridge", kOccupyObjective, 150, 672, 552, 728, 592);
    setObjective(map, mission.objectives[1][2], "Mill Bridge", kOccupyObjective, 150, 272, 528, 328, 568);
    mission.region = kNorthRegion;
    mission.year = 1945;
    mission.month = 1;
    mission.day = 14;
    mission.timeOfDay = 570;
    mission.gameLength = 45;
    mission.weather = kLightSnow;
    mission.temperature = kCold;
    mission.groundCondition = kSnowCovered;
    mission.windDirection = 0;

    // The Americans: a rifle company with three Shermans, a forward observer
    // with a 105 mm battery and an air controller with a P-47 on call.
    ForceBuilder build(0x8A7E5u);
    auto& blue = out.forces.rosters[0];
    auto company = build.formation("usa", OurFormation::RifleCompany, kUsaForce, kInfantryBranch);
    company->name = "Baker Company";
    build.finish(*company, 2, 3);
    // Back from the river, behind the southern lane:
    // headquarters behind the centre, a platoon on each road and one between,
    // machine guns and mortars on the knoll.
    layOut(*company->children[0], {480, 120}, {0, 0}, 0);
    layOut(*company->children[1], {250, 200}, {24, 6}, 0);
    layOut(*company->children[2], {460, 210}, {26, 0}, 0);
    layOut(*company->children[3], {650, 200}, {24, -6}, 0);
    layOut(*company->children[4], {440, 150}, {60, 0}, 0);
    layOut(*company->children[5], {520, 90}, {0, 0}, 0);
    blue.push_back(std::move(company));
    auto tanks = build.formation("usa", OurFormation::TankPlatoon, kUsaForce, kArmourBranch);
    keepFirst(*tanks, 3);
    build.finish(*tanks, 2, 3);
    layOut(*tanks, {620, 110}, {40, 0}, 0);
    blue.push_back(std::move(tanks));
    auto battery = build.formation("usa", OurFormation::ObserverWithBattery, kUsaForce, kArtilleryBranch);
    build.finish(*battery, 3, 3);
    layOut(*battery, {500, 70}, {0, 0}, 0);
    blue.push_back(std::move(battery));
    auto air = build.formation("usa", OurFormation::ObserverWithAircraft, kUsaForce, kArtilleryBranch);
    build.finish(*air, 3, 3);
    layOut(*air, {540, 70}, {0, 0}, 0);
    blue.push_back(std::move(air));

    // The Germans: a rifle company along the northern bank and in the hamlet,
    // a Pak over the stone bridge, two Flakvierling halftracks and an
    // observer with a battery of light field howitzers.
    ForceBuilder defend(0x6E5E1u);
    auto& red = out.forces.rosters[1];
    auto kompanie = defend.formation("german", OurFormation::RifleCompany, kGermanForce, kInfantryBranch);
    kompanie->name = "2. Kompanie";
    defend.finish(*kompanie, 3, 2);
    layOut(*kompanie->children[0], {700, 720}, {0, 0}, 180);
    layOut(*kompanie->children[1], {260, 590}, {30, 0}, 180);
    layOut(*kompanie->children[2], {660, 590}, {30, 0}, 180);
    layOut(*kompanie->children[3], {480, 640}, {30, 6}, 180);
    layOut(*kompanie->children[4], {330, 600}, {360, 0}, 180);
    layOut(*kompanie->children[5], {600, 700}, {0, 0}, 180);
    red.push_back(std::move(kompanie));
    auto gun = defend.formation("german", OurFormation::AntiTankGun, kGermanForce, kInfantryBranch);
    defend.finish(*gun, 3, 3);
    layOut(*gun, {720, 590}, {0, 0}, 180);
    red.push_back(std::move(gun));
    auto flak = defend.formation("german", OurFormation::AntiAircraftSection, kGermanForce, kArtilleryBranch);
    defend.finish(*flak, 3, 3);
    layOut(*flak, {640, 690}, {120, 0}, 180);
    red.push_back(std::move(flak));
    auto batterie = defend.formation("german", OurFormation::ObserverWithBattery, kGermanForce, kArtilleryBranch);
    defend.finish(*batterie, 3, 2);
    layOut(*batterie, {240, 760}, {0, 0}, 180);
    red.push_back(std::move(batterie));
    out.forceRows[0] = int32_t(kUsaForce);
    out.forceRows[1] = int32_t(kGermanForce);

    // The Americans close up to the southern bank, firing on the far bank,
    // cross both bridges and take Kesselbach; or they go for the stone bridge
    // alone. The Germans hold the bank, firing on the southern meadows, and
    // fall back into the hamlet after half an hour; or they hold where they
    // stand.
    AiPlan bank = planMoveStep(map, {200, 420, 780, 470}, 2, 1, 0, 600);
    bank.targetArea = planArea(map, {220, 560, 780, 640});
    AiPlan cross = planMoveStep(map, {260, 560, 740, 620}, 2, 0, 300, 1500);
    cross.targetArea = planArea(map, {640, 600, 760, 700});
    AiPlan hamlet = planMoveStep(map, {656, 600, 744, 672}, 1, 5, 900, 2700);
    planFace(map, hamlet, 700, 960);
    out.plans.sets[0].push_back(planSet(2, {planSetUpStep(), bank, cross, hamlet}));
    AiPlan stoneBank = planMoveStep(map, {600, 440, 780, 500}, 2, 1, 0, 600);
    stoneBank.targetArea = planArea(map, {640, 560, 760, 680});
    AiPlan stoneCross = planMoveStep(map, {656, 560, 744, 672}, 2, 0, 360, 2700);
    out.plans.sets[0].push_back(planSet(1, {planSetUpStep(), stoneBank, stoneCross}));
    AiPlan holdBank = planMoveStep(map, {220, 560, 780, 620}, 3, 1, 0, 1800);
    holdBank.targetArea = planArea(map, {200, 400, 800, 480});
    AiPlan intoHamlet = planMoveStep(map, {640, 600, 760, 720}, 3, 0, 1800, 2700);
    out.plans.sets[1].push_back(planSet(2, {planSetUpStep(), holdBank, intoHamlet}));
    out.plans.sets[1].push_back(holdPlan(map, 500, 300, 45));

    BriefingTexts& b = out.briefing;
    setBriefing(b, 0, {
        "Baker Company, 14 January 1945. The enemy still holds the northern bank of the river and the hamlet of "
        "Kesselbach beyond the stone bridge. The battalion cannot move north until both crossings are ours.",
        "Baker Company attacks at 0930 from the line of the southern lane, closes up to the river, and seizes "
        "the Mill Bridge and the Stone Bridge before the enemy can blow them. Then clear Kesselbach and hold its "
        "crossroads facing north.",
        "About a company of German infantry dug in along the northern bank and in the hamlet, with mortars and "
        "an anti-tank gun covering the stone bridge. Flak halftracks have been seen in Kesselbach; expect fire "
        "from a battery of field howitzers on the crossings.",
        "Three rifle platoons, the company's machine-gun and mortar sections, and three Shermans. The mill "
        "bridge is timber and will not stand much shelling; the stone bridge carries anything. The river "
        "cannot be waded.",
        "A forward observer with a battery of 105 mm howitzers, and an air controller with a P-47 on call. "
        "Use the aircraft on the flak first; light snow is falling and the pilot will see little beyond the "
        "river.",
        "Casualty collecting point at the southern lane by the paved road. Report each bridge taken at once."});
    setBriefing(b, 1, {
        "2. Kompanie, 14 January 1945. The Americans are gathering in the fields south of the river. Both "
        "bridges still stand; the regiment needs them for the counter-attack and has forbidden their demolition.",
        "Hold the northern bank. Keep the enemy off the Mill Bridge and the Stone Bridge, then fight from "
        "Kesselbach. The hamlet's crossroads must be held.",
        "At least a company of American infantry with tanks. Expect heavy artillery on the bank before they "
        "come, and fighter-bombers whenever the snow lifts.",
        "Three platoons, the company's heavy machine guns and mortar, a Pak over the stone bridge and two "
        "Flakvierling halftracks in the hamlet against the fighter-bombers.",
        "An observer with a battery of light field howitzers is on the Eichberg. Use it on the southern bank "
        "and the bridge approaches.",
        "No withdrawal across the ridge without the battalion's order."});
    b.extraText = "River crossing. Weather: light snow.";
    b.pairs = {{"Date", "14 January 1945, 09:30"}, {"Length", "45 minutes"}, {"Attacker", "United States"},
               {"Defender", "Germany"}, {"Weather", "Light snow"}};
}

}  // namespace datagen
