// A battle under test: a test environment installed, the clocks the timers read,
// and a Battle built and torn down around each test.
#pragma once

#include "../journal/journal_test_support.h"
#include "battle/battle.h"
#include "battle/phase_table.h"

namespace battletest {

class BattleFixture : public journaltest::EnvironmentFixture {
protected:
    std::unique_ptr<Battle> battle;
    void SetUp() override {
        EnvironmentFixture::SetUp();
        std::srand(7);
    }
    void TearDown() override {
        discard();
        EnvironmentFixture::TearDown();
    }
    Battle& make(uint32_t phase) {
        discard();
        battle = std::make_unique<Battle>(phase);
        return *battle;
    }
    void discard() {
        if (!battle) return;
        battle->destroy();
        battle.reset();
        battleInstance = nullptr;
    }
};

}  // namespace battletest
