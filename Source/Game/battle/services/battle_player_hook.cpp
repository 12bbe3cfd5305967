/*
 * Keeps one replaceable pointer to the current hook and falls back to a built-in default when it
 * is null.
 */
#include "battle/services/battle_player_hook.h"

namespace {

BattlePlayerHook defaultBattlePlayerHook;
BattlePlayerHook* installedBattlePlayerHook = nullptr;

}  // namespace

BattlePlayerHook& battlePlayerHook() {
    return installedBattlePlayerHook ? *installedBattlePlayerHook : defaultBattlePlayerHook;
}

void installBattlePlayerHook(BattlePlayerHook* hook) { installedBattlePlayerHook = hook; }
