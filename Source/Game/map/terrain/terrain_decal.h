// The record of one ground decal as a terrain patch keeps and saves it. The meshes
// drawn from it are built by the drawing code from these values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/math/shape.h"

class Stream;

struct TerrainDecal {
    OrientedBox box;
    AlignedBox bounds;
    std::string textureName;
    float texRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    int32_t textureMode = 0;  // a byte on file, read back sign-extended
    int32_t meshFlag = 0;     // a byte on file
    uint32_t startTime = 0;
    uint32_t endTime = 0;     // 0 while the decal lasts

    // Fewest bytes a record takes on file (an empty name, newest layout).
    static constexpr std::size_t kMaxNameLength = 255;
    static constexpr uint32_t kMinFileBytes = 1 + 1 + 16 + 2 + 96 + 12 + 24 + 8;

    void write(Stream& s) const;
    // Reads one record in the layout of the given data version; false when the
    // stream ends inside it.
    bool read(Stream& s, int32_t dataVersion);
    // Whether a record from a save or a peer can be laid safely: finite values
    // within the range of any map, ordered bounds and a plain resource name.
    bool isValid() const;
};

bool operator==(const TerrainDecal& a, const TerrainDecal& b);
