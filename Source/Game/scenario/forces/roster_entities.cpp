/*
 * Builds one side's entities from its roster records through a RosterEntityFactory.
 * createSideEntities sends each root record to createFrom, which picks a builder by kind and
 * recurses through formations, while SideSetup collects the rides and move orders met on the way.
 * Rides are settled only after the last record is built, because a unit may come before its
 * vehicle, and the move orders are then issued again. The shared std::rand generator is reseeded
 * from the records throughout, so the order of seeding and placing calls matters.
 */
#include "scenario/forces/roster_entities.h"

#include <algorithm>
#include <cstdlib>

#include "core/math/random.h"
#include "scenario/forces/organisation_tables.h"
#include "units/tables/squad_types.h"

// An empty headcount still gives half strength: 0 is 0.5, 3 is 0.8, and 5 or more is 1.0.
float strengthForHeadcount(int32_t headcount) { return 0.5f + 0.1f * float(std::clamp(headcount, 0, 5)); }

float placementFacing(const RosterPlacement& placement) {
    // Whole degrees are wrapped before conversion to radians, so 450 becomes 90 and then about
    // 1.57.
    return float(placement.auxA % 360u) * 3.14159265f / 180.0f;
}

namespace {

// Names the vehicle by record id because its entity may not exist yet when the unit is set up.
struct MountEntry {
    Unit* unit;
    uint64_t vehicleRecordId;
};
struct OrderEntry {
    Unit* unit;
    Vec3 position;
    float facing;
};

// What one side's set-up carries from record to record. The maps keep the order
// in which units entered them, so that a roster always boards and moves alike.
struct SideSetup {
    RosterEntityFactory& factory;
    uint32_t side;
    std::vector<MountEntry> mounts;
    std::vector<OrderEntry> orders;
};

// Gives a unit its flags and then either a ride or a move order. A null seed leaves the random
// sequence as it stands. A unit without soldiers gets none of this.
void applySetupPlacement(SideSetup& s, Unit& unit, const RosterPlacement& placement, const uint32_t* seed) {
    RosterEntityFactory& f = s.factory;
    if (!f.unitHasSoldiers(unit)) return;
    f.setHoldFire(unit, placement.holdFire != 0);
    f.setOrderFlag(unit, placement.orderFlag != 0);
    // Mode 2 means riding, with auxB holding the vehicle's record id. The unit gets no position
    // now; createSideEntities boards it or sends it walking.
    if (placement.mode == 2) {
        s.mounts.push_back({&unit, placement.auxB});
        return;
    }
    // Seeding right before resolving ties any std::rand draw made there to this record, whatever
    // was drawn earlier.
    if (seed != nullptr) std::srand(*seed);
    const Vec3 position = f.resolvePlacement(placement);
    const float facing = placementFacing(placement);
    f.orderMove(unit, position, facing);
    s.orders.push_back({&unit, position, facing});
}

EntityParams paramsOf(const RosterRecord& r, uint32_t side, const RosterEntityFactory& f) {
    EntityParams p;
    p.side = side;
    p.nation = r.nation;
    p.branch = r.branch;
    const QualityBlock& q = r.quality;
    p.experience = q.experience, p.motivation = q.motivation, p.fitness = q.fitness, p.leadership = q.leadership;
    p.equipmentQuality = q.equipmentQuality, p.supply = q.supply, p.uniformVariant = q.uniformVariant;
    p.groupByte0 = int8_t(r.groupBytes[0]);
    p.groupByte2 = int8_t(r.groupBytes[2]);
    p.groupByte1 = int8_t(r.groupBytes[1]);
    p.name = r.name;
    // A branch whose word is below 2 is replaced by the lowest branch from 0 to 9 that reaches 2.
    // If only 4 and 7 do, the unit gets 4; if none does, it keeps its own.
    if (f.branchEnableWord(r.nation, r.branch) < 2)
        for (uint32_t b = 0; b <= 9; ++b)
            if (f.branchEnableWord(r.nation, b) >= 2) {
                p.branch = b;
                break;
            }
    return p;
}

// Declared ahead because createFormationFrom and createFrom call each other. vehicleSlot is the
// enclosing formation's place for its first supply load and is null at the top level, where loads
// are not merged.
void createFrom(SideSetup& s, RosterRecord& r, Formation* formation, bool attachToFormation, Vehicle** vehicleSlot,
                int32_t& aircraftCounter);

void createVehicleFrom(SideSetup& s, RosterRecord& r, const EntityParams& p, Formation* formation,
                       Vehicle** vehicleSlot) {
    RosterEntityFactory& f = s.factory;
    Vehicle* v = f.createVehicle(r.typeRow, r.crewTeam, r.number, r.quality.vehicleState, r.vehicleFlag != 0, p);
    if (v == nullptr) return;
    r.createdEntity = v;
    if (f.isSupplyLoad(*v)) {
        if (f.carriesNothing(*v)) {
            f.removeFromBattle(*v);
            // The record must forget the removed vehicle, or the mount pass would still find it
            // through createdEntity.
            r.createdEntity = nullptr;
            return;
        }
        if (vehicleSlot != nullptr) {
            if (*vehicleSlot == nullptr) {
                *vehicleSlot = v;
            } else {
                // Supply loads of one formation become one.
                f.handOverLoad(*v, **vehicleSlot);
                // Its load has moved to the first supply vehicle, so this one leaves the battle
                // and its record is cleared as above.
                f.removeFromBattle(*v);
                r.createdEntity = nullptr;
                return;
            }
        }
    }
    if (Unit* crew = f.vehicleCrew(*v); crew != nullptr && f.unitHasSoldiers(*crew)) {
        if (r.leaderRank != 0) f.setLeaderRank(*crew, r.leaderRank);
        if (formation != nullptr) f.joinFormation(*crew, *formation);
        f.setHoldFire(*crew, r.placement.holdFire != 0);
        f.stowEquipmentIn(*crew, *v);
        // At most three orders are read, whatever the count says. They pass no seed, so they go on
        // with the sequence started by the record's seed.
        for (int32_t i = 0; i < std::clamp(r.setupOrderCount, 0, 3); ++i)
            applySetupPlacement(s, *crew, r.setupOrders[size_t(i)].placement, nullptr);
    }
    // Reseeded after the crew's orders, which may have drawn numbers, so the vehicle's place
    // depends on setupSeed alone.
    std::srand(r.setupSeed);
    f.placeVehicle(*v, f.resolvePlacement(r.placement), placementFacing(r.placement));
}

void createSquadFrom(SideSetup& s, RosterRecord& r, const EntityParams& p, Formation* formation) {
    RosterEntityFactory& f = s.factory;
    Unit* squad = f.createSquad(strengthForHeadcount(r.quality.headcount), r.typeRow, r.number, p);
    if (squad == nullptr) return;
    r.createdEntity = squad;
    if (r.leaderRank != 0) f.setLeaderRank(*squad, r.leaderRank);
    if (formation != nullptr) f.joinFormation(*squad, *formation);
    // This list holds the teams not yet sent anywhere; each team that gets its own order is erased
    // from it below.
    std::vector<Unit*> teams = f.squadTeams(*squad);
    const int32_t orders = std::clamp(r.setupOrderCount, 0, 3);
    bool split = false;
    // The squad splits only if all its orders have a code of 2 or more. A single lower code sets
    // all of them aside, and the squad goes to the record's placement as a whole.
    bool allCodesSplit = orders > 0;
    for (int32_t i = 0; i < orders; ++i) allCodesSplit = allCodesSplit && r.setupOrders[size_t(i)].code >= 2;
    if (allCodesSplit) {
        for (int32_t i = 0; i < orders; ++i) {
            const SetupOrder& o = r.setupOrders[size_t(i)];
            Unit* team = nullptr;
            // Code 2 takes the second of the teams still in the list, and codes 3 to 6 ask the
            // factory for a fixed team. Higher codes name no team and are skipped.
            if (o.code == 2) {
                team = teams.size() > 1 ? teams[1] : nullptr;
                if (team != nullptr) f.setTeamMode(*team, 2);
            } else if (o.code <= 6) {
                team = f.squadTeamForSetupCode(*squad, o.code);
            }
            // A team that already has an order is no longer in the list, so a second order for it
            // is dropped.
            auto it = std::find(teams.begin(), teams.end(), team);
            if (team == nullptr || it == teams.end()) continue;
            applySetupPlacement(s, *team, o.placement, nullptr);
            teams.erase(it);
            split = true;
        }
    }
    // Teams sent elsewhere leave the rest of the squad to its own place.
    if (!split) applySetupPlacement(s, *squad, r.placement, &r.setupSeed);
    else if (!teams.empty()) applySetupPlacement(s, *teams.front(), r.placement, &r.setupSeed);
}

void createFormationFrom(SideSetup& s, RosterRecord& r, const EntityParams& p, Formation* parentFormation,
                         bool attachToFormation) {
    RosterEntityFactory& f = s.factory;
    if (!r.hasActiveLeaf()) return;
    const FormationTemplateRow& t = formationTemplate(r.typeRow);
    Formation* own = nullptr;
    // Without children or with echelon 0 no formation is made. The children are still built but
    // join nothing, not even the formation above, and any artillery among them is left out.
    if (!r.children.empty() && t.echelon != 0) {
        FormationSpec spec;
        spec.side = s.side, spec.nation = p.nation, spec.branch = p.branch, spec.templateRow = r.typeRow;
        spec.echelon = t.echelon, spec.number = r.number, spec.name = r.name;
        spec.secondNumber = r.groupBytes[2];
        // The first child's removed flag alone decides whether the formation counts as having no
        // headquarters.
        spec.noHeadquarters = r.children.front()->removed != 0;
        own = f.createFormation(spec);
    }
    // Aircraft numbering and the supply slot start afresh for each formation and are shared by its
    // direct children.
    int32_t aircraftCounter = 0;
    Vehicle* supplies = nullptr;
    for (auto& child : r.children) createFrom(s, *child, own, own != nullptr, &supplies, aircraftCounter);
    if (attachToFormation && own != nullptr && parentFormation != nullptr) f.setFormationParent(*own, *parentFormation);
    // Runs after all children are built, when the slot holds the merged load. The record keeps its
    // pointer to the vehicle, but the mount pass turns supply loads away.
    if (own != nullptr && supplies != nullptr && f.formationsTakeSupplyVehicles(s.side)) {
        f.shareAmmunitionFrom(*own, *supplies);
        f.removeFromBattle(*supplies);
    }
}

void createFrom(SideSetup& s, RosterRecord& r, Formation* formation, bool attachToFormation, Vehicle** vehicleSlot,
                int32_t& aircraftCounter) {
    if (r.removed) return;
    RosterEntityFactory& f = s.factory;
    // Has to come before the children are built, since it writes the placement mode and vehicle id
    // that applySetupPlacement reads.
    if (r.kind == kElementFormation && r.newFlag) assignInfantryToTransports(f, r);
    // Each record starts from its own seed, so adding or removing another record does not shift
    // the random draws made for this one.
    std::srand(r.seed);
    const EntityParams p = paramsOf(r, s.side, f);
    switch (r.kind) {
        case kElementFormation: createFormationFrom(s, r, p, formation, attachToFormation); break;
        case kElementVehicle: createVehicleFrom(s, r, p, formation, vehicleSlot); break;
        case kElementSquad: createSquadFrom(s, r, p, formation); break;
        case kElementTeam: {
            Unit* team = f.createTeam(strengthForHeadcount(r.quality.headcount), r.typeRow, r.number, p);
            if (team == nullptr) break;
            r.createdEntity = team;
            if (r.leaderRank != 0) f.setLeaderRank(*team, r.leaderRank);
            if (formation != nullptr) f.joinFormation(*team, *formation);
            applySetupPlacement(s, *team, r.placement, &r.setupSeed);
            break;
        }
        case kElementMinefield:
            r.createdEntity = f.createMinefield(r.typeRow, p, r.placement.x, r.placement.y);
            break;
        case kElementIed: {
            const Vec3 at(r.placement.x, r.placement.y, f.groundHeight(r.placement.x, r.placement.y));
            r.createdEntity = f.createIed(r.typeRow, p, at);
            break;
        }
        case kElementArtillery:
            // Off-map artillery answers to a formation's observers; on its own it has nobody to call it.
            if (formation != nullptr)
                if (void* battery = f.createBattery(strengthForHeadcount(r.quality.headcount), r.typeRow,
                                                    !attachToFormation, p))
                    f.addSupportAsset(*formation, battery);
            break;
        case kElementAircraft:
            // The counter advances even when the factory returns null, so later aircraft keep
            // their numbers. Without a formation the aircraft is created but not attached as a
            // support asset.
            if (void* aircraft = f.createAircraft(r.typeRow, aircraftCounter++, p); aircraft && formation)
                f.addSupportAsset(*formation, aircraft);
            break;
        case kElementFortification:
            f.createFortification(placementFacing(r.placement), r.typeRow, p, f.resolvePlacement(r.placement));
            break;
        default: break;  // option groups without a choice and unknown kinds make nothing
    }
}

// Marks removed records as well. It has to run before creation, because paramsOf copies the byte
// into each entity's parameters.
void setGroupByte1Tree(RosterRecord& r) {
    r.groupBytes[1] = 1;
    for (auto& c : r.children) setGroupByte1Tree(*c);
}

struct TransportCandidate {
    RosterRecord* record;
    uint32_t soldiers;
    float load;
};

}  // namespace

