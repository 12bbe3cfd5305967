/*
 * Turns star data into the sorted records the sky draws. Catalogue text goes through
 * starsFromCatalogueText and encodeStarRecords to become the binary file; at run time
 * starCatalogue reads that file through the resource manager and passes it to decodeStarRecords.
 * When the data gives no usable catalogue, generatedStarField fills the same record type, so a
 * caller sees one format either way. The loaded list lives in a single function-local static
 * shared by starCatalogue and starCatalogueFromData.
 */
#include "map/sky/star_catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "core/math/vec3.h"

namespace {

constexpr char kTag[4] = {'B', 'S', 'T', 'R'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 12;
constexpr size_t kRecordBytes = 16;

// Shifting the bytes out one by one fixes the file's order as little-endian whatever the host's
// own order is; getU32 is the exact inverse.
void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putF32(std::string& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(out, v);
}
uint32_t getU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float getF32(const uint8_t* p) {
    const uint32_t v = getU32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// On the unit cube: every component finite and the largest one of size 1.
bool onUnitCube(float x, float y, float z) {
    // This test has to come before the maximum: comparisons with NaN are false, so std::max could
    // pass over a NaN component and let the record through.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    const float m = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
    return std::fabs(m - 1.0f) <= 1e-4f;
}

// The first three numbers of a line, or false.
bool leadingNumbers(const std::string& line, double out[3]) {
    const char* p = line.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        out[i] = std::strtod(p, &end);
        // strtod leaves end at p when it finds no number, and it also accepts words such as "inf"
        // and "nan", hence the second test.
        if (end == p || !std::isfinite(out[i])) return false;
        p = end;
    }
    return true;
}

}  // namespace

// Scales the unit vector by its largest component. That component is at least 1/sqrt(3), so the
// division never meets zero.
StarRecord starRecordAt(double raHours, double decDegrees, int16_t magnitude100) {
    const double ra = raHours * kPiDouble / 12.0, dec = decDegrees * kPiDouble / 180.0;
    double x = std::cos(dec) * std::cos(ra), y = std::cos(dec) * std::sin(ra), z = std::sin(dec);
    const double k = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
    x /= k, y /= k, z /= k;
    // 12 h gives 12 / 24 * 26 = group 13, and 23.99 h gives group 25. The clamp keeps an hour of
    // 24 or more, or a negative one, inside the valid groups.
    double slice = std::floor(raHours / 24.0 * kStarGroupCount);
    slice = std::clamp(slice, 0.0, static_cast<double>(kStarGroupCount - 1));
    return StarRecord{magnitude100, static_cast<uint8_t>(slice), 0, static_cast<float>(x), static_cast<float>(y),
                      static_cast<float>(z)};
}

StarTextResult starsFromCatalogueText(std::string_view text, int16_t faintest100) {
    StarTextResult result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts; start then passes the end of the text and
        // the loop stops.
        if (end == std::string_view::npos) end = text.size();
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        // Carriage returns count as blanks, so an empty line in a text with CRLF endings is
        // skipped instead of refused.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        double v[3];
        // Declination, right ascension, magnitude, each within what the sky holds.
        if (!leadingNumbers(line, v) || v[0] < -90.0 || v[0] > 90.0 || v[1] < 0.0 || v[1] >= 24.0 || v[2] < -3.0 ||
            v[2] > 30.0) {
            ++result.linesRefused;
            continue;
        }
        // Rounding comes before the comparison, so with a limit of 641 a magnitude of 6.414 is
        // kept as 641 and 6.416 becomes 642 and is dropped. The range check above keeps the value
        // within int16_t.
        const long m100 = std::lround(v[2] * 100.0);
        if (m100 > faintest100) continue;
        // Holds the list to the count decodeStarRecords accepts.
        if (result.stars.size() >= kMaxStarRecords) break;
        // The text puts declination first, while starRecordAt takes right ascension first, hence
        // the swapped indices.
        result.stars.push_back(starRecordAt(v[1], v[0], static_cast<int16_t>(m100)));
    }
    // decodeStarRecords refuses a list whose magnitudes ever decrease, so this order is part of
    // the file format.
    std::stable_sort(result.stars.begin(), result.stars.end(),
                     [](const StarRecord& a, const StarRecord& b) { return a.magnitude100 < b.magnitude100; });
    return result;
}

std::string encodeStarRecords(const std::vector<StarRecord>& stars) {
    std::string out(kTag, 4);
    putU32(out, kVersion);
    putU32(out, static_cast<uint32_t>(stars.size()));
    for (const StarRecord& s : stars) {
        // Going through uint16_t keeps the two's complement bits: -144 becomes 0xFF70, written as
        // 70 FF, and the decoder's cast to int16_t restores the sign.
        const uint16_t m = static_cast<uint16_t>(s.magnitude100);
        out.push_back(static_cast<char>(m & 0xFF));
        out.push_back(static_cast<char>(m >> 8));
        out.push_back(static_cast<char>(s.group));
        out.push_back(static_cast<char>(s.zero));
        putF32(out, s.x);
        putF32(out, s.y);
        putF32(out, s.z);
    }
    return out;
}

