// The scene snapshot tool renders the village scenario from one camera at noon,
// at dusk and in rain; the pictures go to the test output folder and their
// pixels are checked for the sky, the ground, the stream's water and the weather, and
// the orchard's trees and its hedge seen from above, the stream's banks free of
// black gaps, the trees' shadows in the morning sun, the trees and grass beside
// a road's decal, and the meadow's haystacks; the river crossing's snow, river
// and stone bridge. Also the tool's refusals of bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(BROV_BINARY_DIR) + "/tools/scene_snapshot";
const std::string kData = std::string(BROV_BINARY_DIR) + "/Data";
const fs::path kOut = fs::path(BROV_BINARY_DIR) / "test-output" / "tools";

int runTool(const std::vector<std::string>& args) { return testsupport::runProgram(kTool, args); }

struct Rgb {
    int r = 0, g = 0, b = 0;
    int sum() const { return r + g + b; }
};

// A 24-bit BMP as the tool writes it, read with rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    uint32_t offset = 0, stride = 0;
    bool load(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
        auto u32 = [&](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                                           uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24; };
        offset = u32(10);
        width = int(u32(18));
        height = int(u32(22));
        const int bits = bytes[28];
        if (bits != 24 || width <= 0 || height <= 0) return false;
        stride = (uint32_t(width) * 3 + 3) & ~3u;
        return bytes.size() >= offset + size_t(stride) * size_t(height);
    }
    Rgb at(int x, int y) const {
        const size_t p = offset + size_t(height - 1 - y) * stride + size_t(x) * 3;
        return {bytes[p + 2], bytes[p + 1], bytes[p]};
    }
};

class SceneSnapshot : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kTool)) GTEST_SKIP() << "scene_snapshot is not built";
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for an OpenGL context";
        fs::create_directories(kOut);
    }
    // The village scenario drawn with the view's arguments into
    // "village <name>.bmp" of the test output folder, with one more switch
    // when given.
    Picture shoot(const std::string& name, const std::vector<std::string>& view, const std::string& extra = "") {
        const fs::path out = kOut / ("village " + name + ".bmp");
        fs::remove(out);
        std::vector<std::string> args{"--data", kData, "--scenario", "village farmland", "--out", out.string()};
        args.insert(args.end(), view.begin(), view.end());
        if (!extra.empty()) args.push_back(extra);
        EXPECT_EQ(runTool(args), 0);
        Picture p;
        EXPECT_TRUE(p.load(out)) << out;
        return p;
    }
    // The same view drawn as it is ("village <name>.bmp") and with one switch
    // more ("village <otherName>.bmp"); the two pictures are of one size.
    struct Pair {
        Picture as, with;
    };
    Pair shootTwice(const std::string& name, const std::string& otherName, const std::vector<std::string>& view,
                    const std::string& flag) {
        Pair p{shoot(name, view), shoot(otherName, view, flag)};
        EXPECT_EQ(p.as.width, p.with.width);
        EXPECT_EQ(p.as.height, p.with.height);
        return p;
    }
    // The village from the stream's north bank side: 6 m above the ground south
    // of the stream, looking north and a little down over the water.
    Picture snap(const std::string& name, const std::string& hour, const std::string& weather) {
        return shoot(name, {"--size", "800x600", "--camera", "236", "262", "6", "--above", "--heading", "0", "--pitch",
                            "-8", "--hour", hour, "--weather", weather});
    }
};