// Seats a formation's direct infantry children in its vehicles, first fit in child order. Clearing
// newFlag makes this happen once, so a later set-up from the same records keeps the rides already
// written.
void assignInfantryToTransports(RosterEntityFactory& f, RosterRecord& formation) {
    if (formation.removed || !formation.newFlag || formation.children.empty()) return;
    formation.newFlag = 0;
    std::vector<TransportCandidate> riders;
    struct Transport {
        RosterRecord* record;
        uint32_t seats;
        float capacity;
        bool loaded;
    };
    std::vector<Transport> transports;
    for (auto& c : formation.children) {
        if (c->removed) continue;
        if (c->kind == kElementTeam) {
            riders.push_back({c.get(), f.teamSoldiers(c->typeRow), f.teamLoad(c->typeRow, c->nation)});
        } else if (c->kind == kElementSquad) {
            // A squad rides as a whole, so the soldiers and loads of all its teams are added up
            // and must fit one vehicle.
            TransportCandidate squad{c.get(), 0, 0.0f};
            for (uint32_t team : squadTypeRow(c->typeRow).teamTypes)
                if (team != 0) squad.soldiers += f.teamSoldiers(team), squad.load += f.teamLoad(team, c->nation);
            riders.push_back(squad);
        } else if (c->kind == kElementVehicle && (c->quality.vehicleState == 3 || c->quality.vehicleState == 4)) {
            // Seats and capacity are running remainders that shrink as riders are assigned. Only
            // vehicles in state 3 or 4 are offered as transports.
            transports.push_back({c.get(), f.vehicleSeats(c->typeRow, c->crewTeam), f.vehicleLoadCapacity(c->typeRow),
                                  false});
        }
    }
    for (Transport& t : transports) {
        for (auto it = riders.begin(); it != riders.end();) {
            // A vehicle takes at most one rider that has a load, besides any number without one
            // that the seats allow. With 10 seats a squad of 8 leaves 2, so a team of 3 waits for
            // the next vehicle while a team of 2 still boards.
            const bool fits = it->soldiers <= t.seats && it->load <= t.capacity && !(it->load > 0 && t.loaded);
            if (!fits) {
                ++it;
                continue;
            }
            it->record->placement.mode = 2;
            // A vehicle without a registered id is written as 0, which the mount pass reads as no
            // vehicle.
            it->record->placement.auxB = t.record->id == kUnregisteredRecordId ? 0u : uint32_t(t.record->id);
            t.seats -= it->soldiers;
            t.capacity -= it->load;
            t.loaded = t.loaded || it->load > 0;
            // An assigned rider leaves the list so that no second vehicle claims it. Riders left
            // at the end keep their own placement.
            it = riders.erase(it);
        }
    }
}

