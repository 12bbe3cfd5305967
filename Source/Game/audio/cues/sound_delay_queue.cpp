/*
 * Holds back cues until their sound would reach the listener. schedule either queues a cue or
 * returns false, which tells the caller to play it at once; playDue hands the due ones to
 * playSoundNow.
 */
#include "audio/cues/sound_delay_queue.h"

#include <cmath>

#include "audio/cues/sound_cues.h"

uint32_t SoundDelayQueue::arrivalDelayMs(const Vec3& point, const Vec3& listener, uint32_t delayMs,
                                         bool noDistanceDelay) {
    if (noDistanceDelay) return delayMs;
    const double dx = double(point.x) - listener.x, dy = double(point.y) - listener.y,
                 dz = double(point.z) - listener.z;
    // A point 334.029 away takes 1000 ms, so a delay of 200 gives 1200.
    const double travel = std::sqrt(dx * dx + dy * dy + dz * dz) / double(kSpeedOfSound) * 1000.0;
    // Radio voices stand "everywhere": a travel time past a day is no travel time.
    if (!(travel < 86400000.0)) return delayMs;
    return uint32_t(travel) + delayMs;
}

bool SoundDelayQueue::schedule(uint32_t id, const Vec3& point, uint32_t delayMs, bool noDistanceDelay,
                               const Vec3& listener, uint32_t gameNowMs, uint32_t frameDeltaMs) {
    const uint32_t t = arrivalDelayMs(point, listener, delayMs, noDistanceDelay);
    const uint32_t threshold = frameDeltaMs > kSoundQueueThresholdMs ? frameDeltaMs : kSoundQueueThresholdMs;
    if (t <= threshold) return false;
    // Due one threshold early: with t = 1200 and a threshold of 100, at now + 1100.
    queued.emplace(gameNowMs + t - threshold, QueuedCue{id, point});
    return true;
}

void SoundDelayQueue::playDue(uint32_t gameNowMs) {
    while (!queued.empty() && int32_t(queued.begin()->first - gameNowMs) <= 0) {
        // Copied first, because erasing the entry destroys it.
        const QueuedCue cue = queued.begin()->second;
        queued.erase(queued.begin());
        playSoundNow(cue.id, cue.point);
    }
}
