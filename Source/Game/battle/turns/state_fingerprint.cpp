/*
 * Boils a battle down to one 64-bit hash for each aspect of its state, then tells whether two such
 * sets agree and where they part. Each helper walks some of the battle's lists in order, feeding
 * counts and fields into a fresh hash, and battleStateFingerprint gathers the results. One table
 * ties each part's name to its member, and writing, reading and comparing all loop over it. A
 * comparison sorts the differing parts into failures and known differences by a second table; the
 * text version does the same line by line for two runs. The battle is only read, and must not
 * change during the walk.
 */
#include "battle/turns/state_fingerprint.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "battle/battle.h"
#include "core/io/stream.h"
#include "engine/effects/sprite.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "structures/fieldworks/trench.h"
#include "structures/flavor_object.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/formation.h"
#include "units/unit.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {
// Two fingerprints can be compared only if both were made with the same constants and steps: a
// change here alters the hashes, so texts written earlier no longer match.
constexpr uint64_t kFingerprintBasis = 1469598103934665603ull;
constexpr uint64_t kFingerprintPrime = 1099511628211ull;
constexpr float kFingerprintLengthStep = 100.0f;    // 1 cm
constexpr float kFingerprintFractionStep = 1000.0f;  // 0.001

// FNV-1a over the values fed in.
class FingerprintHash {
public:
    // The running hash, read directly once a part has been fed. A part that feeds nothing returns
    // this starting value, not 0.
    uint64_t value = kFingerprintBasis;

    // Each byte is mixed in before the multiplication, so the result depends on the order of the
    // bytes as well as on their values. Callers must therefore feed the same fields in the same
    // order on both sides.
    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            value ^= p[i];
            value *= kFingerprintPrime;
        }
    }
    // Widens every value to eight bytes first, so a flag and a 64-bit count take the same room and
    // a field's declared width has no effect. The bytes go in as they lie in memory, so the hash
    // follows the machine's byte order.
    void integer(int64_t v) { bytes(&v, sizeof v); }
    // Rounds to the nearest whole step and hashes that integer: at 100 steps a unit, 1.234 becomes
    // 123. Values closer than a step can still round apart, as 1.2349 gives 123 and 1.2351 gives
    // 124.
    void quantised(float v, float step) {
        // Rounding an infinity or a NaN to an integer has no defined result, so they all share one
        // marker that no ordinary length or fraction comes near.
        if (!std::isfinite(v)) {
            integer(INT64_MIN);
            return;
        }
        // Multiplied as a double, so that a large coordinate does not lose its last centimetres to
        // float precision before it is rounded.
        integer(int64_t(std::llround(double(v) * step)));
    }
    void length(float v) { quantised(v, kFingerprintLengthStep); }
    void fraction(float v) { quantised(v, kFingerprintFractionStep); }
    void point(const Vec3& v) {
        length(v.x);
        length(v.y);
        length(v.z);
    }
    void turn(const Quaternion& q) {
        // q and -q are the same orientation.
        const float sign = q.w < 0.0f ? -1.0f : 1.0f;
        fraction(q.w * sign);
        fraction(q.x * sign);
        fraction(q.y * sign);
        fraction(q.z * sign);
    }
};

// The count goes in first, so that a list's end is marked and its entries cannot be taken for
// those of whatever is fed next.
void fingerprintEntityStates(FingerprintHash& h, const std::vector<Soldier*>& soldiers) {
    h.integer(int64_t(soldiers.size()));
    for (const Soldier* s : soldiers) {
        // The number ties the state to its man: two soldiers who swap states change the hash, and
        // so does a list in another order.
        h.integer(s->number);
        h.integer(s->state);
    }
}

