// The battle's phases: one row per phase, with whose turn it is, what entering
// and leaving it do, which row follows, and the switches every subsystem reads
// while the row is current.
#pragma once

#include <cstdint>

struct PhaseRow {
    int32_t rowNumber;       // equal to the row's position
    int32_t side;            // 0, 1, or 2 for both sides
    int32_t entryStep;       // 0..14, what entering the row does
    int32_t exitAction;      // 0..11, what leaving it does
    int32_t next;            // the row that follows
    uint8_t records;         // journal records are posted; the row ends at the turn end
    int32_t replayKind;      // 0 simulate, 1 replay the turn, 2 live playback of the host's batches
    uint8_t briefing;        // entering opens the briefing
    int32_t placement;       // 0 battle, 1 deployment, 2 editor preview
    int32_t kind;            // 0 editor preview, 1 set-up, 2 battle
    uint8_t lagGuard;        // the network lag guard is active
    uint8_t pauseToggle;     // the pause key toggles the game clock
    uint8_t orders;          // the player may give orders
    int32_t endButton;       // 0 disabled, 1 enabled, 2 enabled and continuous
    uint8_t clockRuns;       // entering sets the game clock running or stopped
    uint8_t teamCheck;       // teams re-evaluate their tactics
    uint8_t allShown;        // every object is reported shown
    uint8_t supportIndicators;
    uint8_t noEffects;       // presentation effects are not created
    int16_t message;         // line of "gamescreenplayermessages", -1 none
    uint8_t handshakeBase;   // end-of-battle values are 3 x this + 1 and + 2
    uint8_t windowEndsGame;  // closing the end-of-battle window leaves the battle
    uint8_t computerPlayer;  // the computer player's groups are stepped
    int32_t quitCommand;     // 41 leave the battle, 52 back to the editor
    int32_t group;           // 0 continuous or editor, 1 set-up, 2 orders, 3 computation and replay
};

constexpr uint32_t kPhaseCount = 52;
extern const PhaseRow phaseTable[kPhaseCount];

// Rows with a meaning of their own.
constexpr uint32_t kEditorPreviewRow = 0;
constexpr uint32_t kContinuousRow = 5;
constexpr uint32_t kTurnFileComputationRow = 39;
constexpr uint32_t kNetworkHostRow = 49;
constexpr uint32_t kNetworkClientRow = 50;
constexpr uint32_t kStartPlaceholderRow = 51;
