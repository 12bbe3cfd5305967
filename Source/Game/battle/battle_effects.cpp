/*
 * Runs a battle's fires and wind, and acts as the host through which effect code adds puffs and
 * flashes, draws random numbers, posts journal records and asks about the map. Fires are held
 * here, while puffs and flashes go into the battle's own lists, which stepPuffs and writePuffs
 * walk. Chance comes from three streams derived from one seed, and random01 picks between two of
 * them depending on whether the journal is being played. The constructor publishes the object
 * through effectHost and the water hooks, and the destructor withdraws both, so it must outlive
 * the effect code that calls it.
 */
#include "battle/battle_effects.h"

#include <algorithm>

#include "audio/cues/sound_cues.h"
#include "battle/battle.h"
#include "battle/view/battle_view_contacts.h"
#include "battle/fog/fog_of_war.h"
#include "battle/phase_table.h"
#include "battle/turns/turn_playback.h"
#include "core/io/stream.h"
#include "engine/effects/fire_effect.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/fire_records.h"
#include "journal/map_edit_records.h"
#include "journal/foam_records.h"
#include "journal/puff_records.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "structures/building.h"

namespace {
// The puffs' stream is seeded apart from the other effects' draws.
constexpr uint32_t kSmokeStreamStage = 1;
uint32_t smokeStreamSeed(uint32_t effectsSeed) { return MapRandom::stageSeed(effectsSeed, kSmokeStreamStage); }
// And the replay's show apart from both.
constexpr uint32_t kReplayShowStage = 2;
uint32_t replayShowSeed(uint32_t effectsSeed) { return MapRandom::stageSeed(effectsSeed, kReplayShowStage); }
}  // namespace

BattleEffects::BattleEffects(Battle& battle_, uint32_t seed)
    : battle(battle_), random(seed), replayShowRandom(replayShowSeed(seed)) {
    // The three streams are derived here exactly as in reseed; change one place without the other
    // and a reseeded battle draws differently from a newly built one with the same seed.
    smokeDraws.stream.reseed(smokeStreamSeed(seed));
    registerPuffRecords();
    registerFoamRecords();
    registerFireRecords();
    effectHost = this;
    // Foam rings are journalled whether or not the phase records others.
    waterHooks.postFoamRecord = [](const FoamRecord& r) { EventJournal::post(makeFoamRingRecord(r).release()); };
    waterHooks.gameTimeMs = [] { return battleEnv().gameTime(); };
}

BattleEffects::~BattleEffects() {
    // A newer BattleEffects may have taken over effectHost by now; in that case its water hooks
    // must stay as they are.
    if (effectHost == this) {
        effectHost = nullptr;
        waterHooks = WaterHooks();
    }
    for (FrameList& frames : sheets) destroyFrameList(frames);
}

void BattleEffects::createWind(uint32_t directionCode, float speed, uint32_t seed) {
    windModel = std::make_unique<WindModel>(WindModel::directionForCode(directionCode & 7), speed, seed);
}

// Takes one draw from the effects stream to seed the wind, so calling it earlier or later shifts
// the draws that follow. The wind and the fire effect get the direction cut to 0 to 7, so code 9
// acts as 1, while windDirectionCode keeps the code as given.
void BattleEffects::setMissionWind(int32_t strengthCode, int32_t directionCode) {
    windStrengthCode = strengthCode;
    windDirectionCode = directionCode;
    createWind(uint32_t(directionCode) & 7, windStrengthRow(strengthCode).speed, random.next());
    if (fireEffect) {
        fireEffect->windStrengthCode = strengthCode;
        fireEffect->windDirectionCode = directionCode & 7;
    }
}

// With no wind set, a still one is written in its place, so readWind finds a wind record either
// way.
void BattleEffects::writeWind(Stream& s) const {
    if (windModel) {
        windModel->save(s);
        return;
    }
    WindModel(0.0f, 0.0f, 0).save(s);
}

// Loads into a fresh model and swaps it in only on success, so a failed read leaves the present
// wind alone. The draw for its seed is spent even then.
bool BattleEffects::readWind(Stream& s) {
    auto loaded = std::make_unique<WindModel>(0.0f, 0.0f, 0);
    if (!loaded->load(s, random.next())) return false;
    windModel = std::move(loaded);
    return true;
}

void BattleEffects::writeFires(Stream& s) const {
    writeU32(s, uint32_t(fires.size()));
    for (const auto& f : fires) f->write(s);
}