// Positions enter in list order without any identifier, so the same objects listed in another
// order give another hash. Both sides must keep these lists alike.
uint64_t positionsOf(const Battle& b) {
    FingerprintHash h;
    for (const auto& object : b.ownedFlavorObjects) {
        h.point(object->position);
        h.turn(object->orientation);
    }
    for (const Minefield* m : b.minefields) h.point(m->position);
    for (const auto* list : {&b.primaryIeds, &b.secondaryIeds})
        for (const Ied* ied : *list) h.point(ied->position);
    // The forces: where every soldier and vehicle stands, in list order.
    for (const auto* list : {&b.primarySoldiers, &b.secondarySoldiers, &b.waitingSoldiers}) {
        h.integer(int64_t(list->size()));
        // The qualified name reads the member of the WorldObject base, whatever a class nearer to
        // Soldier may declare under the same name.
        for (const Soldier* s : *list) h.point(s->WorldObject::position);
    }
    for (const auto* list : {&b.primaryVehicles, &b.secondaryVehicles, &b.waitingVehicles}) {
        h.integer(int64_t(list->size()));
        for (const Vehicle* v : *list) h.point(v->WorldObject::position);
    }
    return h.value;
}

// Only where each puff is counts, not its age or size. The count keeps a battle without smoke
// distinct from the bare starting value.
uint64_t smokeOf(const Battle& b) {
    FingerprintHash h;
    h.integer(int64_t(b.obscurants.size()));
    for (const PuffSprite* p : b.obscurants) h.point(p->position);
    return h.value;
}

uint64_t posturesOf(const Battle& b) {
    FingerprintHash h;
    fingerprintEntityStates(h, b.primarySoldiers);
    // Waiting teams are not walked here; they enter through unitsOf.
    for (const auto* list : {&b.primaryTeams, &b.secondaryTeams}) {
        h.integer(int64_t(list->size()));
        for (const Team* t : *list) h.integer(t->state);
    }
    return h.value;
}

// Who is wounded and who is out of action, soldier by soldier: a man hit stays
// in his list, so the lists' sizes alone do not change when he falls.
uint64_t casualtiesOf(const Battle& b) {
    FingerprintHash h;
    h.integer(int64_t(b.primarySoldiers.size()));
    fingerprintEntityStates(h, b.secondarySoldiers);
    for (const auto* list : {&b.primarySoldiers, &b.secondarySoldiers}) {
        h.integer(int64_t(list->size()));
        for (const Soldier* s : *list) {
            h.integer(s->woundLevel);
            // Only whether the time is set counts, not the time itself: a man out of action since
            // 4000 on one side and 4100 on the other gives the same hash.
            h.integer(s->timeOutOfAction != 0 ? 1 : 0);
        }
    }
    return h.value;
}

uint64_t ammunitionOf(const Battle& b) {
    FingerprintHash h;
    // Shared by the battle's items and the soldiers' kit, so a weapon adds the same three values
    // wherever it is found.
    auto weapon = [&h](const Weapon* w) {
        if (!w) {
            // An empty slot leaves a single mark in its place. A man whose second weapon moves to
            // his third slot feeds first, -1, weapon instead of first, weapon, -1, and the hash
            // changes.
            h.integer(-1);
            return;
        }
        h.integer(int64_t(w->id()));
        h.integer(w->loadedType);
        h.integer(w->roundsLoaded);
    };
    // The list holds items of other kinds too; the cast picks out the weapons and the rest add
    // nothing.
    for (const Item* item : b.items)
        if (const auto* w = dynamic_cast<const Weapon*>(item)) weapon(w);
    // The soldiers' own weapons live in their kit, not in the battle's items.
    for (const auto* list : {&b.primarySoldiers, &b.secondarySoldiers})
        for (const Soldier* s : *list)
            for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon}) weapon(w);
    return h.value;
}

// The field works and what the flavor objects show: the buildings and bridges
// have their own part.
uint64_t damageOf(const Battle& b) {
    FingerprintHash h;
    for (const Minefield* m : b.minefields) {
        h.integer(m->known);
        h.integer(int64_t(m->fieldState));
    }
    h.integer(int64_t(b.primaryIeds.size()));
    for (const auto* list : {&b.primaryIeds, &b.secondaryIeds})
        for (const Ied* ied : *list) h.integer(ied->detected);
    // The time goes in as it stands, as does the flavor objects' below, so both sides must agree
    // on when a thing was seen and not merely that it was.
    for (const Trench* t : b.trenches) h.integer(t->spottedTime);
    for (const auto& object : b.ownedFlavorObjects) h.integer(object->revealedAt);
    return h.value;
}

