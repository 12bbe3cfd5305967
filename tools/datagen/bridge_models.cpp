#include "bridge_models.h"

#include <cmath>
#include <memory>
#include <string>

#include "mesh_parts.h"
#include "structures/bridge.h"

namespace datagen {

namespace fs = std::filesystem;

namespace {

// The model's frame: x along the deck from its middle, y across, z up from
// the deck's top; the game places it at the bridge's position and deck level.
constexpr float kDeckThickness = 0.6f;
constexpr float kPierDepth = 6.0f;
constexpr float kParapetHeight = 1.0f;
// How far a broken half swings down about its end pier.
constexpr float kBrokenHalfDrop = 0.5f;

// A box of the half sizes on its own axes placed by m, its faces' pictures
// spanning a metre each way.
void placedBox(MeshParts& parts, const Matrix4x3& m, const Vec3& half) {
    Vec3 k[8];
    for (int i = 0; i < 8; ++i)
        k[i] = m.transformPoint(Vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z));
    const float lx = 2 * half.x, ly = 2 * half.y, lz = 2 * half.z;
    parts.quad(k[0], k[2], k[3], k[1], ly, lx);  // bottom
    parts.quad(k[4], k[5], k[7], k[6], lx, ly);  // top
    parts.quad(k[0], k[1], k[5], k[4], lx, lz);
    parts.quad(k[2], k[6], k[7], k[3], lz, lx);
    parts.quad(k[0], k[4], k[6], k[2], lz, ly);
    parts.quad(k[1], k[3], k[7], k[5], lx, lz);
}

Matrix4x3 placed(float x, float z, float pitch) {
    Matrix4x3 m;
    m.setRotationY(pitch);
    m.m[9] = x;
    m.m[11] = z;
    return m;
}

// A span of deck with its parapets: centred at x, its top's middle at z,
// pitched about y.
void span(MeshParts& deck, MeshParts& rails, float x, float z, float halfLength, float width, float pitch) {
    const Matrix4x3 m = placed(x, z - 0.5f * kDeckThickness, pitch);
    placedBox(deck, m, Vec3(halfLength, 0.5f * width, 0.5f * kDeckThickness));
    for (float side : {-0.5f * width, 0.5f * width}) {
        Matrix4x3 r = m;
        const Vec3 off = m.transformPoint(Vec3(0.0f, side, 0.5f * (kDeckThickness + kParapetHeight))) - m.transformPoint(Vec3());
        r.m[9] += off.x;
        r.m[10] += off.y;
        r.m[11] += off.z;
        placedBox(rails, r, Vec3(halfLength, 0.12f, 0.5f * kParapetHeight));
    }
}

void piers(MeshParts& parts, float length, float width) {
    for (float end : {-0.5f * length, 0.5f * length})
        placedBox(parts, placed(end, -0.5f * kPierDepth, 0.0f), Vec3(1.0f, 0.5f * width + 0.3f, 0.5f * kPierDepth));
}

struct Material {
    const char* word;  // in the bridge's name
    const char* deck;
    const char* piers;
};
const Material kMaterials[] = {
    {"wood", "bridge timber", "bridge timber"},    {"steel", "bridge steel", "bridge stone"},
    {"girder", "bridge steel", "bridge concrete"}, {"concrete", "bridge concrete", "bridge concrete"},
    {"rail", "bridge steel", "bridge stone"},
};
const Material kStone{"", "bridge stone", "bridge stone"};

const Material& materialOf(const std::string& name) {
    for (const Material& m : kMaterials)
        if (name.find(m.word) != std::string::npos) return m;
    return kStone;
}

bool writeBridge(const fs::path& path, const BridgeKind& row, bool broken) {
    const Material& material = materialOf(row.name);
    MeshParts deck, rails, pierParts;
    piers(pierParts, row.length, row.width);
    if (!broken) {
        span(deck, rails, 0.0f, 0.0f, 0.5f * row.length, row.width, 0.0f);
    } else {
        const float half = 0.25f * row.length * 0.9f;
        for (float sign : {-1.0f, 1.0f}) {
            const float pivot = sign * 0.5f * row.length, a = kBrokenHalfDrop;
            span(deck, rails, pivot - sign * half * std::cos(a), -half * std::sin(a), half, row.width, -sign * a);
        }
    }
    auto root = meshNode("deck", "", material.deck, deck);
    // The named point the game anchors the bridge by.
    root->frames.push_back({"anchor", Matrix4x3()});
    auto railNode = meshNode("parapet", "deck", material.deck, rails);
    auto pierNode = meshNode("piers", "deck", material.piers, pierParts);
    return writeNodes(path, {root.get(), railNode.get(), pierNode.get()});
}

// Whether a row can be blown: its strength is not the indestructible mark.
bool destructible(const BridgeKind& row) { return row.strength < 999999.0f; }

}  // namespace

bool writeBridgeModels(const fs::path& folder) {
    fs::create_directories(folder);
    if (!writeTexture(folder, "bridge timber", 112, 84, 58, 22, 3) || !writeTexture(folder, "bridge steel", 88, 94, 100, 12, 0) ||
        !writeTexture(folder, "bridge stone", 146, 140, 128, 26, 5) || !writeTexture(folder, "bridge concrete", 160, 158, 150, 14, 0))
        return false;
    for (const BridgeKind& row : bridgeTable) {
        if (!writeBridge(folder / (std::string(row.name) + ".mdr"), row, false)) return false;
        if (destructible(row) && !writeBridge(folder / (std::string(row.name) + "-dest.mdr"), row, true)) return false;
    }
    return true;
}

}  // namespace datagen