TEST_F(SceneSnapshot, TheVillageAtNoonAtDuskAndInRain) {
    const Picture noon = snap("noon", "12", "0");
    const Picture dusk = snap("dusk", "20.5", "0");
    const Picture rain = snap("rain", "12", "5");
    ASSERT_EQ(noon.width, 800);
    ASSERT_EQ(rain.height, 600);
    if (HasFailure()) return;

    // Sky at the top: a clear noon sky is blue; the rain sky is grey.
    for (int x : {100, 400, 700}) {
        const Rgb s = noon.at(x, 10);
        EXPECT_GT(s.b, s.r + 50) << x;
        EXPECT_GT(s.b, 150) << x;
        const Rgb g = rain.at(x, 10);
        EXPECT_LT(std::abs(g.b - g.r), 30) << x;
        EXPECT_GT(g.sum(), 300) << x;
    }
    // Ground below the horizon: earth colours, not sky and not the empty
    // background; darker at dusk.
    for (int y = 350; y < 600; y += 50)
        for (int x = 50; x < 800; x += 150) {
            const Rgb g = noon.at(x, y);
            EXPECT_GE(g.r + 5, g.b) << x << "," << y;
            EXPECT_GT(g.sum(), 40) << x << "," << y;
            EXPECT_LT(dusk.at(x, y).sum() * 13, g.sum() * 10) << x << "," << y;
        }
    // The stream 50 m ahead: its water shows blue-grey right across the view,
    // at the ford where the track meets it and in the deep water beside it,
    // and nowhere on the fields before and beyond it. Water is bluer than it is
    // green; the sunlit fields are brown or green with blue no higher than green.
    auto water = [](const Rgb& p) { return p.b > p.r + 10 && p.b > p.g + 5 && p.sum() > 200; };
    auto countIn = [&](const Picture& p, int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += water(p.at(x, y)) ? 1 : 0;
        return n;
    };
    auto count = [&](const Picture& p, int x0, int x1) { return countIn(p, x0, x1, 295, 315); };
    EXPECT_GT(count(noon, 450, 600), 30) << "the ford";
    EXPECT_GT(count(noon, 0, 300), 30) << "the stream beside the ford";
    EXPECT_EQ(countIn(noon, 0, 800, 240, 285), 0) << "the field beyond the stream";
    EXPECT_EQ(countIn(noon, 0, 450, 325, 350), 0) << "the field before it";
    EXPECT_EQ(count(dusk, 450, 600), 0) << "the water darkens with the evening";
    // Rain: thin bright streaks over the sky and the far ground, which the dry
    // noon does not have. The band of the horizon between them is left out:
    // the wood's crowns on the hill have bright leaves of their own.
    auto streaks = [](const Picture& p) {
        int n = 0;
        for (int y = 20; y < 260; ++y)
            for (int x = 2; x < 798; ++x) {
                if (y >= 140 && y < 220) continue;
                const int v = p.at(x, y).sum();
                n += v > std::max(p.at(x - 2, y).sum(), p.at(x + 2, y).sum()) + 60 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(streaks(rain), 200);
    EXPECT_LT(streaks(noon), 20);
}

// The night over the village (40.83 N, July 1943, an hour before midnight),
// looking north and up: the stars of the catalogue fill the sky, the pole
// star stands due north at the latitude's height, and the mountains hide the
// stars below their ridges.
TEST_F(SceneSnapshot, TheVillageAtNightUnderItsOwnStars) {
    const Picture night = shoot("night sky", {"--size", "800x600", "--camera", "236", "262", "6", "--above", "--heading",
                                              "0", "--pitch", "35", "--hour", "23", "--weather", "0"});
    ASSERT_EQ(night.width, 800);
    if (HasFailure()) return;
    const fs::path catalogue = fs::path(BROV_BINARY_DIR) / "star-catalogue" / "BSC";
    std::error_code ec;
    const bool realStars = fs::file_size(catalogue, ec) > 0 && !ec;
    auto point = [&](int x, int y) {
        const int v = night.at(x, y).sum();
        return v > 150 && v > night.at(x - 2, y).sum() + 90 && v > night.at(x + 2, y).sum() + 90 &&
               v > night.at(x, y - 2).sum() + 90 && v > night.at(x, y + 2).sum() + 90;
    };
    int stars = 0;
    for (int y = 2; y < 598; ++y)
        for (int x = 2; x < 798; ++x) stars += point(x, y) ? 1 : 0;
    EXPECT_GT(stars, 60);
    if (!realStars) GTEST_SKIP() << "no star catalogue fetched: the sky shows its generated field";
    // 45 degrees of view over 600 rows: the pole, 5.83 degrees above the
    // view's centre, lies 74 rows above it; the pole star circles it a degree out.
    int nearPole = 0;
    for (int y = 226 - 20; y <= 226 + 20; ++y)
        for (int x = 400 - 20; x <= 400 + 20; ++x) nearPole += point(x, y) ? 1 : 0;
    EXPECT_GE(nearPole, 1) << "no pole star due north at 40.83 degrees";
}

// Looking down into the orchard: the trees stand where the map placed them, so
// their green crowns cover a good part of the picture; the bare field around
// them is too brown to count.
TEST_F(SceneSnapshot, TheOrchardsTreesStandInThePicture) {
    const Picture p = shoot("orchard trees", {"--size", "400x300", "--camera", "390", "620", "30", "--above", "--heading",
                                              "0", "--pitch", "-50", "--hour", "12", "--weather", "0"});
    if (HasFailure()) return;
    auto crown = [](const Rgb& c) { return c.g > c.r + 30 && c.g > c.b + 20; };
    int crowns = 0, bottomCrowns = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (crown(p.at(x, y))) {
                ++crowns;
                bottomCrowns += y >= p.height - 40 && x < 200;
            }
    EXPECT_GT(crowns, p.width * p.height / 40);
    // The picture's lower left holds only the field.
    EXPECT_EQ(bottomCrowns, 0);
}

// Straight down onto the orchard's south hedge: drawn with the map's
// obstacles, it lies as a green band across the picture where the hedge line
// runs; without them the same rows hold only the paler field, and rows away
// from the line are alike in both pictures.
TEST_F(SceneSnapshot, HedgesStandWhereTheMapPutsThem) {
    const std::vector<std::string> view{"--size", "400x300", "--camera", "392", "560", "25", "--above", "--heading",
                                        "0", "--pitch", "-89", "--hour", "12", "--weather", "0"};
    const auto [hedge, bare] = shootTwice("hedge", "hedge bare", view, "--no-obstacles");
    ASSERT_EQ(hedge.width, 400);
    ASSERT_EQ(hedge.height, 300);
    if (HasFailure()) return;

    auto leafy = [](const Rgb& c) { return c.g > c.r + 30; };
    auto alike = [](const Rgb& a, const Rgb& b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 6;
    };
    // The right half, clear of the orchard tree's crown at the left.
    int band = 0, bandBare = 0, changedAway = 0;
    for (int x = 200; x < 400; ++x) {
        for (int y = 99; y <= 108; ++y) {
            band += leafy(hedge.at(x, y)) ? 1 : 0;
            bandBare += leafy(bare.at(x, y)) ? 1 : 0;
        }
        for (int y : {60, 80, 90, 120, 140, 160}) changedAway += alike(hedge.at(x, y), bare.at(x, y)) ? 0 : 1;
    }
    EXPECT_GT(band, 200 * 10 * 9 / 10);
    EXPECT_EQ(bandBare, 0);
    EXPECT_EQ(changedAway, 0);
}

// Looking straight down on the meadow east of the village, where the map puts
// three haystacks (tiles (620, 530), (628, 537) and (636, 528)): their straw
// shows at those points and nowhere else, and not at all without the flavor
// objects.
TEST_F(SceneSnapshot, HaystacksStandWhereTheMapPutsThem) {
    auto shoot = [&](const std::string& name, bool flavor) {
        const fs::path out = kOut / ("village " + name + ".bmp");
        fs::remove(out);
        std::vector<std::string> args{"--data", kData, "--scenario", "village farmland", "--out", out.string(),
                                      "--size", "400x300", "--camera", "628", "532", "20", "--above", "--heading",
                                      "0", "--pitch", "-89", "--hour", "12", "--weather", "0"};
        if (!flavor) args.push_back("--no-flavor");
        EXPECT_EQ(runTool(args), 0);
        Picture p;
        EXPECT_TRUE(p.load(out)) << out;
        return p;
    };
    const Picture hay = shoot("haystacks", true);
    const Picture bare = shoot("haystacks bare", false);
    ASSERT_EQ(hay.width, 400);
    ASSERT_EQ(bare.height, 300);
    if (HasFailure()) return;

    auto straw = [](const Rgb& c) { return c.r > 140 && c.g > 110 && c.b < c.r - 50; };
    // 20 m above the ground with a 45 degree view: about 18 pixels a metre, north up.
    auto pixel = [](float x, float y) {
        const float perMetre = 150.0f / (20.0f * 0.41421356f);
        return std::pair<int, int>{int(200 + (x - 628.0f) * perMetre), int(150 - (y - 532.35f) * perMetre)};
    };
    int outside = 0, inBare = 0;
    std::vector<int> near(3, 0);
    const std::pair<float, float> stacks[3] = {{620, 530}, {628, 537}, {636, 528}};
    for (int y = 0; y < hay.height; ++y)
        for (int x = 0; x < hay.width; ++x) {
            inBare += straw(bare.at(x, y)) ? 1 : 0;
            if (!straw(hay.at(x, y))) continue;
            bool counted = false;
            for (int k = 0; k < 3; ++k) {
                const auto [px, py] = pixel(stacks[k].first, stacks[k].second);
                if (std::abs(x - px) <= 30 && std::abs(y - py) <= 30) {
                    ++near[size_t(k)];
                    counted = true;
                }
            }
            outside += counted ? 0 : 1;
        }
    for (int k = 0; k < 3; ++k) EXPECT_GT(near[size_t(k)], 300) << k;
    EXPECT_LT(outside, 20);
    EXPECT_EQ(inBare, 0);
}

// The stream's banks: the ground decals fade out through their alpha at the
// edges, so no pixel below the horizon may come out pure black.
TEST_F(SceneSnapshot, TheStreamsBanksShowNoBlackGaps) {
    const Picture p = snap("stream banks", "12", "0");
    ASSERT_GT(p.width, 0);
    int black = 0;
    for (int y = p.height / 3; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y).sum() == 0) ++black;
    EXPECT_EQ(black, 0);
}

// The orchard in the morning sun, which stands in the east: drawn with and
// without shadows. The trees darken the ground to their west (to the left in
// a view looking north), the shadowed ground is darker than the lit ground
// beside it, and open ground away from the trees keeps its brightness (a
// faulty receive pass once darkened whole patches of it to black).
TEST_F(SceneSnapshot, TheOrchardsTreesShadowTheGroundToTheirWest) {
    const std::vector<std::string> view{"--size", "400x300", "--camera", "390", "620", "30", "--above", "--heading",
                                        "0", "--pitch", "-50", "--hour", "9", "--weather", "0"};
    const auto [shaded, lit] = shootTwice("morning shadows", "morning no shadows", view, "--no-shadows");
    if (HasFailure()) return;
    const int w = lit.width, h = lit.height;

    auto crown = [](const Rgb& c) { return c.g > c.r + 30 && c.g > c.b + 20; };
    // Ground with a crown east of it on a nearby row (bit 1), or west of it
    // (bit 2), within a tree's shadow length.
    constexpr int kReach = 200, kRows = 25;
    std::vector<int> side(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!crown(lit.at(x, y))) continue;
            for (int yy = std::max(0, y - kRows); yy < std::min(h, y + kRows); ++yy)
                for (int xx = std::max(0, x - kReach); xx < std::min(w, x + kReach); ++xx)
                    side[size_t(yy) * size_t(w) + size_t(xx)] |= xx <= x ? 1 : 2;
        }
    int ground = 0, darkened = 0, deepShade = 0, darkWestOfTrees = 0, darkEastOfTrees = 0;
    int away = 0, darkenedAway = 0, changedAway = 0, litBeside = 0;
    long shadowedSum = 0, beforeSum = 0, litBesideSum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb before = lit.at(x, y), after = shaded.at(x, y);
            if (crown(before)) continue;
            ++ground;
            // A tree beside the view may throw its shadow in at the east edge.
            const int s = side[size_t(y) * size_t(w) + size_t(x)] | (x >= w - kReach / 2 ? 1 : 0);
            const bool dark = after.sum() * 10 < before.sum() * 8;
            if (dark) {
                ++darkened;
                deepShade += after.sum() * 100 <= before.sum() * 55 ? 1 : 0;
                darkWestOfTrees += s == 1 ? 1 : 0;
                darkEastOfTrees += s == 2 ? 1 : 0;
                shadowedSum += after.sum();
                beforeSum += before.sum();
            } else if (s & 1) {
                ++litBeside;
                litBesideSum += after.sum();
            }
            if (!(s & 1)) {
                ++away;
                darkenedAway += dark ? 1 : 0;
                changedAway += std::abs(after.sum() - before.sum()) > 6 ? 1 : 0;
            }
        }
    ASSERT_GT(ground, w * h / 2);
    ASSERT_GT(away, w * h / 10) << "the view holds open ground away from the trees";
    // The trees throw shadows over a good share of the ground, but far from most of it.
    // Most of the darkened pixels lie on the trees themselves, which the shadowed
    // model pass draws darker than the plain pass where they shade themselves;
    // with the morning sun in the east their western sides are unlit in both
    // pictures, so that share is about 1.7 % of the view.
    EXPECT_GT(darkened, ground / 80);
    EXPECT_LT(darkened, ground / 5);
    if (darkened == 0) return;
    // To the west of the crowns, away from the sun.
    EXPECT_GT(darkWestOfTrees, darkEastOfTrees * 4);
    // Shadowed ground is darker than the lit ground beside it, and than
    // itself without shadows. The crowns are leaf cards, so their shadows are
    // dappled: sunflecks and soft edges lie among the full shade, and a core
    // of the shadowed ground (a quarter of it at least) is at most 0.55 of
    // itself unshadowed.
    ASSERT_GT(litBeside, 0);
    EXPECT_LT(shadowedSum * 100 / darkened, litBesideSum * 75 / litBeside);
    EXPECT_LT(shadowedSum * 10, beforeSum * 7);
    EXPECT_GT(deepShade * 4, darkened);
    // Open ground that no tree stands east of is left as it was (a stray
    // pixel at a shadow's filtered edge aside).
    EXPECT_LE(darkenedAway, away / 1000);
    EXPECT_LE(changedAway, away / 200);
}

