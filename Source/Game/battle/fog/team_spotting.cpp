// The battle's sighting pass over one team. The chance of an eye is worked out
// before its line of sight, which is asked only when the draw falls below it;
// a spotting ends the tests of an object at once, and an object standing in the
// first observer's cell is spotted without a test.
#include "battle/fog/team_spotting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/phase_table.h"
#include "core/math/random.h"
#include "journal/battle_environment.h"
#include "map/build/flavor_types.h"
#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "soldiers/combat/soldier_concealment.h"
#include "soldiers/object/vision_devices.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "structures/fieldworks/trench.h"
#include "structures/flavor_object.h"
#include "units/combat/combatant.h"
#include "units/team/team.h"
#include "units/unit_environment.h"
#include "vehicles/vehicle.h"
#include "weapons/vision/sighting.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr float kSpottingTwoPi = 6.28318530717959f;
constexpr uint32_t kSpottingBattleKind = 2;
// A target reference of this kind or above names nothing.
constexpr uint32_t kFirstNoTargetKind = 8;
// Soldier states in which he is busy fighting.
constexpr int32_t kEngagingStateA = 3, kEngagingStateB = 4;
// Farther apart than this (squared, metres) no two points share a map cell,
// not even a building's storey cell.
constexpr float kSameCellReachSq = 64.0f * 64.0f;
// Hidden works within this squared distance of a contact are found with it.
constexpr float kWorksNearContactSq = 144.0f;
// A trench is looked for as a low thing (eye-height class 1) by this factor.
constexpr uint32_t kTrenchHeightClass = 1;
constexpr float kTrenchRangeFactor = 400.0f;
// A known object's reach is this much longer (and never longer).
constexpr float kKnownReachFactor = 1.05f;
// The shortcuts' bounds are widened by a few parts in a million, so that no
// rounding of the exact figures (worked partly in double precision) can carry
// them past the bound.
constexpr float kShortcutSlack = 1.00001f;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
// The battle keeps no temperature: the sights work as on a temperate day.
constexpr float kTemperateFahrenheit = 60.0f;
constexpr float kNoObserverHearingBound = std::numeric_limits<float>::infinity();

// A vehicle's size class seen hull down: the eye-height class of its upper part.
uint32_t hullDownTier(uint32_t sizeClass) {
    if (sizeClass < 2) return 0;
    if (sizeClass <= 3) return sizeClass - 1;
    return 2;
}

float spottingDistance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return std::sqrt(d.dot(d));
}

// Where an observer's sight lines start: a rider looks from his vehicle's
// place at his own height.
Vec3 observerEyePoint(const ObserverRecord& o) {
    Vec3 eyePoint = o.position;
    if (o.vehicle) {
        eyePoint.x = o.vehicle->WorldObject::position.x;
        eyePoint.y = o.vehicle->WorldObject::position.y;
    }
    return eyePoint;
}

// What an observer brings to the test of one object at the bearing and
// distance from the team's eye point, with his draw: his state, activity and
// vehicle, how well he looks that way, and his attention as it is.
SightingQuery observerSightingQuery(const ObserverRecord& o, float bearing, float distance, float draw,
                                    float ambientLight) {
    SightingQuery q;
    q.stateFlag = o.stateFlag;
    q.lowState = o.lowState;
    q.moving = o.moving;
    q.activityClass = o.activityClass;
    q.observerInVehicle = o.vehicle != nullptr;
    q.observerVehicleSpeed = o.vehicleSpeed;
    q.distance = distance;
    const float offset = std::fabs(wrapSightingAngle(o.heading - bearing));
    q.bearingFactor = sightingBearingFactor(offset, o.closedUp != 0, o.moving != 0);
    q.ambientLight = ambientLight;
    q.draw = draw;
    q.attention = o.attention;
    return q;
}

}  // namespace

float spottingDraw() { return float(double(battleRand()) * 4.656613e-10); }

TeamSpotting::TeamSpotting(Battle& b) : battle(b) {
    if (!teamContactSpotter()) installTeamContactSpotter(this);
}

TeamSpotting::~TeamSpotting() {
    if (teamContactSpotter() == this) installTeamContactSpotter(nullptr);
}

