/*
 * Checks the star catalogue code and the precession function from outside, through their public
 * calls. Catalogue text goes through starsFromCatalogueText into StarRecord values,
 * encodeStarRecords turns those into bytes, and decodeStarRecords must give the same records back
 * or a specific refusal. The rules pinned here are that stars run from bright to faint, that each
 * direction is scaled so its largest coordinate is 1, and that a refused file leaves the caller's
 * vector untouched. The last test turns known directions by a number of years from 2000 and
 * compares the angles with known values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "map/sky/sky_ephemeris.h"
#include "map/sky/star_catalogue.h"

namespace {

constexpr double kPiRad = 3.14159265358979323846;

// Stars lie on the surface of a cube rather than a sphere, so this value, not the vector's length,
// has to come out as 1.
double largest(const StarRecord& s) { return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}); }

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// An empty vector may hand over a null pointer with size 0, which the decoder has to answer with
// TooShort.
StarReadResult decode(const std::vector<uint8_t>& b, std::vector<StarRecord>& out) {
    return decodeStarRecords(b.data(), b.size(), out);
}

}  // namespace

TEST(StarCatalogue, TextGivesTheNakedEyeStarsBrightestFirst) {
    const char* text =
        "# Dec RA Mag Name\n"
        "\n"
        "  89.2642  2.5303  2.02 \"  1Alp UMi\" 424\n"
        "-16.7161  6.7525 -1.46 \"  9Alp CMa\" 2491\n"
        " 38.7836 18.6156  0.03 \"  3Alp Lyr\" 7001\n"
        " 12.0000 10.0000  6.41 \"faintest kept\"\n"
        " 12.0000 11.0000  6.42 \"too faint\"\n"
        " 95.0000  1.0000  3.00 \"beyond the pole\"\n"
        " 10.0000 24.0000  3.00 \"right ascension past 24 h\"\n"
        " 10.0000  \"no magnitude\"\n"
        "-45.0000 23.9990  4.20\r\n";
    const StarTextResult r = starsFromCatalogueText(text);
    // The three refused lines are the declination of 95, the right ascension of exactly 24 h and
    // the line without a magnitude. The comment, the blank line and the star at 6.42 are dropped
    // without being counted.
    EXPECT_EQ(r.linesRefused, 3);
    ASSERT_EQ(r.stars.size(), 5u);
    // Magnitudes are stored in hundredths, so 6.41 becomes 641. The input is not in this order,
    // which shows that the reader sorts.
    const int16_t order[] = {-146, 3, 202, 420, 641};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(r.stars[i].magnitude100, order[i]);
        EXPECT_NEAR(largest(r.stars[i]), 1.0, 1e-6);
        EXPECT_LT(r.stars[i].group, kStarGroupCount);
        EXPECT_EQ(r.stars[i].zero, 0);
    }
    // The brightest star's direction, and its slice of right ascension.
    const StarRecord& sirius = r.stars[0];
    const double dec = -16.7161 * kPiRad / 180, ra = 6.7525 * kPiRad / 12;
    // The stored vector is longer than 1 for nearly every direction, so it is divided by its
    // length before it is compared with cosines and sines.
    const double len = std::sqrt(sirius.x * sirius.x + sirius.y * sirius.y + sirius.z * sirius.z);
    EXPECT_NEAR(sirius.x / len, std::cos(dec) * std::cos(ra), 1e-6);
    EXPECT_NEAR(sirius.y / len, std::cos(dec) * std::sin(ra), 1e-6);
    EXPECT_NEAR(sirius.z / len, std::sin(dec), 1e-6);
    // With 26 equal slices over 24 hours, 6.7525 / 24 * 26 = 7.3, which falls in slice 7.
    EXPECT_EQ(sirius.group, 7);
    // The pole star points up the cube's z axis; the last slice holds 23.999 h.
    EXPECT_FLOAT_EQ(r.stars[2].z, 1.0f);
    // This star also comes from the line that ends in a carriage return and has no name, so both
    // must be accepted.
    EXPECT_EQ(r.stars[3].group, kStarGroupCount - 1);
}

TEST(StarCatalogue, RecordsReadBackExactlyAsWritten) {
    // Two stars share magnitude 0.5, so equal neighbours have to pass the order check when the
    // records are read back.
    const std::vector<StarRecord> stars = starsFromCatalogueText("1 2 -1\n-30 13.5 0.5\n60 20 0.5\n0 0 6\n").stars;
    ASSERT_EQ(stars.size(), 4u);
    const std::string bytes = encodeStarRecords(stars);
    // The file is a 12-byte header followed by 16 bytes a star, here 76 bytes.
    EXPECT_EQ(bytes.size(), 12u + 16u * 4u);
    std::vector<StarRecord> back;
    ASSERT_EQ(decode(bytesOf(bytes), back), StarReadResult::Ok);
    ASSERT_EQ(back.size(), stars.size());
    // Comparing raw bytes demands that the floats survive bit for bit and includes the group and
    // zero bytes.
    for (size_t i = 0; i < stars.size(); ++i) EXPECT_EQ(std::memcmp(&back[i], &stars[i], sizeof(StarRecord)), 0);
    std::vector<StarRecord> none;
    EXPECT_EQ(decode(bytesOf(encodeStarRecords({})), none), StarReadResult::Ok);
    EXPECT_TRUE(none.empty());
}

TEST(StarCatalogue, DamagedFilesAreRefusedAndLeaveTheOutputAlone) {
    const std::vector<StarRecord> stars = starsFromCatalogueText("1 2 -1\n-30 13.5 0.5\n60 20 0.7\n").stars;
    const std::string good = encodeStarRecords(stars);
    // Each call starts from a fresh copy of the good file, so one case's damage never reaches
    // another. The patch must fit inside the file, since it overwrites and does not grow it.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> b) {
        std::vector<uint8_t> v = bytesOf(good);
        std::copy(b.begin(), b.end(), v.begin() + static_cast<std::ptrdiff_t>(at));
        return v;
    };
    const float nan = std::nanf("");
    uint8_t nanBytes[4];
    std::memcpy(nanBytes, &nan, 4);
    const float half = 0.5f;
    uint8_t halfBytes[4];
    std::memcpy(halfBytes, &half, 4);
    std::vector<uint8_t> truncated = bytesOf(good);
    truncated.pop_back();
    std::vector<uint8_t> longer = bytesOf(good);
    longer.push_back(0);
    // Offsets used below: tag at 0, version at 4, count at 8, then the records from 12. In a
    // record the magnitude sits at +0, the group at +2, the zero byte at +3 and the three floats
    // from +4. The count 0x4E21 is 20001, low byte first; it also disagrees with the file's size,
    // so TooMany shows that the bound is tested before the size. The last case writes 0x01F4 = 500
    // into the first star, which puts it behind the second one at 50.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        StarReadResult want;
    } cases[] = {
        {"empty", {}, StarReadResult::TooShort},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 11), StarReadResult::TooShort},
        {"tag", patched(0, {'X'}), StarReadResult::BadTag},
        {"version", patched(4, {2}), StarReadResult::BadVersion},
        {"count past the bound", patched(8, {0x21, 0x4E, 0, 0}), StarReadResult::TooMany},
        {"huge count", patched(8, {0xFF, 0xFF, 0xFF, 0xFF}), StarReadResult::TooMany},
        {"last record cut", truncated, StarReadResult::SizeMismatch},
        {"trailing byte", longer, StarReadResult::SizeMismatch},
        {"count above the records", patched(8, {4}), StarReadResult::SizeMismatch},
        {"group 26", patched(12 + 2, {26}), StarReadResult::BadRecord},
        {"pad byte", patched(12 + 16 + 3, {1}), StarReadResult::BadRecord},
        {"not a number", patched(12 + 32 + 4, {nanBytes[0], nanBytes[1], nanBytes[2], nanBytes[3]}),
         StarReadResult::BadRecord},
        {"inside the cube", [&] {
             // Every component of the first star halved or smaller.
             std::vector<uint8_t> v = bytesOf(good);
             // All three coordinates become 0.5, so the largest is no longer 1 although each
             // number is valid by itself.
             for (int c = 0; c < 3; ++c) std::copy(halfBytes, halfBytes + 4, v.begin() + 12 + 4 + 4 * c);
             return v;
         }(),
         StarReadResult::BadRecord},
        {"fainter first", patched(12, {0xF4, 0x01}), StarReadResult::OutOfOrder},
    };
    for (const auto& c : cases) {
        // The output starts with one marker star of magnitude 7. Finding it alone afterwards
        // proves that the decoder neither cleared the vector nor added to it before refusing.
        std::vector<StarRecord> out(1, StarRecord{7, 1, 0, 1, 0, 0});
        EXPECT_EQ(decode(c.bytes, out), c.want) << c.what;
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].magnitude100, 7) << c.what;
    }
}

TEST(StarCatalogue, GeneratedFieldKeepsTheLayout) {
    const std::vector<StarRecord> stars = generatedStarField();
    ASSERT_EQ(stars.size(), 8012u);
    EXPECT_EQ(stars.front().magnitude100, -144);
    EXPECT_EQ(stars.back().magnitude100, 641);
    // Passing the generated stars through the decoder applies its order, group and cube checks to
    // all 8012 of them.
    std::vector<uint8_t> bytes = bytesOf(encodeStarRecords(stars));
    std::vector<StarRecord> back;
    EXPECT_EQ(decode(bytes, back), StarReadResult::Ok) << "the stand-in obeys the file's rules";
}

TEST(Ephemeris, PrecessionTurnsTheSkyAboutTheEclipticPole) {
    // The equinox of 2000 seen a century later lies 1.397 degrees further on
    // in ecliptic longitude; the ecliptic pole stays where it is.
    const double eps = 23.4392911 * kPiRad / 180;
    const Vec3 p = precessFromJ2000(Vec3(1, 0, 0), 100.0);
    // Turns the result from equatorial to ecliptic axes about the shared x axis, so that atan2
    // yields ecliptic longitude.
    const double ye = p.y * std::cos(eps) + p.z * std::sin(eps);
    EXPECT_NEAR(std::atan2(ye, double(p.x)) * 180 / kPiRad, 1.397, 0.002);
    const Vec3 pole(0.0f, static_cast<float>(-std::sin(eps)), static_cast<float>(std::cos(eps)));
    const Vec3 q = precessFromJ2000(pole, -57.0);
    EXPECT_NEAR((q - pole).length(), 0.0f, 1e-6f);
    // A vector that is not of unit length must keep its length, as a pure rotation requires.
    EXPECT_NEAR(precessFromJ2000(Vec3(0.3f, -1.0f, 0.7f), -56.5).length(), Vec3(0.3f, -1.0f, 0.7f).length(), 1e-5f);
    // Polaris (J2000 2h31.8m, +89.264) stood at declination 88.99 in 1943.
    const double ra = 2.5303 * kPiRad / 12, dec = 89.2642 * kPiRad / 180;
    const Vec3 polaris(static_cast<float>(std::cos(dec) * std::cos(ra)), static_cast<float>(std::cos(dec) * std::sin(ra)),
                       static_cast<float>(std::sin(dec)));
    // The input has length 1, so the arcsine of z is the declination. The offset of -57 years from
    // 2000 is 1943.
    EXPECT_NEAR(std::asin(double(precessFromJ2000(polaris, -57.0).z)) * 180 / kPiRad, 88.99, 0.03);
}
