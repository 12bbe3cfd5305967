/*
 * Picks anew each frame which vehicles sound in each category, and moves a small stock of emitters
 * among them. The four groups run one after another with no shared emitters: a group filters and
 * ranks the vehicles by distance, matches them against those already sounding, then fills the
 * gaps. Within a group the emitters are kept by loop id, so one passes only between vehicles that
 * use the same loop. A vehicle's state decides its group, its type or the caps table decides the
 * loop, and the world interface supplies the listener, the hearing distances and new emitters.
 */
#include "vehicles/sound/engine_sounds.h"

#include <algorithm>
#include <cmath>

#include "audio/music.h"
#include "audio/sound.h"
#include "audio/sound_system.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"

// Indexed by category number, so the rows must stay in enum order. The caps 3, 4, 2 and 2 add up
// to the eleven loops allowed at once.
const std::array<EngineSoundCaps, kEngineSoundCategories> engineSoundCapsTable = {{
    {0, 0, 3, 0},
    {1, 0, 4, 0x101},
    {2, kLoopEngineIdleHeavy, 2, 0},
    {3, kLoopFlames, 2, 0},
}};

namespace {
// Tracks on suspension class 3; weights (t) that make an engine heavier.
constexpr uint32_t kTrackedSuspension = 3;
constexpr float kHeavyIdleTonnes = 25.0f;
constexpr float kTrackMediumTonnes = 15.0f, kTrackHeavyTonnes = 35.0f;
constexpr float kWheelMediumTonnes = 3.0f, kWheelHeavyTonnes = 8.0f;
// Below these a vehicle stands and does not turn.
constexpr float kMovingSpeedSq = 0.01f;
constexpr float kTurningSteering = 0.01f;

class AmbientEmitter : public EngineEmitter {
public:
    explicit AmbientEmitter(std::unique_ptr<Sound> s) : sound(std::move(s)) {}
    void play() override { sound->play(); }
    void stop() override { sound->stop(); }
    void setPosition(const Vec3& p) override { sound->setPosition(p); }
    void setPitch(float pitch) override { sound->setPitch(pitch); }
    void setGain(float gain) override { sound->setGain(gain); }

private:
    std::unique_ptr<Sound> sound;
};

class AmbientEngineSoundWorld : public EngineSoundWorld {
public:
    std::unique_ptr<EngineEmitter> createLoop(uint32_t loopId, const Vec3& at) override {
        // A missing sound is passed on as null rather than wrapped, because the emitter's methods
        // use their sound without checking it.
        std::unique_ptr<Sound> s = createAmbientLoop(loopId, at);
        if (!s) return nullptr;
        return std::make_unique<AmbientEmitter>(std::move(s));
    }
    Vec3 listener() const override {
        const SoundSystem* system = SoundSystem::current();
        return system ? system->listener() : Vec3();
    }
    float audibleDistance(uint32_t loopId) const override { return ambientLoopLevel(loopId); }
};

float flatSpeed(const Vehicle& v) { return v.WorldObject::velocity.length(); }
}  // namespace

std::unique_ptr<EngineSoundWorld> makeAmbientEngineSoundWorld() { return std::make_unique<AmbientEngineSoundWorld>(); }

uint32_t engineIdleLoop(const VehicleType& t) { return t.weight >= kHeavyIdleTonnes ? kLoopEngineIdleHeavy : kLoopEngineIdle; }

// The limits are inclusive: a tracked vehicle of 15 t gets the medium loop and one of 35 t the
// heavy; on any other suspension the steps are at 3 t and 8 t.
uint32_t engineMovingLoop(const VehicleType& t) {
    if (t.suspensionClass == kTrackedSuspension)
        return t.weight >= kTrackHeavyTonnes ? kLoopTrackHeavy : t.weight >= kTrackMediumTonnes ? kLoopTrackMedium
                                                                                                : kLoopTrackLight;
    return t.weight >= kWheelHeavyTonnes ? kLoopWheeledHeavy : t.weight >= kWheelMediumTonnes ? kLoopWheeledMedium
                                                                                             : kLoopWheeledLight;
}

float enginePitchFactor(const Vehicle& v) {
    // One factor 1 + 0.05 r, or its reciprocal, from the vehicle's own seed.
    uint32_t h = v.seed * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    // The top 24 bits give r from 0 to just under 1, and the lowest bit, not part of r, chooses
    // between raising and lowering. With r = 0.5 the pitch is 1.025 or about 0.976.
    const float r = float(h >> 8) / 16777216.0f;
    const float f = 1.0f + 0.05f * r;
    return (h & 1u) ? f : 1.0f / f;
}

uint32_t EngineSoundGroup::soundIdFor(const Vehicle& v) const {
    switch (category_) {
    case EngineSoundCategory::Idle:
        return engineIdleLoop(*v.type);
    case EngineSoundCategory::Moving:
        return engineMovingLoop(*v.type);
    default:
        return engineSoundCapsTable[uint32_t(category_)].loopId;
    }
}

// Fire is tested first and apart from the engine, so a burning vehicle may sound in an engine
// group too. The three engine categories exclude one another.
bool EngineSoundGroup::wantsVehicle(const Vehicle& v, const EngineSoundWorld& world) const {
    if (category_ == EngineSoundCategory::Burning) return v.isBurning();
    if (v.mobilityStatus() > 1 || !world.engineHeard(v)) return false;
    const bool deep = v.isOnDeepTerrain();
    // On deep ground only the labouring engine sounds.
    if (deep || category_ == EngineSoundCategory::DeepGround) return deep && category_ == EngineSoundCategory::DeepGround;
    // Compared as squares: 0.01 stands for 0.1 m/s.
    bool moving = v.WorldObject::velocity.lengthSquared() > kMovingSpeedSq;
    // Turning on the spot counts while someone drives it.
    if (!moving && std::fabs(v.steering) > kTurningSteering && v.ownerUnit && v.ownerUnit->leaderSoldier(true))
        moving = true;
    // Only Idle and Moving get this far, so one comparison serves both: a standing vehicle gives
    // false == false for Idle.
    return moving == (category_ == EngineSoundCategory::Moving);
}

