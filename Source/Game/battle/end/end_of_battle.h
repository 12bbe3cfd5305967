// The end of a battle as the screens above the battle see it: the window that
// shows the results is made by the front end, and leaving the battle after it
// belongs to the game application. Both install these hooks; without them a
// battle still ends, with no window to show it.
#pragma once

#include <cstdint>

class Battle;
class Stream;
class Widget;

struct EndOfBattleHooks {
    // Opens the end-of-battle window over the battle's screen root. results is
    // the host's results message on a joining player (the window reads it and
    // hands the battle's own block to Battle::readResults), null when the
    // results are computed here.
    Widget* (*openWindow)(Battle& battle, Widget* root, Stream* results) = nullptr;
    // The battle is over and its window closed: the battle goes, the main menu comes.
    void (*leaveBattle)() = nullptr;
    // A hot-seat swap exchanges the options of the side at the controls with
    // the other side's (all but the difficulty level and the play mode).
    void (*exchangeSideOptions)() = nullptr;
};
extern EndOfBattleHooks endOfBattleHooks;

// Network messages of the end-of-battle dialog that a joining player sends in
// place of setting its own state.
constexpr uint16_t kMessageAgreeToEnd = 43;
constexpr uint16_t kMessageWithdrawFromEnd = 44;
constexpr uint16_t kMessageConcede = 53;
