// The rows of the weapon table and the weapon choice lists: the pieces our
// forces carry and the guns their vehicles mount, with the figures of the real
// weapons (muzzle velocities, weights, rates of fire, loads).
#include <algorithm>
#include <initializer_list>

#include "weapons/ammunition_table.h"
#include "weapons/tables/gun_classes.h"
#include "weapons/tables/weapon_table.h"

namespace {

// Ammunition types the rows name (rows of the ammunition table).
enum WeaponRowAmmo : uint32_t {
    // The order matters: the row builder takes a first round numbered kAp20 or higher for a gun's,
    // apart from the types it excludes by name. A new small-arms round therefore needs a number
    // below kAp20.
    kBall3006 = 2, kBall792 = 3, kBall303 = 4, kPistol9 = 5, kPistol45 = 6, kAp50 = 7, kCarbine30 = 8,
    kBall65 = 9, kBall8Breda = 10, kKurz792 = 11, kPistol765 = 12, kBall75French = 13, kAp20 = 14, kHe20 = 15,
    kAp37 = 16, kHe37 = 17, kHe40 = 18, kAp47 = 19, kAp57 = 20, kApc75 = 21, kHe75 = 22, kApc88 = 23, kHe57 = 24,
    kApc17pdr = 25, kHe105 = 27, kHe150 = 28, kHe88 = 29, kApc90 = 32, kHe65 = 33, kApc76 = 34, kHe76 = 35,
    kRifleGrenadeUs = 42, kRifleGrenadeGerman = 43, kMortar2Inch = 45, kFlameFuel = 60, kCanister37 = 89,
};

// The numbers also feed the weapon class: a small arm that is not automatic gets 1 + kind, so a
// bolt action is class 2 and a flamethrower 12. Renumbering a kind changes its class.
enum WeaponRowKind : uint32_t {
    kSingleShot = 0, kBoltAction = 1, kRevolver = 3, kSelfLoading = 4, kClipLoaded = 5, kSelectFire = 7,
    kAutomatic = 9, kWaterCooled = 10, kFlamethrower = 11,
};

// Stands in the weight column of pieces that exist only on a vehicle. crew() compares against it,
// so it must stay above the weight of every piece that can be towed.
constexpr float kVehicleOnly = 9999.0f;

// What a gun's round pierces at 500 m, square on (mm): the piercing shot of
// each calibre, and the shells that only burst against a plate.
float roundPiercingMm(uint32_t type) {
    // The figure depends on the round alone, not on muzzle velocity or barrel length. Rows 110 and
    // 111 fire the same 88 mm types from barrels of 56 and 71 calibres and so land in the same
    // class. Types without a case, such as kCanister37, count as 5 mm.
    switch (type) {
        case kAp20: return 20.0f;
        case kAp37: return 50.0f;
        case kAp47: return 40.0f;
        case kAp57: return 75.0f;
        case kApc75: return 62.0f;
        case kApc76: return 90.0f;
        case kApc88: return 185.0f;
        case kApc17pdr: return 140.0f;
        case kApc90: return 120.0f;
        case kHe20: return 3.0f;
        case kHe37: return 10.0f;
        case kHe40: return 12.0f;
        case kHe57: return 15.0f;
        case kHe65: return 20.0f;
        case kHe75: return 22.0f;
        case kHe76: return 23.0f;
        case kHe88: return 26.0f;
        case kHe105: return 32.0f;
        case kHe150: return 45.0f;
        default: return 5.0f;
    }
}

// The gun's class: by the best piercing among its rounds.
uint32_t gunClassOf(std::initializer_list<AmmunitionEntry> ammo) {
    // The order of the rounds does not matter here. Row 26 compares 50 for kAp37, 10 for kHe37 and
    // 5 for the canister, and is classed by 50. An empty list would be classed by 0.
    float best = 0.0f;
    for (const AmmunitionEntry& e : ammo) best = std::max(best, roundPiercingMm(e.ammunitionType));
    return gunWeaponClass(best);
}

// Builds one WeaponRow: the constructor fills what every row needs and derives sound, dispersion
// and class, then the chained setters change single fields. Each setter returns the builder
// itself, so a setter called later wins over an earlier one that writes the same field.
struct WeaponRowBuilder {
    WeaponRow r;
    WeaponRowBuilder(uint32_t row, const char* model, uint32_t kind, float weightKg, float range,
                     std::initializer_list<AmmunitionEntry> ammo, int32_t roundsPerLoad, uint32_t cyclic) {
        r.rowNumber = row;
        // The id is derived from the row but is not the row: row 47 has id 147, a number that,
        // read as a weapon type, names a choice list. Convert ids with weaponRowById before using
        // them as rows.
        r.weaponId = 100 + row;
        r.nameNumber = 1000 + row;
        r.model = weaponModelRowByName(model);
        r.weaponKind = kind;
        r.weightKg = weightKg;
        r.maximumRange = range;
        uint32_t i = 0;
        // The count is not checked, so a row may name at most kAmmunitionEntries rounds. Their
        // order counts, because the gun test below looks at the first one only.
        for (const AmmunitionEntry& e : ammo) r.ammunitionList[i++] = e;
        r.roundsPerLoadCarried = roundsPerLoad;
        r.cyclicRate = cyclic;
        r.visionDevice = 70;
        // A weapon carries one load unless loads() says otherwise.
        r.loadsCarried = 1;
        // Whether a row is a gun is decided by its first round, not its kind. US rifle grenades
        // and flame fuel have numbers above kAp20 and must be excluded by name, or they would get
        // a gun's sound, dispersion and class.
        const bool gun = ammo.size() > 0 && ammo.begin()->ammunitionType >= kAp20 &&
                         ammo.begin()->ammunitionType != kRifleGrenadeUs && ammo.begin()->ammunitionType != kFlameFuel;
        const bool automatic = kind == kAutomatic || kind == kWaterCooled || kind == kSelectFire;
        // The gun test comes before the automatic one here and in the figures below. The
        // select-fire 40 mm of row 29 is both, and so gets sound 27 and dispersion 0.0008, while
        // the machine gun of row 6 gets 24 and 0.004.
        r.fireSound = gun ? 27 : automatic ? 24 : 21;
        r.secondSound = gun ? 81 : 80;
        r.muzzleFlash = 1;
        r.dispersion = gun ? 0.0008f : automatic ? 0.004f : 0.002f;
        // A gun is classed by piercing, an automatic weapon is always 16, and the rest follow
        // their kind: the bolt-action row 13 gets 1 + 1 = 2.
        r.weaponClass = gun ? gunClassOf(ammo) : automatic ? 16 : 1 + kind;
        // A schedule without entries rates 7 at every date, so a row is available throughout
        // unless from() replaces it.
        r.availability = DateSchedule{};
        if (weightKg == kVehicleOnly) r.maximumRange = range;
    }
    // Replaces the device 70 set by the constructor; the scoped rifles pass 72.
    WeaponRowBuilder& sights(uint32_t device) { r.visionDevice = device; return *this; }
    WeaponRowBuilder& calibres(int32_t n) { r.barrelCalibres = n; return *this; }
    WeaponRowBuilder& mounted(int32_t rounds) { r.roundsPerLoadMounted = rounds; return *this; }
    WeaponRowBuilder& loads(int32_t n) { r.loadsCarried = n; return *this; }
    WeaponRowBuilder& loading(uint32_t cls) { r.loadingClass = cls; return *this; }
    // Marks the weapon as served by a crew. Rows for vehicle mounts leave this out, even where
    // they share model and round with a crew-served row, as row 21 does with row 20.
    WeaponRowBuilder& crew(uint32_t layout, uint32_t setup) {
        r.crewServed = 1;
        r.crewLayout = layout;
        r.setupCode = setup;
        r.handlingCodes = {{{3, 3, 3}, {3, 2, 0}}};
        // Uses the weight given to the constructor: the 414 kg gun of row 26 can be limbered, the
        // 38 kg machine gun of row 6 cannot, and a vehicle-only piece never can, since its weight
        // equals the upper bound.
        r.limberable = r.weightKg > 100.0f && r.weightKg < kVehicleOnly;
        return *this;
    }
    WeaponRowBuilder& parts(uint32_t first, uint32_t second = 0) { r.requiredParts = {first, second}; return *this; }
    // Sets a default elevation of -5 to 90 degrees along with the flag. Call arcs() after it, as
    // row 117 does to end with -3 to 85; in the other order these defaults would overwrite the
    // piece's own limits.
    WeaponRowBuilder& antiAircraft() {
        r.antiAircraft = 1;
        r.lowestElevationDeg = -5.0f;
        r.highestElevationDeg = 90.0f;
        return *this;
    }
    // The angles are in degrees. Pieces that turn all the way round pass a traverse of 180.
    WeaponRowBuilder& arcs(float lowDeg, float highDeg, float traverseDeg, float turnRateDeg) {
        r.lowestElevationDeg = lowDeg;
        r.highestElevationDeg = highDeg;
        r.traverseLimitDeg = traverseDeg;
        r.turnRateDeg = turnRateDeg;
        return *this;
    }
    // Replaces the open schedule with a single entry. Row 9, from December 1942, rates 0 in
    // November 1942 and 7 from December on.
    WeaponRowBuilder& from(int32_t month, int32_t year) { r.availability = availableFrom(month, year); return *this; }
    WeaponRowBuilder& preferred() { r.preferred = 1; return *this; }
    // Kept apart from the cyclic rate: row 19 has a cyclic rate of 500 and a sustained rate of 40.
    WeaponRowBuilder& sustained(uint32_t rpm) { r.sustainedRate = rpm; return *this; }
};

// A limit of 0 means the round has none of its own and reaches as far as the weapon;
// weaponEntryRange applies this.
AmmunitionEntry e(uint32_t type, float mv, float limit = 0.0f) { return AmmunitionEntry{type, mv, limit}; }

// Fills the table row by row. Numbers that no call names, row 0 among them, keep the default
// values of WeaponRow.
std::array<WeaponRow, kWeaponRows> buildWeaponRows() {
    std::array<WeaponRow, kWeaponRows> t{};
    // The row number is the index and is not checked: it must be below kWeaponRows, and using a
    // number twice silently keeps the later row.
    auto put = [&t](const WeaponRowBuilder& b) { t[b.r.rowNumber] = b.r; };
    // The setters return a reference to a temporary builder, which lives until the end of the
    // statement. That is long enough because put copies the row out at once.
    auto add = [&put](const WeaponRowBuilder& b) { put(b); };
    using B = WeaponRowBuilder;

    // United States.
    add(B(1, "m1 carbine", kSelfLoading, 2.5f, 300, {e(kCarbine30, 600)}, 15, 0).preferred());
    add(B(2, "m1a1 carbine", kSelfLoading, 2.5f, 300, {e(kCarbine30, 600)}, 15, 0));
    // Eight rounds a load and 11 loads make 88 rounds carried.
    add(B(3, "m1garand", kClipLoaded, 4.3f, 550, {e(kBall3006, 853)}, 8, 0).loads(11).preferred());
    add(B(4, "m1garand-m7", kClipLoaded, 4.6f, 550, {e(kBall3006, 853)}, 8, 0).loads(11));
    add(B(5, "m1a1 thompson", kAutomatic, 4.9f, 150, {e(kPistol45, 285)}, 30, 700).loads(6));
    {
        // The tripod heavy machine gun of a crew.
        B b(6, "m2-tripod", kAutomatic, 38.0f, 2000, {e(kAp50, 890)}, 110, 500);
        // A named builder is used where a row needs a field that has no setter; such a row must be
        // handed to put itself.
        b.crew(1, 2).parts(2).loads(1);
        b.r.handlingCodes = {{{3, 3, 3}, {3, 2, 0}}};
        put(b);
    }
    // Shares model and round with row 6, but as a mounted piece it has the vehicle-only weight, no
    // crew and 105 rounds a load.
    add(B(7, "m2-tripod", kAutomatic, kVehicleOnly, 2000, {e(kAp50, 890)}, 105, 500));
    {
        B b(8, "m51-quad50", kAutomatic, 1100.0f, 2000, {e(kAp50, 890)}, 200, 2000);
        // arcs() follows antiAircraft() on purpose, lowering the least elevation from -5 to -10.
        b.crew(12, 3).antiAircraft().arcs(-10, 90, 25, 60).loads(4);
        b.r.turretFlag = 1;
        b.r.mountCode = 1;
        b.r.limberable = 1;
        put(b);
    }
    add(B(9, "m3a1greasegun", kAutomatic, 4.1f, 100, {e(kPistol45, 280)}, 30, 450).loads(6).from(12, 1942));
    // Rows 10 to 12 are the grenade launchers of three rifles, kept as weapons of their own. Being
    // excluded from the gun test and single-shot, they get class 1 and dispersion 0.002.
    add(B(10, "m1903a3-m1", kSingleShot, 0.5f, 250, {e(kRifleGrenadeUs, 55)}, 1, 0));
    add(B(11, "m1917-gl", kSingleShot, 0.5f, 250, {e(kRifleGrenadeUs, 55)}, 1, 0));
    add(B(12, "m1garand-m7", kSingleShot, 0.3f, 250, {e(kRifleGrenadeUs, 55)}, 1, 0));
    add(B(13, "m1903a3", kBoltAction, 4.0f, 600, {e(kBall3006, 853)}, 5, 0).loads(12));
    // The scoped rifles repeat the plain rifle with sights 72, more weight and a longer range: 800
    // here against 600 in row 13.
    add(B(14, "m1903a4", kBoltAction, 4.4f, 800, {e(kBall3006, 853)}, 5, 0).sights(72).loads(12));
    add(B(15, "m1911a1", kSelfLoading, 1.1f, 50, {e(kPistol45, 253)}, 7, 0).loads(3));
    add(B(16, "m1917", kBoltAction, 4.2f, 600, {e(kBall3006, 853)}, 6, 0).loads(10));
    add(B(17, "m1917-scope", kBoltAction, 4.6f, 800, {e(kBall3006, 853)}, 6, 0).sights(72).loads(10));
    add(B(18, "m1917a1", kWaterCooled, 47.0f, 1800, {e(kBall3006, 853)}, 250, 450).crew(1, 2).parts(3));
    add(B(19, "m1918a2bar", kSelectFire, 8.8f, 800, {e(kBall3006, 853)}, 20, 500).loads(12).sustained(40));
    add(B(20, "m1919a4", kAutomatic, 14.0f, 1400, {e(kBall3006, 853)}, 250, 500).crew(1, 2).parts(4));
    add(B(21, "m1919a4", kAutomatic, kVehicleOnly, 1400, {e(kBall3006, 853)}, 250, 500));
    add(B(22, "m1919a6", kAutomatic, 14.7f, 1200, {e(kBall3006, 853)}, 250, 500).loads(3).from(1, 1944));
    add(B(23, "m1919a6", kAutomatic, kVehicleOnly, 1200, {e(kBall3006, 853)}, 250, 500));
    {
        B b(24, "m1a1-flamethrower-gun", kFlamethrower, 31.0f, 43.6f, {e(kFlameFuel, 30)}, 10, 0);
        // Set after construction, since the constructor has already put 0.002 here for a weapon
        // that is neither gun nor automatic.
        b.r.dispersion = 0.00697f;
        put(b);
    }
    {
        B b(25, "pak38", kSelectFire, kVehicleOnly, 9999, {e(kAp37, 884), e(kHe37, 782), e(kCanister37, 762, 300)}, 1,
            0);
        b.calibres(54);
        put(b);
    }
    // The canister carries its own limit of 300, well short of the gun's 1500; the other two
    // rounds have 0 and use the full range.
    add(B(26, "m3-37mm", kSingleShot, 414.0f, 1500, {e(kAp37, 884), e(kHe37, 782), e(kCanister37, 762, 300)}, 1, 0)
            .calibres(53).crew(7, 1).arcs(-10, 15, 30, 20));
    add(B(27, "t32-mountain-gun", kSingleShot, 588.0f, 4000, {e(kHe75, 381)}, 1, 0).crew(16, 1).arcs(-5, 45, 3, 8));
    // Model names are shared by unlike guns: pak38 serves here with 75 mm rounds and in row 55
    // with 57 mm ones. Tell pieces apart by row, never by model.
    add(B(28, "pak38", kSingleShot, kVehicleOnly, 3000, {e(kApc75, 619), e(kHe75, 463)}, 1, 0).calibres(40));
    add(B(29, "bofors-40mm-aagun_us", kSelectFire, 2500.0f, 3000, {e(kHe40, 875)}, 4, 120)
            .crew(13, 3).antiAircraft().arcs(-5, 90, 180, 30));
    add(B(30, "57mmmk1", kSingleShot, 1230.0f, 2000, {e(kAp57, 853), e(kHe57, 820)}, 1, 0)
            .calibres(50).crew(3, 1).arcs(-5, 15, 45, 15).from(5, 1943));
    add(B(31, "m1a1-howitzer", kSingleShot, 2260.0f, 6000, {e(kHe105, 472)}, 1, 0).crew(10, 1).arcs(-5, 65, 23, 6));
    add(B(32, "76mmm5", kSingleShot, kVehicleOnly, 3000, {e(kApc75, 619), e(kHe75, 463)}, 1, 0).calibres(40));
    add(B(33, "76mmm5", kSingleShot, kVehicleOnly, 3000, {e(kApc76, 792), e(kHe76, 800)}, 1, 0).calibres(52));
    // With only a high-explosive shell, this gun is classed by 32 mm, below the 62 mm of the 75 mm
    // guns around it.
    add(B(34, "76mmm5", kSingleShot, kVehicleOnly, 4000, {e(kHe105, 472)}, 1, 0).calibres(22));
    add(B(35, "76mmm5", kSingleShot, kVehicleOnly, 3000, {e(kApc76, 792), e(kHe76, 800)}, 1, 0).calibres(50));
    add(B(36, "76mmm5", kSingleShot, kVehicleOnly, 1500, {e(kAp37, 884), e(kHe37, 782), e(kCanister37, 762, 300)},
          1, 0).calibres(53));
    add(B(37, "76mmm5", kSingleShot, kVehicleOnly, 3000, {e(kApc75, 619), e(kHe75, 463)}, 1, 0).calibres(31));
    add(B(38, "76mmm5", kSingleShot, kVehicleOnly, 4000, {e(kApc90, 853)}, 1, 0).calibres(53));

    // Commonwealth.
    add(B(39, "pak43", kSingleShot, kVehicleOnly, 3000, {e(kApc75, 619), e(kHe75, 463)}, 1, 0).calibres(36));
    add(B(40, "pak43", kSingleShot, kVehicleOnly, 3000, {e(kApc17pdr, 884)}, 1, 0).calibres(55));
    add(B(41, "besa", kAutomatic, kVehicleOnly, 1200, {e(kBall792, 820)}, 225, 600));
    add(B(42, "besa", kAutomatic, kVehicleOnly, 1500, {e(kAp50, 880)}, 25, 450));
    add(B(43, "bren-mk2", kAutomatic, 10.2f, 900, {e(kBall303, 744)}, 30, 500).loads(10).sustained(40).preferred());
    add(B(44, "browning-pistol", kSelfLoading, 1.0f, 50, {e(kPistol9, 350)}, 13, 0).loads(3));
    add(B(45, "lee-enfield_n1_mkiii", kBoltAction, 4.0f, 600, {e(kBall303, 744)}, 10, 0).loads(5));
    add(B(46, "lee-enfield_n1_mkiii_scope", kBoltAction, 4.4f, 800, {e(kBall303, 744)}, 10, 0).sights(72).loads(5));
    add(B(47, "lee-enfield", kBoltAction, 4.1f, 600, {e(kBall303, 744)}, 10, 0).loads(5).preferred());
    add(B(48, "lee-enfield-scope", kBoltAction, 4.5f, 800, {e(kBall303, 744)}, 10, 0).sights(72).loads(5));
    add(B(49, "sten", kAutomatic, 3.2f, 100, {e(kPistol9, 365)}, 32, 550).loads(7));
    // The same month also stands in choice list 154, so change both together.
    add(B(50, "sten-mk-v", kAutomatic, 3.9f, 100, {e(kPistol9, 365)}, 32, 550).loads(7).from(2, 1944));
    add(B(51, "vickers", kWaterCooled, 23.0f, 2000, {e(kBall303, 744)}, 250, 450).crew(1, 2).parts(5));
    add(B(52, "webley-revolver", kRevolver, 1.1f, 40, {e(kPistol9, 190)}, 6, 0).loads(3));
    add(B(53, "no2-port-flamethrower-gun", kFlamethrower, 29.0f, 40.0f, {e(kFlameFuel, 30)}, 10, 0));
    add(B(54, "gun_flamenwerfer_41", kFlamethrower, 18.0f, 30.0f, {e(kFlameFuel, 28)}, 10, 0));
    add(B(55, "pak38", kSingleShot, kVehicleOnly, 2000, {e(kAp57, 853), e(kHe57, 820)}, 1, 0).calibres(50));
    add(B(56, "bofors-40mm-aagun_uk", kSelectFire, 2500.0f, 3000, {e(kHe40, 875)}, 4, 120)
            .crew(13, 3).antiAircraft().arcs(-5, 90, 180, 30));
    add(B(57, "2inchmortar-airborne", kSingleShot, 3.2f, 450, {e(kMortar2Inch, 80)}, 1, 0));
    add(B(58, "6pdr-mkii-gun", kSingleShot, 1140.0f, 2000, {e(kAp57, 853), e(kHe57, 820)}, 1, 0)
            .calibres(43).crew(3, 1).arcs(-5, 15, 45, 15));
    add(B(59, "6pdr-at-gun-airborne", kSingleShot, 1080.0f, 2000, {e(kAp57, 853), e(kHe57, 820)}, 1, 0)
            .calibres(50).crew(3, 1).arcs(-5, 15, 45, 15));
    // Row 60 repeats row 58, and row 62 repeats row 59, each with a start in June 1944. A change
    // to the figures of one should be made to its twin as well.
    add(B(60, "6pdr-mkii-gun", kSingleShot, 1140.0f, 2000, {e(kAp57, 853), e(kHe57, 820)}, 1, 0)
            .calibres(43).crew(3, 1).arcs(-5, 15, 45, 15).from(6, 1944));
    add(B(61, "6pdr-at-gun", kSingleShot, 1140.0f, 2000, {e(kAp57, 853), e(kHe57, 820)}, 1, 0)
            .calibres(50).crew(3, 1).arcs(-5, 15, 45, 15));
    add(B(62, "6pdr-at-gun-airborne", kSingleShot, 1080.0f, 2000, {e(kAp57, 853), e(kHe57, 820)}, 1, 0)
            .calibres(50).crew(3, 1).arcs(-5, 15, 45, 15).from(6, 1944));
    add(B(63, "76mmm5", kSingleShot, kVehicleOnly, 2000, {e(kAp57, 853), e(kHe57, 820)}, 1, 0).calibres(50));
    add(B(64, "76mmm5", kSingleShot, kVehicleOnly, 3000, {e(kApc75, 619), e(kHe75, 463)}, 1, 0).calibres(36));
    add(B(65, "17pdr-at-gun", kSingleShot, 3000.0f, 3000, {e(kApc17pdr, 884), e(kHe76, 600)}, 1, 0)
            .calibres(55).crew(5, 1).arcs(-6, 17, 30, 10));

    // Germany and the pieces it took over.
    add(B(66, "sig33", kSingleShot, 1750.0f, 4700, {e(kHe150, 240)}, 1, 0).calibres(11).crew(10, 1).arcs(0, 73, 5, 5));
    // Rows 67, 68, 118, 119 and 124 have the same figures and differ only in the numbers derived
    // from the row.
    add(B(67, "pak43", kSingleShot, kVehicleOnly, 4000, {e(kApc88, 1000), e(kHe88, 750)}, 1, 0).calibres(71));
    add(B(68, "pak43", kSingleShot, kVehicleOnly, 4000, {e(kApc88, 1000), e(kHe88, 750)}, 1, 0).calibres(71));
    add(B(69, "fn-24-29", kAutomatic, 9.0f, 900, {e(kBall75French, 820)}, 25, 450).loads(8));
    add(B(70, "m1892", kRevolver, 0.9f, 40, {e(kPistol765, 220)}, 6, 0).loads(3));
    add(B(71, "m1935a", kSelfLoading, 0.7f, 50, {e(kPistol765, 340)}, 8, 0).loads(3));
    add(B(72, "reibelm31", kAutomatic, kVehicleOnly, 1200, {e(kBall75French, 820)}, 150, 550));
    add(B(73, "pak38", kSingleShot, kVehicleOnly, 2000, {e(kAp57, 835), e(kHe57, 550)}, 1, 0).calibres(60));
    add(B(74, "fg-42-early", kSelectFire, 4.9f, 600, {e(kBall792, 760)}, 20, 900).loads(8).from(6, 1943));
    add(B(75, "fg-42", kSelectFire, 5.0f, 600, {e(kBall792, 760)}, 20, 750).loads(8).from(3, 1944));
    add(B(76, "gewehr-33-40t", kBoltAction, 3.3f, 550, {e(kBall792, 760)}, 5, 0).loads(12));
    add(B(77, "gewehr-41", kSelfLoading, 5.0f, 550, {e(kBall792, 760)}, 10, 0).loads(6));
    add(B(78, "gewehr43", kSelfLoading, 4.3f, 600, {e(kBall792, 760)}, 10, 0).loads(6).from(10, 1943));
    add(B(79, "g43-zf4", kSelfLoading, 4.9f, 800, {e(kBall792, 760)}, 10, 0).sights(72).loads(6).from(10, 1943));
    add(B(80, "kar98k", kBoltAction, 3.9f, 600, {e(kBall792, 760)}, 5, 0).loads(12).preferred());
    add(B(81, "kar98k-zf4", kBoltAction, 4.4f, 800, {e(kBall792, 760)}, 5, 0).sights(72).loads(12));
    add(B(82, "mg-34-bipod", kAutomatic, 12.1f, 1200, {e(kBall792, 755)}, 50, 850).loads(6).sustained(60));
    // Same gun and weight as row 82, but with a crew, 250 rounds a load instead of 50 and a range
    // of 2000 instead of 1200. At 12.1 kg it is not limberable.
    add(B(83, "mg-34-tripod", kAutomatic, 12.1f, 2000, {e(kBall792, 755)}, 250, 850).crew(1, 2).parts(6));
    add(B(84, "mg-34-bipod", kAutomatic, kVehicleOnly, 1200, {e(kBall792, 755)}, 150, 850));
    add(B(85, "mg-34-bipod", kAutomatic, kVehicleOnly, 1200, {e(kBall792, 755)}, 150, 850));
    add(B(86, "mg-34-bipod", kAutomatic, kVehicleOnly, 1200, {e(kBall792, 755)}, 75, 850));
    add(B(87, "mg-42-bipod", kAutomatic, 11.6f, 1200, {e(kBall792, 755)}, 50, 1200).loads(6).sustained(60));
    add(B(88, "mg-42-tripod", kAutomatic, 11.6f, 2000, {e(kBall792, 755)}, 250, 1200).crew(1, 2).parts(6));
    add(B(89, "mg-42-bipod", kAutomatic, kVehicleOnly, 1200, {e(kBall792, 755)}, 150, 1200));
    add(B(90, "mp40", kAutomatic, 4.0f, 100, {e(kPistol9, 400)}, 32, 500).loads(6).preferred());
    add(B(91, "stg44", kSelectFire, 4.6f, 400, {e(kKurz792, 685)}, 30, 550).loads(6).from(7, 1943));
    add(B(92, "p38", kSelfLoading, 0.8f, 50, {e(kPistol9, 365)}, 8, 0).loads(3));
    add(B(93, "kar98k-sbgl", kSingleShot, 0.8f, 250, {e(kRifleGrenadeGerman, 55)}, 1, 0));
    add(B(94, "gun_flamenwerfer_41", kFlamethrower, kVehicleOnly, 60.0f, {e(kFlameFuel, 35)}, 10, 0));
    add(B(95, "gun_flamenwerfer_41", kFlamethrower, kVehicleOnly, 60.0f, {e(kFlameFuel, 35)}, 10, 0));
    add(B(96, "gun_flamenwerfer_41", kFlamethrower, kVehicleOnly, 60.0f, {e(kFlameFuel, 35)}, 10, 0));
    add(B(97, "pak38", kSingleShot, kVehicleOnly, 2000, {e(kAp57, 685), e(kHe57, 450)}, 1, 0).calibres(42));
    add(B(98, "pak38", kSingleShot, kVehicleOnly, 2000, {e(kAp57, 835), e(kHe57, 550)}, 1, 0).calibres(60));
    // kAp20 is the lowest number the gun test accepts, so this select-fire piece counts as a gun
    // and is classed by 20 mm rather than as an automatic weapon.
    add(B(99, "flak38-20mm_single", kSelectFire, 420.0f, 2000, {e(kAp20, 830), e(kHe20, 900)}, 20, 450)
            .crew(12, 3).antiAircraft().arcs(-20, 90, 180, 40));
    add(B(100, "flak38-20mm_quad", kSelectFire, 1520.0f, 2000, {e(kAp20, 830), e(kHe20, 900)}, 80, 1800)
            .crew(13, 3).antiAircraft().arcs(-10, 100, 180, 30));
    add(B(101, "pak38", kSingleShot, 1000.0f, 2000, {e(kAp57, 835), e(kHe57, 550)}, 1, 0)
            .calibres(60).crew(3, 1).arcs(-8, 27, 32, 15));
    add(B(102, "pak-36", kSingleShot, 328.0f, 1200, {e(kAp37, 762), e(kHe37, 745)}, 1, 0)
            .calibres(45).crew(7, 1).arcs(-8, 25, 30, 20));
    add(B(103, "flak36-37mm", kSelectFire, 1550.0f, 3000, {e(kHe37, 820)}, 6, 160)
            .crew(13, 3).antiAircraft().arcs(-8, 85, 180, 30));
    add(B(104, "pak38", kSingleShot, kVehicleOnly, 2000, {e(kApc75, 385), e(kHe75, 420)}, 1, 0).calibres(24));
    add(B(105, "pak38", kSingleShot, kVehicleOnly, 3000, {e(kApc75, 740), e(kHe75, 550)}, 1, 0).calibres(43));
    add(B(106, "pak38", kSingleShot, kVehicleOnly, 3000, {e(kApc75, 790), e(kHe75, 550)}, 1, 0).calibres(48));
    add(B(107, "leig-18", kSingleShot, 400.0f, 3500, {e(kHe75, 210)}, 1, 0).calibres(12).crew(8, 1).arcs(-10, 73, 6, 8));
    add(B(108, "infantry-gun-37", kSingleShot, 450.0f, 2000, {e(kAp37, 700), e(kHe37, 700)}, 1, 0)
            .crew(8, 1).arcs(-8, 25, 30, 15));
    add(B(109, "76mmm5", kSingleShot, kVehicleOnly, 4000, {e(kApc75, 925), e(kHe75, 700)}, 1, 0).calibres(70));
    add(B(110, "76mmm5", kSingleShot, kVehicleOnly, 4000, {e(kApc88, 773), e(kHe88, 820)}, 1, 0).calibres(56));
    add(B(111, "76mmm5", kSingleShot, kVehicleOnly, 4000, {e(kApc88, 1000), e(kHe88, 750)}, 1, 0).calibres(71));
    add(B(112, "76mmm5", kSingleShot, kVehicleOnly, 4700, {e(kHe150, 280)}, 1, 0).calibres(12));
    add(B(113, "76mmm5", kSingleShot, kVehicleOnly, 6000, {e(kHe105, 470)}, 1, 0).calibres(28));
    add(B(114, "pak40", kSingleShot, 1425.0f, 3000, {e(kApc75, 792), e(kHe75, 550)}, 1, 0)
            .calibres(46).crew(4, 1).arcs(-5, 22, 32, 12));
    add(B(115, "76mmm5", kSingleShot, kVehicleOnly, 3000, {e(kApc75, 740), e(kHe75, 550)}, 1, 0).calibres(43));
    add(B(116, "pak36r", kSingleShot, 1710.0f, 3000, {e(kApc76, 740), e(kHe76, 550)}, 1, 0)
            .calibres(54).crew(4, 1).arcs(-6, 25, 30, 12));
    // The only single-shot gun among these rows with a nonzero cyclic rate.
    add(B(117, "flak36", kSingleShot, 5000.0f, 6000, {e(kApc88, 820), e(kHe88, 820)}, 1, 15)
            .calibres(56).crew(11, 3).antiAircraft().arcs(-3, 85, 180, 15));
    add(B(118, "pak43", kSingleShot, kVehicleOnly, 4000, {e(kApc88, 1000), e(kHe88, 750)}, 1, 0).calibres(71));
    add(B(119, "pak43", kSingleShot, kVehicleOnly, 4000, {e(kApc88, 1000), e(kHe88, 750)}, 1, 0).calibres(71));
    add(B(120, "pak43-41", kSingleShot, 4380.0f, 4000, {e(kApc88, 1000), e(kHe88, 750)}, 1, 0)
            .calibres(71).crew(6, 1).arcs(-5, 38, 28, 8));
    add(B(121, "pak43", kSingleShot, 3700.0f, 4000, {e(kApc88, 1000), e(kHe88, 750)}, 1, 0)
            .calibres(71).crew(6, 1).arcs(-8, 40, 180, 10));
    add(B(122, "sig33", kSingleShot, kVehicleOnly, 4700, {e(kHe150, 240)}, 1, 0).calibres(11));
    add(B(123, "sig33", kSingleShot, kVehicleOnly, 4700, {e(kHe150, 280)}, 1, 0).calibres(12));
    add(B(124, "pak43", kSingleShot, kVehicleOnly, 4000, {e(kApc88, 1000), e(kHe88, 750)}, 1, 0).calibres(71));

    // Italy.
    add(B(125, "beretta34", kSelfLoading, 0.7f, 50, {e(kPistol765, 290)}, 7, 0).loads(3));
    add(B(126, "beretta38", kAutomatic, 4.2f, 150, {e(kPistol9, 420)}, 40, 550).loads(6));
    add(B(127, "breda30", kAutomatic, 10.2f, 800, {e(kBall65, 620)}, 20, 450).loads(10));
    // Repeats row 127 with a start in January 1943.
    add(B(128, "breda30", kAutomatic, 10.2f, 800, {e(kBall65, 620)}, 20, 450).loads(10).from(1, 1943));
    add(B(129, "breda31", kAutomatic, kVehicleOnly, 1500, {e(kAp50, 790)}, 30, 500));
    add(B(130, "breda37", kAutomatic, 19.4f, 2000, {e(kBall8Breda, 790)}, 20, 450).crew(1, 2).parts(7));
    add(B(131, "breda38", kAutomatic, kVehicleOnly, 1200, {e(kBall8Breda, 790)}, 24, 450));
    add(B(132, "breda38", kAutomatic, kVehicleOnly, 1200, {e(kBall8Breda, 790)}, 24, 450));
    add(B(133, "breda38", kAutomatic, kVehicleOnly, 1200, {e(kBall8Breda, 790)}, 24, 450));
    add(B(134, "carcano91-41", kBoltAction, 3.7f, 600, {e(kBall65, 700)}, 6, 0).loads(12).preferred());
    add(B(135, "pak38", kSingleShot, kVehicleOnly, 1500, {e(kAp47, 630), e(kHe37, 250)}, 1, 0).calibres(32));
    add(B(136, "pak38", kSingleShot, kVehicleOnly, 1500, {e(kAp47, 630), e(kHe37, 250)}, 1, 0).calibres(40));
    add(B(137, "breda47-32", kSingleShot, 277.0f, 1500, {e(kAp47, 630), e(kHe37, 250)}, 1, 0)
            .calibres(32).crew(7, 1).arcs(-15, 56, 30, 20));
    add(B(138, "cannon65-17", kSingleShot, 556.0f, 3000, {e(kHe65, 355)}, 1, 0).calibres(17).crew(8, 1).arcs(-5, 20, 30, 10));
    add(B(139, "obice da 75-18", kSingleShot, 1050.0f, 4000, {e(kHe75, 425)}, 1, 0).calibres(18).crew(9, 1).arcs(-10, 45, 25, 8));
    add(B(140, "cannone da 90-53", kSingleShot, 8950.0f, 6000, {e(kApc90, 840), e(kHe88, 830)}, 1, 0)
            .calibres(53).crew(11, 3).antiAircraft().arcs(-2, 85, 180, 12));
    return t;
}

const std::array<WeaponRow, kWeaponRows>& weaponRows() {
    // Built on the first call rather than at program start, because the builder looks up each
    // model by name and should not run before that table is ready.
    static const std::array<WeaponRow, kWeaponRows> rows = buildWeaponRows();
    return rows;
}

// ---- Choice lists ----

// Nations of the choice lists.
// Rows of the force table.
enum ChoiceNation : uint32_t { kAmerican = 0, kBritish = 1, kCanadian = 2, kGerman = 9, kItalian = 12 };

// quality and kit are optional and default to 0. The type is either a row of the weapon table or
// the number of another choice list.
ChoiceOption opt(uint32_t type, uint32_t weight, uint8_t quality = 0, uint32_t kit = 0) {
    ChoiceOption o;
    o.weaponType = type;
    o.weight = weight;
    o.qualitySensitive = quality;
    o.kitCode = kit;
    return o;
}
ChoiceOption forNations(ChoiceOption o, std::initializer_list<uint32_t> nations) {
    // The count is needed because 0 is a nation, kAmerican, and so cannot mark the end of the
    // list.
    o.nationCount = uint32_t(nations.size());
    uint32_t i = 0;
    for (uint32_t n : nations) o.nations[i++] = n;
    return o;
}
// The calls below give only a start, which leaves both until fields at 0.
ChoiceOption dated(ChoiceOption o, int32_t fromMonth, int32_t fromYear, int32_t untilMonth = 0, int32_t untilYear = 0) {
    o.fromMonth = fromMonth;
    o.fromYear = fromYear;
    o.untilMonth = untilMonth;
    o.untilYear = untilYear;
    return o;
}

std::array<ChoiceList, 54> buildChoiceLists() {
    std::array<ChoiceList, 54> t{};
    for (uint32_t i = 0; i < t.size(); ++i) {
        // A list's number is its index plus kFirstChoiceList; list() and weaponChoiceList undo the
        // same offset.
        t[i].listNumber = kFirstChoiceList + i;
        // Lists our data does not fill offer the rifle of the nation that asks.
        t[i].options[0] = forNations(opt(3, 10), {kAmerican});
        t[i].options[1] = forNations(opt(47, 10), {kBritish, kCanadian});
        t[i].options[2] = forNations(opt(80, 10), {kGerman});
        t[i].options[3] = forNations(opt(134, 10), {kItalian});
    }
    auto list = [&t](uint32_t number, std::initializer_list<ChoiceOption> options) {
        ChoiceList& l = t[number - kFirstChoiceList];
        // Clears the four default rifles first. Without this, list 149 with its single option
        // would still offer the Commonwealth, German and Italian rifles in the slots after it.
        l.options = {};
        uint32_t i = 0;
        for (const ChoiceOption& o : options) l.options[i++] = o;
    };
    list(147, {opt(3, 80), opt(1, 20)});                                      // US rifleman
    // The start repeats the from() date of row 9. Lists 150, 151 and 154 likewise repeat the dates
    // of rows 78, 91 and 50, and each pair has to be kept equal.
    list(148, {opt(5, 60), dated(opt(9, 40), 12, 1942)});                     // US sub-machine gun
    list(149, {opt(19, 100)});                                                // US automatic rifle
    list(150, {opt(80, 85), dated(opt(78, 15, 1), 10, 1943)});                // German rifleman
    list(151, {opt(90, 80), dated(opt(91, 20, 1, 7), 7, 1943)});              // German squad leader
    list(152, {opt(82, 40), opt(87, 60)});                                    // German light machine gun
    list(153, {opt(47, 90), opt(45, 10)});                                    // Commonwealth rifleman
    list(154, {opt(49, 70), dated(opt(50, 30), 2, 1944)});                    // Commonwealth sub-machine gun
    list(155, {opt(134, 100)});                                               // Italian rifleman
    // Fixed mixes: the weights give the share of each weapon in the unit.
    list(156, {opt(14, 35), opt(13, 65)});                                    // US sniper and marksman
    list(157, {opt(81, 35), opt(80, 65)});
    list(158, {opt(48, 35), opt(47, 65)});
    list(160, {opt(6, 50), opt(20, 50)});
    list(163, {opt(83, 50), opt(88, 50)});
    list(173, {opt(144, 30), opt(3, 70)});                                    // US rifle grenadier
    list(174, {opt(145, 30), opt(80, 70)});                                   // German rifle grenadier
    // Types 147 and 148 are list numbers, so whoever draws from this list must look the result up
    // again to reach a weapon.
    list(181, {opt(147, 80, 0, 3), opt(148, 20, 0, 4)});                      // US rifle team: a list of lists
    // Each option points at the rifleman's list of its nation: a German (9) is led to list 150, a
    // British or Canadian soldier to 153.
    list(190, {forNations(opt(147, 10, 0, 1), {kAmerican}), forNations(opt(150, 10, 0, 2), {kGerman}),
               forNations(opt(153, 10, 0, 5), {kBritish, kCanadian}), forNations(opt(155, 10, 0, 6), {kItalian})});
    // Runs after the lists are filled, as list() does not touch the flag. A new list with fixed
    // shares must be added here too.
    for (uint32_t fixed : {156u, 157u, 158u, 160u, 163u, 173u, 174u, 181u}) t[fixed - kFirstChoiceList].fixedMix = 1;
    return t;
}

}  // namespace