// Along the village's north-south road at eye height, drawn with and without
// the ground's decals: the road shows only with them, and the grass beside
// it and the wood's trees on the horizon stand in both pictures alike (the
// decals once left the vertex arrays off, and everything drawn after them,
// trees and grass, vanished).
TEST_F(SceneSnapshot, TheRoadsDecalLeavesTheTreesAndGrassStanding) {
    const std::vector<std::string> view{"--size", "800x600", "--camera", "497", "150", "2", "--above", "--heading",
                                        "0", "--pitch", "-3", "--hour", "12", "--weather", "0"};
    const auto [road, bare] = shootTwice("road", "road without decals", view, "--no-decals");
    ASSERT_EQ(road.width, 800);
    ASSERT_EQ(road.height, 600);
    if (HasFailure()) return;

    struct Counts {
        int grass = 0, crowns = 0, asphalt = 0;
    };
    auto count = [](const Picture& p) {
        Counts c;
        // Grass blades left of the road, below the horizon.
        for (int y = 300; y < 600; ++y)
            for (int x = 0; x < 350; ++x) {
                const Rgb g = p.at(x, y);
                c.grass += g.g > 90 && g.g > g.r + 30 ? 1 : 0;
            }
        // The wood's crowns on the horizon at the left.
        for (int y = 215; y < 270; ++y)
            for (int x = 0; x < 340; ++x) {
                const Rgb t = p.at(x, y);
                c.crowns += t.g > 70 && t.g > t.r + 30 && t.g > t.b + 20 ? 1 : 0;
            }
        // The road's grey ahead and to the right.
        for (int y = 450; y < 600; ++y)
            for (int x = 480; x < 640; ++x) {
                const Rgb a = p.at(x, y);
                c.asphalt += std::abs(a.r - a.b) < 15 && std::abs(a.g - a.b) < 15 && a.sum() > 60 ? 1 : 0;
            }
        return c;
    };
    const Counts withDecals = count(road), without = count(bare);
    EXPECT_GT(withDecals.asphalt, 150 * 160 * 9 / 10);
    EXPECT_EQ(without.asphalt, 0);
    EXPECT_GT(without.grass, 300 * 350 / 4);
    EXPECT_GT(without.crowns, 500);
    EXPECT_EQ(withDecals.grass, without.grass);
    EXPECT_EQ(withDecals.crowns, without.crowns);
}