// Each building's damage, walls, holes and rubble, and each bridge's.
uint64_t buildingsOf(const Battle& b) {
    FingerprintHash h;
    h.integer(int64_t(b.buildings.size()));
    for (const Building* building : b.buildings) {
        h.integer(building->state);
        h.fraction(building->damageTotal);
        h.fraction(building->upperDamage);
        h.fraction(building->roofDamage);
        // The counts of storeys, rubble slots and openings mark where each nested list ends, so an
        // opening moved from one wall to the next is not lost in the run of values.
        h.integer(int64_t(building->storeys.size()));
        for (const Building::Storey& storey : building->storeys) {
            h.integer(storey.hasBlownWall);
            h.integer(int64_t(storey.debrisIds.size()));
            // Reduced to whether the slot holds rubble: two copies that gave the same rubble
            // different identifiers still agree.
            for (uint16_t debris : storey.debrisIds) h.integer(debris != 0 ? 1 : 0);
            for (const Building::Wall& wall : storey.walls) {
                h.integer(wall.opened);
                h.fraction(wall.damage);
                h.integer(int64_t(wall.openings.size()));
                for (const Building::WallOpening& opening : wall.openings) h.integer(int64_t(opening.kind));
            }
        }
    }
    h.integer(int64_t(b.bridges.size()));
    for (const Bridge* bridge : b.bridges) {
        // Unlike the buildings, a bridge entry may be null. It still adds a mark, so the bridges
        // after it keep their place in the sequence.
        if (!bridge) {
            h.integer(-1);
            continue;
        }
        h.integer(bridge->destroyed);
        h.fraction(bridge->damage);
    }
    return h.value;
}

// Every soldier's exertion, in list order (the waiting reinforcements too).
uint64_t fatigueOf(const Battle& b) {
    FingerprintHash h;
    for (const auto* list : {&b.primarySoldiers, &b.secondarySoldiers, &b.waitingSoldiers}) {
        h.integer(int64_t(list->size()));
        for (const Soldier* s : *list) h.integer(s->fatigue);
    }
    return h.value;
}

// The walk shared by the vehicle, hatch and seat parts: list size, then each vehicle's wire
// identifier, then what the caller's function adds to the same hash. A vehicle missing on one
// side, or listed elsewhere, therefore shows in all three parts at once.
template <class Each>
void forEachVehicle(const Battle& b, FingerprintHash& h, Each&& each) {
    for (const auto* list : {&b.primaryVehicles, &b.secondaryVehicles, &b.waitingVehicles}) {
        h.integer(int64_t(list->size()));
        for (const Vehicle* v : *list) {
            h.integer(v->wireId());
            each(*v);
        }
    }
}

// What the vehicles have suffered: condition, each component's damage and
// whether it is out, the speed left, the burning spots and the spent
// reactive blocks.
uint64_t vehiclesOf(const Battle& b) {
    FingerprintHash h;
    forEachVehicle(b, h, [&h](const Vehicle& v) {
        h.integer(v.condition);
        h.integer(v.abandoned);
        h.fraction(v.speedFactor);
        h.integer(int64_t(v.components.size()));
        // Components have no name in the hash, only their place, so both sides must list a
        // vehicle's components in the same order.
        for (const VehicleComponentState& c : v.components) {
            h.fraction(c.damage);
            h.integer(c.disabled);
        }
        h.integer(int64_t(v.fireSpots.size()));
        for (const FireSpot& spot : v.fireSpots) {
            h.integer(spot.start);
            h.integer(spot.end);
            h.integer(spot.location);
            h.point(spot.point);
        }
        h.integer(int64_t(v.spentBlocks.size()));
        // The extra byte is the string's closing zero, which keeps neighbours apart: "ab" then "c"
        // would otherwise feed the same bytes as "a" then "bc".
        for (const std::string& block : v.spentBlocks) h.bytes(block.data(), block.size() + 1);
    });
    return h.value;
}

