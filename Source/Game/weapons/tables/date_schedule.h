// An availability rating that changes with the date: ratings 0..8 from a given
// month on. A schedule without entries answers the neutral rating 7; before its
// first entry it answers 0 (not yet available).
#pragma once

#include <array>
#include <cstdint>

struct DatedRating {
    int16_t year = 0;
    int8_t month = 0;
    uint8_t rating = 0;
};

struct DateSchedule {
    static constexpr uint8_t kNeutralRating = 7;
    std::array<DatedRating, 4> entries{};
    uint8_t count = 0;

    uint8_t valueAt(int32_t month, int32_t year) const {
        if (count == 0) return kNeutralRating;
        uint8_t value = 0;
        for (uint8_t i = 0; i < count && i < entries.size(); ++i) {
            const DatedRating& e = entries[i];
            if (e.year < year || (e.year == year && e.month <= month)) value = e.rating;
        }
        return value;
    }
};

// A schedule rated `rating` from the month on (a single entry).
constexpr DateSchedule availableFrom(int32_t month, int32_t year, uint8_t rating = DateSchedule::kNeutralRating) {
    DateSchedule s{};
    s.entries[0] = DatedRating{int16_t(year), int8_t(month), rating};
    s.count = 1;
    return s;
}
