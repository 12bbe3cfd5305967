// The shipped rows of the vehicle type table. Each row is built from the
// pattern of its kind (medium tank, halftrack, truck, ...), with the row's own
// model name and size; rows that name a parent carry only their changes.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "vehicles/types/vehicle_type.h"

namespace {

// patternOfShippedRow picks one of these from the model name, and buildPattern turns it into the
// row's seats, locations, components and figures. None leaves the row as it was.
enum class VehiclePattern {
    None, MediumTank, LightTank, HeavyTank, AssaultGun, OpenGun, Halftrack, ArmouredCar, ScoutCar, Jeep, Truck,
    Carrier, Bunker, AmmoDump,
};

// Model names by row; "" for rows that take their parent's.
constexpr std::string_view kShippedModelNames[kVehicleTypeRows] = {
    "", "m4-75-early", "m4-75-mid", "m4-75-late", "m4a1-75-early", "m4a1-75-mid", "m4a1-75-late", "m4a3-76-early",
    "m4a3-76-rebuilt", "m4a3-105-mid", "sherman-i", "sherman-ib", "sherman-ic", "sherman-firefly-ic-hibrid",
    "sherman-ii-early", "sherman-ii", "sherman-iia", "sherman-iii-early", "sherman-iii", "sherman-iii-kangaroo",
    "sherman-v-early", "sherman-v", "sherman-vc", "m4-75mm-late-flail", "m4-75mm-late-flail", "m5a1-late",
    "stuart-iii", "stuart-iii-recce", "m3-kanga", "stuart-v", "stuart-v-recce", "m8hmc", "m10-late", "m10-late",
    "wolverine", "achilles", "m18-hellcat", "chaffee", "m7-late", "", "m7b1", "priest-kangaroo", "sexton-ii",
    "white-scout-car_us", "", "m8-early", "m8-mid", "", "m20ac", "m2-halftrack-50cal-30cal",
    "m2a1-halftrack-50cal-30cal", "m3-halftrack-30cal", "m3-halftrack-50cal", "m3-halftrack-2x30cal",
    "m3a1-halftrack-50cal", "m3a1-halftrack-50cal-30cal", "m4a1-ht", "", "", "", "", "m9a1-halftrack-50cal", "", "",
    "m15a1-halftrack", "m16-ht-m45quadmount", "m21-ht", "m3-halftrack-gmc", "", "m3-t30hmc", "jeep-unarmed", "",
    "jeep-unarmed", "", "jeep-unarmed", "jeep-unarmed", "", "", "", "jeep-30cal", "jeep-30cal", "jeep-50cal",
    "jeep-uk-bren", "jeep-uk-bren", "jeep-unarmed", "gmc-cckw", "gmc-cckw", "gmc-cckw", "churchill-i",
    "churchill-iii", "churchill-iv-early", "churchill-na-75", "churchill-v", "churchill-vii", "churchill-vii-croc",
    "churchill-iv-avre", "archer", "daimler-mkii-ac", "daimler-dingo", "lynx-mkii", "humber-lrc-mkiii",
    "humber-ac-mkiv", "fox_mki", "otter-lrc", "staghound", "staghound_mkii", "aec-mk-ii", "aec-mk-iii",
    "lloyd-carrier", "lloyd-carrier", "universal-carrier", "", "universal-carrier", "universal-carrier",
    "universal-carrier-bren", "", "universal-carrier-bren", "", "universal-carrier-vickers", "wasp-ii", "wasp-ii", "",
    "wasp-iic", "wasp-iic", "", "bedford-qld-gs", "bedford-qld-gs", "bedford-qlt-tt", "morris-cs8", "", "", "morris",
    "renault-r35", "renault-r35", "pz-iiig-late", "pz-iiim", "flammpanzer-iii", "pz-iiim-late", "pz-iiin",
    "pz-iiin-late", "pz-ivg-late", "pz-ivg-latest", "pz-ivh-early", "pz-ivh-late", "pz-ivj-early", "pz-ivj-late",
    "brummbar-mid", "brummbar-late", "panther-a-early", "panther-a-mid", "panther-a-late", "panther-a-early-bunker",
    "panther-improved-bunker", "pz-vi-early", "pz-vi-mid", "pz-vi-late", "pz-vi-late", "elefant", "hetzer", "",
    "flakpanzer38t", "stug-iiif8-late", "stug-iiig-earliest", "stug-iiig-early", "stug-iiig-mid", "stug-iiig-late",
    "stug-iiig-latest", "stuh-early", "stuh-mid", "stuh-late", "stuh-latest", "stug-iv-early", "jpz-iv-early",
    "jpz-iv-early", "jpz-iv-mid", "jpz-iv-mid", "jpz-iv-late", "jpz-iv-late", "wespe", "marderii-131",
    "marder-iiim", "grille-h", "nashorn-late", "hummel-early", "sdkfz221", "sdkfz 222", "sdkfz 223",
    "sdkfz231-mid", "sdkfz233", "sdkfz250-1", "sdkfz250neu-1", "sdkfz250-3", "sdkfz250neu-3", "sdkfz250-7",
    "sdkfz250neu-7", "sdkfz250-9", "sdkfz250neu-9", "sdkfz250-10", "sdkfz250neu-10", "sdkfz-251c", "sdkfz-251d",
    "sdkfz-251c-2", "sdkfz251-2", "sdkfz-251c-3", "sdkfz-251d-3", "sdkfz-251c-7", "sdkfz-251d-7", "sdkfz-251c-9",
    "sdkfz-251d-9-early", "sdkfz-251c-10", "sdkfz-251d-10", "sdkfz-251d-16", "sdkfz-251d-17", "sdkfz-251d-21",
    "sdkfz-10-5", "sdkfz-7-1-flakvierling-38", "sdkfz-7-2-flak36", "kubelwagen", "opel blitz", "opel blitz",
    "opel blitz", "opel blitz", "opel blitz", "protze", "", "l3-33", "l3-33", "l3-35", "l3-35", "l5-21-2xmg",
    "l5-21-2xmg", "l5-30-37mm", "l5-30-37mm", "semovente-47-32", "semovente-47-com", "semovente-75-m41",
    "semovente-75-m42", "carrocomm41", "carrocomm42", "semovente-90", "ab-41", "as42-2xm37", "as42-atr", "as42-aa",
    "as42-atg", "fiat626", "bunker", "bunker", "bunker allied", "bunker allied", "bunker-m1917", "bunker-m1919",
    "bunker-allied-57mm", "bunker-vickers", "bunker-allied-6pndr", "bunker-mg34", "bunker-mg42",
    "bunker-axis-pak36r", "bunker-axis-pak38", "bunker-axis-pak40", "bunker-breda37", "bunker-wood", "bunker-wood",
    "bunker-wood allied", "bunker-wood allied", "bunker-wood-m1917", "bunker-wood-m1919", "bunker-wood-vickers",
    "bunker-wood-mg34", "bunker-wood-mg42", "bunker-wood-breda37", "ammo dump",
};

// The row takes over everything from its parent except its row number, its identifier and whatever
// its own changes replace.
struct ShippedParent {
    uint32_t row, parent;
};
// A parent may itself have a parent, as in 58 to 57 to 52, and may stand later in the table, as 64
// does for 63, because resolveVehicleTypeInheritance repeats its passes until nothing is left to
// resolve. A loop of parents would stay unresolved.
constexpr ShippedParent kShippedParents[] = {
    {39, 38}, {44, 43}, {47, 46}, {57, 52}, {58, 57}, {59, 54}, {60, 59}, {62, 61}, {63, 64}, {68, 67}, {71, 70},
    {73, 72}, {76, 71}, {77, 73}, {78, 71}, {111, 110}, {115, 114}, {117, 116}, {121, 119}, {124, 122},
    {129, 128}, {130, 128}, {159, 158}, {224, 223},
};

// The match is case-sensitive and may fall anywhere in the name, so a short word such as "m7" also
// hits "m7b1".
bool nameHas(std::string_view name, std::string_view word) { return name.find(word) != std::string_view::npos; }

// The first matching test wins, so the order of the tests is part of the rule. Many names contain
// the words of two patterns, and the one that should decide must be tested earlier. Check a new
// word against the names that reach its test.
VehiclePattern patternOfShippedRow(uint32_t row, std::string_view name) {
    if (row == kAmmoDumpRow) return VehiclePattern::AmmoDump;
    // Tested ahead of the tanks so that "panther-a-early-bunker" becomes a bunker and does not
    // reach the "panther" test.
    if (nameHas(name, "bunker")) return VehiclePattern::Bunker;
    if (nameHas(name, "jeep") || nameHas(name, "kubelwagen")) return VehiclePattern::Jeep;
    // Must come before the open guns: "priest-kangaroo" also contains "priest", and
    // "m3-halftrack-gmc" also contains "gmc".
    if (nameHas(name, "halftrack") || nameHas(name, "-ht") || nameHas(name, "sdkfz25") ||
        nameHas(name, "sdkfz-25") || nameHas(name, "sdkfz-10") || nameHas(name, "sdkfz-7") ||
        nameHas(name, "kanga") || nameHas(name, "kangaroo"))
        return VehiclePattern::Halftrack;
    // The full word "gmc-cckw" is caught here, before the bare "gmc" of the open guns can claim
    // the lorry.
    if (nameHas(name, "gmc-cckw") || nameHas(name, "bedford") || nameHas(name, "morris") ||
        nameHas(name, "opel") || nameHas(name, "fiat626") || nameHas(name, "protze") || nameHas(name, "aec"))
        return VehiclePattern::Truck;
    if (nameHas(name, "carrier") || nameHas(name, "wasp") || nameHas(name, "l3-")) return VehiclePattern::Carrier;
    // Stands before the armoured cars because "daimler-dingo" and "humber-lrc-mkiii" contain their
    // words too. The space in "sdkfz 22" is needed, as the names "sdkfz 222" and "sdkfz 223" are
    // written with one.
    if (nameHas(name, "scout") || nameHas(name, "dingo") || nameHas(name, "lrc") || nameHas(name, "m20") ||
        nameHas(name, "sdkfz221") || nameHas(name, "sdkfz 22") || nameHas(name, "fox"))
        return VehiclePattern::ScoutCar;
    // The dash in "m8-" keeps "m8hmc" out, which belongs to the open guns below.
    if (nameHas(name, "m8-") || nameHas(name, "staghound") || nameHas(name, "daimler") || nameHas(name, "humber") ||
        nameHas(name, "lynx") || nameHas(name, "sdkfz23") || nameHas(name, "ab-41") || nameHas(name, "as42"))
        return VehiclePattern::ArmouredCar;
    if (nameHas(name, "stug") || nameHas(name, "stuh") || nameHas(name, "jpz") || nameHas(name, "hetzer") ||
        nameHas(name, "elefant") || nameHas(name, "brummbar") || nameHas(name, "semovente") ||
        nameHas(name, "archer"))
        return VehiclePattern::AssaultGun;
    // Names with "halftrack" or "kanga" have already left by now, so "m7", "m10" and "priest" can
    // be matched loosely.
    if (nameHas(name, "m7") || nameHas(name, "priest") || nameHas(name, "sexton") || nameHas(name, "wespe") ||
        nameHas(name, "marder") || nameHas(name, "grille") || nameHas(name, "nashorn") || nameHas(name, "hummel") ||
        nameHas(name, "m8hmc") || nameHas(name, "flakpanzer") || nameHas(name, "m10") ||
        nameHas(name, "wolverine") || nameHas(name, "achilles") || nameHas(name, "hellcat") ||
        nameHas(name, "gmc") || nameHas(name, "t30hmc"))
        return VehiclePattern::OpenGun;
    // "pz-vi" does not occur in names such as "pz-ivh-early", which therefore go on to the medium
    // tanks.
    if (nameHas(name, "pz-vi") || nameHas(name, "panther") || nameHas(name, "churchill"))
        return VehiclePattern::HeavyTank;
    if (nameHas(name, "stuart") || nameHas(name, "m5a1") || nameHas(name, "chaffee") || nameHas(name, "r35") ||
        nameHas(name, "l5-") || nameHas(name, "carrocomm") || nameHas(name, "pz-iii"))
        return VehiclePattern::LightTank;
    // Everything unmatched is a medium tank, which is how the "m4", "sherman" and "pz-iv" names
    // get their pattern. A misspelt name, or an empty one without a parent entry, would end here
    // as well.
    return VehiclePattern::MediumTank;
}

// Soldier roles of the crew positions.
constexpr uint32_t kRolePassenger = 1;
constexpr uint32_t kRoleCommander = 16;
constexpr uint32_t kRoleHalftrackCommander = 17;
constexpr uint32_t kRoleGunner = 18;
constexpr uint32_t kRoleMachinegunner = 20;
constexpr uint32_t kRoleLoader = 21;
constexpr uint32_t kRoleDriver = 23;
constexpr uint32_t kRoleCoDriver = 24;

// Poses shown by exposed occupants.
constexpr uint32_t kPoseHeadOut = 40;
constexpr uint32_t kPoseStandingOut = 41;
constexpr uint32_t kPoseSeated = 30;

// Shipped ammunition rows the patterns load.
constexpr uint32_t kAmmoRifleCalibre = 3;
constexpr uint32_t kAmmoHeavyMg = 7;  // the .50 rounds the heavy machine gun fires
// The 75 mm gun's capped piercing and explosive shells, the 37 mm gun's shot:
// the rows the mounted guns fire (see the system rows), so the racks feed them.
constexpr uint32_t kAmmoGunAp = 21;
constexpr uint32_t kAmmoGunHe = 22;
constexpr uint32_t kAmmoSmallGunAp = 16;
// The heavy tanks' 88 mm gun: its capped piercing and explosive shells.
constexpr uint32_t kAmmoHeavyGunAp = 23;
constexpr uint32_t kAmmoHeavyGunHe = 29;

// System codes.
constexpr uint32_t kSystemMainGun = 20;
constexpr uint32_t kSystemHeavyGun = 21;
constexpr uint32_t kSystemSmallGun = 16;
constexpr uint32_t kSystemCoaxMg = 1;
constexpr uint32_t kSystemBowMg = 2;
constexpr uint32_t kSystemPintleMg = 3;
constexpr uint32_t kSystemHeavyMg = 5;
constexpr uint32_t kSystemSmokeDischarger = 95;
constexpr uint32_t kSystemRadio = 89;
constexpr uint32_t kSystemDriveTrain = 103;

// Rolled steel armour plate (a row of the armour material table).
constexpr uint32_t kRolledSteel = 10;
// Rows of the armour model table the patterns use: a hull box with front
// corners and an upper and lower glacis, a turret with rounded sides, a gun
// mount judged by its own geometry, and the plain plate lookup.
constexpr uint32_t kArmourModelHull = 11;
// finishArmourAndHits gives this model to the hulls of open guns, half-tracks, scout cars and
// carriers in place of kArmourModelHull.
constexpr uint32_t kArmourModelOpenHull = 4;
constexpr uint32_t kArmourModelTurret = 5;
constexpr uint32_t kArmourModelMount = 3;
// Target classes: how the enemy's weapons rate a vehicle, by the armour it
// shows them (0 and 1 are men and crew-served pieces).
enum TargetClass : uint32_t {
    kTargetSoft = 2,          // lorries, jeeps
    kTargetLightArmour = 3,   // half-tracks, carriers, scout cars
    kTargetArmouredCar = 4,   // turreted cars, open-topped gun carriages
    kTargetLightTank = 5,
    kTargetMediumTank = 6,
    kTargetAssaultGun = 7,
    kTargetHeavyTank = 8,
    kTargetEmplacement = 9,
    kTargetAmmoDump = 10,
};
// Kind codes: the rows of the contact class table each pattern is marked and
// named under ("heavy tank", "tank", "light tank", "sp gun", "light armor",
// "vehicle", "truck", "defensive", "bunker", "armored_car").
constexpr uint32_t kKindHeavyTank = 6, kKindTank = 7, kKindLightTank = 8, kKindSpGun = 11, kKindLightArmour = 13,
                   kKindVehicle = 16, kKindTruck = 17, kKindDefensive = 27, kKindBunker = 30, kKindArmouredCar = 36;

// The exit poses of hatches (the station actions a man leaving through one
// plays): the walk out of a door, the climb and jump down from a roof hatch.
constexpr uint32_t kExitPoseWalk = 11, kExitPoseJump = 12;
// Doors and ramps of the passengers' compartment (hatch kinds).
constexpr uint32_t kHatchRearDoor = 26, kHatchRamp = 27;

// Appends records to one row. Each counter is the next free slot of its array and starts at 0, so
// a builder made for a row that already has entries must have its counters moved on first, as
// addTowedCarriage does. Seats must be added before the hatches that refer to them. The append
// methods do not test for a full array, so a pattern must fit the sizes of the lists.
struct RowBuilder {
    VehicleType& t;
    uint32_t locations = 0, crew = 0, hatches = 0, components = 0, plates = 0;

