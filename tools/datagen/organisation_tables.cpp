// The organisation tables. The six telling template rows (1, 2, 4, 42, 244 and
// 294) are given as they must be; the rows they name and everything else are
// ours, generated below from a short description of the forces our scenarios
// use: US, British, German and Soviet infantry companies and their platoons,
// support sections, a tank platoon, transport, headquarters and off-map
// artillery. The vehicle and battery tables have no Soviet rows: the Soviet
// lists field the US-built tanks, halftracks and trucks the Soviet army was
// sent, and the US battery.
#include "organisation_tables.h"

#include <array>

#include "team_types.h"

namespace datagen {
namespace {

struct OurNation {
    const char* name;
    uint32_t forceRow;
    uint32_t vehicleRows[3];  // rows of the vehicle table: a tank, a halftrack, a truck
    uint32_t artilleryRow;  // the nation's off-map battery
    int32_t tanksFromYear;
    uint32_t aircraftRow;      // the fighter-bomber its air controller calls (a row of the aircraft types)
    uint32_t antiAircraftRow;  // the halftrack with a quadruple or heavy mount that fires at aircraft
    uint32_t flailRow;                   // the flail tank's vehicle row; 0 for none
    uint32_t mgBunkerRow, gunBunkerRow;  // the nation's concrete emplacements
};
// The fighter-bombers: the P-47 for the US, the Spitfire IX for the British,
// the Fw 190 F-8 for the Germans and the lend-lease P-40 for the Soviets. The
// anti-aircraft halftracks: the M16 quadruple .50 for the US and the forces it
// was sent to, the Flakvierling on its Sd.Kfz. 7 for the Germans.
constexpr std::array<OurNation, 4> kOurNations = {{
    // The Sherman I, M3 and CCKW; the Sherman V, M9 and Bedford; the Panzer IV H,
    // Sd.Kfz. 251 and Opel Blitz. The flail Sherman serves the US and British;
    // each nation's bunkers are its machine-gun and anti-tank gun emplacements.
    {"usa", 0, {10, 51, 85}, 6, 1942, 5, 65, 23, 251, 252},
    {"british", 1, {20, 61, 125}, 2, 1941, 11, 65, 23, 253, 254},
    {"german", 9, {143, 200, 218}, 3, 1940, 18, 215, 0, 256, 259},
    {"soviet", 13, {10, 51, 85}, 6, 1942, 3, 65, 0, 248, 247},
}};

// Our template rows begin here, one per formation of ours for each nation; ids from 50000.
constexpr uint32_t kOurFirstRow = 2900, kOurFirstId = 50000;
constexpr uint32_t kPerNation = uint32_t(OurFormation::Count);
// Our option group: a rifle or an assault squad, per nation.
constexpr uint32_t kOurFirstGroupRow = 700;

// Branch rows of the lists: 1 infantry, 2 mech infantry, 4 armour, 7 artillery, 9 fortification.
enum Branch : uint32_t { kInfantry = 1, kMechInfantry = 2, kArmour = 4, kArtillery = 7, kFortification = 9 };
// The quick battle's codes of the same branches (code 0 is mech infantry where
// the nation fields it, else special forces).
enum QuickBranch : uint32_t {
    kQuickMechInfantry = 0,
    kQuickInfantry = 12,
    kQuickArmour = 15,
    kQuickArtillery = 16,
    kQuickFortification = 18
};

// Name texts and kind words of the templates (the unit names of the strings table).
constexpr uint32_t kRifleText = 1071, kMgText = 1111, kMortarText = 1112, kAtText = 1113, kObserverText = 1116,
                   kHqText = 1054, kPlatoonWord = 481, kCompanyWord = 487, kSectionWord = 751, kTroopWord = 2307,
                   kGroupWord = 1895;

TemplateChild child(uint32_t count, uint32_t kind, uint32_t row, uint32_t crew = 0) {
    return TemplateChild{count, kind, row, crew, 0};
}

FormationTemplateRow makeTemplate(uint32_t row, uint32_t id, uint32_t echelon, uint32_t percentage,
                                  std::initializer_list<TemplateChild> children, uint32_t nameText = 0,
                                  uint32_t kindWord = 0) {
    FormationTemplateRow t;
    t.row = row;
    t.id = id;
    t.echelon = echelon;
    t.percentage = percentage;
    t.nameBlock = {nameText, kindWord, 0, 0, 0};
    uint32_t i = 0;
    for (const TemplateChild& c : children) t.children[i++] = c;
    return t;
}

void giveTemplates(OrganisationTables& t) {
    auto put = [&](FormationTemplateRow r) { t.templates[r.row] = r; };
    // The telling rows, as given.
    put(makeTemplate(1, 1, 5, 40, {child(1, 6, 1695), child(1, 6, 1696), child(1, 6, 1607)}));
    put(makeTemplate(2, 2, 7, 10, {child(1, 6, 1688), child(1, 6, 1689), child(1, 2, 3), child(1, 2, 1)}));
    put(makeTemplate(4, 4, 6, 30, {child(1, 6, 30), child(1, 4, 70, 1130), child(3, 3, 47)}));
    put(makeTemplate(42, 50, 8, 50,
                     {child(1, 6, 2), child(1, 6, 5), child(2, 3, 530, 124), child(3, 2, 20), child(1, 2, 2259)}));
    put(makeTemplate(244, 312, 4, 100, {child(1, 9, 1)}));
    put(makeTemplate(294, 364, 0, 15, {child(10, 11, 4)}));
    // Ours, the rows those name: two platoons and a battalion's support company.
    put(makeTemplate(3, 3, 6, 30, {child(1, 6, 30), child(3, 3, 47)}));
    put(makeTemplate(20, 20, 7, 40, {child(1, 6, 2), child(3, 2, 3)}));
    put(makeTemplate(2259, 50290, 7, 60, {child(1, 6, 5), child(2, 2, 1), child(1, 2, 244)}));
}

void giveOptionGroups(OrganisationTables& t) {
    const uint32_t rifle = ourSquadTypeRow("usa", 0), assault = ourSquadTypeRow("usa", 2);
    auto& g47 = t.optionGroups[47];
    g47 = OptionGroupRow{47, 47, 1071, 0, {}};
    g47.options[0] = {kElementSquad, rifle, 1071, 2, 0};
    g47.options[1] = {kElementSquad, assault, 1838, 3, 0};
    auto& g530 = t.optionGroups[530];
    g530 = OptionGroupRow{530, 640, 781, 1, {}};
    g530.options[0] = {kElementVehicle, 11, 781, 2, 0};
    g530.options[1] = {kElementVehicle, 12, 781, 0, 0};
    for (uint32_t n = 0; n < kOurNations.size(); ++n) {
        const char* nation = kOurNations[n].name;
        OptionGroupRow& g = t.optionGroups[kOurFirstGroupRow + n];
        g = OptionGroupRow{kOurFirstGroupRow + n, 9000 + n, kRifleText, 1, {}};
        g.options[0] = {kElementSquad, ourSquadTypeRow(nation, 0), kRifleText, 2, 0};
        g.options[1] = {kElementSquad, ourSquadTypeRow(nation, 2), 1838, 3, 0};
    }
}

void giveOurTemplates(OrganisationTables& t) {
    for (uint32_t n = 0; n < kOurNations.size(); ++n) {
        const OurNation& on = kOurNations[n];
        const std::string nation = on.name;
        const uint32_t base = kOurFirstRow + n * kPerNation;
        auto row = [&](OurFormation f) { return base + uint32_t(f); };
        auto put = [&](OurFormation f, uint32_t echelon, uint32_t pct, std::initializer_list<TemplateChild> c,
                       uint32_t text, uint32_t word) {
            t.templates[row(f)] = makeTemplate(row(f), kOurFirstId + row(f) - kOurFirstRow, echelon, pct, c, text, word);
        };
        const uint32_t hq3 = ourTeamTypeRow(nation, "headquarters", 3), hq4 = ourTeamTypeRow(nation, "headquarters", 4);
        const uint32_t tankCrew = ourTeamTypeRow(nation, "vehicle crew", 5);
        const uint32_t driver = ourTeamTypeRow(nation, "vehicle crew", 2);
        put(OurFormation::RiflePlatoon, 6, 80,
            {child(1, kElementTeam, hq3), child(3, kElementOptionGroup, kOurFirstGroupRow + n)}, kRifleText,
            kPlatoonWord);
        put(OurFormation::MachineGunSection, 5, 90, {child(2, kElementTeam, ourTeamTypeRow(nation, "machine gun", 4))},
            kMgText, kSectionWord);
        put(OurFormation::MortarSection, 5, 90, {child(1, kElementSquad, ourSquadTypeRow(nation, 5))}, kMortarText,
            kSectionWord);
        put(OurFormation::AntiTankGun, 3, 90, {child(1, kElementTeam, ourTeamTypeRow(nation, "gun crew", 5))}, kAtText,
            kSectionWord);
        put(OurFormation::CompanyHeadquarters, 5, 100, {child(1, kElementTeam, hq4)}, kHqText, kGroupWord);
        put(OurFormation::RifleCompany, 7, 80,
            {child(1, kElementFormation, row(OurFormation::CompanyHeadquarters)),
             child(3, kElementFormation, row(OurFormation::RiflePlatoon)),
             child(1, kElementFormation, row(OurFormation::MachineGunSection)),
             child(1, kElementFormation, row(OurFormation::MortarSection))},
            kRifleText, kCompanyWord);
        put(OurFormation::TankPlatoon, 6, 100,
            {child(1, kElementVehicle, on.vehicleRows[0], tankCrew), child(4, kElementVehicle, on.vehicleRows[0], tankCrew)},
            0, kPlatoonWord);
        put(OurFormation::HalftrackSection, 5, 100, {child(4, kElementVehicle, on.vehicleRows[1], driver)}, 0,
            kSectionWord);
        put(OurFormation::TruckSection, 5, 100, {child(2, kElementVehicle, on.vehicleRows[2], driver)}, 0,
            kSectionWord);
        put(OurFormation::ObserverWithBattery, 4, 100,
            {child(1, kElementTeam, ourTeamTypeRow(nation, "observer", 3)), child(1, kElementArtillery, on.artilleryRow)},
            kObserverText, kTroopWord);
        put(OurFormation::Battery, 4, 100, {child(1, kElementArtillery, on.artilleryRow)}, 0, kTroopWord);
        put(OurFormation::ObserverWithAircraft, 4, 100,
            {child(1, kElementTeam, ourTeamTypeRow(nation, "observer", 2)), child(1, kElementAircraft, on.aircraftRow)},
            kObserverText, kTroopWord);
        put(OurFormation::AntiAircraftSection, 5, 100,
            {child(2, kElementVehicle, on.antiAircraftRow, ourTeamTypeRow(nation, "vehicle crew", 4))}, 0,
            kSectionWord);
        put(OurFormation::Obstacles, 0, 15, {child(4, kElementMinefield, 2), child(10, kElementFortification, 4)}, 0,
            kGroupWord);
        // A bunker is manned by a gunner and his loader.
        put(OurFormation::BunkerLine, 5, 100,
            {child(2, kElementVehicle, on.mgBunkerRow, driver), child(1, kElementVehicle, on.gunBunkerRow, driver)}, 0,
            kGroupWord);
        if (on.flailRow != 0)
            put(OurFormation::FlailTroop, 5, 100, {child(2, kElementVehicle, on.flailRow, tankCrew)}, 0, kTroopWord);
    }
}

FormationListEntry listEntry(uint32_t templateId, DatedSchedule general, uint32_t moduleCode = 0) {
    FormationListEntry e;
    e.templateId = templateId;
    e.schedules.general = general;
    e.moduleCode = moduleCode;
    return e;
}

void giveLists(OrganisationTables& t) {
    for (uint32_t n = 0; n < kOurNations.size(); ++n) {
        const OurNation& on = kOurNations[n];
        auto id = [&](OurFormation f) { return t.templates[ourTemplateRow(on.name, f)].id; };
        const DatedSchedule always = makeSchedule({{8, 1939, 7}});
        // Tanks come into the lists rare, then common.
        const DatedSchedule tanks = makeSchedule({{0, on.tanksFromYear, 3}, {6, on.tanksFromYear + 1, 6}});
        FormationList infantry{on.forceRow, kInfantry, {}};
        for (OurFormation f : {OurFormation::RifleCompany, OurFormation::RiflePlatoon, OurFormation::MachineGunSection,
                               OurFormation::MortarSection, OurFormation::AntiTankGun, OurFormation::CompanyHeadquarters,
                               OurFormation::ObserverWithBattery})
            infantry.entries.push_back(listEntry(id(f), always));
        t.lists.push_back(infantry);
        t.lists.push_back(FormationList{on.forceRow, kMechInfantry,
                                        {listEntry(id(OurFormation::HalftrackSection), makeSchedule({{0, 1941, 4}})),
                                         listEntry(id(OurFormation::TruckSection), always)}});
        FormationList armour{on.forceRow, kArmour, {listEntry(id(OurFormation::TankPlatoon), tanks)}};
        if (on.flailRow != 0)
            armour.entries.push_back(listEntry(id(OurFormation::FlailTroop), makeSchedule({{5, 1944, 4}})));
        t.lists.push_back(armour);
        // Batteries alone are what the computer buys for support; its observers come as teams.
        // Fighter-bombers on call and anti-aircraft sections come later in the war.
        t.lists.push_back(FormationList{on.forceRow, kArtillery,
                                        {listEntry(id(OurFormation::Battery), always),
                                         listEntry(id(OurFormation::ObserverWithBattery), always),
                                         listEntry(id(OurFormation::ObserverWithAircraft), makeSchedule({{0, 1943, 4}})),
                                         listEntry(id(OurFormation::AntiAircraftSection), makeSchedule({{0, 1942, 4}}))}});
        t.lists.push_back(FormationList{on.forceRow, kFortification,
                                        {listEntry(id(OurFormation::Obstacles), always),
                                         listEntry(id(OurFormation::BunkerLine), always)}});
    }
    // The given rows serve the US lists.
    t.lists[0].entries.push_back(listEntry(1, makeSchedule({{0, 1943, 5}})));
    t.lists[0].entries.push_back(listEntry(2, makeSchedule({{0, 1943, 5}})));
    t.lists[0].entries.push_back(listEntry(4, makeSchedule({{0, 1943, 5}})));
    t.lists[0].entries.push_back(listEntry(50, makeSchedule({{0, 1944, 4}})));
    t.lists[3].entries.push_back(listEntry(312, makeSchedule({{0, 1942, 6}})));
    t.lists[4].entries.push_back(listEntry(364, makeSchedule({{0, 1942, 7}})));
    // The quick battle reads its own set of lists, by its branch codes: the
    // same formations again, so that a quick battle offers what a purchase does.
    const size_t ordinary = t.lists.size();
    for (size_t i = 0; i < ordinary; ++i) {
        FormationList quick = t.lists[i];
        switch (quick.branchCode) {
            case kInfantry: quick.branchCode = kQuickInfantry; break;
            case kMechInfantry: quick.branchCode = kQuickMechInfantry; break;
            case kArmour: quick.branchCode = kQuickArmour; break;
            case kArtillery: quick.branchCode = kQuickArtillery; break;
            case kFortification: quick.branchCode = kQuickFortification; break;
            default: continue;
        }
        t.lists.push_back(quick);
    }
}

// One crew family per nation block: full crews less one, two and three men.
void giveCrewFamilies(OrganisationTables& t) {
    static const char* const kFamilyNations[] = {"usa", "british", "canadian", "german", "ss",
                                                 "soviet", "italian", "polish", "french", "indian"};
    uint32_t family = kFirstCrewFamily;
    for (const char* nation : kFamilyNations) {
        CrewVariantRow v;
        v.family = family++;
        for (int32_t a = 1; a <= 3; ++a) v.crews[size_t(a - 1)] = ourTeamTypeRow(nation, "vehicle crew", 5 - a);
        t.crewVariants.push_back(v);
    }
}

}  // namespace

OrganisationTables generateOrganisationTables() {
    OrganisationTables t;
    t.templates.resize(kTemplateRowCount);
    t.optionGroups.resize(kOptionGroupRowCount);
    for (uint32_t i = 0; i < kTemplateRowCount; ++i) t.templates[i].row = i;
    for (uint32_t i = 0; i < kOptionGroupRowCount; ++i) t.optionGroups[i].row = i;
    giveTemplates(t);
    giveOptionGroups(t);
    giveOurTemplates(t);
    giveLists(t);
    giveCrewFamilies(t);
    return t;
}

uint32_t ourTemplateRow(const std::string& nation, OurFormation what) {
    for (uint32_t n = 0; n < kOurNations.size(); ++n)
        if (nation == kOurNations[n].name) return kOurFirstRow + n * kPerNation + uint32_t(what);
    return 0;
}

uint32_t ourVehicleRow(const std::string& nation, uint32_t which) {
    for (const OurNation& on : kOurNations)
        if (nation == on.name && which < 3) return on.vehicleRows[which];
    return 0;
}

}  // namespace datagen
