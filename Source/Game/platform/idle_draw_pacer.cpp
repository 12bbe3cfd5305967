#include "platform/idle_draw_pacer.h"

#include <cstdlib>

IdleDrawPacer::IdleDrawPacer(uint32_t idleFramesPerSecond)
    : idlePeriodMs(idleFramesPerSecond > 0 ? 1000u / idleFramesPerSecond : 0u) {}

FrameDrawing IdleDrawPacer::cycle(uint64_t nowMs, CycleInput input) {
    if (input == CycleInput::Arrived) busyUntilMs = nowMs + kAfterInputMs;
    const bool draw = idlePeriodMs == 0 || !drawnYet || nowMs < busyUntilMs || input == CycleInput::Arrived ||
                      nowMs - lastDrawMs >= idlePeriodMs;
    if (!draw) return FrameDrawing::Skip;
    drawnYet = true;
    lastDrawMs = nowMs;
    return FrameDrawing::Draw;
}

uint32_t idleFramesPerSecondFromEnvironment() {
    const char* text = std::getenv("BROV_TEST_IDLE_FRAMES_PER_SECOND");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 65) return 0;
    return uint32_t(value);
}
