// The battle's queue of sounds on their way to the camera: a cue heard at a
// distance plays when its sound arrives, at 334 m/s, plus any delay of its own.
#pragma once

#include <cstdint>
#include <map>

#include "core/math/vec3.h"

// The shortest wait worth queueing: a sound due sooner plays at once.
constexpr uint32_t kSoundQueueThresholdMs = 250;

class SoundDelayQueue {
public:
    // The travel time of a sound from `point` to `listener` plus delayMs (only
    // delayMs with noDistanceDelay), in ms.
    static uint32_t arrivalDelayMs(const Vec3& point, const Vec3& listener, uint32_t delayMs, bool noDistanceDelay);

    // Queues the cue when its arrival lies beyond the larger of 250 ms and the
    // last frame's time, due that much earlier (a frame may pass before it is
    // looked at again); false, nothing queued, when it should play now.
    bool schedule(uint32_t id, const Vec3& point, uint32_t delayMs, bool noDistanceDelay, const Vec3& listener,
                  uint32_t gameNowMs, uint32_t frameDeltaMs);
    // Plays (playSoundNow) every queued cue due at or before gameNowMs, in order.
    void playDue(uint32_t gameNowMs);
    void clear() { queued.clear(); }
    size_t size() const { return queued.size(); }
    // The due time of the earliest queued cue (only when size() > 0).
    uint32_t firstDueMs() const { return queued.begin()->first; }

private:
    struct QueuedCue {
        uint32_t id;
        Vec3 point;
    };
    std::multimap<uint32_t, QueuedCue> queued;
};
