#include "app/screens/end_of_battle_link.h"

#include <cstdio>

#include "app/game_app.h"
#include "app/options.h"
#include "battle/battle.h"
#include "battle/end/end_of_battle.h"
#include "core/io/stream.h"
#include "frontend/results/battle_evaluation.h"
#include "frontend/results/victory_screen.h"
#include "journal/battle_environment.h"
#include "net/net_messages.h"
#include "scenario/mission_data.h"

namespace {

GameApp* endLinkApp = nullptr;
// The battle keeps the other player's options in the preferences layout.
static_assert(kOtherSideOptionsBytes == kPreferencesFileBytes);

Widget* openEndOfBattleWindow(Battle& battle, Widget* root, Stream* results) {
    GameApp& app = *endLinkApp;
    BattleResultMessage message;
    if (results) {
        // A joining player shows the host's figures; a message it cannot read
        // leaves the figures empty rather than the battle without an end.
        if (!readBattleResultsWithBlock(*results, message, battle, int32_t(kNewestDataVersion)))
            message = BattleResultMessage();
    } else {
        static const MissionData noMission;
        message = evaluateBattleResults(battle, app.battleMission ? *app.battleMission : noMission);
        if (app.session.isHost() && app.playMode() == 4) {
            MemoryStream payload(16384);
            writeBattleResultsWithBlock(message, battle, payload);
            app.session.sendNetMessage(kNetResults, &payload, true);
        }
    }
    return new VictoryScreen(root, message);
}

}  // namespace

// The battle's way out after its results: what the application keeps to itself.
class EndOfBattleLink {
public:
    static void leaveEndedBattle() {
        GameApp& app = *endLinkApp;
        app.deleteBattle();
        app.stopMusic();
        app.showMainMenu();
    }
};

namespace {

// The options of the hot-seat player not at the controls live with the battle
// (and are saved with it); none until the first swap: both start with the same.
// Only players sharing one machine have options of their own here: a turn file
// goes to the other player's machine, which has his, and carries none of ours.
void exchangeHotSeatOptions() {
    GameApp& app = *endLinkApp;
    Battle* battle = battleInstance;
    if (app.playMode() != 2) return;
    OptionsRecord other = app.options;
    if (battle && battle->otherSideOptions.size() == kOtherSideOptionsBytes) {
        MemoryStream in(kOtherSideOptionsBytes);
        in.write(battle->otherSideOptions.data(), kOtherSideOptionsBytes);
        in.rewind();
        // Options that do not read leave the player at the controls' own.
        OptionsRecord kept;
        if (kept.read(in, false)) other = kept;
    }
    if (battle) {
        MemoryStream out(kOtherSideOptionsBytes);
        app.options.write(out);
        battle->otherSideOptions.assign(out.data(), out.data() + out.size());
    }
    // The difficulty and the play mode belong to the game, not to a player.
    other.skillLevel = app.options.skillLevel;
    other.playMode = app.options.playMode;
    app.options = other;
    app.applyOptions();
}

}  // namespace

void installEndOfBattleLink(GameApp& app) {
    endLinkApp = &app;
    endOfBattleHooks.openWindow = openEndOfBattleWindow;
    endOfBattleHooks.leaveBattle = EndOfBattleLink::leaveEndedBattle;
    endOfBattleHooks.exchangeSideOptions = exchangeHotSeatOptions;
}

void GameApp::endBattleWithResults(MemoryStream& payload) {
    if (!battleInstance) return;
    // Results that do not read are no end of the battle: random bytes from a
    // forged host would otherwise end it with empty figures.
    const uint32_t start = payload.tell();
    if (!battleResultsReadable(payload, int32_t(kNewestDataVersion))) {
        ++refusedResultMessages;
        std::fprintf(stderr, "Network: results that do not read were refused; the battle goes on (%u refused)\n",
                     refusedResultMessages);
        return;
    }
    payload.seek(int32_t(start), kSeekStart);
    battleInstance->endBattle(&payload);
}
