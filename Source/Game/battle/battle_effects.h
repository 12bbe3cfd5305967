#pragma once
// The battle's side of its effects: the sprite sheets, the fire list, the wind
// and the seeded generator the effects draw from. Puffs go to the battle's
// puff list (its sight obscurants) and muzzle effects to its flash list, which
// the battle steps and empties; fires are stepped here and dropped once out.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/effects/effect_host.h"
#include "engine/effects/particles.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/map_random.h"
#include "map/sky/wind_model.h"

class Battle;
class Stream;

class BattleEffects : public EffectHost, public ObstacleEvents {
public:
    std::vector<std::unique_ptr<FireSprite>> fires;
    std::unique_ptr<WindModel> windModel;  // null until the mission's wind is set

    BattleEffects(Battle& battle, uint32_t seed);
    ~BattleEffects() override;
    BattleEffects(const BattleEffects&) = delete;
    BattleEffects& operator=(const BattleEffects&) = delete;

    // The mission's wind: direction code 0-7 (45 degrees each) and speed.
    void createWind(uint32_t directionCode, float speed, uint32_t seed);
    // The wind the mission names: its strength code (a row of the wind-strength
    // table) and direction code. The fire balls' wind follows the same codes.
    void setMissionWind(int32_t strengthCode, int32_t directionCode);
    int32_t windStrengthCode = 0, windDirectionCode = 0;

    // ---- Saved games ----
    // The wind: direction and strength (calm when no wind was set).
    void writeWind(Stream& s) const;
    // False, keeping the wind, for a cut-short record or a value that is no number.
    bool readWind(Stream& s);
    // The fires, then the smoke and dust puffs: each a u32 count and the records.
    void writeFires(Stream& s) const;
    void writePuffs(Stream& s) const;
    // False at the first record that does not read (those before it stay).
    bool readFires(Stream& s);
    bool readPuffs(Stream& s, uint32_t dataVersion);
    // The generator's state, kept by saved battles.
    uint32_t randomState() const { return random.state(); }
    void setRandomState(uint32_t state) { random.setState(state); }
    // The puffs' own stream (smokeRandom), kept by the turn-start snapshot.
    uint32_t smokeRandomState() const { return smokeDraws.stream.state(); }
    void setSmokeRandomState(uint32_t state) { smokeDraws.stream.setState(state); }
    // Restarts the effects' generators from the battle's seed.
    void reseed(uint32_t seed);
    // One step of the puffs and flashes by gameDeltaMs at the game time. Only
    // those made before now move: a puff moves first in the step after the one
    // that made it, whether the step made it before or after this call, and a
    // replay, which makes it from its record, moves it at the same steps.
    void stepPuffs(uint32_t gameDeltaMs);
    // One frame: every fire, then the wind.
    void step(uint32_t gameDeltaMs);
    // Drops the fires that have gone out.
    void removeSpentFires(uint32_t now);
    // A step of a copy that plays another's journal (a network client): its
    // fires, which came from the records, grow and go out as the host's do;
    // their smoke comes from the records too.
    void burnPlayedFires();
    // A small fire at the point, registered in the fire list: dense smoke (one
    // time in three) or thin smoke when no fire burns within 1.7 m, none
    // nearer; none at all within 0.3 m of another unless forced. The size
    // factor scales its width (0.3 m and up to 0.3 m per unit more) and height
    // (0.08 m and up to 0.07 m more). Null when none was started. A fire
    // started while the battle records is journalled, so that a network client
    // shows it too.
    FireSprite* startFireAt(const Vec3& point, bool forced, float sizeFactor);
    // A network client's copy takes the host's fires from their records, each once.
    bool takesRecordedFire(const FireState& fire) const override;

    const FrameList* sheet(uint32_t index) const override;
    void adoptPuff(std::unique_ptr<GrowingPuff> puff) override;
    void adoptFire(std::unique_ptr<FireSprite> fire) override;
    void adoptFlash(std::unique_ptr<PuffSprite> flash) override;
    float ambientLightFactor() const override { return 1.0f; }
    // The side alone that knows the owner (a soldier), 2 when both or neither
    // do or when the owner is no combatant: puffs and flashes of a firer only
    // one side has made out are shown to that side alone.
    uint32_t compareSideVisibility(const GameEntity* owner) const override;
    uint32_t localSide() const override;
    bool journalRecords() const override;
    void postPuffRecord(const PuffRecord& record) override;
    PuffRecord carriedPuff(const PuffRecord& record) const override;
    void wind(float& strength, float& downwindX, float& downwindY) const override;
    bool supportsFire(const Vec3& position) const override;
    float groundHeightAt(float x, float y) const override;
    // A rocket flame's light, offered to the battle's night lights.
    void addLight(const Vec3& position, float strength) override;
    // The battle's seeded draw; while the journal is played back, the replay
    // show's own: what a replay makes of its records (muzzle flashes, fire
    // balls, how a puff looks) is show, and watching a replay, at whatever
    // pace and skipping what it likes, must leave the battle's generator where
    // the computation left it.
    float random01() override;
    SpriteRandom& smokeRandom() override { return smokeDraws; }

    // ---- Walls, hedges and fences ----
    void obstacleDestroyed(const LinearObstacle& piece) override;
    void postObstacleState(const LinearObstacle& piece, bool destroyed) override;
    // A falling wall's or hedge's cue, heard by both sides; not recorded, since the
    // piece's own state record brings it back in a replay.
    void playSoundCue(int32_t cue, const Vec3& position) override;
    uint32_t playMode() const override;

private:
    struct SmokeDraws : SpriteRandom {
        MapRandom stream{0};
        float random01() override { return stream.fraction(); }
    };

    Battle& battle;
    MapRandom random;
    MapRandom replayShowRandom;
    SmokeDraws smokeDraws;
    // Loaded when an effect first asks (a drawing context exists by then).
    mutable std::vector<FrameList> sheets;
    mutable bool sheetsLoaded = false;
};
