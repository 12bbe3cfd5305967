#include "ground_marker_pictures.h"

#include <algorithm>
#include <cmath>

namespace datagen {

namespace {

// A ring fading in from the middle to a bright rim, clear outside it.
Canvas groundMarkerRing(Rgba colour) {
    const int size = kGroundMarkerSize;
    Canvas c(size, size, rgb(0, 0, 0, 0));
    const float centre = (size - 1) * 0.5f;
    const float rim = size * 0.5f - 3.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x - centre, y - centre);
            if (d > rim + 2.0f) continue;
            // The body rises toward the rim; the rim is a solid band 3 px wide.
            float alpha = 0.18f + 0.42f * std::clamp(d / rim, 0.0f, 1.0f);
            const float toRim = std::fabs(d - (rim - 1.0f));
            if (toRim < 1.5f) alpha = 0.95f;
            else if (toRim < 2.5f) alpha = std::max(alpha, 0.95f * (2.5f - toRim));
            Rgba p = colour;
            p.a = uint8_t(std::lround(255.0f * std::clamp(alpha, 0.0f, 1.0f)));
            c.set(x, y, p);
        }
    return c;
}

}  // namespace

std::vector<NamedPicture> groundMarkerPictures() {
    return {
        {"base green", groundMarkerRing(rgb(92, 214, 72)), true},
        {"base yellow", groundMarkerRing(rgb(240, 214, 48)), true},
        {"base red", groundMarkerRing(rgb(228, 58, 44)), true},
        {"base dark red", groundMarkerRing(rgb(128, 22, 18)), true},
    };
}

}  // namespace datagen