// How each hatch stands or moves and in which mode (closed down, in the
// hatch, out of it) each crew station is.
uint64_t hatchesOf(const Battle& b) {
    FingerprintHash h;
    forEachVehicle(b, h, [&h](const Vehicle& v) {
        h.integer(int64_t(v.hatches.size()));
        for (const HatchState& hatch : v.hatches) h.integer(int64_t(hatch.state));
        h.integer(int64_t(v.stations.size()));
        for (const CrewStation& station : v.stations) h.integer(station.mode);
    });
    return h.value;
}

// Who sits at each station of each vehicle.
uint64_t seatsOf(const Battle& b) {
    FingerprintHash h;
    forEachVehicle(b, h, [&h](const Vehicle& v) {
        // Each station adds one value, 0 when empty, so a man who moves from the first seat to the
        // second changes the hash although the crew is the same.
        h.integer(int64_t(v.stations.size()));
        for (const CrewStation& station : v.stations)
            h.integer(station.occupant ? int64_t(idToWire(station.occupant->id)) : 0);
    });
    return h.value;
}

// The crew-served pieces on the map, waiting or out of play: state, whether
// set up, who holds it, where it stands and how it is laid, piece by piece in
// the order of their weapons' identifiers. The lists' own order is not the
// battle's: a joining copy lists the pieces as the two set-ups crossed.
uint64_t weaponsOf(const Battle& b) {
    FingerprintHash h;
    for (const auto* list : {&b.primaryWeapons, &b.secondaryWeapons, &b.waitingWeapons}) {
        h.integer(int64_t(list->size()));
        // Sorts a copy of the pointers, which leaves the battle's own list in its order. Sorting
        // is done within each list, so a piece that passes from waiting to a side's list still
        // changes the hash.
        std::vector<const DeployedWeapon*> byId(list->begin(), list->end());
        std::sort(byId.begin(), byId.end(), [](const DeployedWeapon* x, const DeployedWeapon* y) {
            return x->equipment().id() < y->equipment().id();
        });
        for (const DeployedWeapon* w : byId) {
            h.integer(int64_t(w->equipment().id()));
            h.integer(int64_t(w->state()));
            h.integer(w->isDeployed() ? 1 : 0);
            const Soldier* owner = w->owner();
            // A piece without a holder counts as 0, as does every other missing link in these
            // parts that is fed as a wire identifier.
            h.integer(owner ? int64_t(idToWire(owner->id)) : 0);
            h.point(w->WorldObject::position);
            h.turn(w->orientation);
            h.fraction(w->traverse);
            h.fraction(w->elevation);
        }
    }
    return h.value;
}

// What every unit keeps of its own: its state, condition row, formation,
// command, situation and start delay, and its members (a squad's teams, a
// team's soldiers and squad). What a team knows of the enemy is left out: it
// is each side's own.
void unitState(FingerprintHash& h, const Unit& u) {
    // The identifier leads, so a unit's values cannot pass for another's when the lists are in a
    // different order.
    h.integer(idToWire(u.id));
    h.integer(u.state);
    h.integer(u.ownConditionLevel);
    h.integer(u.formation ? int64_t(idToWire(u.formation->id)) : 0);
    // The command as its record carries it: what a command of its kind does
    // not use (a face angle left on a command given up) is no part of it.
    MemoryStream command(32);
    u.command.write(command);
    // The record's length goes in before its bytes, since it can vary with the command and would
    // otherwise run into the fields that follow.
    h.integer(command.size());
    h.bytes(command.data(), command.size());
    h.integer(u.situation.packed());
    h.integer(u.ownStartDelay);
    h.integer(u.holdFireFlag);
    h.integer(u.vehicle ? int64_t(u.vehicle->wireId()) : 0);
}