float battleVisualRange(const Battle& battle, const SightClassRow& row, float ambientLight, bool clamp) {
    const int32_t weather = battle.mission.weather;
    return ::visualRangeForClass(row, missionWeatherVisibility(weather, false), missionWeatherVisibility(weather, true),
                                 ambientLight, clamp);
}

float battleVisualRange(const Battle& battle, uint32_t sightClass, bool clamp) {
    return battleVisualRange(battle, sightClassRow(sightClass), battleAmbientLight(battle), clamp);
}

bool battleWithinVisualRange(const Battle& battle, const Vec3& from, const Vec3& to, uint32_t sightClass, bool clamp) {
    const float r = battleVisualRange(battle, sightClass, clamp);
    const Vec3 d = to - from;
    return d.dot(d) <= r * r;
}

float TeamSpotting::visualRangeForClass(const SightClassRow& row, float ambientLight, bool clamp) const {
    return battleVisualRange(battle, row, ambientLight, clamp);
}

float TeamSpotting::visualRangeForClass(uint32_t sightClass, bool clamp) const {
    return battleVisualRange(battle, sightClass, clamp);
}

float TeamSpotting::eyeReach(uint32_t sightClass, float ambientLight) {
    const int32_t weather = battle.mission.weather;
    const uint32_t generation = weatherVisibilityGeneration();
    if (!reaches.valid || reaches.weather != weather || reaches.light != ambientLight ||
        reaches.lookupGeneration != generation) {
        for (uint32_t k = 0; k < kSightClassCount; ++k)
            reaches.reach[k] = visualRangeForClass(sightClassTable[k], ambientLight, false);
        reaches.valid = true;
        reaches.weather = weather;
        reaches.light = ambientLight;
        reaches.lookupGeneration = generation;
    }
    // Classes outside the table read row 0, as sightClassRow does.
    return reaches.reach[sightClass < kSightClassCount ? sightClass : 0];
}

bool TeamSpotting::spottingAllowed() const { return battle.phaseRow().kind != 0; }

uint32_t TeamSpotting::gameTime() const { return battleEnv().gameTime(); }

bool TeamSpotting::ownSideExcluded(uint32_t side) const {
    const UnitEnvironment& env = unitEnv();
    return teamWorld().allVisible() || (side != env.localSide() && env.playMode() < 2);
}

bool TeamSpotting::spot(Team& team, bool incremental, ReportChanges* changes) {
    observerScratch.clear();
    collectObservers(team, observerScratch);
    if (observerScratch.empty()) return false;
    reportChanges = changes;
    updateTeamContacts(observerScratch, incremental, team.contacts, team.sightings);
    // The vehicle the team rides is known to it.
    for (Soldier* s : team.soldiers) {
        if (!s || !s->isInAction()) continue;
        if (Vehicle* v = s->vehicle()) {
            team.contacts.insert(v);
            if (auto it = team.sightings.find(v); it != team.sightings.end()) {
                noteReportChange(v, true, it->second);
                team.sightings.erase(it);
            }
        }
    }
    reportChanges = nullptr;
    return true;
}

void TeamSpotting::collectObservers(const Team& team, std::vector<ObserverRecord>& out) const {
    out.clear();
    const MapCell* firstCell = nullptr;
    for (Soldier* s : team.soldiers) {
        if (!s || !s->isInAction()) continue;
        const MapCell* cell = s->mapCell();
        if (!out.empty() && !s->isInsideVehicle() && cell != firstCell) continue;
        if (out.empty()) firstCell = cell;
        out.emplace_back();
        fillObserverRecord(*s, out.back());
    }
}

