#include "armoured_meeting.h"

#include "../scenario_kit.h"
#include "../scenario_sketch.h"

namespace datagen {
namespace {


constexpr uint32_t kMechInfantryBranch = 2;
// Squad kinds of our squad table: the armoured infantry rides as assault squads
// of ten, one to a half-track's ten seats; the rocket launcher teams come as an
// anti-tank squad of two teams.
constexpr uint32_t kAssaultSquad = 2, kAntiTankSquad = 6;

// The village's crossroads and the ridge's crest line, in metres of the map.
constexpr float kCrossX = 380, kCrossY = 452;
const std::vector<std::pair<float, float>> kRidgeCrest = {{640, 150}, {700, 320}, {705, 500}, {660, 780}};

// Raises a ridge along a crest line: full height on the line, easing to
// nothing `reach` metres either side of it.
void ridge(Sketch& s, const std::vector<std::pair<float, float>>& crest, float rise, float reach) {
    for (int32_t j = 0; j < s.h; ++j)
        for (int32_t i = 0; i < s.w; ++i) {
            const float d = Sketch::distanceToLine(crest, (float(i) + 0.5f) * 8.0f, (float(j) + 0.5f) * 8.0f);
            if (d < reach) s.height(i, j) += rise * 0.5f * (1.0f + std::cos(d / reach * 3.14159265f));
        }
}

// A platoon of vehicles from one of our vehicle templates, cut to as many as
// rows are given, each of the row given and crewed by the team given.
std::unique_ptr<RosterRecord> vehiclePlatoon(ForceBuilder& b, const char* nation, OurFormation what, uint32_t force,
                                             uint32_t branch, std::initializer_list<uint32_t> rows,
                                             uint32_t crewTeam) {
    auto f = b.formation(nation, what, force, branch);
    keepFirst(*f, rows.size());
    size_t k = 0;
    for (uint32_t row : rows) {
        f->children[k]->typeRow = row;
        f->children[k]->crewTeam = crewTeam;
        ++k;
    }
    return f;
}

// An armoured infantry platoon: its headquarters team, three assault squads and
// an anti-tank squad with the rocket launchers, all to ride.
std::unique_ptr<RosterRecord> armouredInfantry(ForceBuilder& b, const char* nation, uint32_t force) {
    auto f = b.formation(nation, OurFormation::RiflePlatoon, force, kMechInfantryBranch);
    f->children.resize(1);  // the headquarters team
    for (uint32_t kind : {kAssaultSquad, kAssaultSquad, kAssaultSquad, kAntiTankSquad}) {
        f->children.push_back(b.leaf(kElementSquad, ourSquadTypeRow(nation, kind), force, kMechInfantryBranch));
        f->children.back()->parent = f.get();
    }
    return f;
}

// The riders take their seats in the half-tracks (the records are finished, so
// the vehicles have their ids): each squad its own, the headquarters with the
// anti-tank squad in the last one.
void mountRiders(RosterRecord& infantry, const RosterRecord& halftracks) {
    const size_t seatOf[5] = {3, 0, 1, 2, 3};
    for (size_t k = 0; k < infantry.children.size() && k < 5; ++k) {
        const RosterRecord& ride = *halftracks.children[seatOf[k]];
        RosterPlacement& p = infantry.children[k]->placement;
        p.mode = 2;
        p.auxB = uint32_t(ride.id);
        p.x = ride.placement.x, p.y = ride.placement.y, p.auxA = ride.placement.auxA;
    }
}

// One side's force: a tank company of seven (two platoons of three and the
// company commander's tank), an armoured infantry platoon in four half-tracks
// and two anti-tank guns. `north` sides face south and stand mirrored.
struct SideForce {
    const char* nation;
    uint32_t force;
    uint32_t tankRows[2];  // the first platoon's and the second's
    uint32_t halftrackRow;
    const char* companyName;
};

void buildSide(const SideForce& side, bool north, uint32_t seed, std::vector<std::unique_ptr<RosterRecord>>& out) {
    ForceBuilder b(seed);
    const uint32_t facing = north ? 180 : 0;
    auto y = [&](float fromSouth) { return north ? 896.0f - fromSouth : fromSouth; };
    const uint32_t tankCrew = ourTeamTypeRow(side.nation, "vehicle crew", 5);
    const uint32_t halftrackCrew = ourTeamTypeRow(side.nation, "vehicle crew", 3);

    auto command = vehiclePlatoon(b, side.nation, OurFormation::TankPlatoon, side.force, kArmourBranch,
                                  {side.tankRows[0]}, tankCrew);
    command->name = side.companyName;
    b.finish(*command, 3, 4);
    layOut(*command, {400, y(72)}, {0, 0}, facing);
    out.push_back(std::move(command));
    for (int p = 0; p < 2; ++p) {
        const uint32_t row = side.tankRows[p];
        auto platoon = vehiclePlatoon(b, side.nation, OurFormation::TankPlatoon, side.force, kArmourBranch,
                                      {row, row, row}, tankCrew);
        b.finish(*platoon, 3, 3);
        layOut(*platoon, {p == 0 ? 220.0f : 540.0f, y(124)}, {48, p == 0 ? 6.0f : -6.0f}, facing);
        out.push_back(std::move(platoon));
    }

    auto halftracks = vehiclePlatoon(b, side.nation, OurFormation::HalftrackSection, side.force, kMechInfantryBranch,
                                     {side.halftrackRow, side.halftrackRow, side.halftrackRow, side.halftrackRow},
                                     halftrackCrew);
    b.finish(*halftracks, 2, 3);
    layOut(*halftracks, {300, y(96)}, {36, 0}, facing);
    auto infantry = armouredInfantry(b, side.nation, side.force);
    b.finish(*infantry, 2, 3);
    mountRiders(*infantry, *halftracks);
    out.push_back(std::move(halftracks));
    out.push_back(std::move(infantry));

    // The guns at the front of the set-up zone, either side of the road, where
    // they cover the open ground before the village; they cannot be moved.
    for (float x : {300.0f, 468.0f}) {
        auto gun = b.formation(side.nation, OurFormation::AntiTankGun, side.force, kInfantryBranch);
        b.finish(*gun, 3, 3);
        layOut(*gun, {x, y(160)}, {0, 0}, facing);
        out.push_back(std::move(gun));
    }
}

// The advance of one side on the village or on the ridge: up to a start line,
// firing at the objective, then onto it, then holding it facing the enemy.
AiPlanSet advancePlan(const ScenarioMap& map, int32_t chance, bool north, PlanBox line, PlanBox onto,
                      PlanBox fireAt) {
    AiPlan approach = planMoveStep(map, line, 2, 1, 0, 600);
    approach.targetArea = planArea(map, fireAt);
    AiPlan take = planMoveStep(map, onto, 2, 0, 240, 1500);
    AiPlan hold = planMoveStep(map, onto, 1, 5, 900, 2400);
    planFace(map, hold, 400, north ? 60 : 836);
    return planSet(chance, {planSetUpStep(), approach, take, hold});
}

}  // namespace

// About 900 m of open rolling farmland: a village at a crossroads west of the
// middle, a long ridge east of it running north to south, a few copses, fields
// and hedges; a paved road from south to north through the village and a lane
// from it east over the ridge.
std::unique_ptr<ScenarioMap> armouredMeetingMap() {
    Sketch s{};
    auto map = startMap(kArmouredMeetingName, "Armoured meeting", 200, 200, 112, 112, s, 55.0f, kGrass);
    MapRandom rng(0xA7A0CEu);
    s.hill(180, 240, 260, 7);
    s.hill(260, 700, 240, 6);
    s.hill(820, 120, 180, 5);
    ridge(s, kRidgeCrest, 17, 120);
    // Open fields in the four quarters, stubble and plough in September.
    s.paint([](float x, float y) { return x > 60 && x < 320 && y > 80 && y < 330; }, [](MapSquare& m) { m.kind = kCrop3; });
    s.paint([](float x, float y) { return x > 440 && x < 600 && y > 60 && y < 300; },
            [](MapSquare& m) { m.kind = kPloughedEW; });
    s.paint([](float x, float y) { return x > 60 && x < 300 && y > 580 && y < 840; }, [](MapSquare& m) { m.kind = kCrop1; });
    s.paint([](float x, float y) { return x > 740 && x < 880 && y > 560 && y < 860; },
            [](MapSquare& m) { m.kind = kPloughedNS; });
    s.paint([](float x, float y) { return x > 450 && x < 600 && y > 600 && y < 820; }, [](MapSquare& m) { m.kind = kCrop5; });
    // Copses: one west of the village, one on the ridge's northern end and one
    // south-east; tall grass along the ridge's crest.
    const struct { float x, y, r; } copses[] = {{70, 470, 56}, {650, 770, 40}, {820, 210, 48}};
    for (const auto& c : copses)
        s.paint([c](float x, float y) { return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) < c.r * c.r; },
                [&](MapSquare& m) {
                    m.kind = kForest;
                    m.treeDensity = foliage(uint32_t(rng.below(6)), 1 + uint32_t(rng.below(3)));
                });
    s.band(kRidgeCrest, 24, [](MapSquare& m) {
        if (m.kind == kGrass) m.kind = kGrassTall;
    });
    // Roads: the paved road north to south through the village, a gravel lane
    // from the crossroads east over the ridge's saddle, a dirt track west.
    s.line(kPavedRoad, {{kCrossX, 0}, {kCrossX, 896}});
    s.line(kGravelRoad, {{kCrossX, kCrossY}, {560, 470}, {700, 480}, {896, 500}});
    s.line(kDirtRoad, {{0, 420}, {200, 430}, {kCrossX, kCrossY}});
    // Hedges along the village's gardens and one field; a wall by the church.
    s.line(kHedge, {{276, 392}, {470, 392}});
    s.line(kHedge, {{276, 520}, {470, 520}});
    s.enclose(kHedge, 440, 600, 600, 820);
    s.line(kStoneWall, {{400, 470}, {440, 470}});
    s.layPieces();
    // The village: a square of cobbles and houses about the crossroads.
    s.paint([](float x, float y) { return std::fabs(x - kCrossX) < 24 && std::fabs(y - kCrossY) < 24; },
            [](MapSquare& m) { m.kind = kCobbles; });
    const int32_t cx = int32_t(kCrossX / 8), cy = int32_t(kCrossY / 8);
    const int32_t houses[8][4] = {{-6, -6, 0, 2}, {-5, 4, 1, 4}, {4, -5, 0, 7}, {6, 4, 2, 1},
                                  {-10, 4, 0, 6}, {-6, 8, 3, 2}, {8, -10, 0, 9}, {-11, -10, 1, 3}};
    for (const auto& h : houses) s.building(cx + h[0], cy + h[1], h[2], h[3], 1 + uint32_t(rng.below(2)), rng);
    s.paint([](float x, float y) { return std::fabs(x - kCrossX) < 90 && std::fabs(y - kCrossY) < 80; },
            [](MapSquare& m) {
                if (m.kind == kGrass) m.kind = kDirtLot;
            });
    // Farm leavings: carts and barrels in the village, haystacks in the fields,
    // a milestone on the road and logs at the copse.
    addProps(*map, {{"handcart", 352, 430, 1, 0},  {"barrel", 344, 438, 0, 0},    {"barrel", 346, 441, 3, 1},
                    {"crate", 412, 436, 2, 0},     {"fountain large", 386, 458, 0, 0}, {"haystack", 180, 200, 0, 0},
                    {"haystack", 196, 214, 2, 1},  {"haystack", 520, 700, 5, 0}, {"haystack", 800, 640, 1, 1},
                    {"milestone", 386, 300, 0, 0}, {"log", 120, 460, 6, 0},      {"wood-pile", 126, 452, 0, 0}});
    nameSquares(s, {{"Vallieres", cx, cy}, {"Hill 312", 87, 52}, {"Bois des Loges", 8, 58},
                    {"Les Hayes", 81, 96}, {"Ferme Rouge", 102, 26}});
    finishMap(*map, s);
    return map;
}