void EngineSoundGroup::updateEmitter(const Vehicle& v, EngineEmitter& e) const {
    e.setPosition(v.WorldObject::position);
    const float r = enginePitchFactor(v);
    if (category_ != EngineSoundCategory::Moving) {
        e.setPitch(r);
        return;
    }
    // How hard the engine works: the share of its top speed it drives at.
    const float speed = flatSpeed(v);
    const float top = v.type->maxSpeed;
    const float load = std::clamp(top > 0.0f ? speed / top : 0.0f, -1.0f, 1.0f);
    // The pitch runs from 0.94 at rest to 1.16 at top speed, times the vehicle's own factor. At 10
    // m/s with a top speed of 20 the load is 0.5, which gives 1.05 and a gain of 0.865.
    e.setPitch(float(double(r) * ((double(std::max(load, 0.0f)) - 0.5) * 0.22 + 1.05)));
    e.setGain(0.6f + 0.014f * speed + (load > 0.0f ? 0.25f * load : 0.0f));
}

// Null entries are skipped, but a vehicle must be listed only once: the matching below strikes out
// a single entry for it.
void EngineSoundGroup::update(const std::vector<Vehicle*>& vehicles, EngineSoundWorld& world) {
    // 1-2. The nearest vehicles in hearing that belong here, up to the cap.
    std::vector<std::pair<float, const Vehicle*>> kept;
    if (!world.battleOver()) {
        const Vec3 ear = world.listener();
        for (const Vehicle* v : vehicles) {
            if (!v) continue;
            const float d = (v->WorldObject::position - ear).length();
            if (world.audibleDistance(soundIdFor(*v)) > d && wantsVehicle(*v, world)) kept.emplace_back(d, v);
        }
    }
    // A stable sort leaves equally distant vehicles in list order, so a tie at the cap does not
    // swap them while that order holds.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    kept.resize(std::min<size_t>(kept.size(), engineSoundCapsTable[uint32_t(category_)].maxEmitters));
    // 3. Those already sounding keep their loops; the others are let go.
    for (auto& [id, set] : sets_) {
        set.releases.clear();
        for (const auto& [v, emitter] : set.active) {
            // A vehicle still wanted is struck from kept, which leaves only newcomers for step 4.
            // Vehicles let go are handled by pointer value alone, so one that has left the list is
            // not dereferenced.
            const auto at = std::find_if(kept.begin(), kept.end(), [v = v](const auto& k) { return k.second == v; });
            if (at != kept.end())
                kept.erase(at);
            else
                set.releases.push_back(v);
        }
    }
    // 4. The newcomers take a loop let go of (still running), else a pooled or new one.
    for (const auto& [d, v] : kept) {
        const uint32_t id = soundIdFor(*v);
        LoopSet& set = sets_[id];
        if (!set.releases.empty()) {
            const Vehicle* from = set.releases.back();
            set.releases.pop_back();
            // Changing the key of the extracted node leaves the emitter untouched, so its loop
            // plays on. Step 5 then moves it to the new vehicle.
            auto node = set.active.extract(from);
            node.key() = v;
            set.active.insert(std::move(node));
        } else if (!set.idle.empty()) {
            std::unique_ptr<EngineEmitter> e = std::move(set.idle.back());
            set.idle.pop_back();
            // Pooled emitters were stopped when let go, so they must be started again.
            e->play();
            set.active.emplace(v, std::move(e));
        } else if (std::unique_ptr<EngineEmitter> e = world.createLoop(id, v->WorldObject::position)) {
            // A new loop is already playing. If none could be made the vehicle stays out of active
            // and is tried again next frame.
            set.active.emplace(v, std::move(e));
        }
    }
    // 5. What is let go falls silent and waits in the pool; the rest follow their vehicles.
    for (auto& [id, set] : sets_) {
        for (const Vehicle* v : set.releases) {
            auto node = set.active.extract(v);
            if (node.empty()) continue;
            node.mapped()->stop();
            // New loops are made only when this set has nothing released or idle, so a set never
            // owns more emitters than the category's cap.
            set.idle.push_back(std::move(node.mapped()));
        }
        set.releases.clear();
        for (const auto& [v, emitter] : set.active) updateEmitter(*v, *emitter);
    }
}

const EngineEmitter* EngineSoundGroup::emitterOf(const Vehicle* v) const {
    // Searches by pointer through all sets, so the vehicle's loop id need not be worked out.
    for (const auto& [id, set] : sets_) {
        const auto at = set.active.find(v);
        if (at != set.active.end()) return at->second.get();
    }
    return nullptr;
}

size_t EngineSoundGroup::playingCount() const {
    size_t n = 0;
    for (const auto& [id, set] : sets_) n += set.active.size();
    return n;
}

// Must follow the enum order, since group() uses the category number as the index.
EngineSounds::EngineSounds()
    : groups_{EngineSoundGroup(EngineSoundCategory::Idle), EngineSoundGroup(EngineSoundCategory::Moving),
              EngineSoundGroup(EngineSoundCategory::DeepGround), EngineSoundGroup(EngineSoundCategory::Burning)} {}

void EngineSounds::update(const std::vector<Vehicle*>& vehicles, EngineSoundWorld& world) {
    for (EngineSoundGroup& g : groups_) g.update(vehicles, world);
}