void TeamSpotting::fillObserverRecord(const Soldier& s, ObserverRecord& o) const {
    o = ObserverRecord{};
    o.stateFlag = soldierStateRow(s.state).has(kStateBinoculars) ? 1 : 0;
    o.lowState = (s.state == kEngagingStateA || s.state == kEngagingStateB) ? 1 : 0;
    o.vehicle = s.vehicle();
    if (o.vehicle) {
        Vec3 v;
        o.vehicle->velocity(v);
        o.vehicleSpeed = std::sqrt(v.dot(v));
        o.moving = o.vehicle->isMoving() ? 1 : 0;
        o.closedUp = o.vehicle->isArmoured() ? 1 : 0;
    } else {
        o.moving = s.isMoving() ? 1 : 0;
    }
    o.activityClass = s.speedClass(false);
    o.side = s.side();
    o.heading = s.heading();
    o.position = s.combatantPosition();
    o.heightClass = s.exposureLevel();
    o.target = s.target;
    o.attention = soldierLevelValue(s.level, kLevelFirstSpotting);
    o.hearing = soldierLevelValue(s.level, kLevelSecondSpotting) * (o.vehicle ? (o.closedUp ? 0.0f : 0.2f) : 1.0f);
    o.speaker = const_cast<Soldier*>(&s);
    if (!ownOptics) {
        // The naked eye, all round; the bearing factor weighs what lies aside.
        o.eyeCount = 1;
        o.eyes[0] = ObserverEye{};
        return;
    }
    // One eye for each of his sights, in the order of their numbers.
    VisionDevices devices;
    s.collectVisionDevices(devices);
    const SightingConditions conditions{battleAmbientLight(battle), kTemperateFahrenheit};
    o.eyeCount = 0;
    for (uint32_t d : devices) {
        if (o.eyeCount == ObserverRecord::kMaxEyes) break;
        o.eyes[o.eyeCount++] = observerEye(d, s.level, conditions);
    }
}

ObserverEye observerEye(uint32_t device, uint32_t level, const SightingConditions& conditions) {
    const OpticsDevice& row = opticsDevice(device);
    const uint32_t kind = row.visionKind < kVisionKinds ? row.visionKind : 0;
    const VisionKind& vision = visionKindTable[kind];
    ObserverEye eye;
    // Worked in double precision, so that an all-round sight's half width is
    // exactly the pi the bearings are wrapped into.
    eye.directionOffset = float(double(row.facingDeg) * kDegreesToRadians);
    eye.halfWidth = float(double(row.arcWidthDeg) * kDegreesToRadians * 0.5);
    eye.newRangeFactor = sightingFactor(kind, level, false, conditions);
    eye.knownRangeFactor = sightingFactor(kind, level, true, conditions);
    eye.fieldFactor = vision.arcFactor;
    eye.sightClass = vision.opticsClass;
    return eye;
}

void TeamSpotting::collectSpottingCandidates(uint32_t side, bool incremental, ContactSet& contacts,
                                             const ContactAddressSet& held, std::vector<Combatant*>& out) const {
    out.clear();
    const bool ownExcluded = ownSideExcluded(side);
    const bool inBattle = battle.phaseRow().kind == int32_t(kSpottingBattleKind);
    const auto eligible = [&](const Combatant& c) { return c.side() == side ? !ownExcluded : inBattle; };
    for (Soldier* s : battle.primarySoldiers) {
        if (!s || !eligible(*s)) continue;
        if (s->isInsideVehicle()) {
            // A passenger is seen with his vehicle; while it moves he is
            // lost with it.
            const Vehicle* v = s->vehicle();
            if (incremental && v && v->isMoving() && held.contains(s)) contacts.erase(s);
            continue;
        }
        if (incremental) {
            if (!s->isMoving()) continue;
            if (held.contains(s)) contacts.erase(s);
        }
        out.push_back(s);
    }
    for (Vehicle* v : battle.primaryVehicles) {
        if (!v || !eligible(*v)) continue;
        if (incremental) {
            if (!v->isMoving()) continue;
            if (held.contains(v)) contacts.erase(v);
        }
        out.push_back(v);
    }
}

