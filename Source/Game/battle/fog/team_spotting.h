// The battle's sighting pass: what a team's members can make out of the other
// objects on the battlefield. Each member looking fills an observer record;
// every candidate object is tested observer by observer and eye by eye against
// one draw per observer, the chance set by the distance, the light, the
// observer's activity, the object's own sighting range and movement, the line
// of sight and the bearing. Objects made out join the team's contacts; those
// lost or only heard are kept with where and when they were last reported.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "battle/fog/contact_index.h"
#include "battle/fog/sighting_model.h"
#include "units/combat/combatant.h"
#include "units/combat/contact_set.h"
#include "units/team/team_contact_refresh.h"
#include "units/team/team_records.h"

class Battle;
class Combatant;
class MapCell;
class Soldier;
class Team;

enum class SpotResult : uint32_t { NotSeen = 0, Detected = 1, Spotted = 2 };

class TeamSpotting : public TeamContactSpotter {
public:
    // How long a lost or heard object stays recent: found again more easily.
    static constexpr uint32_t kRecentReportMs = 60000;

    // Whether a report made at reportTime is recent at the game time now: made,
    // not after now (a replay may have gone back), and at most a minute old.
    static bool isRecentReport(uint32_t reportTime, uint32_t now) {
        return reportTime != 0 && now >= reportTime && now - reportTime <= kRecentReportMs;
    }

    explicit TeamSpotting(Battle& battle);
    ~TeamSpotting() override;
    TeamSpotting(const TeamSpotting&) = delete;
    TeamSpotting& operator=(const TeamSpotting&) = delete;

    // How far an eye of the optics class sees under the mission's weather and
    // the battle's light now (with clamp: at least the class's fade distance,
    // at most the weather's visibility).
    float visualRangeForClass(uint32_t sightClass, bool clamp) const;
    float visualRangeForClass(const SightClassRow& row, float ambientLight, bool clamp) const;

    // ---- The team's refresh ----
    bool spottingAllowed() const override;
    bool spot(Team& team, bool incremental, ReportChanges* changes) override;
    bool spot(Team& team, bool incremental) { return spot(team, incremental, nullptr); }

    // ---- The pass, step by step ----
    // The members in action who look: the first one, then those riding a
    // vehicle or standing in his cell.
    void collectObservers(const Team& team, std::vector<ObserverRecord>& out) const;
    void fillObserverRecord(const Soldier& soldier, ObserverRecord& out) const;
    void updateTeamContacts(std::vector<ObserverRecord>& observers, bool incremental, ContactSet& contacts,
                            CombatantMap<Sighting>& lastSeen);
    // The objects to test, soldiers first, then vehicles, each in list order.
    // A moving one leaves an incremental pass's contacts (held: those
    // contacts, copied before).
    void collectSpottingCandidates(uint32_t side, bool incremental, ContactSet& contacts,
                                   const ContactAddressSet& held, std::vector<Combatant*>& out) const;
    SpotResult spotCombatant(std::vector<ObserverRecord>& observers, const Vec3& eyePoint, Combatant& target,
                             bool known, bool recent, bool enemy);
    // One eye's test; completes the query. targetRange: the target's own
    // sighting range (for a static object 1: the eye's factors give the range).
    bool trySighting(SightingQuery& q, const ObserverRecord& observer, const ObserverEye& eye, Combatant* target,
                     float targetRange, const Vec3& targetPoint, uint32_t targetHeightClass);
    // report: the target's entry in lastSeen (its end when it has none).
    void addSpottedContact(Combatant& target, ContactSet& contacts, CombatantMap<Sighting>& lastSeen,
                           CombatantMap<Sighting>::iterator report, bool enemy) const;
    // Whether one of the observers makes out a thing that stands still at the
    // point (a trench, a field work), with an eye-height class and a range
    // factor of its own.
    bool spotStaticObject(std::vector<ObserverRecord>& observers, const Vec3& objectPoint, uint32_t heightClass,
                          float rangeFactor);
    // Hidden trenches and field works of the other side are found near the
    // team's contacts (within 12 m) and, in a full pass, by sight from one
    // observer drawn at random.
    void revealHiddenWorks(std::vector<ObserverRecord>& observers, const ContactSet& contacts,
                           bool incremental);

