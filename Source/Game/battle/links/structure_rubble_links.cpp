/*
 * Connects a battle's RubbleField to the journal, the effects and the camera, in both directions.
 * In live play a small piece goes through BattleRubble::launch, which posts a record once the
 * field has taken the piece. In playback the free functions at the top take the values of a record
 * and act on the field of the installed BattleRubble, without posting anything themselves.
 * Building one installs it and destroying it uninstalls it, so records reach a field only in
 * between. Apart from this, the file wounds those inside a falling building and turns buildings
 * and bridges into list positions and back.
 */
#include "battle/links/structure_rubble_links.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/turns/turn_playback.h"
#include "engine/effects/effect_host.h"
#include "engine/effects/particles.h"
#include "engine/models/model_instance.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/hazard/hazard_records.h"
#include "journal/save/soldier_formats.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "weapons/crew_served/deployed_weapon.h"

namespace {

// The battle whose rubble the journal's records reach (record links are plain
// functions).
BattleRubble* installed = nullptr;

// Those farther than this from a falling building in the plane are not asked.
constexpr float kCollapseReach = 50.0f;

// Id 0 is refused here, so a record without an id makes no pile; with no battle installed the
// record has no effect.
void createRubbleFromRecord(uint16_t id, const Vec3& at, float yaw, bool settle) {
    if (installed && id != 0) installed->field().create(at, settle, id, yaw);
}

void removeRubbleFromRecord(uint16_t id) {
    if (installed) installed->field().remove(id);
}

FallingDebris smallPiece(uint8_t kind, uint8_t side, const Vec3& start, const Vec3& velocity, float heading) {
    FallingDebris piece;
    piece.kind = kind;
    piece.side = side;
    piece.position = start;
    piece.velocity = velocity;
    piece.orientation = Quaternion::fromAxisAngle(Vec3(0.0f, 0.0f, 1.0f), heading);
    return piece;
}

// The facing vector becomes a heading about the z axis: (1, 0) gives 0 and (0, 1) a quarter turn.
// A facing with no part in the plane has no heading, so it takes 0.
void launchDebrisFromRecord(uint8_t kind, uint8_t side, const Vec3& start, const Vec3& velocity, const Vec3& facing) {
    if (!installed) return;
    const float heading = facing.x == 0.0f && facing.y == 0.0f ? 0.0f : std::atan2(facing.y, facing.x);
    installed->field().launch(smallPiece(kind, side, start, velocity, heading));
}

// The storey of the building a soldier stands on: his storey cell's when it is
// one of this building's, else the storey his height gives inside the
// footprint; -1 outside.
int32_t storeyOf(Soldier& soldier, const Building& building) {
    // A storey cell of another building does not count; such a soldier goes on to the height test
    // below.
    if (MapCell* c = soldier.mapCell(); c && c->isStoreyCell() && c->building == &building)
        return int32_t(c->buildingStorey());
    const Vec3& p = soldier.WorldObject::position;
    if (!building.containsPoint(p.x, p.y) || p.z < building.baseHeight() - 0.5f) return -1;
    // The added 0.3 lets a man a little below a floor count as standing on it. With storeys 3
    // high, 2.2 above the base gives floor(0.73 + 0.3) = 1, while 2.0 gives 0. The clamp keeps a
    // man on the roof in the top storey and one just under the base in storey 0.
    const float s = std::floor((p.z - building.baseHeight()) / building.storeyHeight + 0.3f);
    return std::clamp(int32_t(s), 0, std::max(0, int32_t(building.storeys.size()) - 1));
}

}  // namespace

// The latest one built takes over the record links, even if an earlier one still exists.
BattleRubble::BattleRubble(Battle& b) : battle(b), battleDraws(std::make_unique<BattleCombatDraws>(b)) {
    installed = this;
    hazardRecordLinks.createRubble = createRubbleFromRecord;
    hazardRecordLinks.removeRubble = removeRubbleFromRecord;
    hazardRecordLinks.launchDebris = launchDebrisFromRecord;
}

// Only the one still installed clears the links; otherwise destroying an older battle's rubble
// would cut off a newer one that had taken over.
BattleRubble::~BattleRubble() {
    if (installed != this) return;
    installed = nullptr;
    hazardRecordLinks = {};
}

BattleRubble* installedBattleRubble() { return installed; }

UniformSource& BattleRubble::draws() { return *battleDraws; }

float BattleRubble::groundHeight(float x, float y) const { return battle.map ? battle.map->groundHeightAt(x, y) : 0.0f; }

uint32_t BattleRubble::nowMs() const { return battleEnv().gameTime(); }

bool BattleRubble::recordsJournal() const { return EventJournal::mayPost(); }

void BattleRubble::postRubbleCreated(uint16_t id, const Vec3& at, bool settle, float yaw) {
    auto* r = new RubbleCreatedRecord;
    r->time = nowMs();
    r->rubbleId = id;
    r->position = at;
    r->settle = settle ? 1 : 0;
    r->yaw = yaw;
    EventJournal::post(r);
}

void BattleRubble::postRubbleRemoved(uint16_t id) {
    auto* r = new RubbleRemovedRecord;
    r->time = nowMs();
    r->rubbleId = id;
    EventJournal::post(r);
}

void BattleRubble::dustPuff(uint32_t sheet, const Vec3& at, const Vec3& drift, uint32_t lifeMs, float growth,
                            float, float opacity) {
    if (!effectHost || TurnPlayback::journalBeingPlayed()) return;
    makeMovingPuff(*effectHost, at, sheet, lifeMs, 1, &drift, nullptr, false, false, 0, growth, opacity);
}