void describeArmouredMeeting(ScenarioMap& map, MissionData& mission, ScenarioSetup& out) {
    markZone(map, kBlueZone, 96, 16, 800, 176);
    markZone(map, kRedZone, 96, 720, 800, 880);
    sidesFromSouthAndNorth(mission);
    constexpr PlanBox kVillage{332, 408, 436, 500}, kRidge{652, 420, 736, 560};
    for (uint32_t side = 0; side < 2; ++side) {
        setObjective(map, mission.objectives[side][0], "Vallieres", kOccupyObjective, 300, kVillage.x0, kVillage.y0,
                     kVillage.x1, kVillage.y1);
        setObjective(map, mission.objectives[side][1], "Hill 312", kOccupyObjective, 200, kRidge.x0, kRidge.y0,
                     kRidge.x1, kRidge.y1);
    }
    mission.year = 1944, mission.month = 9, mission.day = 19;
    mission.timeOfDay = 450;
    mission.gameLength = 40;
    mission.weather = 1;

    // The tables' medium tanks of 1944: M4s with the 75 mm and the 76 mm gun
    // against Panzer IV Hs; the M3 and the Sd.Kfz. 251 carry the infantry.
    buildSide({"usa", kUsaForce, {3, 7}, 51, "Baker Company"}, false, 0xA2A1u, out.forces.rosters[0]);
    buildSide({"german", kGermanForce, {143, 143}, 200, "2. Kompanie"}, true, 0xB3B2u, out.forces.rosters[1]);
    out.forceRows[0] = int32_t(kUsaForce);
    out.forceRows[1] = int32_t(kGermanForce);

    // Both sides race for the village, or for the ridge that looks down on it.
    out.plans.sets[0].push_back(advancePlan(map, 2, false, {300, 300, 520, 370}, kVillage, kVillage));
    out.plans.sets[0].push_back(advancePlan(map, 1, false, {560, 300, 740, 380}, kRidge, kRidge));
    out.plans.sets[1].push_back(advancePlan(map, 2, true, {300, 560, 520, 620}, kVillage, kVillage));
    out.plans.sets[1].push_back(advancePlan(map, 1, true, {560, 580, 740, 660}, kRidge, kRidge));

    BriefingTexts& b = out.briefing;
    setBriefing(b, 0, {
        "Baker Company, 19 September 1944, 07:30. The combat command has halted for the night on the plateau "
        "south of Vallieres. In the morning mist, outposts report German armour moving south toward the village.",
        "Advance at once and take Vallieres and the crossroads before the enemy does; hold Hill 312 east of it, "
        "which overlooks the village and the open ground on both sides. Destroy the enemy's armour as it comes.",
        "A German panzer company with Panzer IVs and a platoon of panzergrenadiers in half-tracks, with anti-tank "
        "guns and Panzerschrecks. They are moving down from the north on the same road.",
        "Two platoons of Shermans and the company commander's tank, an armoured infantry platoon in four M3 "
        "half-tracks with its bazooka teams, and two 57 mm anti-tank guns sited at the front of the position.",
        "No artillery has registered yet; the guns are displacing forward. Use the ridge and the village for cover "
        "from the enemy's long guns: the open fields between them are a killing ground.",
        "Dismount the infantry short of the village and clear the houses on foot. Tanks knocked out: crews back "
        "to the assembly area south of the fields."});
    setBriefing(b, 1, {
        "2. Kompanie, 19 September 1944, 07:30. The brigade's counter-attack goes in this morning. Your company "
        "leads down the road from the north toward Vallieres, where the Americans were seen yesterday evening.",
        "Take Vallieres and the crossroads, and Hill 312 east of it, before the Americans can dig in. Destroy "
        "their tanks in the open ground south of the village.",
        "American armour, about a company of Shermans, with armoured infantry in half-tracks, bazookas and "
        "anti-tank guns. They are expected to move north on the same road at first light.",
        "Two Zuege of Panzer IV and the company commander's tank, a Zug of panzergrenadiers in four Sd.Kfz. 251 "
        "with a Panzerschreck squad, and two Pak 40 sited at the front of the position.",
        "No artillery support until the brigade's batteries are forward. The mist will lift during the morning.",
        "The panzergrenadiers dismount before the village and take it on foot. Keep the Pak covering the road."});
    b.extraText = "Armoured meeting. Weather: overcast, morning mist.";
    b.pairs = {{"Date", "19 September 1944, 07:30"}, {"Length", "40 minutes"}, {"Battle", "Meeting engagement"},
               {"Forces", "Tank company and armoured infantry each side"}};
}

}  // namespace datagen