    // The parent is named by key, not by index, and an empty key marks the root. Arc and elevation
    // are given as a centre and a half width: centre 7.5 with half range 17.5 reaches from -10 to
    // 25. A location without a gunner keeps an empty key.
    void location(LocationKind kind, uint8_t number, LocationKey parent, float arcCentre, float arcHalf,
                  float traverseRate, float elevCentre, float elevHalf, float elevRate, CrewPositionKey gunner = {}) {
        LocationRecord& r = t.locations[locations++];
        r.kind = uint32_t(kind);
        r.number = number;
        r.parent = parent;
        r.arcCentre = arcCentre;
        r.arcHalfWidth = arcHalf;
        r.traverseRate = traverseRate;
        r.elevationCentre = elevCentre;
        r.elevationHalfRange = elevHalf;
        r.elevationRate = elevRate;
        r.gunner = gunner;
    }
    // exposedPoses: the mode pose of modes 0, 1, 2.
    CrewPositionRecord& seat(uint32_t role, uint8_t number, LocationKey at, std::array<uint32_t, 3> poses,
                             float allowance = -1.0f) {
        // Seats take their index from the order of the calls, while hatches and components refer
        // to them by role and number. Two seats of the same role therefore need different numbers.
        CrewPositionRecord& r = t.crew[crew++];
        r.role = role;
        r.number = number;
        r.location = at;
        // Kind 1 is only the starting value. The returned reference lets a caller replace it, as
        // the commanders' seats do with kCommanderHatchKind.
        r.seatKind = 1;
        r.personalWeaponAllowance = allowance;
        for (uint32_t m = 0; m < 3; ++m) {
            r.modes[m].modePose = poses[m];
            // Pose 0 means the man is inside, and he then looks through vision device 2. With any
            // other pose the device is 0.
            r.modes[m].visionDevice = poses[m] == 0 ? 2 : 0;
            // Firing a personal weapon takes both a positive allowance and an exposed pose. The
            // default allowance of -1 rules it out for the crew, while passengers given 90 may
            // fire in each mode that has a pose.
            r.modes[m].mayFire = (allowance > 0.0f && poses[m] != 0) ? 1 : 0;
        }
        r.crewFlag = role == kRolePassenger ? 0 : 1;
        return r;
    }
    // Adds the hatch and writes its index into the seat with the same key. It searches only the
    // seats added so far, so a hatch added before its seat would stay unlinked. If two hatches
    // name one seat, the later one wins.
    void hatch(uint32_t kind, CrewPositionKey crewKey) {
        HatchRecord& h = t.hatches[hatches];
        h.kind = kind;
        h.crew = crewKey;
        // Through a door or ramp a man walks out; out of a roof hatch he climbs and jumps down.
        h.wordB = kind == kHatchRearDoor || kind == kHatchRamp ? kExitPoseWalk : kExitPoseJump;
        for (uint32_t i = 0; i < crew; ++i)
            if (t.crew[i].role == crewKey.role && t.crew[i].number == crewKey.number)
                t.crew[i].hatchIndex = uint8_t(hatches);
        // Raised only now because the loop above still needs the index of the hatch being added.
        ++hatches;
    }
    // The same key serves as the place the part sits and the place it is hit. Exposure, hit face
    // and hit weight are left to finishArmourAndHits. Operator and loader stay empty for parts
    // that nobody works.
    void component(uint32_t code, uint8_t instance, LocationKey at, CrewPositionKey op = {},
                   CrewPositionKey loader = {}) {
        ComponentRecord& c = t.components[components++];
        c.systemCode = code;
        c.instance = instance;
        c.location = at;
        c.hitLocation = at;
        c.operatorKey = op;
        c.loaderKey = loader;
        c.rateValue = 1.0f;
    }
    // Locations are given as plain kind numbers: 1 hull, 2 turret, 3 mount. The sub-face tells two
    // plates on one face apart and is 0 where the face has a single plate.
    void plate(uint32_t locKind, uint32_t face, float mm, float slope, uint32_t subFace = 0) {
        ArmourPlate& p = t.plates[plates++];
        p.locationKind = locKind;
        p.face = face;
        p.subFace = subFace;
        p.material = kRolledSteel;
        p.thicknessMm = mm;
        p.slopeDegrees = slope;
        p.quality = 0;
    }
    // A closed hull and (turret above 0) a turret: front upper and lower,
    // sides, rear, roof and belly, then the turret's front, sides, rear and roof
    // and the gun mantlet.
    struct ArmourScheme {
        // Schemes are written as bare lists of numbers, so the order of these fields is the
        // meaning of the values. A list of eight stops at the belly and leaves turret and mantlet
        // at 0.
        float upper, upperSlope, lower, lowerSlope, side, rear, roof, belly;
        float turretFront = 0, turretSide = 0, turretRear = 0, turretRoof = 0, mantlet = 0;
    };
    // Writes nine hull plates, then five turret plates if the turret front is above 0, then the
    // mantlet if it is above 0. A medium tank gets 15 plates, an assault gun 10 and a half-track
    // 9. The hull must come first because vehicleTypeHasHullArmour reads only the first plate.
    void armour(const ArmourScheme& a) {
        // Both glacis plates are face 1 and differ only in the sub-face, 2 for the upper and 1 for
        // the lower.
        plate(1, 1, a.upper, a.upperSlope, 2);
        plate(1, 1, a.lower, a.lowerSlope, 1);
        // The front corners, faces 2 and 4, are derived as a blend: the mean of upper front and
        // side thickness at half the upper slope. For the medium tank that is (51 + 38) / 2 = 44.5
        // mm at 28 degrees.
        plate(1, 2, (a.upper + a.side) * 0.5f, a.upperSlope * 0.5f);
        plate(1, 4, (a.upper + a.side) * 0.5f, a.upperSlope * 0.5f);
        plate(1, 3, a.side, 0.0f);
        plate(1, 5, a.side, 0.0f);
        plate(1, 6, a.rear, 10.0f);
        // An open vehicle passes 0 here and still gets a roof plate, of 0 mm.
        plate(1, 7, a.roof, 0.0f);
        plate(1, 8, a.belly, 0.0f);
        if (a.turretFront > 0.0f) {
            plate(2, 1, a.turretFront, 5.0f);
            plate(2, 3, a.turretSide, 5.0f);
            plate(2, 5, a.turretSide, 5.0f);
            plate(2, 6, a.turretRear, 0.0f);
            plate(2, 7, a.turretRoof, 0.0f);
        }
        // Tested apart from the turret, since a gun set in the hull has a mantlet but no turret.
        if (a.mantlet > 0.0f) plate(3, 0, a.mantlet, 0.0f);
    }
    // One height feeds three fields, so a row whose visible height should differ has to change it
    // after this call.
    void dims(float weight, float length, float hullLength, float width, float height) {
        t.weight = weight;
        t.length = length;
        t.hullLength = hullLength;
        t.width = width;
        t.height = height;
        t.sizeHeight = height;
        t.visibleHeight = height;
    }
    // The suspension class decides more than itself: class 3 counts as tracked and class 5 as
    // half-tracked, and pivoting, ground pressure and mobility class follow from that. Half-tracks
    // get pressure 11.0 and mobility class 6.
    void mobility(float maxSpeed, float power, uint32_t suspension, float turnSpeed, float turnRadius) {
        t.maxSpeed = maxSpeed;
        t.power = power;
        t.suspensionClass = suspension;
        t.turningSpeed = turnSpeed;
        t.turningRadius = turnRadius;
        // Tracks pivot and spread the weight; half-tracks and wheels do neither
        // and count as wheeled vehicles on soft ground.
        const bool tracked = suspension == 3;
        const bool halfTracked = suspension == 5;
        t.pivotAbility = tracked ? 0.3f : 0.0f;
        t.groundPressure = tracked ? 13.7f : halfTracked ? 11.0f : 9.0f;
        // Other classes give 8 if the vehicle can move. A speed of 0, as for bunkers and
        // ammunition dumps, gives 0, the same number as for tracks.
        t.mobilityClass = tracked ? 0u : halfTracked ? 6u : maxSpeed > 0.0f ? 8u : 0u;
    }
};

// These keys must match the kind and number passed to location(), because children and components
// find their place by them. The usual chain is hull, turret, mount, weapon, and vehicles without a
// turret hang the mount on the hull.
constexpr LocationKey kHull{uint32_t(LocationKind::Hull), 0};
constexpr LocationKey kTurret{uint32_t(LocationKind::Turret), 0};
constexpr LocationKey kMount0{uint32_t(LocationKind::Mount), 0};
constexpr LocationKey kMount1{uint32_t(LocationKind::Mount), 1};
constexpr LocationKey kWeapon0{uint32_t(LocationKind::Weapon), 0};
constexpr LocationKey kWeapon1{uint32_t(LocationKind::Weapon), 1};

// Hatch kinds of the patterns (rows of the hatch-kind table).
// A commander's seat: head out when his crew rides opened up, inside otherwise.
constexpr uint32_t kCommanderHatchKind = 6;
constexpr uint32_t kHatchCupola = 9;
constexpr uint32_t kHatchLoader = 10;
constexpr uint32_t kHatchDriver = 12;

// Lays out the parts the three tank patterns share. The calls fix the indexes: location 0 hull, 1
// turret, 2 gun mount, 3 and 4 the weapons, and 5 the bow mount if there is a bow gunner.
// Ammunition, armour and size come from buildPattern.
void buildTurretedTank(RowBuilder& b, float gunCentre, float gunHalf, uint32_t mainGun, bool bowGunner) {
    // A half width just above 180 makes the arc a full circle with a slight overlap at the back.
    // The rate of 0 means the hull has no traverse of its own here.
    b.location(LocationKind::Hull, 0, {}, 0, 180.1f, 0, 0, 0, 0);
    b.location(LocationKind::Turret, 0, kHull, 0, 180.1f, 20, 0, 0, 0, {kRoleGunner, 0});
    // The mount has no arc or traverse rate, so it only elevates and turns with the turret that is
    // its parent.
    b.location(LocationKind::Mount, 0, kTurret, 0, 0, 0, gunCentre, gunHalf, 4, {kRoleGunner, 0});
    b.location(LocationKind::Weapon, 0, kMount0, 0, 0, 0, 0, 0, 0);
    // Shares the mount with the main gun, so the coaxial gun points wherever the main gun does.
    b.location(LocationKind::Weapon, 1, kMount0, 0, 0, 0, 0, 0, 0);
    // The bow gun hangs on the hull and does not follow the turret. It covers 15 to each side and
    // elevates from -10 to 15.
    if (bowGunner) b.location(LocationKind::Mount, 1, kHull, 0, 15, 30, 2.5f, 12.5f, 10, {kRoleCoDriver, 0});
    b.seat(kRoleCommander, 0, kTurret, {0, kPoseHeadOut, kPoseStandingOut}).seatKind = kCommanderHatchKind;
    // With no exposed pose in any mode the gunner stays inside, and no hatch is added for him.
    b.seat(kRoleGunner, 0, kTurret, {0, 0, 0});
    b.seat(kRoleLoader, 0, kTurret, {0, kPoseHeadOut, kPoseHeadOut});
    b.seat(kRoleDriver, 0, kHull, {0, kPoseHeadOut, kPoseHeadOut});
    if (bowGunner) b.seat(kRoleCoDriver, 0, kHull, {0, kPoseHeadOut, kPoseHeadOut});
    b.hatch(kHatchCupola, {kRoleCommander, 0});
    b.hatch(kHatchLoader, {kRoleLoader, 0});
    b.hatch(kHatchDriver, {kRoleDriver, 0});
    if (bowGunner) b.hatch(kHatchDriver, {kRoleCoDriver, 0});
    // Relies on the cupola being the first hatch and mount 0 the third location added above.
    // Reordering those calls would tie the rule to the wrong hatch or the wrong part.
    b.t.hatches[0].locationIndex = 2;  // the gun rises clear of the open cupola
    b.t.locations[2].referenceElevation = 2.0f;
    b.component(mainGun, 0, kWeapon0, {kRoleGunner, 0}, {kRoleLoader, 0});
    b.component(kSystemCoaxMg, 0, kWeapon1, {kRoleGunner, 0});
    // Sits directly on its mount with no weapon location of its own, so finishArmourAndHits leaves
    // it the default hit values and not those of a gun.
    if (bowGunner) b.component(kSystemBowMg, 0, kMount1, {kRoleCoDriver, 0});
    b.component(kSystemSmokeDischarger, 0, kTurret, {kRoleCommander, 0});
    b.component(kSystemRadio, 0, kHull, {kRoleCommander, 0});
    b.component(kSystemDriveTrain, 0, kHull);
    b.t.chargeStoreKey = 9;
    b.t.chargeStoreCount = 8;
}

// Fills a blank row with the figures of its kind. A field that a case does not set keeps its value
// from the cleared table. Names, nation class and armour models are the caller's work.
void buildPattern(RowBuilder& b, VehiclePattern pattern) {
    VehicleType& t = b.t;
    switch (pattern) {
    case VehiclePattern::MediumTank:
    case VehiclePattern::LightTank:
    case VehiclePattern::HeavyTank: {
        const bool light = pattern == VehiclePattern::LightTank;
        const bool heavy = pattern == VehiclePattern::HeavyTank;
        if (light) b.dims(15.0f, 4.9f, 4.5f, 2.3f, 2.4f);
        else if (heavy) b.dims(45.0f, 8.4f, 6.6f, 3.4f, 3.0f);
        else b.dims(30.3f, 5.9f, 5.8f, 2.6f, 2.7f);
        // Suspension 3 makes all three tanks tracked, so they can pivot.
        b.mobility(light ? 15.0f : heavy ? 9.0f : 10.7f, light ? 220.0f : heavy ? 650.0f : 400.0f, 3, 2.0f, 4.0f);
        // The last argument leaves out the light tank's bow gunner, together with his seat, hatch,
        // mount and machine gun.
        buildTurretedTank(b, 7.5f, 17.5f, light ? kSystemSmallGun : heavy ? kSystemHeavyGun : kSystemMainGun, !light);
        // The shells must be those the mounted gun fires, so the rack changes along with the
        // system code passed above. The rifle-calibre rounds feed the machine guns.
        if (heavy) t.rack = {{{kAmmoHeavyGunAp, 40}, {kAmmoHeavyGunHe, 40}, {kAmmoRifleCalibre, 2000}}};
        else t.rack = {{{light ? kAmmoSmallGunAp : kAmmoGunAp, 50}, {kAmmoGunHe, 40}, {kAmmoRifleCalibre, 2000}}};
        t.reserve = {{{kAmmoRifleCalibre, 1000}}};
        // Thirteen values, so these rows get turret and mantlet plates as well. The heavy tank's
        // front corners work out at (100 + 80) / 2 = 90 mm at 5 degrees.
        if (heavy) b.armour({100, 10, 100, 25, 80, 80, 25, 25, 110, 80, 80, 40, 100});
        else if (light) b.armour({25, 48, 38, 20, 25, 25, 13, 10, 38, 32, 32, 13, 38});
        else b.armour({51, 56, 51, 45, 38, 38, 19, 13, 76, 51, 51, 25, 89});
        t.kindCode = light ? kKindLightTank : heavy ? kKindHeavyTank : kKindTank;
        t.targetClass = light ? kTargetLightTank : heavy ? kTargetHeavyTank : kTargetMediumTank;
        t.crewProtectionClass = 1;
        t.controllerFlag = 1;
        t.partLossChance = 0.2f;
        t.vehicleLossChance = 0.1f;
        break;
    }
    case VehiclePattern::AssaultGun: {
        b.dims(23.9f, 6.8f, 5.4f, 2.9f, 2.2f);
        b.mobility(11.0f, 300.0f, 3, 2.0f, 4.0f);
        b.location(LocationKind::Hull, 0, {}, 0, 180.1f, 0, 0, 0, 0);
        // Without a turret the mount itself traverses, 10 to each side at rate 5, and elevates
        // from -5 to 20. For a target further round the whole hull has to turn.
        b.location(LocationKind::Mount, 0, kHull, 0, 10, 5, 7.5f, 12.5f, 4, {kRoleGunner, 0});
        b.location(LocationKind::Weapon, 0, kMount0, 0, 0, 0, 0, 0, 0);
        b.seat(kRoleCommander, 0, kHull, {0, kPoseHeadOut, kPoseStandingOut}).seatKind = kCommanderHatchKind;
        b.seat(kRoleGunner, 0, kHull, {0, 0, 0});
        b.seat(kRoleLoader, 0, kHull, {0, kPoseHeadOut, kPoseHeadOut});
        // Driver and gunner have no exposed pose and get no hatch. Only the commander and the
        // loader do.
        b.seat(kRoleDriver, 0, kHull, {0, 0, 0});
        b.hatch(kHatchCupola, {kRoleCommander, 0});
        b.hatch(kHatchLoader, {kRoleLoader, 0});
        b.component(kSystemMainGun, 0, kWeapon0, {kRoleGunner, 0}, {kRoleLoader, 0});
        b.component(kSystemRadio, 0, kHull, {kRoleCommander, 0});
        b.component(kSystemDriveTrain, 0, kHull);
        // There is no machine gun among the components, hence no rifle-calibre rounds in the rack.
        t.rack = {{{kAmmoGunAp, 30}, {kAmmoGunHe, 24}}};
        // The four zeros are the turret values. They suppress the turret plates, while the 80
        // behind them still makes a mantlet.
        b.armour({80, 10, 80, 20, 30, 30, 10, 10, 0, 0, 0, 0, 80});
        t.kindCode = kKindSpGun;
        t.targetClass = kTargetAssaultGun;
        t.controllerFlag = 1;
        break;
    }
    case VehiclePattern::OpenGun: {
        b.dims(22.0f, 6.0f, 5.8f, 2.9f, 2.6f);
        b.mobility(11.0f, 400.0f, 3, 2.0f, 4.0f);
        b.location(LocationKind::Hull, 0, {}, 0, 180.1f, 0, 0, 0, 0);
        // The mount swings 20 to each side and elevates from -5 to 35, which is higher than the
        // tanks' 25.
        b.location(LocationKind::Mount, 0, kHull, 0, 20, 8, 15.0f, 20.0f, 4, {kRoleGunner, 0});
        b.location(LocationKind::Weapon, 0, kMount0, 0, 0, 0, 0, 0, 0);
        // Commander, gunner and loader have a pose even in mode 0, so they are exposed in each
        // mode. Only the driver can be inside.
        b.seat(kRoleCommander, 0, kHull, {kPoseHeadOut, kPoseHeadOut, kPoseStandingOut});
        b.seat(kRoleGunner, 0, kHull, {kPoseSeated, kPoseSeated, kPoseSeated});
        b.seat(kRoleLoader, 0, kHull, {kPoseSeated, kPoseSeated, kPoseSeated});
        b.seat(kRoleDriver, 0, kHull, {0, kPoseHeadOut, kPoseHeadOut});
        b.hatch(kHatchDriver, {kRoleDriver, 0});
        b.component(kSystemMainGun, 0, kWeapon0, {kRoleGunner, 0}, {kRoleLoader, 0});
        b.component(kSystemDriveTrain, 0, kHull);
        t.rack = {{{kAmmoGunHe, 60}}};
        b.armour({25, 30, 25, 30, 13, 13, 0, 10, 0, 0, 0, 0, 13});
        t.kindCode = kKindSpGun;
        t.targetClass = kTargetArmouredCar;
        t.crewProtectionClass = 4;
        t.controllerFlag = 1;
        break;
    }
    case VehiclePattern::Halftrack: {
        b.dims(9.3f, 6.2f, 6.2f, 2.2f, 2.3f);
        b.mobility(20.0f, 147.0f, 5, 3.0f, 8.0f);
        b.location(LocationKind::Hull, 0, {}, 0, 180.1f, 0, 0, 0, 0);
        // The gun ring turns full circle on the hull and elevates from -10 to 50.
        b.location(LocationKind::Mount, 0, kHull, 0, 180.1f, 60, 20.0f, 30.0f, 30, {kRoleMachinegunner, 0});
        b.location(LocationKind::Weapon, 0, kMount0, 0, 0, 0, 0, 0, 0);
        b.seat(kRoleDriver, 0, kHull, {kPoseSeated, kPoseSeated, kPoseSeated});
        b.seat(kRoleHalftrackCommander, 0, kHull, {kPoseSeated, kPoseSeated, kPoseStandingOut});
        b.seat(kRoleMachinegunner, 0, kHull, {kPoseStandingOut, kPoseStandingOut, kPoseStandingOut});
        // The numbers 0 to 9 keep the ten passenger keys distinct. Each has a pose in all modes
        // and a positive allowance, so each may fire from the vehicle.
        for (uint8_t n = 0; n < 10; ++n) b.seat(kRolePassenger, n, kHull, {kPoseSeated, kPoseSeated, kPoseSeated}, 90.0f);
        // The empty key matches no seat, since the seats added here have roles above 0. The door
        // therefore belongs to nobody in particular and the passengers' hatch index is left alone.
        b.hatch(kHatchRearDoor, {});
        b.component(kSystemHeavyMg, 0, kWeapon0, {kRoleMachinegunner, 0});
        b.component(kSystemRadio, 0, kHull, {kRoleHalftrackCommander, 0});
        b.component(kSystemDriveTrain, 0, kHull);
        t.rack = {{{kAmmoHeavyMg, 700}}};
        // Held apart from the rack that feeds the mounted gun. The changes of an inheriting row
        // can empty or extend this list, but they do not touch the rack.
        t.carried = {{{kAmmoRifleCalibre, 1200}}};
        t.carriedItems[0] = {1, 1, 1};
        // Eight values, so there are no turret or mantlet plates. The front corners come to (13 +
        // 6) / 2 = 9.5 mm at 15 degrees.
        b.armour({13, 30, 13, 30, 6, 6, 0, 6});
        t.kindCode = kKindLightArmour;
        t.targetClass = kTargetLightArmour;
        t.crewProtectionClass = 5;
        t.crewTransferValue = 1;
        t.controllerFlag = 1;
        t.partLossChance = 0.3f;
        break;
    }
    case VehiclePattern::ArmouredCar:
    case VehiclePattern::ScoutCar: {
        // Both cars share the chassis figures, radio and drive train. The scout car has an open
        // gun ring and passengers, the armoured car a turret and a closed crew.
        const bool scout = pattern == VehiclePattern::ScoutCar;
        b.dims(scout ? 4.0f : 7.9f, scout ? 4.5f : 5.0f, scout ? 4.5f : 5.0f, 2.5f, scout ? 2.0f : 2.3f);
        b.mobility(24.0f, 110.0f, 7, 4.0f, 7.0f);
        b.location(LocationKind::Hull, 0, {}, 0, 180.1f, 0, 0, 0, 0);
        if (scout) {
            // Added straight after the hull, which makes it location 1. In the turreted car the
            // gun mount is location 2, so indexes do not carry over between the two.
            b.location(LocationKind::Mount, 0, kHull, 0, 180.1f, 60, 20.0f, 30.0f, 30, {kRoleMachinegunner, 0});
            b.location(LocationKind::Weapon, 0, kMount0, 0, 0, 0, 0, 0, 0);
            b.seat(kRoleDriver, 0, kHull, {0, kPoseHeadOut, kPoseHeadOut});
            b.seat(kRoleMachinegunner, 0, kHull, {kPoseStandingOut, kPoseStandingOut, kPoseStandingOut});
            for (uint8_t n = 0; n < 4; ++n)
                b.seat(kRolePassenger, n, kHull, {kPoseSeated, kPoseSeated, kPoseSeated}, 90.0f);
            b.component(kSystemHeavyMg, 0, kWeapon0, {kRoleMachinegunner, 0});
            t.rack = {{{kAmmoHeavyMg, 500}}};
            t.crewProtectionClass = 5;
        } else {
            b.location(LocationKind::Turret, 0, kHull, 0, 180.1f, 25, 0, 0, 0, {kRoleGunner, 0});
            // Elevates from -10 to 30 and leaves the traverse to the turret.
            b.location(LocationKind::Mount, 0, kTurret, 0, 0, 0, 10.0f, 20.0f, 5, {kRoleGunner, 0});
            b.location(LocationKind::Weapon, 0, kMount0, 0, 0, 0, 0, 0, 0);
            b.location(LocationKind::Weapon, 1, kMount0, 0, 0, 0, 0, 0, 0);
            b.seat(kRoleCommander, 0, kTurret, {0, kPoseHeadOut, kPoseStandingOut}).seatKind = kCommanderHatchKind;
            b.seat(kRoleGunner, 0, kTurret, {0, 0, 0});
            b.seat(kRoleDriver, 0, kHull, {0, kPoseHeadOut, kPoseHeadOut});
            b.hatch(kHatchCupola, {kRoleCommander, 0});
            b.hatch(kHatchDriver, {kRoleDriver, 0});
            // No loader is named, because this crew has only a commander, a gunner and a driver.
            b.component(kSystemSmallGun, 0, kWeapon0, {kRoleGunner, 0});
            b.component(kSystemCoaxMg, 0, kWeapon1, {kRoleGunner, 0});
            t.rack = {{{kAmmoSmallGunAp, 60}, {kAmmoRifleCalibre, 1500}}};
            t.crewProtectionClass = 2;
        }
        // The scout car has no commander's seat, so the driver works the radio.
        b.component(kSystemRadio, 0, kHull, {scout ? kRoleDriver : kRoleCommander, 0});
        b.component(kSystemDriveTrain, 0, kHull);
        if (scout) b.armour({12, 30, 12, 30, 6, 6, 0, 6});
        else b.armour({19, 30, 19, 30, 10, 10, 6, 6, 32, 19, 19, 10, 32});
        t.kindCode = scout ? kKindLightArmour : kKindArmouredCar;
        t.targetClass = scout ? kTargetLightArmour : kTargetArmouredCar;
        t.controllerFlag = 1;
        t.steeredWheelCount = 2;
        t.steeredWheels = {1, 2, 0, 0};  // the front axle
        break;
    }
    case VehiclePattern::Jeep:
    case VehiclePattern::Truck: {
        const bool jeep = pattern == VehiclePattern::Jeep;
        if (jeep) b.dims(1.1f, 3.4f, 3.4f, 1.6f, 1.8f);
        else b.dims(4.5f, 6.9f, 6.9f, 2.2f, 2.8f);
        b.mobility(jeep ? 29.0f : 20.0f, jeep ? 54.0f : 104.0f, 8, 4.0f, jeep ? 6.0f : 9.0f);
        // The hull is the only location. With no gun there is no rack to fill, and the ammunition
        // below is carried load only. No armour is written either, so the first plate stays blank.
        b.location(LocationKind::Hull, 0, {}, 0, 180.1f, 0, 0, 0, 0);
        b.seat(kRoleDriver, 0, kHull, {kPoseSeated, kPoseSeated, kPoseSeated});
        // With the driver a jeep seats 4 and a lorry 13.
        for (uint8_t n = 0; n < (jeep ? 3 : 12); ++n)
            b.seat(kRolePassenger, n, kHull, {kPoseSeated, kPoseSeated, kPoseSeated}, 90.0f);
        b.component(kSystemDriveTrain, 0, kHull);
        t.carried = {{{kAmmoRifleCalibre, jeep ? 300 : 1500}}};
        t.kindCode = jeep ? kKindVehicle : kKindTruck;
        t.targetClass = kTargetSoft;
        t.crewProtectionClass = 8;
        t.crewTransferValue = 1;
        t.steeredWheelCount = 2;
        t.steeredWheels = {1, 2, 0, 0};  // the front axle
        break;
    }
    case VehiclePattern::Carrier: {
        b.dims(3.8f, 3.7f, 3.7f, 2.1f, 1.6f);
        b.mobility(14.0f, 85.0f, 4, 3.0f, 5.0f);
        b.location(LocationKind::Hull, 0, {}, 0, 180.1f, 0, 0, 0, 0);
        // The gun covers only 30 to each side of the front and elevates from -10 to 20.
        b.location(LocationKind::Mount, 0, kHull, 0, 30, 40, 5.0f, 15.0f, 20, {kRoleMachinegunner, 0});
        b.location(LocationKind::Weapon, 0, kMount0, 0, 0, 0, 0, 0, 0);
        b.seat(kRoleDriver, 0, kHull, {kPoseSeated, kPoseSeated, kPoseSeated});
        // The gunner sits in modes 0 and 1 and stands up only in mode 2.
        b.seat(kRoleMachinegunner, 0, kHull, {kPoseSeated, kPoseSeated, kPoseStandingOut});
        for (uint8_t n = 0; n < 3; ++n) b.seat(kRolePassenger, n, kHull, {kPoseSeated, kPoseSeated, kPoseSeated}, 90.0f);
        // Code 3 resolves to weapon row 84 in mountedWeaponRow, so the rack below holds
        // rifle-calibre rounds, not those of the heavy machine gun.
        b.component(kSystemPintleMg, 0, kWeapon0, {kRoleMachinegunner, 0});
        b.component(kSystemDriveTrain, 0, kHull);
        t.rack = {{{kAmmoRifleCalibre, 1000}}};
        b.armour({10, 20, 10, 20, 7, 7, 0, 7});
        t.kindCode = kKindLightArmour;
        t.targetClass = kTargetLightArmour;
        t.crewProtectionClass = 6;
        t.crewTransferValue = 1;
        t.controllerFlag = 1;
        break;
    }
    case VehiclePattern::Bunker: {
        b.dims(400.0f, 5.0f, 5.0f, 5.0f, 1.8f);
        // Zero speed also gives mobility class 0, and no drive train is added further down.
        b.mobility(0.0f, 0.0f, 0, 0.0f, 0.0f);
        b.location(LocationKind::Hull, 0, {}, 0, 180.1f, 0, 0, 0, 0);
        // Set by hand because location() has no argument for it. Index 0 is the hull just added.
        t.locations[0].mountKind = kEmplacementMountKind;
        // The field of fire is 45 to each side, from -10 to 20 in elevation.
        b.location(LocationKind::Mount, 0, kHull, 0, 45, 30, 5.0f, 15.0f, 10, {kRoleMachinegunner, 0});
        b.location(LocationKind::Weapon, 0, kMount0, 0, 0, 0, 0, 0, 0);
        // Neither man has an exposed pose, so both stay inside and see through vision device 2 in
        // all modes.
        b.seat(kRoleMachinegunner, 0, kHull, {0, 0, 0});
        b.seat(kRoleLoader, 0, kHull, {0, 0, 0});
        b.component(kSystemHeavyMg, 0, kWeapon0, {kRoleMachinegunner, 0}, {kRoleLoader, 0});
        t.rack = {{{kAmmoHeavyMg, 3000}}};
        // With front and side both at 300 and no slope, the derived corners are 300 mm as well.
        b.armour({300, 0, 300, 0, 300, 300, 300, 300});
        t.kindCode = kKindBunker;
        t.targetClass = kTargetEmplacement;
        t.crewProtectionClass = 1;
        break;
    }
    // Just a hull to stand in the world: no seats, no components and no plates, so
    // vehicleTypeHasWeapon answers false for it.
    case VehiclePattern::AmmoDump:
        b.dims(2.0f, 3.0f, 3.0f, 2.0f, 1.2f);
        b.mobility(0.0f, 0.0f, 0, 0.0f, 0.0f);
        b.location(LocationKind::Hull, 0, {}, 0, 180.1f, 0, 0, 0, 0);
        t.kindCode = kKindDefensive;
        t.targetClass = kTargetAmmoDump;
        break;
    case VehiclePattern::None:
        break;
    }
}

// Armour models by location kind, and how the components take hits: the
// main gun and the mount's guns through the gun mantlet, the engine and
// drive train from the rear, the radio inside the hull.
void finishArmourAndHits(VehicleType& t, bool openTop) {
    // Runs over the whole array, since unused slots have kind 0 and match no branch. Weapon
    // locations match none either and keep the model they have.
    for (LocationRecord& r : t.locations) {
        if (r.kind == uint32_t(LocationKind::Hull)) r.armourModel = openTop ? kArmourModelOpenHull : kArmourModelHull;
        else if (r.kind == uint32_t(LocationKind::Turret)) r.armourModel = kArmourModelTurret;
        else if (r.kind == uint32_t(LocationKind::Mount)) r.armourModel = kArmourModelMount;
    }
    // Components are appended without gaps, so the first code 0 ends the list.
    for (ComponentRecord& c : t.components) {
        if (c.systemCode == 0) break;
        // These defaults are set first and the branches below override them. Face 0 with weight
        // 0.3 is what remains for parts without a branch, such as the bow machine gun.
        c.exposure = 1;
        c.hitWeight = 0.3f;
        c.hitFace = 0;
        if (c.systemCode == kSystemDriveTrain) {
            // Face 6 is the rear plate written by RowBuilder::armour.
            c.hitFace = 6;
            c.hitWeight = 0.8f;
        } else if (c.systemCode == kSystemRadio) {
            c.hitWeight = 0.2f;
        } else if (c.systemCode == kSystemSmokeDischarger) {
            // Face 7 is the roof plate.
            c.hitFace = 7;
            c.hitWeight = 0.1f;
        } else if (c.location.kind == uint32_t(LocationKind::Weapon)) {
            // Applies only to guns placed on a weapon location. Face 1 is the front.
            c.hitFace = 1;
            c.hitWeight = 0.5f;
        }
    }
}

// The flame tank tows its fuel trailer: a carriage hitched behind the hull
// (mount 3) on its axle (mount 4), both free all round and turning at once to
// whatever the trailer's step asks of them.
constexpr float kAtOnce = 99999.0f;
// Has to run after buildPattern has filled the row, and on a row without a parent, because the
// inheritance copy would overwrite the added mounts. It also runs after finishArmourAndHits, so
// the two mounts are given no armour model.
void addTowedCarriage(VehicleType& t) {
    RowBuilder b{t};
    while (b.locations < kMaxLocations && t.locations[b.locations].kind != 0) ++b.locations;
    // Both mounts are added or neither, so an axle cannot end up without its carriage. A tank with
    // a bow gunner uses slots 0 to 5, and with room the pair takes 6 and 7.
    if (b.locations + 2 > kMaxLocations) return;
    b.location(LocationKind::Mount, 3, kHull, 0, 180.1f, kAtOnce, 0, 0, 0);
    // Hangs from mount 3, so it swings on top of the carriage's own turn.
    b.location(LocationKind::Mount, 4, {uint32_t(LocationKind::Mount), 3}, 0, 180.1f, kAtOnce, 0, 0, 0);
}

// The bounds are exclusive and tested in ascending order: row 87 gives 1, row 88 gives 2, row 134
// gives 3 and row 246 gives 0. Inserting rows in the name list shifts these limits. Rows with a
// parent take the parent's class instead.
uint32_t nationClassOfShippedRow(uint32_t row) {
    if (row < 88) return 1;
    if (row < 134) return 2;
    if (row < 225) return 3;
    if (row < 246) return 5;
    return 0;
}

}  // namespace

