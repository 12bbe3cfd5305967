// A place name written into the 3D view at a point of the map: made from the
// names of the scenario's map squares and kept with the battle map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/world/world_object.h"

class Stream;
struct MapSquare;

class MapLabel : public WorldObject {
public:
    static constexpr float kBoundingRadius = 1.3f;
    static constexpr float kSquareSize = 8.0f;
    // A square's label floats this high over the ground at the square's centre.
    static constexpr float kHeightAboveGround = 4.0f;
    // Most labels a map stores: the count is a signed 16-bit number.
    static constexpr uint32_t kMostLabels = 32767;
    // The shortest stored record: x, y, z and the text's length.
    static constexpr uint32_t kSmallestRecordBytes = 12 + 2;

    std::string text;

    explicit MapLabel(std::string labelText = {});
    // Moves the label and its bounds.
    void placeAt(const Vec3& p);

    // The map record: x, y, z as f32, then the text with its u16 length.
    void save(Stream& s) const;
    // False (and nothing kept) when the record is cut short; the reader of
    // the list judges the point.
    bool load(Stream& s);

    void updateBounds() override;
    // The text at the label's point, through the installed painter.
    void draw(float alpha) override;
};

using MapLabelList = std::vector<std::unique_ptr<MapLabel>>;

// Writes a label's text into the view; the battle view installs it. Without
// one, labels draw nothing.
using MapLabelPainter = void (*)(const MapLabel& label);
void setMapLabelPainter(MapLabelPainter painter);

// A label at the centre of each named square of a map `squaresWide` x
// `squaresHigh` squares, kHeightAboveGround over the ground that groundHeight
// gives; squares off the map and empty names give none. The squares' own x and
// y say where they are.
MapLabelList labelsForSquares(const std::vector<MapSquare>& squares, int32_t squaresWide, int32_t squaresHigh,
                              float (*groundHeight)(const void* context, float x, float y), const void* context);

// The labels as the map stores them: a count (signed 16 bits), then the
// records. A list that claims more than the bytes hold, or with a record cut
// short or at a point that is not a number, is refused whole and the list
// given is left as it was.
void saveMapLabels(Stream& s, const MapLabelList& labels);
// The list's count (0 for a negative one); false when the stream ends first or
// the bytes left cannot hold that many records.
bool readMapLabelCount(Stream& s, int32_t& count);
bool loadMapLabels(Stream& s, MapLabelList& labels);