bool BattleEffects::readFires(Stream& s) {
    uint32_t count = 0;
    if (!readU32(s, count)) return false;
    // A count of zero or less reads nothing; no more fires than whole records left.
    const int32_t n = int32_t(count);
    if (n <= 0) return true;
    // Dividing what is left, rather than multiplying the count, keeps a huge count from
    // overflowing past the check. With room for nine whole records, a count of ten is refused
    // before any fire is read.
    if (uint32_t(n) > s.remaining() / FireSprite::kRecordBytes) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!readFireSprite(*this, s)) return false;
    return true;
}

// Obscurants can hold sprites of other kinds, so the growing puffs are gathered first; the count
// written ahead of them must match the records that follow.
void BattleEffects::writePuffs(Stream& s) const {
    std::vector<const GrowingPuff*> puffs;
    for (const PuffSprite* p : battle.obscurants)
        if (auto* g = dynamic_cast<const GrowingPuff*>(p)) puffs.push_back(g);
    writeU32(s, uint32_t(puffs.size()));
    for (const GrowingPuff* g : puffs) g->write(s);
}

bool BattleEffects::readPuffs(Stream& s, uint32_t dataVersion) {
    uint32_t count = 0;
    if (!readU32(s, count)) return false;
    const int32_t n = int32_t(count);
    // A count that is zero or negative as a signed number reads no puffs and still succeeds. The
    // first record that fails ends the read, and puffs read before it are not taken back here.
    for (int32_t i = 0; i < n; ++i)
        if (!readParticleEffect(*this, s, dataVersion)) return false;
    return true;
}

void BattleEffects::reseed(uint32_t seed) {
    random.reseed(seed);
    smokeDraws.stream.reseed(smokeStreamSeed(seed));
    replayShowRandom.reseed(replayShowSeed(seed));
}

// During playback the draws come from the replay's own stream, so showing recorded effects does
// not move the stream that live play draws from.
float BattleEffects::random01() {
    return TurnPlayback::journalBeingPlayed() ? replayShowRandom.fraction() : random.fraction();
}

void BattleEffects::stepPuffs(uint32_t gameDeltaMs) {
    const int32_t delta = int32_t(gameDeltaMs);
    const uint32_t now = battleEnv().gameTime();
    for (std::vector<PuffSprite*>* list : {&battle.effectSprites, &battle.obscurants})
        for (PuffSprite* p : *list)
            if (p->timeStamp < now) p->advance(delta);
}

void BattleEffects::addLight(const Vec3& position, float strength) { addPointLight(battle, position, strength); }

void BattleEffects::step(uint32_t gameDeltaMs) {
    for (size_t i = 0; i < fires.size(); ++i) fires[i]->update();  // a fire may add smoke, never fires
    if (windModel) windModel->advance(gameDeltaMs);
}

void BattleEffects::removeSpentFires(uint32_t now) {
    // The end time itself counts as spent: a fire with endMs 5000 goes when now is 5000. Pointers
    // to a fire, such as the one startFireAt returns, must not be kept past this.
    fires.erase(std::remove_if(fires.begin(), fires.end(), [now](const auto& f) { return now >= f->endMs; }),
                fires.end());
}

FireSprite* BattleEffects::startFireAt(const Vec3& point, bool forced, float sizeFactor) {
    // Stays at this huge value when nothing burns yet, so the first fire counts as far from any
    // other and may smoke.
    float nearest = 1e12f;
    for (const auto& fire : fires)
        if (fire) nearest = std::min(nearest, (fire->position - point).length());
    auto smoke = SmokeKind::None;
    // Only a fire more than 1.7 from its nearest neighbour smokes, which keeps clusters from
    // piling up smoke. One draw in three gives dense smoke: 0.2 scales to 0.6 and truncates to 0,
    // while 0.5 gives 1 and thin smoke.
    if (nearest > 1.7f) smoke = uint32_t(random01() * 3.0f) == 0 ? SmokeKind::DenseGray : SmokeKind::ThinGray;
    // A refused fire has made no draw, since the smoke draw needs a distance above 1.7; the stream
    // is left as it was.
    if (nearest <= 0.3f && !forced) return nullptr;
    // Gives 1000 to 8999 ms; the cap covers a draw of exactly 1.0. These draws run in a fixed
    // order, smoke, growth, width, height, and reordering them changes the fires a given seed
    // yields.
    const uint32_t growMs = std::min(uint32_t(random01() * 8000.0f), 7999u) + 1000u;
    const float width = 0.3f + 0.3f * sizeFactor * random01();
    const float height = 0.08f + 0.07f * sizeFactor * random01();
    FireSprite* fire = makeFire(*this, growMs, uint32_t(smoke), point, true, nullptr, false, width, height);
    if (journalRecords()) EventJournal::post(makeFireStartedRecord(fire->state(), fire->timeStamp).release());
    return fire;
}

