// The clip-paced behaviours of handling a weapon with a team mate: the gunner
// whose assistant reloads for him lowers the weapon, waits while his partner
// works and raises it again; the assistant's loading clips; a crew member
// taking up his post at a weapon and leaving it; and a man loading a braced
// weapon on his own. Each waits for the playing clip to end, asks for the
// next clip and moves on.
#include <algorithm>
#include <cmath>

#include "core/time/periodic_timer.h"
#include "soldiers/combat/crew_served_fire.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/team/team.h"

namespace {

// Clip-blend ramps of the lowered weapon, by the share of the clip played.
constexpr float kLowerBlendRamp = 2.8f, kRaiseBlendRamp = 2.9f;
constexpr uint32_t kPostSettleMs = 1370;
constexpr uint32_t kBracedLoadWaitMs = 500;

// The share of the playing clip already played, 0 when nothing plays.
float clipShare(Soldier& s, uint32_t now) {
    uint32_t elapsed = 0, remaining = 0;
    s.skeleton().clipTiming(now, elapsed, remaining, nullptr);
    const uint32_t total = elapsed + remaining;
    return total ? float(elapsed) / float(total) : 0.0f;
}

// The partner is free of the weapon: not handling it, not about to (a
// queued crew order, or a posture change leading into a handling state).
bool partnerFree(const Soldier& partner) {
    if (soldierStateRow(partner.state).has(kStateWeaponInUse)) return false;
    if (partner.queuedOrderIsSpecial()) return false;
    return !(partner.state == kStatePostureTransition &&
             soldierStateRow(int32_t(partner.pendingState)).has(kStateWeaponInUse));
}

}  // namespace

void Soldier::crewBehaviour(uint32_t code) {
    SoldierWorld& world = soldierWorld();
    const uint32_t now = periodicTimerNow();
    switch (code) {
        case 19:  // state 25: the gunner lowers the weapon for his assistant
            if (!stepFigure()) break;
            requestActionAnimation(2, kKeepPosture, 250);
            setState(26);
            break;
        case 20:  // state 26
            if (stepFigure()) {
                requestReadyAnimation();
                setState(27);
            } else {
                clipBlend = std::min(kLowerBlendRamp * clipShare(*this, now), 1.0f);
            }
            break;
        case 21: {  // state 27: he waits until his partner has done
            Soldier* partner = team && primaryWeapon ? world.teamAssistantOf(*team, *this) : nullptr;
            if (!partner) {
                endMovement();
                break;
            }
            if (partnerFree(*partner)) {
                requestActionAnimation(3, kKeepPosture, 250);
                setState(28);
            } else {
                clipBlend = 1.0f;
            }
            break;
        }
        case 22:  // state 28: the weapon comes up again
            if (stepFigure()) {
                clipBlend = 0.0f;
                requestActionAnimation(4, kKeepPosture, 250);
                setState(29);
            } else {
                clipBlend = std::min(kRaiseBlendRamp * (1.0f - clipShare(*this, now)), 1.0f);
            }
            break;
        case 23: {  // state 30: the assistant waits for the gunner to lower it
            Weapon* held = nullptr;
            Soldier* holder = team ? team->holder(held) : nullptr;
            if (!holder) {
                endMovement();
            } else if (holder->state == 27) {
                requestAction(12, kKeepPosture, 250);
                setState(31);
            }
            break;
        }
        case 24:  // states 31 to 33: the assistant's loading clips
        case 25:
        case 26: {
            if (!stepFigure()) break;
            const uint32_t step = code - 24;  // 0, 1, 2
            requestAction(13 + step, kKeepPosture, 250);
            setState(32 + int32_t(step));
            break;
        }
        case 38: {  // state 46: taking up or leaving a crew post
            Weapon* w = nullptr;
            if (crewRole == kNoCrewRole && actionTimer.isDue()) {
                w = primaryWeapon;
            } else {
                if (!stepFigure()) break;
                w = crewRole != kNoCrewRole && team ? world.teamFirstUsableWeapon(*team) : primaryWeapon;
            }
            uint32_t action = 11;
            if (w) {
                if (crewRole == 0 && world.weaponHandlingComplete(w)) action = 17;
                else action = world.weaponCrewPosition(w, crewRole).stance >= 0 ? 10 : 11;
            }
            requestAction(action, kKeepPosture, 250);
            setState(47);
            break;
        }
        case 39:  // state 47: after handling, only the gunner carries on firing
            if (crewRole != 0) {
                setState(kStateResting);
                reactionTimer.setPeriodDueNow(reactionTimer.periodMs);
                break;
            }
            if (!stepFigure()) break;
            if (isFiringIndirect(*this)) {
                moveTimer.setPeriodDueNow(moveTimer.periodMs);
                setState(kCrewFireState);
            } else {
                firePlan.clear();
                target = TargetRef{kTargetNoneWanted};
                setState(kStateResting);
            }
            break;
        case 40:  // states 48 and 49: settling at a crew post
        case 41:
            if (!actionTimer.isDue()) break;
            requestAction(state == 48 ? 10 : 11, kKeepPosture, 250);
            setState(50);
            actionTimer.setPeriod(kPostSettleMs);
            actionTimer.restartAt(now);
            break;
        case 42:  // state 50
            if (takeQueuedOrder()) break;
            if (actionTimer.isDue()) setState(kStateResting);
            break;
        case 50:  // states 94 to 96: loading a braced weapon alone
        case 51:
            if (!stepFigure()) break;
            requestAction(code == 50 ? 22 : 23, kKeepPosture, 250);
            setState(code == 50 ? 95 : 96);
            break;
        case 52: {
            if (!stepFigure()) break;
            SoldierCombatWorld* fight = soldierCombatWorld();
            const float draw = fight ? fight->draws().next01() : 0.0f;
            const float f = 1.0f + draw;
            const bool shorter = fight && fight->draws().next01() < 0.5f;
            actionTimer.setPeriod(uint32_t(float(kBracedLoadWaitMs) * (shorter ? 1.0f / f : f)));
            actionTimer.restartAt(now);
            setState(kFightStateAfterAim);
            break;
        }
        default: break;
    }
}
