#include "battle/battle_effects.h"

#include <algorithm>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/foam_records.h"
#include "journal/puff_records.h"
#include "map/battle_map.h"

BattleEffects::BattleEffects(Battle& battle_, uint32_t seed) : battle(battle_), random(seed) {
    registerPuffRecords();
    registerFoamRecords();
    effectHost = this;
    // Foam rings are journalled whether or not the phase records others.
    waterHooks.postFoamRecord = [](const FoamRecord& r) { EventJournal::post(makeFoamRingRecord(r).release()); };
    waterHooks.gameTimeMs = [] { return battleEnv().gameTime(); };
}

BattleEffects::~BattleEffects() {
    if (effectHost == this) {
        effectHost = nullptr;
        waterHooks = WaterHooks();
    }
    for (FrameList& frames : sheets) destroyFrameList(frames);
}

void BattleEffects::createWind(uint32_t directionCode, float speed, uint32_t seed) {
    windModel = std::make_unique<WindModel>(WindModel::directionForCode(directionCode & 7), speed, seed);
}

void BattleEffects::step(uint32_t gameDeltaMs) {
    frameLights.clear();
    for (size_t i = 0; i < fires.size(); ++i) fires[i]->update();  // a fire may add smoke, never fires
    if (windModel) windModel->advance(gameDeltaMs);
}

void BattleEffects::removeSpentFires(uint32_t now) {
    fires.erase(std::remove_if(fires.begin(), fires.end(), [now](const auto& f) { return now >= f->endMs; }),
                fires.end());
}

const FrameList* BattleEffects::sheet(uint32_t index) const {
    if (index >= kEffectSheetCount) return nullptr;
    if (!sheetsLoaded) {
        sheetsLoaded = true;
        loadEffectSheets(sheets, battle.phaseRow().kind == 0);
    }
    return sheets[index].empty() ? nullptr : &sheets[index];
}

void BattleEffects::adoptPuff(std::unique_ptr<GrowingPuff> puff) { battle.obscurants.push_back(puff.release()); }

void BattleEffects::adoptFire(std::unique_ptr<FireSprite> fire) { fires.push_back(std::move(fire)); }

void BattleEffects::adoptFlash(std::unique_ptr<PuffSprite> flash) { battle.effectSprites.push_back(flash.release()); }

uint32_t BattleEffects::localSide() const { return battleEnv().localSide(); }

uint32_t BattleEffects::playMode() const { return battleEnv().playMode(); }

bool BattleEffects::journalRecords() const {
    BattleEnvironment& env = battleEnv();
    return EventJournal::mayPost() ||
           (battle.phaseRow().kind == 2 && (env.hasHostConnection() || env.hasClientConnection()) &&
            env.playMode() == 4);
}

void BattleEffects::postPuffRecord(const PuffRecord& record) {
    EventJournal::post(makePuffEventRecord(record).release());
}

void BattleEffects::wind(float& strength, float& downwindX, float& downwindY) const {
    if (!windModel) {
        strength = 0.0f, downwindX = 1.0f, downwindY = 0.0f;
        return;
    }
    strength = windModel->strength;
    downwindX = windModel->downwindX;
    downwindY = windModel->downwindY;
}

// Buildings do not answer point queries yet: a fire off the ground has
// nothing under it that burns.
bool BattleEffects::supportsFire(const Vec3&) const { return false; }

float BattleEffects::groundHeightAt(float x, float y) const { return battle.map ? battle.map->heightAt(x, y) : 0.0f; }
