// An empty battle frame: update and the step after drawing with no entities.
#include <benchmark/benchmark.h>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "journal/battle_environment.h"

namespace {

// Steps a battle that has no entities through update and afterDrawStep, with game time and frame
// length both advancing by 16 ms.
class FrameEnvironment : public BattleEnvironment {
public:
    uint32_t frameDeltaMs() const override { return 16; }
};

void BM_EmptyBattleFrame(benchmark::State& state) {
    FrameEnvironment env;
    installBattleEnvironment(&env);
    EventJournal::reset();
    auto battle = std::make_unique<Battle>(kContinuousRow);
    // The largest 32-bit time, so the turn's end stays out of reach of the loop's clock.
    battle->turnEnd = 0xFFFFFFFF;
    uint32_t now = 1;
    for (auto _ : state) {
        env.setGameTime(now += 16);
        battle->update(16);
        battle->afterDrawStep(false);
    }
    battle->destroy();
    battle.reset();
    battleInstance = nullptr;
    // The environment is a local object, so it is uninstalled only after the battle is gone and
    // before it goes out of scope itself.
    installBattleEnvironment(nullptr);
}
BENCHMARK(BM_EmptyBattleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
