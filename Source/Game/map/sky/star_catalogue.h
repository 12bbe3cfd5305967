#pragma once
// The stars the sky draws. The data set holds them as "star catalogue.stars",
// which the data generator makes from the Bright Star Catalogue's text (the
// declination, right ascension and magnitude of every naked-eye star); when
// the data holds none, a field made from a fixed seed stands in.
//
// File layout, little-endian: the tag "BSTR", u32 version 1, u32 count, then
// count records of 16 bytes {i16 magnitude x 100, u8 group, u8 zero, f32 x, y, z}.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One star: its direction in the equatorial frame of J2000 on the unit cube
// (largest component 1), its magnitude x 100 and the one of the 26 display
// lists it goes into.
struct StarRecord {
    int16_t magnitude100;
    uint8_t group;
    uint8_t zero;
    float x, y, z;
};

constexpr int32_t kStarGroupCount = 26;
constexpr int16_t kFaintestStar100 = 641;      // magnitude 6.41: the naked eye's limit
constexpr uint32_t kMaxStarRecords = 20000;    // more than any naked-eye catalogue holds
constexpr const char* kStarCatalogueName = "star catalogue.stars";

// A star at a right ascension (hours) and declination (degrees); the group is
// its slice of right ascension.
StarRecord starRecordAt(double raHours, double decDegrees, int16_t magnitude100);

// The catalogue's text: one star a line, "declination right-ascension
// magnitude" first (degrees, hours), whatever follows ignored; '#' lines and
// blank lines skipped. Stars fainter than `faintest100` are left out; the
// rest come brightest first (ties keep the text's order).
struct StarTextResult {
    std::vector<StarRecord> stars;
    int32_t linesRefused = 0;  // lines whose first three values are missing or out of range
};
StarTextResult starsFromCatalogueText(std::string_view text, int16_t faintest100 = kFaintestStar100);

std::string encodeStarRecords(const std::vector<StarRecord>& stars);

enum class StarReadResult { Ok, TooShort, BadTag, BadVersion, TooMany, SizeMismatch, BadRecord, OutOfOrder };
// Checks everything before `out` is touched: on any result but Ok it is left as it was.
StarReadResult decodeStarRecords(const uint8_t* data, size_t size, std::vector<StarRecord>& out);

// The stand-in field: 8012 stars from a fixed seed with the magnitude counts
// of the real sky, brightest first.
std::vector<StarRecord> generatedStarField();

// The catalogue of the current resource manager's data, read once; the
// generated field (with a message) while the data holds none.
const std::vector<StarRecord>& starCatalogue();
// True when starCatalogue() holds the data's catalogue.
bool starCatalogueFromData();