// Members enter by identifier only, in the order the unit keeps them. Their own state is hashed
// where their own list is walked, so a change inside a team shows once here and not again through
// its squad.
uint64_t unitsOf(const Battle& b) {
    FingerprintHash h;
    for (const auto* list : {&b.primarySquads, &b.secondarySquads, &b.waitingSquads}) {
        h.integer(int64_t(list->size()));
        for (const Squad* squad : *list) {
            unitState(h, *squad);
            h.integer(int64_t(squad->teams.size()));
            for (const Team* t : squad->teams) h.integer(t ? int64_t(idToWire(t->id)) : 0);
        }
    }
    for (const auto* list : {&b.primaryTeams, &b.secondaryTeams, &b.waitingTeams}) {
        h.integer(int64_t(list->size()));
        for (const Team* team : *list) {
            unitState(h, *team);
            h.integer(team->parentSquad ? int64_t(idToWire(team->parentSquad->id)) : 0);
            h.integer(int64_t(team->soldiers.size()));
            for (const Soldier* s : team->soldiers) h.integer(s ? int64_t(idToWire(s->id)) : 0);
        }
    }
    return h.value;
}

uint64_t mapEditsOf(const Battle& b) {
    FingerprintHash h;
    const BattleMap* map = b.map;
    // Without a map the part is the hash's starting value, so two battles that both lack one
    // agree.
    if (!map) return h.value;
    // The dimensions go in before the tiles: a map of 2 by 3 and one of 3 by 2 have as many tiles,
    // and could feed the same run of values.
    h.integer(map->tileRowLength);
    h.integer(map->tileRows);
    for (int32_t y = 0; y < map->tileRows; ++y)
        for (int32_t x = 0; x < map->tileRowLength; ++x) {
            const MapTile& t = map->tile(x, y);
            h.integer(t.terrain);
            h.integer(t.flags);
            // The half-tile offset samples the middle of the tile: tile 3, 7 is read at 3.5, 7.5.
            h.length(map->heightAt(float(x) + 0.5f, float(y) + 0.5f));
        }
    return h.value;
}
}  // namespace

// A new part needs a member, a row here, a higher count and a line in battleStateFingerprint.
// Raising the count without adding the row still compiles, but leaves a last entry with a null
// name and a null member pointer. The table lives as long as the program, so comparisons may keep
// its name pointers.
const std::array<BattleFingerprintPart, kBattleFingerprintParts>& battleFingerprintParts() {
    static const std::array<BattleFingerprintPart, kBattleFingerprintParts> parts = {{
        {"positions", &BattleFingerprint::positions},
        {"smoke", &BattleFingerprint::smoke},
        {"postures", &BattleFingerprint::postures},
        {"casualties", &BattleFingerprint::casualties},
        {"ammunition", &BattleFingerprint::ammunition},
        {"damage", &BattleFingerprint::damage},
        {"mapEdits", &BattleFingerprint::mapEdits},
        {"fatigue", &BattleFingerprint::fatigue},
        {"vehicles", &BattleFingerprint::vehicles},
        {"hatches", &BattleFingerprint::hatches},
        {"seats", &BattleFingerprint::seats},
        {"buildings", &BattleFingerprint::buildings},
        {"weapons", &BattleFingerprint::weapons},
        {"units", &BattleFingerprint::units},
    }};
    return parts;
}

