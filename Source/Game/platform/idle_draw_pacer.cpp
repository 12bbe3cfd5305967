/*
 * Decides cycle by cycle whether to draw: cycle() gives the answer, and after a drawn cycle
 * frameEnded() supplies the end time and duration that set the next pause.
 */
#include "platform/idle_draw_pacer.h"

#include <algorithm>
#include <cstdlib>

IdleDrawPacer::IdleDrawPacer(uint32_t idleFramesPerSecond)
    : idlePeriodMs(idleFramesPerSecond > 0 ? 1000u / idleFramesPerSecond : 0u) {}

FrameDrawing IdleDrawPacer::cycle(uint64_t nowMs, CycleInput input) {
    bool busy = nowMs < busyUntilMs;
    if (input == CycleInput::Arrived) {
        busyUntilMs = nowMs + kAfterInputMs;
        busyCycles = kCyclesAfterInput;
        busy = true;
    } else if (busyCycles > 0) {
        --busyCycles;
        busy = true;
    }
    // With a cap of 10 the period is 100 ms; a frame that took 80 ms stretches the pause to 160
    // ms.
    const uint64_t pause = std::max(idlePeriodMs, 2 * lastFrameMs);
    // The comparison with lastFrameEndMs keeps the unsigned subtraction from wrapping.
    const bool draw = idlePeriodMs == 0 || !drawnYet || busy || nowMs < lastFrameEndMs ||
                      nowMs - lastFrameEndMs >= pause;
    if (!draw) return FrameDrawing::Skip;
    drawnYet = true;
    drawStartMs = nowMs;
    lastFrameEndMs = nowMs;  // until frameEnded tells the end
    lastFrameMs = 0;
    return FrameDrawing::Draw;
}

void IdleDrawPacer::frameEnded(uint64_t nowMs) {
    if (nowMs < drawStartMs) return;
    lastFrameEndMs = nowMs;
    lastFrameMs = nowMs - drawStartMs;
}

uint32_t idleFramesPerSecondFromEnvironment() {
    const char* text = std::getenv("BROV_TEST_IDLE_FRAMES_PER_SECOND");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The whole text must be a number: "30x" gives 0.
    if (*end != '\0' || value < 1 || value > 65) return 0;
    return uint32_t(value);
}