void TeamSpotting::updateTeamContacts(std::vector<ObserverRecord>& observers, bool incremental,
                                      ContactSet& contacts, CombatantMap<Sighting>& lastSeen) {
    if (observers.empty()) return;
    const Vec3 eyePoint = observers.front().position;
    const MapCell* observerCell = battle.map ? &battle.map->cellAt(eyePoint) : nullptr;
    const uint32_t side = observers.front().side;
    // A full pass starts from an empty contact set: the old one is moved
    // aside. What the team knew is asked of an address-ordered copy.
    ContactSet previous;
    if (!incremental) previous.swap(contacts);
    surveyObservers(observers, survey);
    knownBefore.assign(incremental ? contacts : previous);
    collectSpottingCandidates(side, incremental, contacts, knownBefore, candidates);
    // Each object comes once, and each was taken out of the contacts above
    // (a full pass starts from none): none is a contact as its turn comes,
    // and its report is where it was when the pass began. Only a list that
    // named an object twice needs the sets asked as they stand.
    const bool distinct = combatantsDistinct(candidates, distinctScratch);
    if (distinct) reportsBefore.assign(lastSeen);
    const uint32_t now = gameTime();
    const bool inBattle = battle.phaseRow().kind == int32_t(kSpottingBattleKind);
    const float largestSoldierArea = soldierLargestExposureArea();

    // Nothing below moves the ground or a building: each man's eye and each
    // object is placed once for all the lines asked between them.
    const BattleSightEndsHeld endsHeld(battle);
    for (Combatant* c : candidates) {
        if (!distinct && contacts.count(c)) continue;
        const bool known = knownBefore.contains(c);
        const bool enemy = c->side() != side;
        auto seen = distinct ? reportsBefore.find(c, lastSeen) : lastSeen.find(c);
        // A report stays recent for a minute after it was made.
        const bool recent = known || (seen != lastSeen.end() && isRecentReport(seen->second.time, now));
        const Vec3 at = c->position();
        // Only what stands close by can share the first observer's cell.
        const Vec3 apart = at - eyePoint;
        const float apartSq = apart.dot(apart);
        const float d = std::sqrt(apartSq);
        const bool mayShareCell = apartSq < kSameCellReachSq;
        const MapCell* targetCell = mayShareCell ? c->mapCell() : nullptr;
        SpotResult result;
        if (observerCell && targetCell && targetCell->number == observerCell->number)
            result = SpotResult::Spotted;
        else
            result = spotCombatant(observers, survey, eyePoint, *c, at, d, known, recent, enemy);
        // A soldier beyond the best hearing of the largest exposure is not
        // heard; his own exposure need not be asked.
        const bool mayBeHeard = c->kind != CombatantKind::Soldier || !(survey.bestHearing * largestSoldierArea < d);
        if (result == SpotResult::NotSeen && mayBeHeard) {
            const float area = c->exposureArea();
            for (const ObserverRecord& o : observers)
                if (o.hearing * area >= d) {
                    result = SpotResult::Detected;
                    break;
                }
        }
        if (result == SpotResult::Spotted) {
            if (c->concealment != 0 && enemy)
                c->nearestObserverRange = std::min(c->nearestObserverRange, d);
            else
                addSpottedContact(*c, contacts, lastSeen, seen, enemy);
            continue;
        }
        if (result == SpotResult::Detected && seen != lastSeen.end()) {
            noteReportChange(c, true, seen->second);
            seen->second = Sighting{at, now};
            continue;
        }
        if (result == SpotResult::NotSeen && !known) continue;
        // Lost, or heard where it was not known: its report is kept.
        if (!inBattle) continue;
        if (lastSeen.try_emplace(c, Sighting{at, now}).second) noteReportChange(c, false, Sighting{});
        if (enemy && c->sightingLevel == 0) c->sightingLevel = 1;
    }

    // Passengers go with their vehicles: an own vehicle joins with its own
    // men aboard; an enemy aboard a vehicle that is no contact is not one either.
    std::vector<Combatant*> leaving, joining;
    for (Combatant* c : contacts) {
        Soldier* s = c->asSoldier();
        Vehicle* v = s ? s->vehicle() : nullptr;
        if (!v) continue;
        if (s->side() == side)
            joining.push_back(v);
        else if (!contacts.count(v))
            leaving.push_back(c);
    }
    for (Combatant* c : leaving) contacts.erase(c);
    for (Combatant* c : joining) contacts.insert(c);

    revealHiddenWorks(observers, contacts, incremental);
}