void BattleRubble::cameraShake(const Vec3& at, float strength) {
    battle.addCameraShake(battle.view.cameraShake, at, nullptr, strength);
}

// Piles go out with the ids they already have, so later removal records still find them.
void BattleRubble::postEveryPile() {
    if (!recordsJournal()) return;
    for (const Rubble& r : rubble.piles()) postRubbleCreated(r.id, r.position, r.settle != 0, r.yaw);
}

bool BattleRubble::launch(uint8_t kind, uint8_t side, const Vec3& start, const Vec3& velocity, float heading) {
    // The record keeps the heading as a part of one turn.
    constexpr float kTurn = 6.2831853f;
    // fmod keeps the sign, so -1 stays -1 and the next line brings it to about 5.28.
    heading = std::fmod(heading, kTurn);
    if (heading < 0.0f) heading += kTurn;
    // Catches what the two steps above leave outside the range: a tiny negative heading that
    // rounds up to a full turn when kTurn is added, and NaN, which fails both comparisons.
    if (!(heading >= 0.0f && heading < kTurn)) heading = 0.0f;
    // The field is asked first, so a piece it refuses leaves no record for a replay to launch.
    if (!rubble.launch(smallPiece(kind, side, start, velocity, heading))) return false;
    if (recordsJournal()) {
        auto* r = new FallingDebrisLaunchRecord;
        r->time = nowMs();
        r->kind = kind;
        r->side = side;
        r->start = start;
        r->velocity = velocity;
        r->heading = heading;
        EventJournal::post(r);
    }
    return true;
}

void BattleRubble::drawLaunched(uint32_t localSide) {
    for (const FallingDebris& f : rubble.launched()) {
        if (!f.shownTo(localSide)) continue;
        // The kind indexes both the model slots and kFallingDebrisModels without a range check, so
        // it must be below their common size.
        std::unique_ptr<MeshInstance>& model = smallModels[f.kind];
        if (!model) {
            model = std::make_unique<MeshInstance>();
            model->loadModel(kFallingDebrisModels[f.kind], true);
        }
        // A model that failed to load keeps its slot, so it is skipped here and not loaded again
        // at each draw.
        if (!model->base()) continue;
        model->transform.setRotationTranslation(f.orientation, f.position);
        model->hasTransform = 1;
        model->draw(f.position, 1.0f);
    }
}

namespace {

// Positions hold only while the battle's lists keep their order. An index past the end gives null,
// and a pointer not in the list gives -1.
class BattleStructureLinks final : public SaveLinks {
public:
    explicit BattleStructureLinks(Battle& b) : battle(b) {}
    Building* buildingAt(uint32_t index) const override {
        return index < battle.buildings.size() ? battle.buildings[index] : nullptr;
    }
    Bridge* bridgeAt(uint32_t index) const override {
        return index < battle.bridges.size() ? battle.bridges[index] : nullptr;
    }
    int32_t buildingIndex(const Building* building) const override {
        auto it = std::find(battle.buildings.begin(), battle.buildings.end(), building);
        // The null test comes first because a list may hold an empty slot, which find would match
        // for a null pointer.
        return building && it != battle.buildings.end() ? int32_t(it - battle.buildings.begin()) : -1;
    }
    int32_t bridgeIndex(const Bridge* bridge) const override {
        auto it = std::find(battle.bridges.begin(), battle.bridges.end(), bridge);
        return bridge && it != battle.bridges.end() ? int32_t(it - battle.bridges.begin()) : -1;
    }

private:
    Battle& battle;
};

}  // namespace

std::unique_ptr<SaveLinks> makeBattleStructureLinks(Battle& battle) {
    return std::make_unique<BattleStructureLinks>(battle);
}

uint32_t hurtThoseInside(Battle& battle, const Building& building) {
    if (building.storeys.empty()) return 0;
    // The top storey's number: 3 storeys give 2. A count of 0 stays 0 instead of wrapping round as
    // unsigned.
    const uint32_t high = uint32_t(building.storeyCountValue > 0 ? building.storeyCountValue - 1 : 0);
    BattleCombatDraws draws(battle);
    BattleHitWorld hits(battle, draws);
    const Vec3 at = building.position;
    uint32_t hurt = 0;
    for (Soldier* s : battle.primarySoldiers) {
        if (!s || !s->active || !s->isInAction()) continue;
        const Vec3& p = s->WorldObject::position;
        // Compares squares to spare the root; height plays no part, and a man at exactly 50 is
        // still asked.
        if ((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) > kCollapseReach * kCollapseReach) continue;
        const int32_t storey = storeyOf(*s, building);
        if (storey < 0) continue;
        // The soldiers share one source of draws in list order, so changing the order or the tests
        // above can change who gets which wound.
        const uint32_t wound = collapseWound(uint32_t(storey), 0, high, false, draws);
        if (wound == kWoundNone) continue;
        takeHit(*s, wound, nullptr, false, hits);
        ++hurt;
        // Those who fell with the floors lie on the ground.
        if (storey > 0 && battle.map) s->WorldObject::position.z = battle.map->groundHeightAt(p.x, p.y);
    }
    // The weapons get a range of cell numbers, both ends included: first cell 40 with 3 storeys
    // gives 40 to 42. They are told even when no soldier was hurt.
    const uint32_t first = building.firstCellNumber();
    for (DeployedWeapon* w : battle.primaryWeapons)
        if (w) w->onBuildingCollapse(at, first, first + high, false, true, nullptr);
    return hurt;
}