StarReadResult decodeStarRecords(const uint8_t* data, size_t size, std::vector<StarRecord>& out) {
    if (!data || size < kHeaderBytes) return StarReadResult::TooShort;
    if (std::memcmp(data, kTag, 4) != 0) return StarReadResult::BadTag;
    if (getU32(data + 4) != kVersion) return StarReadResult::BadVersion;
    const uint32_t count = getU32(data + 8);
    // The count is bounded before it is used for the size or the reservation, so a damaged header
    // cannot ask for a huge allocation.
    if (count > kMaxStarRecords) return StarReadResult::TooMany;
    // The size must match exactly, so trailing bytes are refused too: two stars need 12 + 2 * 16 =
    // 44 bytes.
    if (size != kHeaderBytes + size_t(count) * kRecordBytes) return StarReadResult::SizeMismatch;
    std::vector<StarRecord> stars;
    stars.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = data + kHeaderBytes + size_t(i) * kRecordBytes;
        StarRecord s;
        s.magnitude100 = static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8);
        s.group = p[2];
        s.zero = p[3];
        s.x = getF32(p + 4);
        s.y = getF32(p + 8);
        s.z = getF32(p + 12);
        if (s.group >= kStarGroupCount || s.zero != 0 || !onUnitCube(s.x, s.y, s.z)) return StarReadResult::BadRecord;
        if (!stars.empty() && s.magnitude100 < stars.back().magnitude100) return StarReadResult::OutOfOrder;
        stars.push_back(s);
    }
    out = std::move(stars);
    return StarReadResult::Ok;
}

std::vector<StarRecord> generatedStarField() {
    std::vector<StarRecord> out;
    out.reserve(8012);
    std::mt19937 rng(8012u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 8012; ++i) {
        // Makes the number of stars grow tenfold every two magnitudes: a draw of 0.01 gives 6.41 -
        // 4 = 2.41, so about one star in a hundred is brighter than that. The floor of 1e-6 keeps
        // log10 finite, and the clamp below lifts the extreme values it yields.
        float m = i == 0 ? -1.44f : 6.41f + 2.0f * std::log10(std::max(unit(rng), 1e-6f));
        m = std::clamp(m, -1.44f, 6.41f);
        // A direction uniform on the sphere, pushed out to the unit cube.
        const float z = 2.0f * unit(rng) - 1.0f, a = 2.0f * static_cast<float>(kPiDouble) * unit(rng);
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        float x = r * std::cos(a), y = r * std::sin(a), zz = z;
        const float k = std::max({std::fabs(x), std::fabs(y), std::fabs(zz)});
        x /= k, y /= k, zz /= k;
        // The group is drawn at random here, not taken from the right ascension as in
        // starRecordAt.
        StarRecord s{static_cast<int16_t>(std::lround(m * 100.0f)), static_cast<uint8_t>(rng() % 26u), 0, x, y, zz};
        out.push_back(s);
    }
    // Guarantees one star at the faint limit. Nothing exceeds 641 after the clamp, so the stable
    // sort leaves it last.
    out.back().magnitude100 = 641;
    // The first star already holds the lowest value the clamp allows, so the sort can start after
    // it.
    std::stable_sort(out.begin() + 1, out.end(),
                     [](const StarRecord& a, const StarRecord& b) { return a.magnitude100 < b.magnitude100; });
    return out;
}

namespace {
struct LoadedCatalogue {
    std::vector<StarRecord> stars;
    bool fromData = false;
    bool tried = false;
};
LoadedCatalogue& loadedCatalogue() {
    static LoadedCatalogue c;
    return c;
}
}  // namespace

// Until the data yields a catalogue, each call looks for it again, so data that becomes available
// later replaces the generated field. The returned reference stays valid through that change, but
// pointers or iterators into the old elements do not.
const std::vector<StarRecord>& starCatalogue() {
    LoadedCatalogue& c = loadedCatalogue();
    if (c.fromData) return c.stars;
    ResourceManager* resources = ResourceManager::current();
    if (resources) {
        MemoryStream bytes(0);
        std::vector<StarRecord> stars;
        if (resources->readWhole(kStarCatalogueName, bytes, true)) {
            const StarReadResult r = decodeStarRecords(bytes.data(), bytes.size(), stars);
            // A well-formed file with no stars is not accepted either.
            if (r == StarReadResult::Ok && !stars.empty()) {
                c.stars = std::move(stars);
                c.fromData = true;
                return c.stars;
            }
            std::fprintf(stderr, "sky: \"%s\" is damaged (reader result %d); the sky shows a generated star field\n",
                         kStarCatalogueName, static_cast<int>(r));
        }
    }
    if (!c.tried) {
        c.tried = true;
        std::fprintf(stderr, "sky: no \"%s\" in the data; the sky shows a generated star field\n", kStarCatalogueName);
    }
    if (c.stars.empty()) c.stars = generatedStarField();
    return c.stars;
}

// Reports only what earlier calls of starCatalogue achieved; it loads nothing itself, so it is
// false before the first one.
bool starCatalogueFromData() { return loadedCatalogue().fromData; }