bool TeamSpotting::spotStaticObject(std::vector<ObserverRecord>& observers, const Vec3& objectPoint,
                                    uint32_t heightClass, float rangeFactor) {
    if (observers.empty()) return false;
    const Vec3 eyePoint = observers.front().position;
    const float dx = objectPoint.x - eyePoint.x, dy = objectPoint.y - eyePoint.y;
    float bearing = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
    if (bearing < 0.0f) bearing += kSpottingTwoPi;
    const float distance = spottingDistance(objectPoint, eyePoint);
    const float light = battleAmbientLight(battle);
    for (ObserverRecord& o : observers) {
        SightingQuery q = observerSightingQuery(o, bearing, distance, spottingDraw(), light);
        q.attention = o.attention * rangeFactor * (o.target.kind < kFirstNoTargetKind ? 0.5f : 1.0f);
        for (uint32_t e = 0; e < std::min(o.eyeCount, ObserverRecord::kMaxEyes); ++e) {
            const ObserverEye& eye = o.eyes[e];
            q.visibility = 1.0f;
            const float looks = o.heading + eye.directionOffset;
            if (std::fabs(wrapSightingAngle(bearing - looks)) > eye.halfWidth) continue;
            if (trySighting(q, o, eye, nullptr, 1.0f, objectPoint, heightClass) && q.identified) return true;
        }
    }
    return false;
}

void TeamSpotting::revealHiddenWorks(std::vector<ObserverRecord>& observers, const ContactSet& contacts,
                                     bool incremental) {
    if (observers.empty() || battle.phaseRow().kind != int32_t(kSpottingBattleKind)) return;
    const size_t drawn = std::min(size_t(double(spottingDraw()) * double(observers.size())), observers.size() - 1);
    const uint32_t side = observers[drawn].side;
    std::vector<ObserverRecord> looking(1, observers[drawn]);
    const uint32_t now = gameTime();
    const auto nearContact = [&](const Vec3& at) {
        for (const Combatant* c : contacts) {
            const Vec3 d = c->position() - at;
            if (d.dot(d) <= kWorksNearContactSq) return true;
        }
        return false;
    };
    bool revealed = false;
    for (Trench* t : battle.trenches) {
        if (!t || t->side == side) continue;
        if (t->spottedTime >= 0 && uint32_t(t->spottedTime) <= now) continue;
        const Vec3 at = t->WorldObject::position;
        if (nearContact(at) ||
            (!incremental && spotStaticObject(looking, at, kTrenchHeightClass, kTrenchRangeFactor))) {
            t->markSpotted();
            revealed = true;
        }
    }
    for (FlavorObject* f : battle.flavorObjects) {
        if (!f || f->side == side || f->side > 1 || f->revealedAt >= 0) continue;
        const FlavorObjectType& row = flavorTypeRow(f->type);
        const Vec3 at = f->position;
        // A work that blocks sight would hide itself from a line that ends
        // inside it: the line goes to the first eye height above its top.
        uint32_t heightClass = std::min(f->sightHeightClass(), kEyeHeightClassCount - 1);
        if (row.blocksSight)
            while (heightClass + 1 < kEyeHeightClassCount && eyeHeightTable[heightClass] <= row.height) ++heightClass;
        const float sightRange = f->sightRange();
        if (nearContact(at) ||
            (!incremental && sightRange > 0.0f && spotStaticObject(looking, at, heightClass, sightRange))) {
            f->reveal();
            revealed = true;
        }
    }
    if (revealed && battle.map) battle.map->clearSquareCaches();
}

void TeamSpotting::surveyObservers(const std::vector<ObserverRecord>& observers, ObserverSurvey& out) {
    out.light = battleAmbientLight(battle);
    out.fieldFactor = 1.0f;
    out.ignoresLight = 0;
    out.bestHearing = 0.0f;
    out.eyes.clear();
    for (const ObserverRecord& o : observers) {
        // A negative hearing (none should be) would upset the bound: taken
        // as infinite, it leaves the shortcut off.
        out.bestHearing = o.hearing >= 0.0f ? std::max(out.bestHearing, o.hearing) : kNoObserverHearingBound;
        for (uint32_t e = 0; e < std::min(o.eyeCount, ObserverRecord::kMaxEyes); ++e) {
            const ObserverEye& eye = o.eyes[e];
            out.eyes.push_back({o.attention * std::max(eye.newRangeFactor, eye.knownRangeFactor),
                                eyeReach(eye.sightClass, out.light)});
            out.fieldFactor = std::max(out.fieldFactor, eye.fieldFactor);
            if (sightClassRow(eye.sightClass).ignoresLight) out.ignoresLight = 1;
        }
    }
}

float TeamSpotting::ObserverSurvey::farthest(float targetRange) const {
    float far = 0.0f;
    for (const EyeReach& eye : eyes) far = std::max(far, std::min(eye.factor * targetRange, eye.reach));
    return far;
}