void createSideEntities(RosterEntityFactory& factory, uint32_t side,
                        const std::vector<std::unique_ptr<RosterRecord>>& records, bool markAll) {
    SideSetup s{factory, side, {}, {}};
    // Pointers from an earlier set-up are cleared in all records before anything is built, so the
    // mount pass cannot pick up an entity of the previous run.
    for (const auto& r : records) {
        r->clearCreatedEntities();
        if (markAll) setGroupByte1Tree(*r);
    }
    for (const auto& r : records) {
        int32_t aircraftCounter = 0;
        createFrom(s, *r, nullptr, false, nullptr, aircraftCounter);
    }
    RosterRecordRegistry& registry = RosterRecordRegistry::instance();
    for (const MountEntry& m : s.mounts) {
        RosterRecord* vr = (m.vehicleRecordId != 0 && m.vehicleRecordId != kUnregisteredRecordId)
                               ? registry.find(m.vehicleRecordId)
                               : nullptr;
        // createdEntity is a void pointer, so the kind is checked before the cast. It is null when
        // creation failed or a supply load was dropped.
        Vehicle* v = (vr != nullptr && !vr->removed && vr->kind == kElementVehicle)
                         ? static_cast<Vehicle*>(vr->createdEntity)
                         : nullptr;
        // boardVehicle comes last because it changes state; the tests before it turn away vehicles
        // that are out of play, carry supplies or belong to another side.
        if (v != nullptr && !factory.vehicleOutOfPlay(*v) && !factory.isSupplyLoad(*v) &&
            factory.vehicleSide(*v) == factory.unitSide(*m.unit) && factory.boardVehicle(*m.unit, *v))
            continue;
        // No ride: the unit walks to where its vehicle was to stand.
        const Vec3 target = vr != nullptr ? factory.resolvePlacement(vr->placement) : factory.unitCentroid(*m.unit);
        // When no vehicle record was found, the target is the unit's own centroid, so it is
        // ordered to where it already stands.
        factory.orderMove(*m.unit, target, 0.0f);
    }
    // Uses the stored positions instead of resolving the placements again, so the targets match
    // the first orders exactly.
    for (const OrderEntry& o : s.orders) factory.orderMove(*o.unit, o.position, o.facing);
    factory.afterSideSetup(side);
    // The set-up leaves the shared generator on a seed from the roster. Reseeding from the time
    // keeps later std::rand users from repeating the same sequence in each battle.
    std::srand(timeMixedSeed());
}
