// The saved battle: the battle part of saved games and turn files. Everything is
// bounded by the bytes the stream holds, so a damaged or hostile file is refused
// with a reason instead of being trusted.
#pragma once

#include <cstdint>

enum class BattleStateResult : uint8_t {
    Ok = 0,
    Truncated,       // the stream ends inside the section
    BadCount,        // a list longer than the bytes left could hold
    BadPhase,        // a phase row outside the table
    BadMission,      // a mission value out of range
    BadMap,          // the map's section was refused
    BadStructure,    // a building, bridge or flavor object record was refused
    BadEffect,       // a fire, puff or the wind was refused
    BadJournal,      // a journal queue was refused
    NotEmpty,        // the battle read into already holds a map or entities
    UnreadableList,  // a list of a kind whose records this program cannot read back
    BadForces,       // an item, formation, squad, team, soldier or vehicle record was refused
    BadComputerPlayer,  // the computer player's plans or groups were refused
    BadSupport,         // a battery's or aircraft's record was refused
    BadProjectile,      // a round in flight was refused
};

// Why a section was refused, in words for the player.
const char* battleStateResultText(BattleStateResult r);

// The first data version whose saved battles hold the battle's own generator
// states and timers (the section's own additions).
constexpr int32_t kBattleStateExtrasVersion = 157;
// The first data version whose saved battles hold the battle's forces (the
// equipment, formations, squads, teams, soldiers and vehicles), the computer
// player, the forces' and weapons' generators and the intelligence share.
constexpr int32_t kBattleForcesVersion = 159;
// The first data version whose saved battles hold the field works (the
// fortifications, trenches, minefields and IEDs), the crew-served pieces' lists
// and the flavor objects' headings.
constexpr int32_t kBattleFieldWorksVersion = 160;
// The first data version whose saved battles hold the off-map support (the
// batteries and aircraft with their missions, rounds and timers), the rounds in
// flight, the smoke's motion and its stream of draws, and the requesting unit
// of each round due.
constexpr int32_t kBattleSupportVersion = 161;
// The first data version whose saved battles hold the rubble piles of fallen
// buildings (the slot of the section that older versions leave empty).
constexpr int32_t kBattleRubbleVersion = 162;
// The first data version whose saved battles hold what a loaded battle needs to
// go on exactly as the one never saved: the computer groups' route searches
// under way (a launch whose moves are still to be given out), the vehicles'
// last hits and the soldiers' and vehicles' concealment timers.
constexpr int32_t kBattleExactResumeVersion = 162;
// The first data version whose saved battles hold what the soldiers' and
// vehicles' records keep only in part (the soldiers' animation requests whole,
// their last target's ammunition and score, their last step, the times of
// their shots and the timing of the clip their figure plays; the vehicles'
// track speed, tilt and driving state) and the mission's objectives and
// victory parameters with the battle.
constexpr int32_t kBattleSoldierDetailVersion = 163;
// The first data version whose saved battles hold each crew station's step in
// working its weapons and the point it last aimed at (a gunner half-way
// through laying his gun goes on from there, not from the start).
constexpr int32_t kBattleCrewStationVersion = 164;
// The first data version whose saved battles hold what a vehicle's crew and
// hull keep between steps beyond their records: the hull's sway and each
// location's recoil as they spring back (a round glances off the hull as it
// stands posed), and each station's wait whole.
constexpr int32_t kBattleVehicleMotionVersion = 165;
// The first data version whose saved battles hold what a network copy keeps of
// a pause and of its set-up: the host's pause time a client holds its clock at,
// and whether the set-up's works are already in the map (a game saved in the
// joining copy's last set-up rows would otherwise stamp them twice or never).
constexpr int32_t kBattleNetworkPauseVersion = 166;
// The first data version whose saved battles hold what each crew station's
// task was worth when its man chose it: another crewman takes the task's
// place only with better work, so a loaded crew would otherwise give way
// where the unsaved one held on.
constexpr int32_t kBattleCrewTaskScoreVersion = 167;
// The first data version whose saved battles hold each side's map edge of the
// mission: the computer player sends its men toward the edge its enemy holds.
constexpr int32_t kBattleSideDirectionVersion = 168;
// The first data version whose saved battles hold each soldier's time of his
// last walk to a gunner's place: a loaded man would otherwise set off again
// at once where the one never saved waited out his 5 s.
constexpr int32_t kBattleGunnerMoveVersion = 169;
// The first data version whose saved battles hold, with a player on each side,
// the options of the player not at the controls: a hot-seat game loaded again
// hands him his own settings at his next turn rather than his opponent's.
constexpr int32_t kBattleOtherOptionsVersion = 170;
// The bytes of a player's options as the battle keeps them (the preferences
// file's layout; the application checks that the two agree).
constexpr uint32_t kOtherSideOptionsBytes = 504;
// The first data version whose saved battles hold the trench flag as the older
// layout (before the field works) did: 1 with the trench list after it when
// trenches stand and no fortification does, and the field works block then
// leaves those trenches out. Earlier field-works layouts always write 0 there.
constexpr int32_t kBattleTrenchFlagVersion = 171;
// The first data version whose saved battles hold the time each vehicle's
// next threat reaction was brought forward to by a shot at it (0 none) and
// the state of the generator that hits on vehicles and their fires draw
// from: a loaded crew would otherwise react at its usual time, later than
// the one never saved, and the next hit would draw other numbers.
constexpr int32_t kBattleVehicleResumeVersion = 172;
// The first data version whose saved battles hold each vehicle's fire spots:
// when each was lit and goes out, whether it smokes and when it last puffed.
// Earlier layouts light a burning vehicle's fire anew when it is read.
constexpr int32_t kBattleVehicleFireVersion = 173;
// The layout this program writes.
constexpr int32_t kBattleStateVersion = kBattleVehicleFireVersion;