SpotResult TeamSpotting::spotCombatant(std::vector<ObserverRecord>& observers, const Vec3& eyePoint, Combatant& target,
                                       bool known, bool recent, bool enemy) {
    ObserverSurvey looks;
    surveyObservers(observers, looks);
    const Vec3 p = target.position();
    return spotCombatant(observers, looks, eyePoint, target, p, spottingDistance(p, eyePoint), known, recent, enemy);
}

SpotResult TeamSpotting::spotCombatant(std::vector<ObserverRecord>& observers, const ObserverSurvey& survey,
                                       const Vec3& eyePoint, Combatant& target, const Vec3& p, float distance,
                                       bool known, bool recent, bool enemy) {
    const uint8_t targetMoving = target.isMoving() ? 1 : 0;
    const Vehicle* targetVehicle = target.asVehicle();
    // A soldier's exact range reads the ground under him; until an observer
    // needs it, the range in the open stands for it.
    const Soldier* targetSoldier = target.asSoldier();
    const float rangeBound = targetSoldier ? targetSoldier->sightingRangeBound() : target.sightingRange();
    const auto ridesInIt = [&](const ObserverRecord& o) { return o.vehicle && o.vehicle == targetVehicle; };
    const bool someoneRidesIt = targetVehicle && std::any_of(observers.begin(), observers.end(), ridesInIt);

    // Beyond the farthest reach any eye of any observer could have, nothing
    // is tested (the draws are made all the same, so that the sequence of
    // draws does not depend on the shortcut). An eye reaches no farther than
    // the weather and the light let its class see. A man riding the object
    // sees it at once, however far the team's eye point is.
    const float farthest = survey.farthest(rangeBound);
    if (!someoneRidesIt && !(distance < farthest * kKnownReachFactor * kShortcutSlack)) {
        for (size_t i = 0; i < observers.size(); ++i) (void)spottingDraw();
        return SpotResult::NotSeen;
    }

    // The best chance any observer's eye could have: the most alert observer
    // looking straight at it in full light with a clear view. An observer whose
    // draw is not below it cannot make the object out and is passed by.
    SightingQuery bound;
    bound.stateFlag = 1;
    bound.targetMoving = targetMoving;
    bound.moving = known ? 1 : 0;  // a known object's chance is higher on the steeper curve
    bound.distance = distance;
    bound.range = farthest;
    bound.lightFactor = std::max(1.0f, survey.light);
    bound.known = known ? 1 : 0;
    bound.recent = recent ? 1 : 0;
    bound.fieldFactor = survey.fieldFactor;
    bound.ignoresLight = survey.ignoresLight;
    // The ceiling is quicker than the chance. Where it is not close above the
    // chance (a known object's is 1), the chance itself is worked out for the
    // first draw below the ceiling.
    const float ceiling = bound.detectionChanceCeiling() * kShortcutSlack;
    float bestPossible = known || ceiling > SightingQuery::kTightChanceCeiling ? -1.0f : 1.0f;

    float bearing = -1.0f;  // worked out for the first observer who needs it
    uint32_t heightClass = 0;
    float targetRange = rangeBound;
    SpotResult result = SpotResult::NotSeen;
    for (ObserverRecord& o : observers) {
        const float draw = spottingDraw();
        const bool rides = ridesInIt(o);
        if (!rides) {
            if (draw >= ceiling) continue;
            if (bestPossible < 0.0f) bestPossible = bound.detectionChance() * kShortcutSlack;
            if (draw >= bestPossible) continue;
            // Most draws that come this far ask the line: its slot comes from
            // memory while the chance is worked out.
            battleSightLineAhead(battle, observerEyePoint(o), p);
        }
        if (bearing < 0.0f) {
            const float dx = p.x - eyePoint.x, dy = p.y - eyePoint.y;
            bearing = (dx == 0.0f && dy == 0.0f) ? 0.0f : std::atan2(dy, dx);
            if (bearing < 0.0f) bearing += kSpottingTwoPi;
            heightClass = target.exposureLevel();
            if (targetSoldier) targetRange = target.sightingRange();
        }
        SightingQuery q = observerSightingQuery(o, bearing, distance, draw, survey.light);
        if (o.target.kind < kFirstNoTargetKind && !target.matchesTargetRef(o.target)) q.attention *= 0.5f;
        q.targetMoving = targetMoving;
        q.known = known ? 1 : 0;
        q.recent = recent ? 1 : 0;
        for (uint32_t e = 0; e < std::min(o.eyeCount, ObserverRecord::kMaxEyes); ++e) {
            const ObserverEye& eye = o.eyes[e];
            q.visibility = 1.0f;
            if (!rides) {
                const float looks = o.heading + eye.directionOffset;
                if (std::fabs(wrapSightingAngle(bearing - looks)) > eye.halfWidth) continue;
                if (!trySighting(q, o, eye, &target, targetRange, p, heightClass)) continue;
            }
            // The eye saw it. One's own are known at a look.
            if (o.side == target.side()) return SpotResult::Spotted;
            SpotResult res = SpotResult::Spotted;
            const float f = identificationFactor;
            if (f < 1.0f && enemy) {
                q.bestChance = ((1.0f - f) * q.bestChance + f) * q.bestChance;
                if (q.draw >= q.bestChance) res = SpotResult::Detected;
            }
            if (res == SpotResult::Spotted && !q.identified) res = SpotResult::Detected;
            result = res;
            if (res == SpotResult::Spotted) {
                o.speaker = nullptr;
                return res;
            }
        }
    }
    return result;
}