// Writes the table from scratch, so anything stored in it before is lost. Row 0 stays blank as the
// fallback of the lookups. Inherited rows remain stubs until resolveVehicleTypeInheritance has
// run.
void fillShippedVehicleTypes(std::array<VehicleType, kVehicleTypeRows>& table) {
    table = {};
    for (uint32_t row = 1; row < kVehicleTypeRows; ++row) {
        VehicleType& t = table[row];
        t.row = row;
        // Derived from the position, so row 44 is 1044. The inheritance step saves this value and
        // puts it back after copying the parent.
        t.identifier = 1000 + row;
        std::string_view name = kShippedModelNames[row];
        bool hasParent = false;
        // The loop does not stop at a match, so if a row were listed twice the later entry would
        // count.
        for (const ShippedParent& p : kShippedParents)
            if (p.row == row) {
                t.parent = p.parent;
                hasParent = true;
            }
        // Apart from its identifier and changes, all that a stub holds is overwritten by the
        // parent's copy, so building a pattern for it would be wasted.
        if (hasParent) continue;  // completed from the parent
        // Copies at most one byte less than the field holds. The rest is still zero from the
        // reset, which ends the string, and a longer name is cut short.
        std::memcpy(t.modelName, name.data(), std::min<size_t>(name.size(), kModelNameBytes - 1));
        // The three name numbers come from blocks 300 apart, so row 38 gets 138, 438 and 738. The
        // blocks stay disjoint as long as row numbers are below 300.
        t.nameBase = 100 + row;
        t.nameLong = 400 + row;
        t.nameShort = 700 + row;
        t.catalogueCategory = 1;
        // A new builder for each row, so its counters start at 0.
        RowBuilder b{t};
        const VehiclePattern pattern = patternOfShippedRow(row, name);
        buildPattern(b, pattern);
        t.nationClass = nationClassOfShippedRow(row);
        // Follows buildPattern because it walks the locations and components placed there. The
        // flag marks the patterns whose hull is open at the top.
        finishArmourAndHits(t, pattern == VehiclePattern::OpenGun || pattern == VehiclePattern::Halftrack ||
                                   pattern == VehiclePattern::ScoutCar || pattern == VehiclePattern::Carrier);
    }
    addTowedCarriage(table[kTowedCarriageRow]);
    // A few variants that change what their parent carries.
    table[44].changes.emptyCarried = 1;
    // The row's inherited load is emptied first, so it ends with just these 600 rifle-calibre
    // rounds. Without the emptying they would be added behind what the parent carries.
    table[44].changes.carriedAdditions[0] = {3, 600};
    table[58].changes.replaceNames = 1;
    // Applied after row 57 has been completed from row 52. The bracketed name is copied along with
    // this value, so it becomes whatever the changes hold for it.
    table[58].changes.nameVariant = 158;
    // The switch copies weight, speed and power together, so all three must be given even if one
    // is unchanged. Against the jeep it descends from, weight goes from 1.1 to 1.3 and speed from
    // 29 to 25, while power stays at 54.
    table[76].changes.replaceMobility = 1;
    table[76].changes.weight = 1.3f;
    table[76].changes.maxSpeed = 25.0f;
    table[76].changes.power = 54.0f;
}
