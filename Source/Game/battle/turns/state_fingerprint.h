// A fingerprint of the battle's state: what a computed turn and its replay
// must agree on at the end of the turn. Each part is a hash of its own, so a
// disagreement names what differs. Lengths and angles are taken to 1 cm and
// 0.001, so a value that travels packed in the journal compares with the
// value computed.
//
// Parts: positions (flavor objects, minefields, IEDs, soldiers and
// vehicles), smoke (where each obscurant is), postures (the soldiers' and
// teams' behaviour states), casualties (who is in and out of play; not the
// casualty markers, which each side makes only for what it is shown),
// ammunition (every weapon's, the soldiers' own among them: loaded type and
// rounds), damage (the field works: minefields, IEDs and trenches, and the
// flavor objects revealed), map edits (every tile's terrain and flags and the
// ground height at its centre), fatigue (every soldier's exertion, as its
// record carries it), vehicles (each one's condition, component damage, speed
// factor, burning spots and spent reactive blocks), hatches (each hatch's
// motion and each crew station's mode), seats (who sits at each station),
// buildings (each building's and bridge's damage, the walls blown out and the
// rubble), weapons (the crew-served pieces: state, holder, where they stand
// and how they are laid) and units (each squad's and team's state, condition,
// command, situation, formation and members).
//
// Some parts still differ today in some check for a reason the tracker names;
// they are listed in knownFingerprintDifferences() (state_fingerprint.cpp),
// the one place the checks read them from.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class Battle;

struct BattleFingerprint {
    uint64_t positions = 0;
    uint64_t smoke = 0;
    uint64_t postures = 0;
    uint64_t casualties = 0;
    uint64_t ammunition = 0;
    uint64_t damage = 0;
    uint64_t mapEdits = 0;
    uint64_t fatigue = 0;
    uint64_t vehicles = 0;
    uint64_t hatches = 0;
    uint64_t seats = 0;
    uint64_t buildings = 0;
    uint64_t weapons = 0;
    uint64_t units = 0;

    bool operator==(const BattleFingerprint&) const = default;
    // "positions=… postures=…", every part named, for a test's message and
    // the runners' files.
    std::string describe() const;
    // Reads describe()'s text back (from its first part to its last); false
    // when a part is missing or is not a hexadecimal number.
    static bool parse(const std::string& text, BattleFingerprint& out);
};

// The parts by name, in describe()'s order.
struct BattleFingerprintPart {
    const char* name;
    uint64_t BattleFingerprint::*value;
};
inline constexpr size_t kBattleFingerprintParts = 14;
const std::array<BattleFingerprintPart, kBattleFingerprintParts>& battleFingerprintParts();

// The checks that compare two fingerprints of one battle. The normal and the
// sanitizer build's runs are compared whole, byte for byte, and have no
// entry here: both must play the same battle, known differences and all.
enum class FingerprintCheck : uint8_t {
    Replay,      // a computed turn's end against its replay's end
    SavedLoaded, // a battle saved and loaded against the one that was saved, or played on
    HostClient,  // the hosting copy against the joining copy at a pause
};
const char* fingerprintCheckName(FingerprintCheck check);

// A part known to differ in a check, with the reason the tracker gives.
struct KnownFingerprintDifference {
    const char* part;
    FingerprintCheck check;
    const char* why;
};
std::span<const KnownFingerprintDifference> knownFingerprintDifferences();
// The known difference of the part in the check, or null.
const KnownFingerprintDifference* knownFingerprintDifference(const char* part, FingerprintCheck check);

// What two fingerprints of a check say: the parts that differ though they
// must not, and the known ones that did differ (a known part that agreed is
// in neither list).
struct FingerprintComparison {
    std::vector<const char*> failed;
    std::vector<const KnownFingerprintDifference*> known;
    bool agrees() const { return failed.empty(); }
    // "the same" or "differ: a, b" and "known: c (why)", on one line each.
    std::string report() const;
};
// `ignored` names parts the caller compares by its own means (none by default).
FingerprintComparison compareFingerprints(const BattleFingerprint& expected, const BattleFingerprint& actual,
                                          FingerprintCheck check, std::span<const char* const> ignored = {});

// Two runners' fingerprint files (a line a turn: "turn 1: positions=…", the
// text before the first part the same on both), compared line by line in the
// check; `report` gets a line for each turn that differs or shows a known
// difference, and a closing count. False when a line differs in a part not
// known to, or the files hold other turns or lines that do not read.
bool compareFingerprintTexts(const std::string& expected, const std::string& actual, FingerprintCheck check,
                             std::string& report);

// Walks every tile of the map: meant for tests and checks, not for frames.
BattleFingerprint battleStateFingerprint(const Battle& battle);