// A number outside the table reads the unfilled row 0.
const WeaponRow& weaponTableRow(uint32_t row) { return weaponRows()[row < kWeaponRows ? row : 0]; }

// The search starts at 1, so row 0 is never the answer. Id 180 gives row 80; an unknown id gives
// row 1, which a caller cannot tell from a true match.
uint32_t weaponRowById(uint32_t id) {
    for (uint32_t row = 1; row < kWeaponRows; ++row)
        if (weaponRows()[row].weaponId == id) return row;
    return 1;
}

bool weaponIsAntiAircraft(uint32_t row) { return weaponTableRow(row).antiAircraft != 0; }

// Counts up to the first entry of type 0, or all kAmmunitionEntries when the list is full. The
// bound is tested first so that a full list is not read past its end.
uint32_t weaponAmmunitionCount(const WeaponRow& row) {
    uint32_t n = 0;
    while (n < kAmmunitionEntries && row.ammunitionList[n].ammunitionType != 0) ++n;
    return n;
}

float weaponEntryRange(const WeaponRow& row, const AmmunitionEntry& entry) {
    // The smaller of the two ranges wins. In row 26 the canister gets 300 of 1500; a limit beyond
    // the weapon's own range would be cut to that range.
    if (entry.rangeLimit > 0.0f) return entry.rangeLimit < row.maximumRange ? entry.rangeLimit : row.maximumRange;
    return row.maximumRange;
}

// Null tells the caller that the type is not a list number, so it can be taken as a weapon row.
// The range from kFirstChoiceList to kLastChoiceList must not span more than the 54 lists built.
const ChoiceList* weaponChoiceList(uint32_t type) {
    static const std::array<ChoiceList, 54> lists = buildChoiceLists();
    if (type < kFirstChoiceList || type > kLastChoiceList) return nullptr;
    return &lists[type - kFirstChoiceList];
}
