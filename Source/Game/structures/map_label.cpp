/*
 * Writes map labels to a stream and reads them back, singly or as a counted list; both readers
 * fill temporaries first, so a refused read leaves the caller's labels as they were.
 */
#include "structures/map_label.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"

void MapLabel::save(Stream& s) const {
    writeValue(s, position);
    s.writeString(text);
}

bool MapLabel::load(Stream& s) {
    Vec3 p;
    std::string t;
    if (!readValue(s, p) || !s.readString(t)) return false;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    position = p;
    text = std::move(t);
    return true;
}

void saveMapLabels(Stream& s, const std::vector<MapLabel>& labels) {
    const size_t n = std::min<size_t>(labels.size(), MapLabel::kMostLabels);
    writeU16(s, uint16_t(n));
    for (size_t i = 0; i < n; ++i) labels[i].save(s);
}

bool loadMapLabels(Stream& s, std::vector<MapLabel>& labels) {
    constexpr uint32_t kSmallestRecord = 12 + 2;
    uint16_t n = 0;
    // A record with empty text takes 14 bytes, so a count of 3 needs 42 bytes left before any
    // label is allocated.
    if (!readU16(s, n) || uint64_t(n) * kSmallestRecord > s.remaining()) return false;
    std::vector<MapLabel> read(n);
    for (MapLabel& l : read)
        if (!l.load(s)) return false;
    labels = std::move(read);
    return true;
}