    // The share of identifications that hold (below 1 an enemy may be made
    // out without being identified).
    float identificationFactor = 1.0f;
    // Whether each observer looks through his own sights (his eyes, his kit's
    // device, his weapons' sights, his binoculars) instead of the naked eye
    // all round. On in the game; a test may take the naked eye to compare.
    bool ownOptics = true;

private:
    // What the pass's shortcuts need of the observers, gathered once a pass:
    // the light, each eye's reach, the best field factor (at least 1) and
    // whether some eye's class ignores the light.
    struct EyeReach {
        float factor;  // attention x the larger of the eye's range factors
        float reach;   // how far its class sees under the weather and light
    };
    struct ObserverSurvey {
        float light = 1.0f;
        float fieldFactor = 1.0f;
        uint8_t ignoresLight = 0;
        float bestHearing = 0.0f;  // the keenest observer's hearing
        std::vector<EyeReach> eyes;
        // The farthest any eye could make out an object of the sighting range.
        float farthest(float targetRange) const;
    };
    void surveyObservers(const std::vector<ObserverRecord>& observers, ObserverSurvey& out);
    SpotResult spotCombatant(std::vector<ObserverRecord>& observers, const ObserverSurvey& survey,
                             const Vec3& eyePoint, Combatant& target, const Vec3& targetPoint, float distance,
                             bool known, bool recent, bool enemy);
    bool ownSideExcluded(uint32_t side) const;
    // visualRangeForClass(class, light, false), kept for the weather, the
    // light and the weather table it was worked out under: the pass asks it
    // for every eye and object, and they stay the same through a pass.
    float eyeReach(uint32_t sightClass, float ambientLight);
    struct EyeReaches {
        bool valid = false;
        int32_t weather = 0;
        float light = 0.0f;
        uint32_t lookupGeneration = 0;
        std::array<float, kSightClassCount> reach{};
    };
    EyeReaches reaches;
    uint32_t gameTime() const;

    // Tells the refresh's list (while there is one) of a report about to change.
    void noteReportChange(Combatant* c, bool had, const Sighting& before) const {
        if (reportChanges) reportChanges->push_back({c, had, before});
    }
    ReportChanges* reportChanges = nullptr;

    Battle& battle;
    std::vector<Combatant*> candidates;
    // The pass's copies of the contacts it started from and of the reports.
    ContactAddressSet knownBefore;
    ContactAddressMap<Sighting> reportsBefore;
    std::vector<const Combatant*> distinctScratch;
    std::vector<ObserverRecord> observerScratch;
    ObserverSurvey survey;
};

// The observer's eye through a vision device: its arc, its range factors for
// the viewer's level without and with the device's magnification under the
// conditions, its field factor and its sight class.
struct SightingConditions;
ObserverEye observerEye(uint32_t device, uint32_t level, const SightingConditions& conditions);

// The battle's uniform draw in [0, 1), as the sighting pass draws.
float spottingDraw();

// How far an eye of the optics class sees over the battle now (metres): the
// mission's weather, and the battle's light for a class that does not ignore
// it. With clamp at least the class's fade distance, at most the weather's
// visibility. The sighting pass, the computer player's quick look and the
// units' visual-range test all go by it, so that none sees farther than the
// others.
float battleVisualRange(const Battle& battle, const SightClassRow& row, float ambientLight, bool clamp);
float battleVisualRange(const Battle& battle, uint32_t sightClass, bool clamp);
// Whether `to` lies within that range of `from` (3D distance).
bool battleWithinVisualRange(const Battle& battle, const Vec3& from, const Vec3& to, uint32_t sightClass, bool clamp);
