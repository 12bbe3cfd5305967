#include "fortified_line.h"

#include <cmath>

#include "../scenario_kit.h"
#include "../scenario_sketch.h"
#include "scenario/mission_data.h"
#include "structures/fieldworks/fortification.h"

namespace datagen {
namespace {

// Where the line's works run, in metres on the map (cell centres are 8 m apart,
// at 4 m past a multiple of 8). The attacker comes from the south.
constexpr float kRoadX = 404.0f;          // the road north through the line
constexpr float kMineBeltY = 324.0f;      // the minefield belt
constexpr float kHedgehogY = 348.0f;      // hedgehogs across the road's gap in the wire
constexpr float kWireY = 356.0f;          // the wire in front of the trench
constexpr float kTrenchY = 420.0f;        // the fire trench
constexpr float kPostY = 428.0f;          // sandbagged posts just behind it
constexpr float kFoxholeY = 444.0f;       // foxholes of the support line
constexpr float kLineWest = 228.0f, kLineEast = 580.0f;
constexpr float kGapHalf = 20.0f;         // the road's gap in the wire and the mines

// Catalogue model ids: 0 a farmhouse, 1 a barn, 3 a shed, 4 a workshop; the
// low single-storey ones (2, 11 and 14, one storey on a 12 m or smaller
// footprint) are the blockhouses of the bunker line.
constexpr int32_t kFarmhouse = 0, kBarn = 1, kShed = 3, kWorkshop = 4;
constexpr int32_t kBlockhouses[3] = {11, 14, 2};
// The blockhouses' squares on the crest, west of the road, astride it and east of it.
constexpr int32_t kBlockhouseSquares[3][2] = {{33, 56}, {47, 56}, {65, 56}};

// A catalogue building at a square of the window (4 m units on the map).
void catalogueBuilding(Sketch& s, int32_t squareX, int32_t squareY, int32_t rotation, int32_t catalogueId) {
    s.block->buildings.emplace_back(2 * (s.x0 + squareX), 2 * (s.y0 + squareY), rotation, catalogueId);
}

bool inRoadGap(float x) { return std::fabs(x - kRoadX) < kGapHalf; }

}  // namespace

std::unique_ptr<ScenarioMap> fortifiedLineMap() {
    Sketch s{};
    auto map = startMap(kFortifiedLineName, "The fortified line", 500, 500, 100, 100, s, 30.0f, kGrass);
    MapRandom rng(0xF0127u);
    // A low ridge across the map's middle carries the line; the ground falls
    // gently south toward the attacker's fields and behind it to the farm.
    s.hill(180, 470, 200, 9);
    s.hill(410, 490, 230, 12);
    s.hill(650, 465, 190, 8);
    s.hill(420, 60, 160, 4);
    // Fields south of the line, rough grass on the ridge, the farm's paddocks.
    s.paint([](float x, float y) { return y < 250 && x > 140 && x < 380; }, [](MapSquare& m) { m.kind = kPloughedEW; });
    s.paint([](float x, float y) { return y < 250 && x > 440 && x < 700; }, [](MapSquare& m) { m.kind = kCrop3; });
    s.paint([](float, float y) { return y > 300 && y < 480; }, [](MapSquare& m) { m.kind = kGrassTall; });
    s.paint([](float x, float y) { return x > 540 && x < 680 && y > 520 && y < 640; },
            [](MapSquare& m) { m.kind = kDirtLot; });
    // A wood on the western flank that screens the line's end.
    s.paint([](float x, float y) { return x < 130 && y > 260 && y < 660; },
            [&](MapSquare& m) {
                m.kind = rng.below(3) == 0 ? kForestHeavy : kForest;
                m.treeDensity = foliage(uint32_t(rng.below(6)), 1 + uint32_t(rng.below(3)));
            });
    // The road north through the line, a track along the reverse slope to the
    // farm, hedges along the fields and a wall round the farmyard.
    s.line(kGravelRoad, {{kRoadX, 0}, {kRoadX, 800}});
    s.line(kDirtRoad, {{0, 560}, {kRoadX, 560}, {600, 572}, {800, 580}});
    s.line(kHedge, {{136, 40}, {136, 248}, {380, 248}});
    s.line(kHedge, {{440, 248}, {704, 248}, {704, 40}});
    s.enclose(kRuralWall, 536, 520, 680, 640);
    s.layPieces();
    // The bunker line on the crest: concrete blockhouses of the catalogue.
    for (int k = 0; k < 3; ++k)
        catalogueBuilding(s, kBlockhouseSquares[k][0], kBlockhouseSquares[k][1], 0, kBlockhouses[k]);
    // The farm on the reverse slope: catalogue buildings the defenders hold as
    // the line's keep, and a workshop by the road behind the crest.
    catalogueBuilding(s, 70, 70, 0, kFarmhouse);
    catalogueBuilding(s, 78, 67, 1, kBarn);
    catalogueBuilding(s, 72, 74, 0, kShed);
    catalogueBuilding(s, 53, 64, 2, kWorkshop);
    addProps(*map, {{"crate", 420, 540, 0, 0}, {"barrel", 424, 544, 2, 0}, {"haystack", 600, 612, 0, 0},
                    {"handcart", 570, 600, 3, 0}, {"wood-pile", 640, 540, 0, 0}, {"log", 300, 590, 2, 0}});
    nameSquares(s, {{"Hollow Farm", 73, 71}, {"Gallows Ridge", 51, 61}, {"Ash Copse", 8, 55}, {"Long Field", 32, 15}});
    finishMap(*map, s);
    return map;
}

void describeFortifiedLine(ScenarioMap& map, MissionData& mission, ScenarioSetup& out) {
    markZone(map, kBlueZone, 96, 16, 704, 176);
    markZone(map, kRedZone, 96, 240, 704, 784);
    sidesFromSouthAndNorth(mission);
    setObjective(map, mission.objectives[0][0], "Bunker line", kOccupyObjective, 300, 256, 408, 560, 472);
    setObjective(map, mission.objectives[0][1], "Hollow Farm", kOccupyObjective, 150, 552, 528, 664, 624);
    setObjective(map, mission.objectives[1][0], "Bunker line", kOccupyObjective, 300, 256, 408, 560, 472);
    setObjective(map, mission.objectives[1][1], "Road gap", kOccupyObjective, 100, 384, 336, 424, 376);
    // Dawn in a summer's morning mist, the sun just up.
    mission.timeOfDay = 390;
    mission.gameLength = 40;
    mission.weather = 2;
    mission.year = 1944;
    mission.month = 7;
    mission.day = 8;

    // ---- The attacker: a rifle company, a tank section and two flails ----
    ForceBuilder build(0xA55A17u);
    auto& blue = out.forces.rosters[0];
    auto company = build.formation("usa", OurFormation::RifleCompany, kUsaForce, kInfantryBranch);
    company->name = "Baker Company";
    build.finish(*company, 2, 3);
    layOut(*company->children[0], {404, 90}, {0, 0}, 0);
    layOut(*company->children[1], {250, 150}, {30, 0}, 0);
    layOut(*company->children[2], {520, 150}, {30, 0}, 0);
    layOut(*company->children[3], {380, 120}, {24, 0}, 0);
    layOut(*company->children[4], {330, 110}, {150, 0}, 0);
    layOut(*company->children[5], {440, 60}, {0, 0}, 0);
    blue.push_back(std::move(company));
    auto tanks = build.formation("usa", OurFormation::TankPlatoon, kUsaForce, kArmourBranch);
    keepFirst(*tanks, 2);
    build.finish(*tanks, 2, 3);
    layOut(*tanks, {440, 120}, {40, 0}, 0);
    blue.push_back(std::move(tanks));
    // The flails lead the tanks through the mines on the road's line.
    auto flails = build.formation("usa", OurFormation::FlailTroop, kUsaForce, kArmourBranch);
    build.finish(*flails, 2, 3);
    layOut(*flails, {396, 140}, {24, 0}, 0);
    blue.push_back(std::move(flails));
    // The second wave: a rifle platoon and a tank, at the southern edge.
    auto wave = build.formation("usa", OurFormation::RiflePlatoon, kUsaForce, kInfantryBranch);
    wave->name = "Second wave";
    build.finish(*wave, 2, 3);
    layOut(*wave, {300, 30}, {30, 0}, 0);
    wave->setLeafFlag(1, 0);
    blue.push_back(std::move(wave));
    auto waveTank = build.formation("usa", OurFormation::TankPlatoon, kUsaForce, kArmourBranch);
    keepFirst(*waveTank, 1);
    build.finish(*waveTank, 2, 3);
    layOut(*waveTank, {500, 30}, {0, 0}, 0);
    waveTank->setLeafFlag(1, 0);
    blue.push_back(std::move(waveTank));

    // ---- The defender: a platoon in the trench, its support and the works ----
    ForceBuilder defend(0x5EC7u);
    auto& red = out.forces.rosters[1];
    auto zug = defend.formation("german", OurFormation::RiflePlatoon, kGermanForce, kInfantryBranch);
    zug->name = "1. Zug";
    defend.finish(*zug, 3, 3);
    layOut(*zug->children[0], {404, 452}, {0, 0}, 180);
    layOut(*zug->children[1], {292, kTrenchY}, {0, 0}, 180);
    layOut(*zug->children[2], {404, kTrenchY}, {0, 0}, 180);
    layOut(*zug->children[3], {516, kTrenchY}, {0, 0}, 180);
    red.push_back(std::move(zug));
    auto mgs = defend.formation("german", OurFormation::MachineGunSection, kGermanForce, kInfantryBranch);
    defend.finish(*mgs, 3, 3);
    // The heavy machine guns in the sandbagged posts before the blockhouses.
    layOut(*mgs, {300, kPostY}, {208, 0}, 180);
    red.push_back(std::move(mgs));
    auto mortar = defend.formation("german", OurFormation::MortarSection, kGermanForce, kInfantryBranch);
    defend.finish(*mortar, 3, 3);
    layOut(*mortar, {452, 540}, {0, 0}, 180);
    red.push_back(std::move(mortar));
    auto gun = defend.formation("german", OurFormation::AntiTankGun, kGermanForce, kInfantryBranch);
    defend.finish(*gun, 3, 3);
    layOut(*gun, {436, 452}, {0, 0}, 190);
    red.push_back(std::move(gun));
    // Concrete bunkers beside the blockhouses: machine guns on the flanks of
    // the road, a gun bunker west of it.
    auto bunkers = defend.formation("german", OurFormation::BunkerLine, kGermanForce, kFortificationBranch);
    defend.finish(*bunkers, 3, 3);
    {
        std::vector<RosterRecord*> leaves;
        collectPlacedLeaves(*bunkers, leaves);
        const Point at[3] = {{244, 452}, {556, 452}, {356, 452}};
        for (size_t k = 0; k < leaves.size() && k < 3; ++k) {
            leaves[k]->placement.x = at[k].x;
            leaves[k]->placement.y = at[k].y;
            leaves[k]->placement.auxA = 180;
        }
    }
    red.push_back(std::move(bunkers));
    // The counter-attack reserve waits behind the farm and comes later.
    auto reserve = defend.formation("german", OurFormation::RiflePlatoon, kGermanForce, kInfantryBranch);
    reserve->name = "Eingreifreserve";
    defend.finish(*reserve, 3, 3);
    layOut(*reserve, {300, 760}, {60, 0}, 180);
    reserve->setLeafFlag(1, 0);
    red.push_back(std::move(reserve));

    // The pioneers' works, each on its own 8 m cell.
    ForceBuilder pioneers(0x917u);
    auto works = pioneers.formation("german", OurFormation::Obstacles, kGermanForce, kFortificationBranch);
    works->children.clear();
    auto add = [&](uint32_t kind, uint32_t row, float x, float y, uint32_t facing) {
        works->children.push_back(pioneers.leaf(kind, row, kGermanForce, kFortificationBranch));
        RosterRecord& r = *works->children.back();
        r.parent = works.get();
        r.placement.x = x;
        r.placement.y = y;
        r.placement.auxA = facing;
    };
    // The minefield belt: anti-personnel, anti-tank and mixed fields by turns,
    // open where the road runs (the hedgehogs and charges hold that gap).
    uint32_t field = 0;
    for (float x = kLineWest; x <= kLineEast; x += 24.0f)
        if (!inRoadGap(x)) add(kElementMinefield, 1 + (field++ % 3), x, kMineBeltY, 0);
    // A field of large charges where tanks would leave the road.
    add(kElementMinefield, 4, kRoadX + 28.0f, kMineBeltY + 8.0f, 0);
    // The wire, joined cell to cell, and hedgehogs across the road's gap in it.
    for (float x = kLineWest; x <= kLineEast; x += 8.0f)
        if (!inRoadGap(x)) add(kElementFortification, kFortWire, x, kWireY, 180);
    for (float x = kRoadX - 16.0f; x <= kRoadX + 16.0f; x += 8.0f)
        add(kElementFortification, kFortHedgehogs, x, kHedgehogY, 180);
    // The fire trench along the forward slope, posts and foxholes behind it.
    for (float x = kLineWest + 24.0f; x <= kLineEast - 24.0f; x += 8.0f)
        add(kElementFortification, kFortTrench, x, kTrenchY, 180);
    for (float x : {300.0f, 508.0f, 356.0f, 460.0f}) add(kElementFortification, kFortSandbags, x, kPostY, 180);
    for (float x : {284.0f, 340.0f, 380.0f, 428.0f, 468.0f, 524.0f})
        add(kElementFortification, kFortFoxholes, x, kFoxholeY, 180);
    // Target reference points on the approaches: the road's gap and the two
    // lanes the attacker must take between the fields.
    for (const Point p : {Point{kRoadX, 300}, Point{260, 292}, Point{548, 292}})
        add(kElementFortification, kFortTargetMarker, p.x, p.y, 0);
    // Charges hidden on the road south of the gap and on the track behind the line.
    for (const Point p : {Point{kRoadX, 284}, Point{kRoadX - 4, 252}, Point{kRoadX + 40, 556}})
        add(kElementIed, 1, p.x, p.y, 0);
    pioneers.finish(*works, 3, 3);
    red.push_back(std::move(works));
    out.forceRows[0] = int32_t(kUsaForce);
    out.forceRows[1] = int32_t(kGermanForce);

    // Both sides' reinforcement groups arrive at set times.
    ReinforcementEntry secondWave(0, 1, 0, 0, "Second wave");
    secondWave.arrivalSeconds = 300;
    ReinforcementEntry counterAttack(1, 1, 1, 0, "Eingreifreserve");
    counterAttack.arrivalSeconds = 420;
    out.forces.reinforcements = {secondWave, counterAttack};

    // The attacker closes to the mines firing on the trench, breaches at the
    // road and the lanes, takes the bunker line and goes on to the farm. The
    // defender holds the line firing on the approaches, and falls back to the
    // farm late in the battle; or it holds where it stands.
    AiPlan startLine = planMoveStep(map, {232, 264, 576, 304}, 2, 1, 0, 600);
    startLine.targetArea = planArea(map, {248, 408, 560, 472});
    AiPlan breach = planMoveStep(map, {272, 400, 536, 448}, 2, 0, 300, 1500);
    AiPlan farm = planMoveStep(map, {552, 528, 664, 624}, 1, 0, 900, 2400);
    planFace(map, farm, 600, 780);
    out.plans.sets[0].push_back(planSet(1, {planSetUpStep(), startLine, breach, farm}));
    AiPlan line = planMoveStep(map, {248, 408, 560, 472}, 3, 1, 0, 1800);
    line.targetArea = planArea(map, {232, 240, 576, 320});
    AiPlan keep = planMoveStep(map, {552, 528, 664, 624}, 3, 0, 1800, 2400);
    out.plans.sets[1].push_back(planSet(2, {planSetUpStep(), line, keep}));
    out.plans.sets[1].push_back(holdPlan(map, kRoadX, 100, 40));

    BriefingTexts& b = out.briefing;
    setBriefing(b, 0, {
        "Baker Company, 8 August 1944, 06:30. The enemy holds Gallows Ridge with a fortified line: a belt of "
        "mines and wire, a trench with sandbagged posts, and concrete bunkers on the crest. The road north runs "
        "through it.",
        "Baker Company attacks at first light. The flails clear a lane through the mines on the road's line; "
        "the rifle platoons go through the lane and the gaps in the wire, clear the trench and take the bunker "
        "line. Then push on to Hollow Farm on the reverse slope.",
        "About a platoon of German infantry in the trench with machine guns, a mortar, an anti-tank gun by the "
        "road, three bunkers and three concrete blockhouses on the crest. Expect mines before the wire, "
        "hedgehogs across the road and charges on it. A reserve is believed to be held behind the farm.",
        "Three rifle platoons, the company's machine guns and mortar, two Shermans and two Sherman flails. A "
        "second wave of one platoon and a tank comes up at 06:35.",
        "No artillery is free this morning: the mist hides the ridge from the observers.",
        "Mark the lanes as you clear them. Report the bunker line taken at once."});
    setBriefing(b, 1, {
        "1. Zug, 8 August 1944, 06:30. The Americans have been massing south of the ridge all night. Gallows "
        "Ridge and its line are what stands between them and the road north.",
        "Hold the line. Keep the enemy in the mines and the wire; the bunkers must not fall. If the line is "
        "broken, fall back to Hollow Farm and hold there.",
        "At least a company of American infantry with tanks, among them flail tanks to clear the mines.",
        "Your platoon in the trench, two heavy machine guns in the sandbagged posts, a mortar, a Pak by the road "
        "and the bunker line on the crest: three bunkers and three blockhouses. The pioneers have laid the "
        "mines, the wire and charges on the road. The reserve platoon comes forward from behind the farm at "
        "06:37.",
        "The mortar has registered the target reference points before the wire.",
        "No withdrawal from the ridge without the company's order."});
    b.extraText = "The fortified line. Dawn, mist.";
    b.pairs = {{"Date", "8 August 1944, 06:30"}, {"Length", "40 minutes"}, {"Attacker", "United States"},
               {"Defender", "Germany"}};
}

}  // namespace datagen
