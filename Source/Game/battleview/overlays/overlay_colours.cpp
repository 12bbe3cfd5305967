#include "battleview/overlays/overlay_colours.h"

#include <algorithm>
#include <cmath>

const std::array<OverlayColour, kOverlayColourRows> overlayColourTable = {{
    {1.0f, 0.68f, 0.0f},   {0.46f, 0.87f, 0.01f}, {0.99f, 0.99f, 0.0f}, {1.0f, 0.25f, 0.23f},
    {1.0f, 0.06f, 0.66f},  {0.11f, 0.65f, 1.0f},  {0.71f, 0.06f, 1.0f}, {0.55f, 0.19f, 0.16f},
    {0.11f, 0.14f, 1.0f},  {0.38f, 0.38f, 0.38f}, {1.0f, 1.0f, 1.0f},   {0.8f, 1.0f, 0.7f},
    {0.7f, 0.92f, 1.0f},   {0.6f, 0.55f, 0.55f},  {0.0f, 0.0f, 0.4f},   {0.0f, 0.0f, 0.0f},
}};

namespace {

// Rows of the order kinds 1..25 (the command that gives each kind).
constexpr uint8_t kPathRowOfOrderKind[26] = {
    9,                          // 0: no order kind
    0, 0, 2, 2, 5, 5, 6, 6, 4,  // 1..9
    3, 1, 7, 8, 8, 3,           // 10..15
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5,  // 16..25
};
constexpr uint32_t kGreyRow = 9;

constexpr float kFacingLineLength = 16.0f;
constexpr float kSectorRingStep = 2.5f;
constexpr uint32_t kSectorRingLimit = 100;
constexpr float kEyeHeights[6] = {0.35f, 1.25f, 1.6f, 2.1f, 2.55f, 25.0f};

}  // namespace

uint32_t pathColourRowOfOrderKind(uint32_t orderKind) {
    return orderKind < std::size(kPathRowOfOrderKind) ? kPathRowOfOrderKind[orderKind] : kGreyRow;
}

CommandLineStyle commandLineStyle(uint32_t commandKind, bool flagSet) {
    if (commandKind == 7 || commandKind == 9) return {6, 1.5f};
    if (flagSet && commandKind >= 3 && commandKind <= 6) return {2, commandKind == 5 ? 1.0f : 0.5f};
    if (commandKind == 5) return {3, 1.0f};
    if (commandKind == 8) return {9, 1.0f};
    if (commandKind == 10) return {1, 0.5f};
    return {3, 0.5f};
}

OverlayColour arcMarkerColour(bool flagSet, bool preview) {
    if (flagSet) return preview ? OverlayColour{1.0f, 0.0f, 1.0f} : OverlayColour{0.6f, 0.15f, 0.95f};
    return preview ? OverlayColour{1.0f, 1.0f, 0.0f} : OverlayColour{1.0f, 0.8f, 0.0f};
}

Vec3 facingLineEnd(const Vec3& from, float angle) {
    return Vec3(from.x + kFacingLineLength * std::cos(angle), from.y + kFacingLineLength * std::sin(angle), from.z);
}

uint32_t sectorRingCount(float radiusAtMin, float radiusAtMax) {
    const float rings = std::min(std::max(radiusAtMin, radiusAtMax) / kSectorRingStep + 0.99999f, float(kSectorRingLimit));
    // A degenerate sector (or one of no sensible size) still draws its fan.
    if (!(rings >= 1.0f)) return 1;
    return uint32_t(rings);
}

float eyeHeightOfClass(int32_t heightClass) {
    if (heightClass < 0 || heightClass >= int32_t(std::size(kEyeHeights))) return 0.0f;
    return kEyeHeights[heightClass];
}

Vec3 sightBlockPoint(const Vec3& s, float z0, const Vec3& t, const Vec3& block) {
    constexpr float kTargetRaise = 0.35f;
    const float zT = t.z + kTargetRaise;
    const float toBlock = std::hypot(block.x - s.x, block.y - s.y);
    const float toTarget = std::hypot(t.x - s.x, t.y - s.y);
    return Vec3(block.x, block.y, z0 + (zT - z0) * toBlock / (toTarget + 0.001f));
}