bool BattleEffects::takesRecordedFire(const FireState& fire) const {
    if (!battle.playsHostBatches()) return false;
    // A fire's stamp and its place on the map name it: it grows upward only.
    for (const auto& f : fires)
        if (f && f->timeStamp == fire.stamp && f->position.x == fire.position.x && f->position.y == fire.position.y)
            return false;
    return true;
}

void BattleEffects::burnPlayedFires() {
    for (const auto& f : fires)
        if (f) f->burn();
}

const FrameList* BattleEffects::sheet(uint32_t index) const {
    if (index >= kEffectSheetCount) return nullptr;
    if (!sheetsLoaded) {
        // Set before loading, so the sheets are loaded once, on first request, and a sheet that
        // came out empty yields null from then on without another try. The phase kind is also read
        // only at that moment.
        sheetsLoaded = true;
        loadEffectSheets(sheets, battle.phaseRow().kind == 0);
    }
    return sheets[index].empty() ? nullptr : &sheets[index];
}

// The battle's list holds raw pointers, so ownership leaves the unique_ptr here.
void BattleEffects::adoptPuff(std::unique_ptr<GrowingPuff> puff) { battle.obscurants.push_back(puff.release()); }

void BattleEffects::adoptFire(std::unique_ptr<FireSprite> fire) { fires.push_back(std::move(fire)); }

void BattleEffects::adoptFlash(std::unique_ptr<PuffSprite> flash) { battle.effectSprites.push_back(flash.release()); }

uint32_t BattleEffects::compareSideVisibility(const GameEntity* owner) const {
    // An owner that is null or no soldier is passed on as a null soldier.
    const Soldier* soldier = dynamic_cast<const Soldier*>(owner);
    return ::compareSideVisibility(battle, const_cast<Soldier*>(soldier));
}

uint32_t BattleEffects::localSide() const { return battleEnv().localSide(); }

void BattleEffects::playSoundCue(int32_t cue, const Vec3& position) {
    if (cue > 0) ::playSoundCue(uint32_t(cue), position, false, 0, false, kNoExcludedSide);
}

uint32_t BattleEffects::playMode() const { return battleEnv().playMode(); }

bool BattleEffects::journalRecords() const {
    // What the journal's playback makes again is not recorded again: a
    // network client playing the host's puffs would otherwise queue each one
    // anew behind the record it plays, and play it again, without end.
    if (TurnPlayback::journalBeingPlayed()) return false;
    BattleEnvironment& env = battleEnv();
    return EventJournal::mayPost() ||
           (battle.phaseRow().kind == 2 && (env.hasHostConnection() || env.hasClientConnection()) &&
            env.playMode() == 4);
}

// Posts without asking journalRecords, so that check is up to the caller.
void BattleEffects::postPuffRecord(const PuffRecord& record) {
    EventJournal::post(makePuffEventRecord(record).release());
}

PuffRecord BattleEffects::carriedPuff(const PuffRecord& record) const { return puffAsCarried(record); }

void BattleEffects::wind(float& strength, float& downwindX, float& downwindY) const {
    if (!windModel) {
        // Still air keeps a unit direction along x, so callers get a usable vector rather than a
        // zero one.
        strength = 0.0f, downwindX = 1.0f, downwindY = 0.0f;
        return;
    }
    strength = windModel->strength;
    downwindX = windModel->downwindX;
    downwindY = windModel->downwindY;
}

void BattleEffects::obstacleDestroyed(const LinearObstacle& piece) {
    if (battle.map) battle.map->repaintObstacleTiles(uint32_t(piece.type().impactTerrain), piece.box);
}

void BattleEffects::postObstacleState(const LinearObstacle& piece, bool destroyed) {
    // Only destruction is journalled; any other change of state returns here.
    if (!destroyed || !journalRecords()) return;
    BattleEnvironment& env = battleEnv();
    postLinearObstacleState(linearObstacleIndex(piece), env.gameTime(), battle.turnStart, env.playMode());
}

// A fire off the ground burns on in a house that still stands, on a storey
// below the band at its top that a damaged house has lost.
bool BattleEffects::supportsFire(const Vec3& position) const {
    const Building* home = battle.buildingAtPoint(position, true);
    // A fire exactly at the lower edge of the top band still counts as supported. A point outside
    // any building gives false.
    return home && !home->isRubble() && position.z <= home->topZone().first;
}

float BattleEffects::groundHeightAt(float x, float y) const { return battle.map ? battle.map->heightAt(x, y) : 0.0f; }
