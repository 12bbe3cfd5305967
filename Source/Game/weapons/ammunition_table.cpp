#include "weapons/ammunition_table.h"

#include <array>

namespace {

constexpr uint32_t kFragmentingProjectileKind = 1, kBlastProjectileKind = 4;
constexpr uint32_t kShellDragShape = 2, kMortarBombDragShape = 7;

// The rows the game's data fills. The others stay empty: they name no round and
// cannot be launched. Figures are those of the real rounds (calibre, projectile
// and filler masses); a shaped charge's penetrationAdjust is its rated
// penetration of rolled plate.
AmmunitionRow round(uint32_t type, uint32_t kind, float calibre, float massKg, float fillerKg, uint32_t dragShape,
                    uint32_t ammunitionClass) {
    AmmunitionRow r;
    r.rowNumber = type;
    r.ammunitionId = type;
    r.projectileKind = kind;
    r.calibreMm = calibre;
    r.dragDiameterMm = calibre;
    r.penetrationDiameterMm = calibre;
    r.massKg = massKg;
    r.fillerKg = fillerKg;
    r.dragShape = dragShape;
    r.ammunitionClass = ammunitionClass;
    return r;
}

std::array<AmmunitionRow, kAmmunitionRows> buildTable() {
    std::array<AmmunitionRow, kAmmunitionRows> t{};
    for (uint32_t i = 0; i < kAmmunitionRows; ++i) t[i].rowNumber = i;
    auto put = [&t](const AmmunitionRow& r) { t[r.rowNumber] = r; };

    // Small-arms bullets (projectile kind 0).
    AmmunitionRow r = round(1, 0, 5.45f, 0.00325f, 0, 1, 2);  // 5.45 mm
    r.penetrationAdjust = -0.15f;
    put(r);
    put(round(2, 0, 7.62f, 0.00972f, 0, 1, 2));  // .30-06 ball: rifles and machine guns
    put(round(3, 0, 7.92f, 0.0128f, 0, 1, 2));   // 7.92 mm heavy ball: rifles and machine guns
    put(round(4, 0, 7.7f, 0.0113f, 0, 1, 2));    // .303 ball
    put(round(5, 0, 9.0f, 0.008f, 0, 2, 0));     // 9 mm pistol and sub-machine gun
    put(round(6, 0, 11.43f, 0.0149f, 0, 2, 0));  // .45 pistol and sub-machine gun
    r = round(7, 0, 12.7f, 0.0458f, 0, 1, 1);    // .50 armour-piercing
    r.penetrationAdjust = 0.1f;
    put(r);

    put(round(8, 0, 7.62f, 0.0071f, 0, 2, 0));     // .30 carbine
    put(round(9, 0, 6.5f, 0.0105f, 0, 1, 2));      // 6.5 mm rifle
    put(round(10, 0, 8.0f, 0.0128f, 0, 1, 2));     // 8 mm heavy machine gun
    put(round(11, 0, 7.92f, 0.0081f, 0, 1, 0));    // 7.92 mm short
    put(round(12, 0, 7.65f, 0.0055f, 0, 2, 0));    // 7.65 mm pistol
    put(round(13, 0, 7.5f, 0.009f, 0, 1, 2));      // 7.5 mm rifle and machine gun

    // Cannon and gun rounds.
    r = round(14, 16, 20.0f, 0.148f, 0, 3, 1);    // 20 mm armour-piercing
    put(r);
    put(round(15, 1, 20.0f, 0.12f, 0.006f, 2, 1));   // 20 mm high explosive
    r = round(16, 16, 37.0f, 0.87f, 0, 3, 5);      // 37 mm armour-piercing
    r.roundModel = 10;
    put(r);
    r = round(17, 4, 37.0f, 0.73f, 0.04f, 2, 5);   // 37 mm high explosive
    r.roundModel = 10;
    put(r);
    put(round(18, 4, 40.0f, 0.9f, 0.06f, 2, 5));   // 40 mm anti-aircraft high explosive
    r = round(19, 16, 47.0f, 1.44f, 0, 3, 5);      // 47 mm armour-piercing
    r.roundModel = 10;
    put(r);
    r = round(24, 4, 57.0f, 2.7f, 0.2f, 2, 5);     // 57 mm high explosive
    r.roundModel = 10;
    put(r);
    r = round(25, 18, 76.2f, 7.7f, 0, 3, 5);       // 17-pounder capped armour-piercing
    r.roundModel = 11;
    put(r);
    r = round(27, 4, 105.0f, 14.97f, 2.18f, 2, 5); // 105 mm howitzer high explosive
    r.roundModel = 12;
    put(r);
    put(round(28, 4, 150.0f, 38.0f, 8.3f, 2, 5));  // 150 mm infantry gun high explosive
    r = round(29, 4, 88.0f, 9.4f, 0.87f, 2, 5);    // 88 mm high explosive
    r.roundModel = 12;
    put(r);
    r = round(32, 18, 90.0f, 10.9f, 0, 3, 5);      // 90 mm capped armour-piercing
    r.roundModel = 12;
    put(r);
    r = round(33, 4, 65.0f, 4.2f, 0.3f, 2, 5);     // 65 mm high explosive
    r.roundModel = 11;
    put(r);
    r = round(34, 18, 76.2f, 7.0f, 0, 3, 5);       // 76 mm and 3 inch capped armour-piercing
    r.roundModel = 11;
    put(r);
    r = round(35, 4, 76.2f, 5.84f, 0.39f, 2, 5);   // 76 mm high explosive
    r.roundModel = 11;
    put(r);

    // Rifle grenades and a light mortar bomb fired from weapon rows.
    r = round(42, 8, 60.0f, 0.59f, 0.113f, 9, 5);  // anti-tank rifle grenade
    r.penetrationAdjust = 50.0f;
    r.roundModel = 14;
    put(r);
    r = round(43, 4, 30.0f, 0.25f, 0.031f, 9, 5);  // rifle grenade, high explosive
    r.roundModel = 15;
    put(r);
    r = round(45, 4, 51.0f, 1.02f, 0.2f, 7, 5);    // 2 inch mortar bomb
    r.roundModel = 16;
    put(r);
    // An 80 mm artillery rocket whose motor burns for its first 1.5 s.
    r = round(46, 4, 80.0f, 7.0f, 0.6f, 8, 5);
    r.motorThrust = 120.0f;
    r.motorStartMs = 1;
    r.motorEndMs = 1500;
    r.warhead = 13;
    put(r);

    // Anti-tank gun rounds.
    r = round(20, 16, 57.0f, 2.86f, 0, 3, 5);  // 57 mm (6-pounder) armour-piercing shot
    r.roundModel = 10;
    put(r);
    r = round(21, 18, 75.0f, 6.79f, 0.0667f, 3, 5);  // 75 mm capped armour-piercing with a small filler
    r.roundModel = 11;
    put(r);
    r = round(22, 4, 75.0f, 6.62f, 0.67f, 2, 5);  // 75 mm high explosive
    r.roundModel = 11;
    put(r);
    r = round(23, 18, 88.0f, 10.2f, 0.059f, 3, 5);  // 88 mm capped armour-piercing
    r.roundModel = 12;
    put(r);

    // Shaped-charge launcher rounds (rated penetration in penetrationAdjust).
    r = round(30, 8, 60.0f, 1.59f, 0.23f, 6, 5);  // 2.36 inch rocket
    r.penetrationAdjust = 100.0f;
    r.launchBlast = 1;
    r.roundModel = 7;
    r.warhead = 6;
    put(r);
    r = round(31, 9, 88.0f, 3.25f, 0.66f, 6, 5);  // 88 mm rocket
    r.penetrationAdjust = 160.0f;
    r.launchBlast = 1;
    r.roundModel = 6;
    r.warhead = 7;
    put(r);

    // Mortar bombs.
    r = round(40, 4, 81.0f, 3.12f, 0.57f, 7, 5);
    r.roundModel = 13;
    put(r);
    r = round(41, 4, 60.0f, 1.43f, 0.154f, 7, 5);
    r.roundModel = 13;
    put(r);

    // Smoke and flame.
    r = round(50, 28, 51.0f, 0.9f, 0, 7, 5);  // 2 inch smoke bomb
    r.roundModel = 16;
    put(r);
    put(round(51, 29, 81.0f, 4.8f, 0, 7, 5));  // 81 mm white phosphorus
    r = round(60, 34, 10.0f, 0.1f, 0, 13, 5);  // a flamethrower's burst of fuel
    r.launchBlast = 1;
    put(r);

    // A 37 mm canister round: 122 steel balls that penetrate as row 545.
    r = round(89, 33, 37.0f, 0.88f, 0, 12, 5);
    r.penetrationAdjust = 122.0f;
    r.roundModel = 10;
    put(r);
    r = round(kCanisterPelletType, 0, 12.0f, 0.0072f, 0, 12, 5);
    put(r);

    // 30 mm: the armour-piercing round from April 1944, high explosive before.
    put(round(97, 1, 30.0f, 0.33f, 0.072f, 2, 5));
    r = round(98, 22, 30.0f, 0.33f, 0, 3, 5);
    r.penetrationDiameterMm = 16.0f;  // the hard core
    r.availableMonth = 4;
    r.availableYear = 1944;
    r.substituteType = 97;
    put(r);

    // A 240 mm carrier that bursts into 14 bomblets of type 543.
    r = round(435, 37, 240.0f, 112.0f, 0, 5, 5);
    r.motorStartMs = 543;
    r.motorEndMs = 14;
    put(r);
    put(round(543, 4, 90.0f, 4.0f, 0.5f, 5, 5));

    // Infantry mortar bombs (drag shape 7): high explosive, smoke (kind 28) and
    // illumination (kind 30) for the rows of the mortar table.
    struct MortarBomb {
        uint32_t type, kind;
        float calibre, massKg, fillerKg;
        uint32_t roundModel;
    };
    for (const MortarBomb& b : {MortarBomb{154, 4, 45.0f, 0.465f, 0.07f, 13}, MortarBomb{155, 4, 50.0f, 0.91f, 0.115f, 13},
                                MortarBomb{157, 4, 51.0f, 1.02f, 0.2f, 16},  MortarBomb{159, 28, 51.0f, 0.9f, 0, 16},
                                MortarBomb{160, 30, 51.0f, 0.7f, 0, 16},     MortarBomb{162, 4, 60.0f, 1.36f, 0.154f, 13},
                                MortarBomb{164, 30, 60.0f, 1.7f, 0, 13},     MortarBomb{166, 4, 81.0f, 3.11f, 0.57f, 13},
                                MortarBomb{167, 4, 81.0f, 4.8f, 1.95f, 13},  MortarBomb{170, 4, 76.2f, 4.5f, 0.57f, 13},
                                MortarBomb{171, 4, 81.0f, 3.5f, 0.5f, 13},   MortarBomb{172, 4, 81.0f, 3.3f, 0.5f, 13},
                                MortarBomb{173, 4, 81.0f, 6.8f, 2.3f, 13},   MortarBomb{174, 29, 81.0f, 4.9f, 0, 13},
                                MortarBomb{176, 30, 76.2f, 4.5f, 0, 13},     MortarBomb{178, 30, 81.0f, 4.6f, 0, 13},
                                MortarBomb{179, 28, 76.2f, 4.5f, 0, 13},     MortarBomb{180, 28, 81.0f, 3.5f, 0, 13},
                                MortarBomb{181, 28, 81.0f, 3.3f, 0, 13}}) {
        r = round(b.type, b.kind, b.calibre, b.massKg, b.fillerKg, 7, 5);
        r.roundModel = b.roundModel;
        put(r);
    }
    // Launcher rounds: shaped-charge rockets and bombs with their launch blast
    // (rated penetration in penetrationAdjust), and the recoilless gun's shells.
    struct LauncherRound {
        uint32_t type, kind;
        float calibre, massKg, fillerKg, penetration;
        uint32_t warhead, roundModel;
    };
    for (const LauncherRound& l : {LauncherRound{469, 8, 60.0f, 1.59f, 0.23f, 100.0f, 6, 7},
                                   LauncherRound{470, 8, 60.0f, 1.55f, 0.23f, 110.0f, 6, 8},
                                   LauncherRound{471, 8, 89.0f, 1.18f, 0.34f, 100.0f, 8, 9},
                                   LauncherRound{472, 9, 88.0f, 3.25f, 0.66f, 160.0f, 7, 6},
                                   LauncherRound{473, 8, 100.0f, 2.9f, 0.4f, 140.0f, 9, 2},
                                   LauncherRound{474, 8, 149.0f, 3.0f, 0.8f, 200.0f, 9, 3},
                                   LauncherRound{475, 8, 149.0f, 3.0f, 0.8f, 200.0f, 10, 4},
                                   LauncherRound{476, 8, 149.0f, 3.0f, 0.8f, 200.0f, 11, 5}}) {
        r = round(l.type, l.kind, l.calibre, l.massKg, l.fillerKg, 6, 5);
        r.penetrationAdjust = l.penetration;
        r.warhead = l.warhead;
        r.roundModel = l.roundModel;
        r.launchBlast = 1;
        put(r);
    }
    r = round(205, 4, 105.0f, 14.8f, 2.0f, 2, 5);  // 105 mm recoilless high explosive
    r.launchBlast = 1;
    r.roundModel = 12;
    put(r);
    r = round(213, 8, 105.0f, 12.0f, 1.8f, 2, 5);  // 105 mm recoilless hollow charge
    r.penetrationAdjust = 110.0f;
    r.launchBlast = 1;
    r.roundModel = 12;
    put(r);
    r = round(220, 4, 105.0f, 11.0f, 1.6f, 2, 5);  // 105 mm recoilless light high explosive
    r.launchBlast = 1;
    r.roundModel = 12;
    put(r);
    // Off-map support: the rounds of the batteries' basic loads (field, medium
    // and heavy pieces, heavy mortars, ships' guns and rocket launchers), and
    // the aircraft's cannon shells, bombs (drag shape 4) and rockets. Figures
    // of the real rounds: calibre, projectile and filler masses. Their fall is
    // worked out from a descent, so the rockets carry no motor here: one
    // burning from the entry height would carry the round past its aim point.
    struct SupportRound {
        uint32_t type, kind;
        float calibre, massKg, fillerKg;
        uint32_t dragShape, roundModel;
    };
    for (const SupportRound& s : {
             SupportRound{290, 4, 75.0f, 6.62f, 0.67f, 2, 11},     // 75 mm pack howitzer
             SupportRound{291, 4, 75.0f, 6.3f, 0.54f, 2, 11},      // 75 mm field gun (Italian)
             SupportRound{292, 4, 87.6f, 11.3f, 0.82f, 2, 12},     // 25-pounder
             SupportRound{293, 4, 75.0f, 6.0f, 0.7f, 2, 11},       // 75 mm light infantry gun
             SupportRound{294, 4, 75.0f, 5.74f, 0.6f, 2, 11},      // 75 mm infantry gun, 1937 model
             SupportRound{295, 4, 47.0f, 2.45f, 0.15f, 2, 10},     // 47 mm infantry gun
             SupportRound{296, 4, 75.0f, 5.83f, 0.52f, 2, 11},     // 75 mm field gun
             SupportRound{298, 4, 105.0f, 15.14f, 1.75f, 2, 12},   // 105 mm heavy gun
             SupportRound{299, 4, 105.0f, 14.97f, 2.18f, 2, 12},   // 105 mm howitzer
             SupportRound{300, 4, 105.0f, 14.81f, 1.38f, 2, 12},   // 105 mm light field howitzer
             SupportRound{301, 4, 107.0f, 11.6f, 3.6f, 7, 13},     // 4.2 inch mortar bomb
             SupportRound{302, 4, 88.0f, 9.4f, 0.87f, 2, 12},      // 88 mm anti-aircraft gun
             SupportRound{303, 4, 94.0f, 12.7f, 1.1f, 2, 12},      // 3.7 inch anti-aircraft gun
             SupportRound{304, 4, 114.0f, 24.9f, 2.1f, 2, 12},     // 4.5 inch gun
             SupportRound{305, 4, 155.0f, 43.1f, 6.86f, 2, 12},    // 155 mm howitzer
             SupportRound{306, 4, 155.0f, 43.1f, 7.0f, 2, 12},     // 155 mm gun
             SupportRound{307, 4, 203.0f, 90.7f, 16.6f, 2, 12},    // 8 inch howitzer
             SupportRound{308, 4, 203.0f, 108.9f, 9.1f, 2, 12},    // 8 inch gun
             SupportRound{309, 4, 240.0f, 163.3f, 23.7f, 2, 12},   // 240 mm howitzer
             SupportRound{310, 4, 150.0f, 38.0f, 8.3f, 2, 12},     // 150 mm heavy infantry gun
             SupportRound{311, 4, 149.0f, 43.5f, 4.4f, 2, 12},     // 150 mm heavy field howitzer
             SupportRound{312, 4, 172.5f, 62.8f, 7.84f, 2, 12},    // 170 mm gun
             SupportRound{313, 4, 211.0f, 113.0f, 17.35f, 2, 12},  // 210 mm heavy howitzer
             SupportRound{324, 28, 105.0f, 14.9f, 0, 2, 12},       // 105 mm howitzer base-ejection smoke
             SupportRound{325, 28, 87.6f, 9.0f, 0, 2, 12},         // 25-pounder base-ejection smoke
             SupportRound{326, 28, 105.0f, 14.0f, 0, 2, 12},       // 105 mm light field howitzer smoke
             SupportRound{451, 4, 406.0f, 862.0f, 69.8f, 2, 0},    // 16 inch high-capacity shell
             SupportRound{452, 4, 127.0f, 25.0f, 3.3f, 2, 0},      // 5 inch dual-purpose shell
             SupportRound{453, 4, 152.0f, 47.6f, 6.3f, 2, 0},      // 6 inch high-capacity shell
             SupportRound{454, 4, 203.0f, 118.0f, 9.7f, 2, 0},     // 8 inch high-capacity shell
             SupportRound{457, 4, 114.0f, 17.5f, 1.95f, 8, 0},     // 4.5 inch rocket
             SupportRound{458, 4, 127.0f, 64.0f, 3.5f, 8, 0},      // 5 inch aircraft rocket
             SupportRound{461, 4, 158.5f, 34.15f, 2.5f, 8, 0},     // 150 mm spin-stabilised rocket
             SupportRound{462, 28, 158.5f, 35.5f, 0, 8, 0},        // 150 mm smoke rocket
             SupportRound{463, 4, 210.0f, 112.6f, 10.2f, 8, 0},    // 210 mm rocket
             SupportRound{464, 4, 280.0f, 82.2f, 49.9f, 8, 0},     // 280 mm high-explosive rocket
             SupportRound{465, 4, 320.0f, 79.0f, 1.0f, 8, 0},      // 320 mm incendiary rocket (its burster)
             SupportRound{484, 4, 208.0f, 52.0f, 25.9f, 4, 0},     // 100 lb bomb
             SupportRound{485, 4, 200.0f, 54.0f, 25.0f, 4, 0},     // 50 kg bomb
             SupportRound{489, 4, 279.0f, 117.9f, 56.2f, 4, 0},    // 250 lb bomb
             SupportRound{491, 4, 368.0f, 250.0f, 130.0f, 4, 0},   // 250 kg bomb
             SupportRound{492, 4, 360.0f, 243.0f, 120.0f, 4, 0},   // 500 lb bomb
             SupportRound{498, 4, 330.0f, 226.8f, 104.0f, 4, 0},   // 500 lb medium-capacity bomb
             SupportRound{501, 4, 478.0f, 460.0f, 252.0f, 4, 0},   // 1000 lb bomb
             SupportRound{502, 4, 470.0f, 500.0f, 220.0f, 4, 0},   // 500 kg bomb
             SupportRound{505, 4, 597.0f, 953.0f, 499.0f, 4, 0}})  // 2000 lb bomb
    {
        r = round(s.type, s.kind, s.calibre, s.massKg, s.fillerKg, s.dragShape, 5);
        r.roundModel = s.roundModel;
        put(r);
    }
    // The recoilless gun fires the field gun's shell, with its back-blast.
    r = round(297, 4, 75.0f, 5.83f, 0.52f, 2, 5);
    r.launchBlast = 1;
    r.roundModel = 11;
    put(r);
    // Aircraft cannon: 20 mm high-explosive shells of the two German guns.
    put(round(47, 1, 20.0f, 0.115f, 0.006f, 2, 1));
    put(round(63, 1, 20.0f, 0.092f, 0.0186f, 2, 1));
    // High-explosive shells (drag shape 2) and mortar bombs (drag shape 7)
    // are thick steel bodies round their filler: they burst into fragments
    // (kind 1), where the blast kind caps the casing at the charge's weight
    // and throws none. Rockets, bombs, rifle grenades and bomblets keep the
    // blast kind.
    for (AmmunitionRow& row : t)
        if (row.projectileKind == kBlastProjectileKind && row.fillerKg > 0.0f &&
            (row.dragShape == kShellDragShape || row.dragShape == kMortarBombDragShape))
            row.projectileKind = kFragmentingProjectileKind;
    // The flight model's drag load d^2 / m (d widened by 100 mm for the flame
    // shape); a row without mass keeps 0 rather than dividing by it.
    for (uint32_t i = 1; i < kAmmunitionRows; ++i) t[i].dragLoad = ammunitionDragLoad(t[i]);
    return t;
}

const std::array<AmmunitionRow, kAmmunitionRows>& table() {
    static const std::array<AmmunitionRow, kAmmunitionRows> rows = buildTable();
    return rows;
}

}  // namespace

