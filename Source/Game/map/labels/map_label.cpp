/*
 * Turns the names of map squares into text labels floating over the ground, draws them, and moves
 * them to and from the stored map. labelsForSquares makes and places the labels, and draw hands
 * each one to a painter that all labels share. On loading, readMapLabelCount vets the count before
 * loadMapLabels reads the records into a list of its own.
 */
#include "map/labels/map_label.h"

#include <algorithm>
#include <cmath>

#include "core/io/byte_order.h"
#include "core/io/stream.h"
#include "map/build/map_square.h"

namespace {
MapLabelPainter labelPainter = nullptr;
}  // namespace

void setMapLabelPainter(MapLabelPainter painter) { labelPainter = painter; }

MapLabel::MapLabel(std::string labelText) : text(std::move(labelText)) { updateBounds(); }

void MapLabel::placeAt(const Vec3& p) {
    position = p;
    updateBounds();
}

void MapLabel::save(Stream& s) const {
    writeF32(s, position.x);
    writeF32(s, position.y);
    writeF32(s, position.z);
    s.writeString(text);
}

bool MapLabel::load(Stream& s) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::string t;
    // The fields come in the order save wrote them, and into locals, so a failed read leaves the
    // label's text, position and bounds alone.
    if (!readF32(s, x) || !readF32(s, y) || !readF32(s, z) || !s.readString(t)) return false;
    text = std::move(t);
    placeAt(Vec3(x, y, z));
    return true;
}

void MapLabel::updateBounds() {
    WorldObject::updateBounds();
    bounds = Sphere(position, kBoundingRadius);
}

void MapLabel::draw(float) {
    // Cleared first, so that a label skipped below does not keep the mark of an earlier draw.
    wasDrawn = 0;
    if (text.empty() || !labelPainter) return;
    labelPainter(*this);
    wasDrawn = 1;
}

MapLabelList labelsForSquares(const std::vector<MapSquare>& squares, int32_t squaresWide, int32_t squaresHigh,
                              float (*groundHeight)(const void* context, float x, float y), const void* context) {
    MapLabelList labels;
    for (const MapSquare& sq : squares) {
        if (sq.label.empty() || sq.x < 0 || sq.y < 0 || sq.x >= squaresWide || sq.y >= squaresHigh) continue;
        if (labels.size() == MapLabel::kMostLabels) break;
        // Half a square more reaches the centre: square 3 gives (3 + 0.5) * 8 = 28.
        const float x = (float(sq.x) + 0.5f) * MapLabel::kSquareSize;
        const float y = (float(sq.y) + 0.5f) * MapLabel::kSquareSize;
        auto label = std::make_unique<MapLabel>(sq.label);
        label->placeAt(Vec3(x, y, groundHeight(context, x, y) + MapLabel::kHeightAboveGround));
        labels.push_back(std::move(label));
    }
    return labels;
}

void saveMapLabels(Stream& s, const MapLabelList& labels) {
    // A count of 32768 would be read back as a negative number, and so as no labels.
    const size_t n = std::min<size_t>(labels.size(), MapLabel::kMostLabels);
    writeU16(s, uint16_t(n));
    for (size_t i = 0; i < n; ++i) labels[i]->save(s);
}

bool readMapLabelCount(Stream& s, int32_t& count) {
    uint16_t word = 0;
    if (!readU16(s, word)) return false;
    // A negative count holds no labels.
    count = std::max<int32_t>(int16_t(word), 0);
    // With 14 bytes for the shortest record, a count of 10 needs 140 bytes left. This also bounds
    // what loadMapLabels reserves.
    return uint64_t(count) * MapLabel::kSmallestRecordBytes <= s.remaining();
}

bool loadMapLabels(Stream& s, MapLabelList& labels) {
    int32_t n = 0;
    if (!readMapLabelCount(s, n)) return false;
    MapLabelList read;
    read.reserve(size_t(n));
    for (int32_t k = 0; k < n; ++k) {
        auto label = std::make_unique<MapLabel>();
        if (!label->load(s)) return false;
        const Vec3& p = label->position;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        read.push_back(std::move(label));
    }
    labels = std::move(read);
    return true;
}
