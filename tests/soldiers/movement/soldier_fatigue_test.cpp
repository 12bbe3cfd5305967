// The day's temperature tires a moving man: least on a mild day, more in
// the heat and more again in the cold; a man at rest recovers whatever the
// weather.
#include <gtest/gtest.h>

#include "soldiers/movement/movement_fixture.h"

namespace {

using movetest::MovementTest;
using movetest::MovementWorld;

class WeatherWorld : public MovementWorld {
public:
    float fahrenheit = 54.0f;
    float missionTemperatureF() const override { return fahrenheit; }
};

TEST(TemperatureFatigue, TheMissionTemperatureRowsTireAsTheParabolaSays) {
    struct Case {
        float fahrenheit;  // the temperature table's rows
        float factor;
    };
    const Case cases[] = {
        {97.0f, 1.379917f}, {85.0f, 1.207846f}, {73.0f, 1.085012f}, {54.0f, 0.991224f},
        {35.0f, 1.020874f}, {17.0f, 1.162825f}, {-5.0f, 1.486771f},
    };
    for (const Case& c : cases) EXPECT_NEAR(temperatureFatigueFactor(c.fahrenheit), c.factor, 1e-5f) << c.fahrenheit;
    // The mildest day lies between the cool and the temperate rows.
    EXPECT_LT(temperatureFatigueFactor(49.0f), temperatureFatigueFactor(54.0f));
    EXPECT_LT(temperatureFatigueFactor(49.0f), temperatureFatigueFactor(35.0f));
}

class SoldierFatigueTest : public MovementTest {
protected:
    // Fatigue gained in 10 ms running (speed class 6) on the flat at fitness 2.
    int32_t runTenMs(float fahrenheit, uint32_t followUp = 4) {
        weather.fahrenheit = fahrenheit;
        installSoldierWorld(&weather);
        orderTeam(6);
        Soldier& s = soldiers.empty() ? addSoldier(Vec3(40, 40, 0)) : *soldiers.front();
        s.fitness = 2;
        s.fatigue = 1000;
        s.followUpAction = followUp;  // on his way: he counts as moving
        s.figureDelta = 10;
        s.updateFatigue();
        installSoldierWorld(&world);
        return s.fatigue - 1000;
    }
    WeatherWorld weather;
};

TEST_F(SoldierFatigueTest, HeatAndColdTireAMovingManMoreThanAMildDay) {
    const int32_t mild = runTenMs(54.0f);
    const int32_t hot = runTenMs(97.0f);
    const int32_t freezing = runTenMs(-5.0f);
    ASSERT_GT(mild, 0);
    EXPECT_NEAR(double(hot) / double(mild), 1.379917 / 0.991224, 0.01);
    EXPECT_NEAR(double(freezing) / double(mild), 1.486771 / 0.991224, 0.01);
}

TEST_F(SoldierFatigueTest, AManAtRestRecoversAlikeInAnyWeather) {
    EXPECT_EQ(runTenMs(97.0f, 0), runTenMs(54.0f, 0));
    EXPECT_LT(runTenMs(-5.0f, 0), 0);
}

}  // namespace
