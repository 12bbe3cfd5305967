// The default scenarios' forces, as a scenario designer would buy and place them:
// whole formations from our organisation tables, every option settled, troops of
// set quality, each element placed by hand inside its side's set-up zone.
#include "scenario_forces.h"
#include "scenarios/armoured_meeting.h"
#include "scenarios/fortified_line.h"

#include <cmath>

#include "scenario_kit.h"
#include "scenarios/river_crossing.h"

namespace datagen {
namespace {

// Fills in a company attack: zones, objectives and clock first, then the two rosters, the computer
// player's plans and the briefing. The mission must come with two objective slots for each side,
// as they are indexed without a check. Rosters and plan sets are appended to, so `out` has to
// start empty.
void villageFarmlandSetup(ScenarioMap& map, MissionData& mission, ScenarioSetup& out) {
    // Rectangles are given as x and y of one corner, then of the opposite one, with y growing
    // northward. Blue's zone ends at y 224 and Red's starts at 368, which leaves a strip 144 deep
    // between them holding the bridge (296 to 352).
    markZone(map, kBlueZone, 96, 16, 904, 224);
    markZone(map, kRedZone, 360, 368, 680, 720);
    sidesFromSouthAndNorth(mission);
    setObjective(map, mission.objectives[0][0], "Village square", kOccupyObjective, 300, 472, 472, 528, 528);
    setObjective(map, mission.objectives[0][1], "Crossroads north", kOccupyObjective, 150, 480, 600, 520, 680);
    // Both sides get the same square as an objective, with the same rectangle. Move one and the
    // other has to follow, along with the plan areas further down that enclose it.
    setObjective(map, mission.objectives[1][0], "Village square", kOccupyObjective, 300, 472, 472, 528, 528);
    setObjective(map, mission.objectives[1][1], "Bridge", kOccupyObjective, 100, 480, 296, 520, 352);
    // Minutes after midnight: 8 * 60 + 30 = 510, the 08:30 of the briefing. The briefing strings
    // are typed by hand and not worked out from these fields, so time, length and weather must be
    // altered in both places.
    mission.timeOfDay = 510;
    mission.gameLength = 45;
    mission.weather = 1;

    ForceBuilder build(0xC0FFEEu);
    auto& blue = out.forces.rosters[0];
    auto company = build.formation("usa", OurFormation::RifleCompany, kUsaForce, kInfantryBranch);
    company->name = "Able Company";
    // Naming, finishing and laying out all go through `company`, so they must come before the
    // roster takes it over; the pointer is empty after the move.
    build.finish(*company, 2, 3);
    // The headquarters behind the centre, the platoons abreast, the support weapons behind them.
    layOut(*company->children[0], {500, 110}, {0, 0}, 0);
    // The child numbers rely on the order of the company template: headquarters at 0, platoons at
    // 1 to 3, support weapons at 4 and 5. The platoons start 150 apart, at x 300, 450 and 600.
    // Heading 0 looks north, towards the enemy.
    layOut(*company->children[1], {300, 170}, {30, 4}, 0);
    layOut(*company->children[2], {450, 190}, {30, 0}, 0);
    layOut(*company->children[3], {600, 170}, {30, -4}, 0);
    layOut(*company->children[4], {420, 120}, {24, 0}, 0);
    layOut(*company->children[5], {560, 60}, {0, 0}, 0);
    blue.push_back(std::move(company));
    auto tanks = build.formation("usa", OurFormation::TankPlatoon, kUsaForce, kArmourBranch);
    // Cut down to two tanks before finishing, so that only those kept are finished. The briefing
    // promises two Shermans, and its text has to change with this number.
    keepFirst(*tanks, 2);
    build.finish(*tanks, 2, 3);
    layOut(*tanks, {650, 80}, {40, 0}, 0);
    blue.push_back(std::move(tanks));
    auto support = build.formation("usa", OurFormation::ObserverWithBattery, kUsaForce, kArtilleryBranch);
    build.finish(*support, 3, 3);
    layOut(*support, {520, 130}, {0, 0}, 0);
    blue.push_back(std::move(support));

    auto& red = out.forces.rosters[1];
    ForceBuilder defend(0xD1665u);
    auto kompanie = defend.formation("german", OurFormation::RifleCompany, kGermanForce, kInfantryBranch);
    kompanie->name = "3. Kompanie";
    defend.finish(*kompanie, 3, 2);
    // Heading 180 turns the defenders south, towards Blue. The starting points lie inside Red's
    // zone, x 360 to 680 and y 368 to 720, and have to stay there if the zone is moved.
    layOut(*kompanie->children[0], {520, 600}, {0, 0}, 180);
    layOut(*kompanie->children[1], {390, 420}, {24, 8}, 180);
    layOut(*kompanie->children[2], {460, 400}, {28, 0}, 180);
    layOut(*kompanie->children[3], {560, 420}, {24, -6}, 180);
    layOut(*kompanie->children[4], {440, 450}, {120, 0}, 180);
    layOut(*kompanie->children[5], {500, 640}, {0, 0}, 180);
    red.push_back(std::move(kompanie));
    auto gun = defend.formation("german", OurFormation::AntiTankGun, kGermanForce, kInfantryBranch);
    defend.finish(*gun, 3, 3);
    // The gun stands 40 north of the bridge objective's upper edge (392 against 352) and within
    // its width, x 480 to 520, in keeping with the briefing's gun on the bridge road.
    layOut(*gun, {512, 392}, {0, 0}, 180);
    red.push_back(std::move(gun));
    auto works = defend.formation("german", OurFormation::Obstacles, kGermanForce, kFortificationBranch);
    defend.finish(*works, 3, 3);
    // Mines across the approaches south of the houses, foxholes along the village's southern edge.
    std::vector<RosterRecord*> leaves;
    // Gathers plain pointers to the records inside `works`, which still owns them. The placements
    // are written through these pointers, so this formation needs no layOut call.
    collectPlacedLeaves(*works, leaves);
    const Point mines[4] = {{392, 380}, {440, 376}, {560, 376}, {620, 384}};
    // What a leaf is isn't looked at: the first four collected take the mine positions and the
    // rest form the foxhole line, so the template must list its mines first. With fewer than four
    // leaves the spare mine positions go unused.
    for (size_t k = 0; k < leaves.size(); ++k) {
        RosterPlacement& p = leaves[k]->placement;
        if (k < 4) p.x = mines[k].x, p.y = mines[k].y;
        else p.x = 404.0f + 22.0f * float(k - 4), p.y = 408.0f, p.auxA = 180;
    }
    red.push_back(std::move(works));
    // Index 0 is Blue and 1 is Red, as in the rosters, objectives, plan sets and briefings.
    out.forceRows[0] = int32_t(kUsaForce);
    out.forceRows[1] = int32_t(kGermanForce);

    // Blue attacks: up to the stream, firing at the village's southern edge,
    // into the village, then on to the crossroads north. Red defends the
    // southern edge, firing at the approaches, and falls back to the square
    // after half an hour; or it holds where it stands.
    AiPlan toStream = planMoveStep(map, {400, 264, 600, 300}, 2, 1, 0, 600);
    // Covers the village's southern edge with the mines (y 376 to 384) and the foxhole line (y
    // 408), so the fire falls on Red's works while Blue closes up to the stream.
    toStream.targetArea = planArea(map, {392, 376, 624, 424});
    AiPlan intoVillage = planMoveStep(map, {456, 440, 544, 544}, 2, 0, 300, 1500);
    AiPlan crossroads = planMoveStep(map, {472, 600, 528, 680}, 1, 5, 900, 2400);
    // The point to face lies well north of the crossroads, so the platoon holding there looks away
    // from the village it has just come through.
    planFace(map, crossroads, 500, 900);
    // The steps are copied into the set, so target areas and facings must be put on them before
    // this line; a later change to `crossroads` would not reach the plan. The set-up step goes
    // first.
    out.plans.sets[0].push_back(planSet(1, {planSetUpStep(), toStream, intoVillage, crossroads}));
    // The last two numbers are seconds: 1800 is the half hour after which Red falls back, and 2700
    // is the whole game, 45 * 60. A change to gameLength calls for a change here.
    AiPlan edge = planMoveStep(map, {392, 384, 624, 440}, 3, 1, 1800, 2700);
    // Takes in the whole of Blue's stream area (400 to 600 by 264 to 300) and some ground south of
    // it, stopping 8 short of Blue's set-up zone, which ends at y 224.
    edge.targetArea = planArea(map, {400, 232, 600, 300});
    AiPlan square = planMoveStep(map, {456, 456, 544, 544}, 3, 0, 0, 2700);
    out.plans.sets[1].push_back(planSet(2, {planSetUpStep(), edge, square}));
    // A second, separate plan for Red: hold in place. Its 45 repeats gameLength, and the point
    // 500, 100 lies in Blue's set-up zone.
    out.plans.sets[1].push_back(holdPlan(map, 500, 100, 45));

    BriefingTexts& b = out.briefing;
    // Six paragraphs in a fixed order: situation, task, enemy, own troops, support, closing
    // orders. Neighbouring string literals join into one, so a comma left out at the end of a
    // paragraph merges it with the next and moves the later ones up a place.
    setBriefing(b, 0, {
        "Able Company, 9 July 1943. The enemy holds the crossroads village with a company of infantry. "
        "The village commands both roads and the bridge; while he holds it the battalion cannot move north.",
        "Able Company attacks at 0830 from the line of the southern fields, crosses the stream at the bridge "
        "and the ford, clears the houses and seizes the village square. On reaching it, push a platoon to the "
        "crossroads north of the village and hold there.",
        "About one company of German infantry with machine guns and mortars, dug in along the southern edge of "
        "the village. Expect an anti-tank gun covering the bridge road and mines on the approaches to the houses.",
        "Three rifle platoons, the company's machine-gun and mortar sections, and two Shermans of the tank "
        "company under your command. The tanks are not to cross the bridge until the gun covering it is found.",
        "A forward observer is with company headquarters and has a battery of 105 mm howitzers on call. Use it "
        "on the houses before the assault and to smoke the stream crossing.",
        "Casualty collecting point at the dirt track south of the ford. Report the village square taken at once."});
    setBriefing(b, 1, {
        "3. Kompanie, 9 July 1943. The Americans are massing in the fields south of the stream. The village "
        "and its crossroads are the key to this sector; the battalion has no reserve to retake them.",
        "Hold the village. Keep the enemy south of the stream for as long as you can, then fight from the "
        "houses. The village square must be held at all costs.",
        "At least a company of American infantry with armour in support. Expect heavy artillery fire on the "
        "houses before they come.",
        "Three platoons, the company's heavy machine guns and mortar, and a Pak covering the bridge road. The "
        "pioneers have laid mines before the southern houses and dug in along the village's edge.",
        "No artillery is free for you today. Use the mortar on the stream crossings.",
        "Do not give up the square. Withdrawal only on the battalion's order."});
    b.extraText = "Village crossroads. Weather: overcast.";
    b.pairs = {{"Date", "9 July 1943, 08:30"}, {"Length", "45 minutes"}, {"Attacker", "United States"},
               {"Defender", "Germany"}};
}

// Fills in a meeting of two platoons along one valley road. Both want the milestone in the middle,
// and each side's second objective lies just in front of the other's set-up zone: the clearing
// ends at y 640 with Red's zone starting at 648, the wood pile begins at 184 with Blue's ending at
// 152.
void woodedValleySetup(ScenarioMap& map, MissionData& mission, ScenarioSetup& out) {
    markZone(map, kBlueZone, 296, 16, 392, 152);
    markZone(map, kRedZone, 296, 648, 392, 784);
    sidesFromSouthAndNorth(mission);
    setObjective(map, mission.objectives[0][0], "Milestone", kOccupyObjective, 300, 320, 440, 368, 480);
    setObjective(map, mission.objectives[0][1], "Northern clearing", kOccupyObjective, 100, 320, 600, 368, 640);
    setObjective(map, mission.objectives[1][0], "Milestone", kOccupyObjective, 300, 320, 440, 368, 480);
    setObjective(map, mission.objectives[1][1], "Wood pile", kOccupyObjective, 100, 328, 184, 368, 224);
    // 13 * 60 = 780, the 13:00 shown in the briefing.
    mission.timeOfDay = 780;
    mission.gameLength = 60;

    ForceBuilder build(0xB41u);
    auto platoon = build.formation("british", OurFormation::RiflePlatoon, kBritishForce, kInfantryBranch);
    platoon->name = "7 Platoon";
    build.finish(*platoon, 2, 3);
    layOut(*platoon, {330, 40}, {6, 24}, 0);
    out.forces.rosters[0].push_back(std::move(platoon));
    ForceBuilder enemy(0x6E7u);
    auto zug = enemy.formation("german", OurFormation::RiflePlatoon, kGermanForce, kInfantryBranch);
    zug->name = "2. Zug";
    enemy.finish(*zug, 2, 3);
    // Blue's layout turned about: the spacing has its signs reversed, so each platoon is strung
    // out along the road from its rear towards the enemy.
    layOut(*zug, {350, 760}, {-6, -24}, 180);
    out.forces.rosters[1].push_back(std::move(zug));
    out.forceRows[0] = int32_t(kBritishForce);
    out.forceRows[1] = int32_t(kGermanForce);

    // A meeting engagement: each side advances on the milestone and pushes on;
    // the Germans may instead hold the northern clearing.
    AiPlan blueMilestone = planMoveStep(map, {320, 424, 368, 472}, 2, 1, 0, 900);
    AiPlan clearing = planMoveStep(map, {320, 600, 368, 640}, 1, 5, 600, 2400);
    planFace(map, clearing, 344, 780);
    out.plans.sets[0].push_back(planSet(1, {planSetUpStep(), blueMilestone, clearing}));
    // The two first steps overlap from y 448 to 472, inside the milestone's 440 to 480, so the
    // platoons run into each other there if both carry on.
    AiPlan redMilestone = planMoveStep(map, {320, 448, 368, 496}, 2, 1, 0, 900);
    AiPlan woodPile = planMoveStep(map, {328, 184, 368, 224}, 1, 5, 600, 2400);
    planFace(map, woodPile, 344, 20);
    out.plans.sets[1].push_back(planSet(2, {planSetUpStep(), redMilestone, woodPile}));
    // The alternative to the advance: stay in the clearing for the full 3600 seconds, the 60
    // minutes of gameLength, facing south down the valley.
    AiPlan holdClearing = planMoveStep(map, {320, 600, 368, 640}, 3, 5, 0, 3600);
    planFace(map, holdClearing, 344, 300);
    out.plans.sets[1].push_back(planSet(1, {planSetUpStep(), holdClearing}));

    BriefingTexts& b = out.briefing;
    setBriefing(b, 0, {
        "7 Platoon, 9 July 1943, early afternoon. The company is moving up the valley road. Patrols report "
        "the enemy moving down the same road from the north.",
        "Advance up the road and take the milestone halfway up the valley before the enemy does. Then push on "
        "to the clearing north of it.",
        "About a platoon of German infantry coming down the road. Their strength and heavy weapons are unknown.",
        "Your platoon alone: headquarters and three sections. The river cannot be waded; the woods on both "
        "slopes are thick.",
        "No support is available.",
        "Keep to the western bank. Report contact at once."});
    setBriefing(b, 1, {
        "2. Zug, 9 July 1943, early afternoon. The battalion is pulling back through the valley. Your platoon "
        "is sent down the road to find out how far the British have come.",
        "Advance down the road and take the milestone halfway down the valley. Then push on to the woodcutters' "
        "pile south of it.",
        "British infantry are reported in the lower valley, strength unknown.",
        "Your platoon alone: headquarters and three squads.",
        "No support is available.",
        "The river cannot be waded. Do not let yourself be cut off from the road north."});
    b.extraText = "Wooded valley. Weather: clear.";
    b.pairs = {{"Date", "9 July 1943, 13:00"}, {"Length", "60 minutes"}, {"Battle", "Meeting engagement"}};
}

// Fills in a firing exercise: one platoon and one tank against targets that cannot move. Only Blue
// is given an objective; Red's slots are left as they came.
void testGroundSetup(ScenarioMap& map, MissionData& mission, ScenarioSetup& out) {
    markZone(map, kBlueZone, 16, 16, 480, 104);
    markZone(map, kRedZone, 16, 392, 480, 480);
    sidesFromSouthAndNorth(mission);
    setObjective(map, mission.objectives[0][0], "Target line", kOccupyObjective, 100, 136, 400, 424, 448);
    mission.timeOfDay = 660;
    mission.gameLength = 20;

    ForceBuilder build(0x7E57u);
    auto platoon = build.formation("usa", OurFormation::RiflePlatoon, kUsaForce, kInfantryBranch);
    build.finish(*platoon, 2, 2);
    layOut(*platoon, {120, 60}, {50, 0}, 0);
    out.forces.rosters[0].push_back(std::move(platoon));
    auto tank = build.formation("usa", OurFormation::TankPlatoon, kUsaForce, kArmourBranch);
    keepFirst(*tank, 1);
    build.finish(*tank, 2, 2);
    layOut(*tank, {380, 50}, {0, 0}, 0);
    out.forces.rosters[0].push_back(std::move(tank));

    // The targets: sandbagged positions, hedgehogs and wire at the far end of the range.
    ForceBuilder targets(0x7A4u);
    auto range = targets.formation("german", OurFormation::Obstacles, kGermanForce, kFortificationBranch);
    // Keeps the formation record as the parent but drops the pieces the template gave it, so that
    // just the targets listed below stand on the range.
    range->children.clear();
    // Nine targets in three rows: four of kind 2 at y 420, three of kind 5 at y 440 and two of
    // kind 1 at y 460.
    const struct { uint32_t kind; float x, y; } kTargets[] = {
        {2, 150, 420}, {2, 200, 420}, {2, 250, 420}, {2, 300, 420}, {5, 340, 440},
        {5, 370, 440}, {5, 400, 440}, {1, 180, 460}, {1, 280, 460}};
    for (const auto& t : kTargets) {
        range->children.push_back(targets.leaf(kElementFortification, t.kind, kGermanForce, kFortificationBranch));
        // Adding to `children` by hand doesn't set the link back to the parent, so it is set here.
        // The link stays good when `range` is moved into the roster, since the move passes on
        // ownership and leaves the record where it is.
        range->children.back()->parent = range.get();
        range->children.back()->placement.x = t.x;
        range->children.back()->placement.y = t.y;
    }
    // Runs after the loop so that the hand-made leaves are part of the formation being finished.
    targets.finish(*range, 2, 2);
    out.forces.rosters[1].push_back(std::move(range));
    out.forceRows[0] = int32_t(kUsaForce);
    out.forceRows[1] = int32_t(kGermanForce);

    // Blue works forward to the hedge and fires at the targets; the range
    // party has nobody to move and holds.
    AiPlan hedge = planMoveStep(map, {104, 296, 400, 316}, 2, 0, 0, 600);
    // Encloses all nine targets, which span x 150 to 400 and y 420 to 460. A target added outside
    // these bounds would not be covered by Blue's fire.
    hedge.targetArea = planArea(map, {136, 408, 424, 472});
    out.plans.sets[0].push_back(planSet(1, {planSetUpStep(), hedge}));
    out.plans.sets[1].push_back(holdPlan(map, 250, 60, 20));

    BriefingTexts& b = out.briefing;
    setBriefing(b, 0, {
        "The battalion's firing range, a flat stretch of grass with a road, a hedge and a wall to practise on.",
        "Bring the platoon and the tank forward to the hedge and engage the targets at the far end of the range. "
        "Practise moving by bounds, covering fire and the tank's support.",
        "There is no enemy. The targets are sandbagged positions, hedgehogs and wire.",
        "A rifle platoon and one Sherman.",
        "None.",
        "Mind the safety line: nobody goes beyond the targets."});
    setBriefing(b, 1, {
        "The range party. The far end of the range holds the targets the battalion fires at today.",
        "Nothing to do but keep your heads down: there are no troops of yours on the range.",
        "A rifle platoon and a tank practising fire and movement from the southern end.",
        "None: sandbagged positions, hedgehogs and wire stand in for an enemy.",
        "None.",
        "The range is closed to all traffic until the exercise ends."});
    b.extraText = "Flat test ground.";
    b.pairs = {{"Length", "20 minutes"}, {"Enemy", "none"}};
}

}  // namespace

// Generates the three tables anew on each call and installs them, teams and squads ahead of the
// organisation tables. The set-ups above buy their formations from the organisation tables.
void installGeneratedForceTables() {
    installTeamTypeTable(generateTeamTypes());
    installSquadTypeTable(generateSquadTypes());
    installOrganisationTables(generateOrganisationTables());
}

// Picks the set-up whose name matches exactly, capitals included, and lets it fill in the map,
// mission and forces. An unknown name gives false and leaves all three untouched.
bool describeScenarioSetup(const std::string& name, ScenarioMap& map, MissionData& mission, ScenarioSetup& out) {
    // The registry is shared by the whole program, so it is cleared before new records are made,
    // or those of the scenario described before would linger. This comes ahead of the name check,
    // so an unknown name clears it too.
    RosterRecordRegistry::instance().reset();
    if (name == "village farmland") villageFarmlandSetup(map, mission, out);
    else if (name == "wooded valley") woodedValleySetup(map, mission, out);
    else if (name == "test ground") testGroundSetup(map, mission, out);
    else if (name == kRiverCrossingName) describeRiverCrossing(map, mission, out);
    else if (name == kArmouredMeetingName) describeArmouredMeeting(map, mission, out);
    else if (name == kFortifiedLineName) describeFortifiedLine(map, mission, out);
    else return false;
    return true;
}

}  // namespace datagen