const char* fingerprintCheckName(FingerprintCheck check) {
    switch (check) {
        case FingerprintCheck::Replay: return "computed = replayed";
        case FingerprintCheck::SavedLoaded: return "saved = loaded";
        case FingerprintCheck::HostClient: return "host = client";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

// The parts that differ today, each in one check, with the tracker's words.
// The checks compare every other part strictly and report these as known;
// the issues that mend them empty this table.
namespace {
// A row excuses one part in one check. Fatigue has a row for the replay and another for the two
// copies, but none for saving and loading, where a difference in it fails. The part's name must be
// spelled as in battleFingerprintParts, or the row never matches.
constexpr KnownFingerprintDifference kKnownDifferences[] = {
    {"fatigue", FingerprintCheck::Replay,
     "fatigue is wiped every turn in the turn modes: the replay restores each soldier's fatigue from the turn-start "
     "snapshot, and the record of his exertion at the turn's end is never posted (issue 84, item 1)"},
    {"fatigue", FingerprintCheck::HostClient,
     "the joining copy never learns a soldier's fatigue: the record of his exertion at the turn's end (type 90) "
     "is never posted (issue 84, item 1)"},
    {"vehicles", FingerprintCheck::HostClient,
     "vehicle damage is in no record: the fire seed, component damage, speed factor and spent reactive block "
     "records never reach the journal, so the joining copy never learns a hit (issue 83, item 1; issue 84, item 2)"},
    {"hatches", FingerprintCheck::HostClient,
     "a crew station's mode (a man up in his hatch) travels only in the vehicle's state record, which is posted "
     "after a change to its cargo and not at the turn's edge: the joining copy keeps the set-up's modes "
     "(issue 84, item 6)"},
    {"positions", FingerprintCheck::HostClient,
     "the journal carries positions in steps of about 1.5 cm, coarser than the part's 1 cm: the loopback test "
     "compares each soldier's place within that step instead"},
    {"buildings", FingerprintCheck::HostClient,
     "a network game sends a wall's damage only when it first cracks (the walls blown out and the damage "
     "states do travel)"},
};
}  // namespace

std::span<const KnownFingerprintDifference> knownFingerprintDifferences() { return kKnownDifferences; }

// Names are compared by their text, because equal literals in the two tables need not share an
// address. The pointer returned leads into the constant table, so callers may keep it and must not
// free it.
const KnownFingerprintDifference* knownFingerprintDifference(const char* part, FingerprintCheck check) {
    for (const KnownFingerprintDifference& k : kKnownDifferences)
        if (k.check == check && std::strcmp(k.part, part) == 0) return &k;
    return nullptr;
}

// If smoke and fatigue both differ in a replay check, smoke goes to the failures and fatigue to
// the known ones, and the comparison does not agree; with fatigue alone it does.
FingerprintComparison compareFingerprints(const BattleFingerprint& expected, const BattleFingerprint& actual,
                                          FingerprintCheck check, std::span<const char* const> ignored) {
    FingerprintComparison out;
    for (const BattleFingerprintPart& part : battleFingerprintParts()) {
        if (expected.*part.value == actual.*part.value) continue;
        bool skip = false;
        // Tested before the known table, so an ignored part that differs lands in neither list and
        // the report can still read "the same".
        for (const char* name : ignored) skip = skip || std::strcmp(name, part.name) == 0;
        if (skip) continue;
        if (const KnownFingerprintDifference* k = knownFingerprintDifference(part.name, check)) out.known.push_back(k);
        else out.failed.push_back(part.name);
    }
    return out;
}

std::string FingerprintComparison::report() const {
    std::string out;
    if (failed.empty() && known.empty()) return "the same";
    if (!failed.empty()) {
        out += "differ:";
        for (size_t i = 0; i < failed.size(); ++i) out += std::string(i ? ", " : " ") + failed[i];
    }
    for (const KnownFingerprintDifference* k : known) {
        // The break goes between entries only, so the text neither starts nor ends with an empty
        // line and compareFingerprintTexts can split it cleanly.
        if (!out.empty()) out += "\n";
        out += std::string("known: ") + k->part + " (" + k->why + ")";
    }
    return out;
}

// Values are bare hexadecimal without prefix or padding, with one space between parts and none at
// the end. parse relies on that space to tell where a name begins and a value stops.
std::string BattleFingerprint::describe() const {
    std::ostringstream o;
    o << std::hex;
    bool first = true;
    for (const BattleFingerprintPart& part : battleFingerprintParts()) {
        o << (first ? "" : " ") << part.name << '=' << this->*part.value;
        first = false;
    }
    return o.str();
}

// Looks each part up by name, so their order in the text does not matter. A name counts only at
// the very start or after a space.
bool BattleFingerprint::parse(const std::string& text, BattleFingerprint& out) {
    BattleFingerprint f;
    for (const BattleFingerprintPart& part : battleFingerprintParts()) {
        // The equals sign belongs to the key, so a name that merely begins another part's name is
        // not taken for it.
        const std::string key = std::string(part.name) + "=";
        size_t at = text.find(key);
        // A name that ends another part's name (none today) must not match inside it.
        while (at != std::string::npos && at != 0 && text[at - 1] != ' ') at = text.find(key, at + 1);
        if (at == std::string::npos) return false;
        const char* digits = text.c_str() + at + key.size();
        char* end = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so an earlier error
        // would otherwise look like one here.
        errno = 0;
        const unsigned long long v = std::strtoull(digits, &end, 16);
        // Refuses a value with no digits, one beyond 64 bits, and one with something stuck to it:
        // "12g" stops at the g and fails, where "12" followed by a space passes.
        if (end == digits || errno == ERANGE || (*end != ' ' && *end != '\0' && *end != '\n')) return false;
        f.*part.value = uint64_t(v);
    }
    // Copied only once every part has been read, so a failed parse leaves the caller's fingerprint
    // as it was.
    out = f;
    return true;
}

namespace {
// Empty lines are dropped, so a blank line between turns does not shift the pairing.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}
}  // namespace

// Adds to the caller's report without clearing it, so several comparisons can share one text.
bool compareFingerprintTexts(const std::string& expected, const std::string& actual, FingerprintCheck check,
                             std::string& report) {
    const std::vector<std::string> a = linesOf(expected), b = linesOf(actual);
    // Marks where a line's label ends: in "turn 1: positions=ab" it is found at 8, which leaves
    // "turn 1: " as the label and the rest for parse.
    const std::string firstPart = std::string(battleFingerprintParts().front().name) + "=";
    // Two empty texts do not hold: a run that wrote nothing must not pass as agreement.
    bool held = a.size() == b.size() && !a.empty();
    int knownLines = 0, failedLines = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const size_t atA = a[i].find(firstPart), atB = b[i].find(firstPart);
        BattleFingerprint fa, fb;
        // The searches are tested first because taking a substring from a failed search would
        // throw. The labels must match too, so one turn is never measured against another.
        if (atA == std::string::npos || atB == std::string::npos || a[i].compare(0, atA, b[i], 0, atB) != 0 ||
            !BattleFingerprint::parse(a[i].substr(atA), fa) || !BattleFingerprint::parse(b[i].substr(atB), fb)) {
            // The number counts the non-empty lines, so it can be lower than the line's place in
            // the file.
            report += "line " + std::to_string(i + 1) + " does not match: " + a[i] + " / " + b[i] + "\n";
            held = false;
            ++failedLines;
            continue;
        }
        const FingerprintComparison c = compareFingerprints(fa, fb, check);
        if (c.failed.empty() && c.known.empty()) continue;
        const std::string turn = a[i].substr(0, atA);
        // The report may span several lines; each gets the turn's label, as in "turn 3: differ:
        // smoke", so that it can be read alone.
        std::istringstream lines(c.report());
        for (std::string line; std::getline(lines, line);) report += turn + line + "\n";
        // A turn with both failures and known differences counts as failed only, so the two totals
        // never overlap.
        if (c.agrees()) ++knownLines;
        else ++failedLines;
        held = held && c.agrees();
    }
    if (a.size() != b.size())
        report += std::to_string(a.size()) + " lines against " + std::to_string(b.size()) + "\n";
    // The turns counted are those of the expected text. Lines that only the longer text has are
    // not among the differing ones, but the unequal sizes already made the result false.
    report += std::string(fingerprintCheckName(check)) + ": " + std::to_string(a.size()) + " turns, " +
              std::to_string(failedLines) + " differ, " + std::to_string(knownLines) + " differ only in known parts\n";
    return held;
}

// A part left out here would stay 0 on both sides and so agree in every check, whatever the battle
// holds.
BattleFingerprint battleStateFingerprint(const Battle& b) {
    BattleFingerprint f;
    f.positions = positionsOf(b);
    f.smoke = smokeOf(b);
    f.postures = posturesOf(b);
    f.casualties = casualtiesOf(b);
    f.ammunition = ammunitionOf(b);
    f.damage = damageOf(b);
    f.mapEdits = mapEditsOf(b);
    f.fatigue = fatigueOf(b);
    f.vehicles = vehiclesOf(b);
    f.hatches = hatchesOf(b);
    f.seats = seatsOf(b);
    f.buildings = buildingsOf(b);
    f.weapons = weaponsOf(b);
    f.units = unitsOf(b);
    return f;
}