// The river crossing in its own weather (light snow on snow-covered ground),
// seen from the southern meadow 6 m up, looking north over the river at the
// stone bridge: the ground near by lies white, the river runs across the
// picture in a band of grey-blue water, and the bridge's deck spans it in the
// middle of the picture where the water would otherwise show.
TEST_F(SceneSnapshot, TheRiverCrossingLiesUnderSnowWithItsStoneBridgeOverTheWater) {
    const fs::path out = kOut / "river crossing stone bridge.bmp";
    fs::remove(out);
    EXPECT_EQ(runTool({"--data", kData, "--scenario", "river crossing", "--out", out.string(), "--size", "800x600",
                       "--camera", "700", "470", "6", "--above", "--heading", "0", "--pitch", "-6", "--hour", "10"}),
              0);
    Picture p;
    ASSERT_TRUE(p.load(out)) << out;
    ASSERT_EQ(p.width, 800);
    auto snow = [](const Rgb& c) {
        return std::min({c.r, c.g, c.b}) > 160 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 30;
    };
    auto water = [](const Rgb& c) { return c.b > c.r + 10 && c.sum() < 400; };
    int snowy = 0;
    for (int y = 3 * p.height / 4; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) snowy += snow(p.at(x, y)) ? 1 : 0;
    EXPECT_GT(snowy, p.width * (p.height / 4) * 9 / 10);
    // Rows where the river fills both sides of the picture; the middle
    // columns of those rows are the bridge's.
    int riverRows = 0, spanned = 0;
    for (int y = p.height / 3; y < 2 * p.height / 3; ++y) {
        int west = 0, east = 0, middle = 0;
        for (int x = 0; x < 300; ++x) west += water(p.at(x, y)) ? 1 : 0;
        for (int x = 500; x < 800; ++x) east += water(p.at(x, y)) ? 1 : 0;
        for (int x = 385; x < 415; ++x) middle += water(p.at(x, y)) ? 1 : 0;
        if (west < 270 || east < 270) continue;
        ++riverRows;
        spanned += middle == 0 ? 1 : 0;
    }
    EXPECT_GE(riverRows, 4);
    EXPECT_EQ(spanned, riverRows);
}

TEST_F(SceneSnapshot, BadArgumentsAreRefused) {
    const std::string out = (kOut / "refused.bmp").string();
    // A name that would leave the maps folder, an unknown scenario, a weather
    // row beyond the table, a missing output.
    EXPECT_EQ(runTool({"--data", kData, "--scenario", "../maps/village farmland", "--out", out}), 2);
    EXPECT_EQ(runTool({"--data", kData, "--scenario", "no such map", "--out", out}), 1);
    EXPECT_EQ(runTool({"--data", kData, "--scenario", "test ground", "--out", out, "--weather", "17"}), 2);
    EXPECT_EQ(runTool({"--data", kData, "--scenario", "test ground"}), 2);
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
