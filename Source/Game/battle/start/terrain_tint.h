// The ground's tint: the terrain's colour multipliers show the objectives, the
// local side's set-up zones and the cells under the pointer. The mission's
// objectives belong to the game's scenario; it tells the battle which squares
// of them the local player is shown through the small source below.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

// What the tint asks of the mission's objectives.
class ObjectiveTintSource {
public:
    virtual ~ObjectiveTintSource() = default;
    // The 8 m squares of objective `index` (0..14) of `side`, or null when it
    // is not tinted: no squares, an event already reached, or hidden from the
    // local player.
    virtual const std::set<std::pair<uint32_t, uint32_t>>* tintedSquares(uint32_t side, uint32_t index) const = 0;
};

// What a call of Battle::refreshTerrainTint did.
enum class TerrainTintRefresh : uint8_t {
    Clean,    // nothing asked for a redraw
    TooSoon,  // asked, but the last rebuild is less than 125 ms old
    Rebuilt,
};

// The tint's colours (multipliers of red, green and blue; above 1 brightens).
struct TintColour {
    float r, g, b;
};
inline constexpr TintColour kOwnObjectiveTint{0.8941177f, 1.5f, 0.9f};
inline constexpr TintColour kOtherObjectiveTint{1.5f, 1.5f, 0.29411766f};
// Set-up zones by key 1..6 (keys 3s + 1 .. 3s + 3 are side s's).
inline constexpr TintColour kZoneTints[6] = {{0.568f, 0.706f, 1.0f}, {0.706f, 0.823f, 1.0f}, {0.588f, 0.839f, 1.0f},
                                             {1.0f, 0.667f, 0.667f}, {1.0f, 0.759f, 0.875f}, {1.0f, 0.749f, 0.682f}};
// The three highlighted cells, in their order.
inline constexpr TintColour kHighlightTints[3] = {
    {1.5f, 0.84f, 1.2141178f}, {1.5f, 0.71647066f, 1.7129413f}, {1.5f, 0.6917647f, 1.9764707f}};
inline constexpr uint32_t kTintRefreshIntervalMs = 125;