bool TeamSpotting::trySighting(SightingQuery& q, const ObserverRecord& o, const ObserverEye& eye, Combatant* target,
                               float targetRange, const Vec3& targetPoint, uint32_t targetHeightClass) {
    const SightClassRow& row = sightClassRow(eye.sightClass);
    q.fieldFactor = eye.fieldFactor;
    q.rangeFactor = q.known ? eye.knownRangeFactor : eye.newRangeFactor;
    q.lightFactor = sightingLightFactor(row, q.distance, q.ambientLight);
    q.ignoresLight = row.ignoresLight;
    const float maxRange = eyeReach(eye.sightClass, q.ambientLight);
    const auto workRange = [&] {
        float r = q.rangeFactor * q.attention;
        if (target) r *= targetRange * q.visibility;
        q.range = std::min(r, maxRange);
    };
    workRange();
    float chance = q.detectionChance();
    if (q.draw >= chance) return false;

    const Vec3 eyePoint = observerEyePoint(o);
    float visibility = 1.0f;
    uint8_t throughObjects = 0;
    if (!battleSightLine(battle, eyePoint, o.heightClass, targetPoint, targetHeightClass, row.smokeMode, &visibility,
                         &throughObjects))
        return false;
    q.visibility = visibility;
    if (throughObjects) {
        const uint32_t top = kEyeHeightClassCount - 1;
        const Vec3 from = eyePoint + Vec3(0.0f, 0.0f, eyeHeightTable[std::min(o.heightClass, top)]);
        const Vec3 to = targetPoint + Vec3(0.0f, 0.0f, eyeHeightTable[std::min(targetHeightClass, top)]);
        if (battle.map)
            q.visibility *= segmentClearanceThroughObjects(*battle.map, Line::fromPoints(from, to), false, true, nullptr);
    }
    if (row.smokeMode == 2 && q.visibility < 1.0f) {
        workRange();
        chance = q.detectionChance();
        if (q.draw >= chance) return false;
    }
    if (target && target->isVehicle()) {
        q.hullDown = 1;
        chance = q.detectionChance();
        if (q.draw >= chance &&
            !battleSightLine(battle, eyePoint, o.heightClass, targetPoint, hullDownTier(targetHeightClass),
                             row.smokeMode))
            return false;
    }
    q.bestChance = std::max(q.bestChance, chance);
    if (!(row.smokeMode == 2 && maxRange < q.distance)) q.identified = 1;
    return true;
}

void TeamSpotting::addSpottedContact(Combatant& target, ContactSet& contacts, CombatantMap<Sighting>& lastSeen,
                                     CombatantMap<Sighting>::iterator report, bool enemy) const {
    contacts.insert(&target);
    if (report != lastSeen.end()) {
        noteReportChange(&target, true, report->second);
        lastSeen.erase(report);
    }
    if (enemy) target.sightingLevel = std::max(target.sightingLevel, 2u);
    target.concealment = 0;
}