float ammunitionDragLoad(const AmmunitionRow& row) {
    if (!(row.massKg > 0.0f)) return 0.0f;
    const float d = row.dragDiameterMm + (row.dragShape == 11 ? 100.0f : 0.0f);
    return d * d / row.massKg;
}

void prepareAmmunitionDragLoads() { (void)table(); }

const AmmunitionRow& ammunitionTableRow(uint32_t type) { return table()[type < kAmmunitionRows ? type : 0]; }

bool ammunitionLaunchable(uint32_t type) {
    return type >= 1 && type < kAmmunitionRows && table()[type].massKg > 0.0f;
}

const AmmunitionRow* launchableAmmunitionRow(uint32_t type) {
    return ammunitionLaunchable(type) ? &table()[type] : nullptr;
}

const AmmunitionRow* (*ammunitionRow)(uint32_t) = launchableAmmunitionRow;

uint32_t ammunitionIndexById(uint32_t id) {
    for (const AmmunitionRow& r : table())
        if (r.ammunitionId == id) return r.rowNumber;
    return 1;
}

uint32_t ammunitionIdByIndex(uint32_t type) { return ammunitionTableRow(type).ammunitionId; }

void ammunitionForDate(uint32_t& type, int32_t month, int32_t year) {
    // A chain that loops back on itself ends after one pass over the table.
    for (uint32_t steps = 0; steps < kAmmunitionRows && type < kAmmunitionRows; ++steps) {
        const AmmunitionRow& r = table()[type];
        const bool later = r.availableYear > year || (r.availableYear == year && r.availableMonth > month);
        if (r.substituteType < 1 || r.availableYear < 1 || !later) return;
        type = r.substituteType;
    }
}
