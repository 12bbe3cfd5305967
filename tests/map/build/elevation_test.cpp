/*
 * Runs interpolateElevations on small windows of one large height grid and checks the fine height
 * field it returns. Heights go in as decimetres per square and come out in metres, with 8 samples
 * per square plus one closing sample, so the centre of square n is sample 8n + 4. The grid is
 * shared by the whole program and keeps what earlier tests wrote. The tests that interpolate
 * therefore work in separate places and set the squares they rely on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "map/build/elevation.h"

namespace {

constexpr uint32_t kGrassKind = 8, kWaterKind = 22, kFordKind = 24, kDeepFordKind = 25;

// One grid for the whole program: it is 8 MB.
ElevationGrid& sharedGrid() {
    // The grid is created on first use and deliberately not deleted, so it stays valid for every
    // test that holds its address.
    static ElevationGrid* grid = new ElevationGrid();
    return *grid;
}

// Ties a window of the shared grid to its own list of squares. Heights and step flags go into the
// grid at the window's offset, while kinds stay in the local list, indexed from 0.
struct Window {
    ElevationWindow window;
    std::vector<MapSquare> squares;
    Window(uint32_t x0, uint32_t y0, uint32_t a, uint32_t b) : squares(a * b) {
        window = ElevationWindow{x0, y0, a, b, &sharedGrid()};
        for (MapSquare& s : squares) s.kind = kGrassKind;
    }
    void set(int32_t X, int32_t Y, uint16_t decimetres, uint32_t kind = kGrassKind, uint8_t step = 0) {
        sharedGrid().setHeight(static_cast<int32_t>(window.x0) + X, static_cast<int32_t>(window.y0) + Y, decimetres);
        // The flag is written even when it is 0, which clears one left by an earlier call on the
        // same square.
        sharedGrid().setStepFlag(static_cast<int32_t>(window.x0) + X, static_cast<int32_t>(window.y0) + Y, step);
        squares[static_cast<std::size_t>(Y) * window.width + static_cast<std::size_t>(X)].kind = kind;
    }
};

}  // namespace

TEST(Elevation, BlendIsLinear) {
    // A blend covers 8 steps, so 10 to 20 rises by 10 / 8 = 1.25 per step. Steps outside 0 to 8
    // are held at the nearer end.
    for (int32_t i = 0; i <= 8; ++i) EXPECT_NEAR(elevationBlend(10.0f, 20.0f, i), 10.0f + 1.25f * i, 1e-5f);
    EXPECT_EQ(elevationBlend(3.0f, 7.0f, -2), 3.0f);
    EXPECT_EQ(elevationBlend(3.0f, 7.0f, 9), 7.0f);
}

TEST(Elevation, PlainAndSteppedEdges) {
    struct Case {
        uint8_t stepOnHigh;
        float expected[7];  // samples 1..7 m from the low centre toward the high one
    } cases[] = {
        {0, {11.25f, 12.5f, 13.75f, 15.0f, 16.25f, 17.5f, 18.75f}},
        {1, {10.0f, 10.0f, 10.0f, 10.0f, 11.25f, 12.5f, 18.75f}},
    };
    for (const Case& c : cases) {
        Window w(100, 100, 2, 2);
        w.set(0, 0, 100);
        w.set(0, 1, 100);
        w.set(1, 0, 200, kGrassKind, c.stepOnHigh);
        w.set(1, 1, 200);
        ElevationResult r;
        ASSERT_TRUE(interpolateElevations(w.window, w.squares, r));
        ASSERT_EQ(r.heights->width(), 17);
        ASSERT_EQ(r.heights->height(), 17);
        EXPECT_EQ(r.heights->get(4, 4), 10.0f);
        for (int32_t d = 1; d <= 7; ++d)
            EXPECT_NEAR(r.heights->get(4 + d, 4), c.expected[d - 1], 1e-4f) << "step " << int(c.stepOnHigh) << " d " << d;
        EXPECT_EQ(r.waterLevel, 0.0f);
        // Without water squares the set is null, not empty, and callers can tell the two cases
        // apart.
        EXPECT_EQ(r.waterSquares, nullptr);
        EXPECT_EQ(r.stepSquares.size(), c.stepOnHigh ? 1u : 0u);
        // Clears the step flag, which would otherwise stay in the shared grid after the last case.
        w.set(1, 0, 200);
    }
}

TEST(Elevation, WaterIsLevelledBelowTheLowestWaterSquare) {
    Window w(200, 200, 3, 3);
    for (int32_t Y = 0; Y < 3; ++Y)
        for (int32_t X = 0; X < 3; ++X) w.set(X, Y, 180);
    w.set(0, 0, 155, kWaterKind);
    w.set(1, 0, 170, kFordKind);
    w.set(0, 1, 160, kDeepFordKind);
    ElevationResult r;
    ASSERT_TRUE(interpolateElevations(w.window, w.squares, r));
    // The lowest of the three water squares is 15.5 m, and the surface lies 0.9 m below it.
    EXPECT_FLOAT_EQ(r.waterLevel, 14.6f);
    ASSERT_NE(r.waterSquares, nullptr);
    EXPECT_TRUE(r.waterSquares->empty());
    EXPECT_FLOAT_EQ(r.heights->get(4, 4), 10.5f);   // deep water: 5 m below
    // Fords are measured from the lowest water square, not from their own height: 15.5 - 1.2 =
    // 14.3, although this square was set to 17.0. That leaves it 0.3 m under the surface.
    EXPECT_FLOAT_EQ(r.heights->get(12, 4), 14.3f);  // vehicles cross: 1.2 m below
    EXPECT_FLOAT_EQ(r.heights->get(4, 12), 13.8f);  // infantry only: 1.7 m below
    // The grid keeps its own heights, so a second run gives the same field.
    EXPECT_EQ(sharedGrid().heightAt(200, 200), 155);
    ElevationResult again;
    ASSERT_TRUE(interpolateElevations(w.window, w.squares, again));
    EXPECT_EQ(std::memcmp(again.heights->data(), r.heights->data(), r.heights->sampleCount() * sizeof(float)), 0);
}

TEST(Elevation, FlaggedDiagonalPullsTowardTheMeanOfTheFlaggedPair) {
    Window w(300, 300, 2, 2);
    w.set(0, 0, 100, kGrassKind, 1);
    w.set(1, 1, 300, kGrassKind, 1);
    w.set(1, 0, 0);
    w.set(0, 1, 0);
    ElevationResult r;
    ASSERT_TRUE(interpolateElevations(w.window, w.squares, r));
    // Edges are linear (the diagonal overrides the step profile).
    EXPECT_NEAR(r.heights->get(8, 4), 5.0f, 1e-4f);
    // On the diagonal the sample is 0.95 of the way to the mean of 10 and 30 m.
    const float onDiagonal = r.heights->get(8, 8);
    // Averaging the four corners would give only (10 + 30 + 0 + 0) / 4 = 10 here, so a result near
    // 19 or above proves the pull.
    EXPECT_GT(onDiagonal, 0.95f * 20.0f - 0.01f);
    EXPECT_LT(onDiagonal, 20.0f);
    // Three samples off the diagonal the pull is gone.
    EXPECT_LT(r.heights->get(11, 5), 0.95f * 20.0f * 0.5f);
    EXPECT_EQ(r.stepSquares.size(), 2u);
}

TEST(Elevation, OneCellOfInterpolationOnATwoByTwoWindow) {
    Window w(400, 400, 2, 2);
    w.set(0, 0, 100);
    w.set(1, 0, 100);
    w.set(0, 1, 100);
    w.set(1, 1, 100);
    ElevationResult r;
    ASSERT_TRUE(interpolateElevations(w.window, w.squares, r));
    // The loop includes samples 0 to 3 and 13 to 16, which lie outside the square centres and have
    // no second centre to blend with, yet must be filled as well.
    for (int32_t j = 0; j < 17; ++j)
        for (int32_t i = 0; i < 17; ++i) EXPECT_NEAR(r.heights->get(i, j), 10.0f, 0.009f) << i << "," << j;
}

TEST(Elevation, BadWindowsFailAndChangeNothing) {
    Window w(0, 0, 2, 2);
    ElevationResult r;
    // This marker value, together with the null heights, shows whether a failed call wrote to the
    // result.
    r.waterLevel = 3.0f;
    struct Case {
        const char* name;
        ElevationWindow window;
        std::size_t squares;
    } cases[] = {
        {"no grid", {0, 0, 2, 2, nullptr}, 4},
        {"empty", {0, 0, 0, 2, &sharedGrid()}, 4},
        {"past the grid", {999, 0, 2, 2, &sharedGrid()}, 4},
        {"overflowing", {0xFFFFFFFFu, 0, 2, 2, &sharedGrid()}, 4},
        {"too few squares", {0, 0, 2, 2, &sharedGrid()}, 3},
    };
    for (const Case& c : cases) {
        std::vector<MapSquare> squares(c.squares);
        EXPECT_FALSE(interpolateElevations(c.window, squares, r)) << c.name;
        EXPECT_EQ(r.waterLevel, 3.0f) << c.name;
        EXPECT_EQ(r.heights, nullptr) << c.name;
    }
}
