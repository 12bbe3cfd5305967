/*
 * Round-trips the soldiers' route locations, point pairs and fire targets through a memory stream.
 * A location holds pointers to a building or bridge but is stored with list positions, so writing
 * and resolving both go through the global saveLinks, which InstalledLinks sets for the length of
 * one test. Reading alone brings back the positions; resolveIds must follow before the pointers
 * can be used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/io/stream.h"
#include "journal/save/soldier_formats.h"

namespace {

MemoryStream& rewoundFormatStream(MemoryStream& s) {
    s.rewind();
    return s;
}

// Two buildings and one bridge, standing in for the battle's lists by address.
struct ListedLinks : SaveLinks {
    // Three distinct addresses are all that is needed: the tests compare the pointers and do not
    // look behind them.
    char storage[3] = {};
    Building* building(uint32_t i) const { return reinterpret_cast<Building*>(const_cast<char*>(&storage[i])); }
    Bridge* theBridge() const { return reinterpret_cast<Bridge*>(const_cast<char*>(&storage[2])); }
    Building* buildingAt(uint32_t index) const override { return index < 2 ? building(index) : nullptr; }
    Bridge* bridgeAt(uint32_t index) const override { return index == 0 ? theBridge() : nullptr; }
    int32_t buildingIndex(const Building* b) const override {
        return b == building(0) ? 0 : b == building(1) ? 1 : -1;
    }
    int32_t bridgeIndex(const Bridge* b) const override { return b == theBridge() ? 0 : -1; }
};

struct InstalledLinks {
    ListedLinks links;
    // Tied to the object's life, so saveLinks is cleared even when a failed ASSERT leaves the test
    // early.
    InstalledLinks() { saveLinks = &links; }
    ~InstalledLinks() { saveLinks = nullptr; }
};

}  // namespace

TEST(RouteLocation, LinksTravelAsListPositionsAndUnknownOnesGiveNone) {
    InstalledLinks installed;
    RouteLocation open;
    open.at = Vec3(10.0f, 20.0f, 7.0f);
    RouteLocation inside;
    inside.at = Vec3(1.0f, 2.0f, 3.5f);
    inside.building = installed.links.building(1);
    RouteLocation onBridge;
    onBridge.bridge = installed.links.theBridge();
    MemoryStream s(64);
    open.write(s);
    inside.write(s);
    onBridge.write(s);
    writeValue(s, Vec3());  // a building position the battle does not have
    writeU16(s, 9);
    writeU16(s, 0xFFFF);
    // Each location takes 16 bytes: three floats and two 16-bit positions, 0xFFFF for none, as
    // bytes 12 and 15 of the open one show.
    ASSERT_EQ(s.size(), 4u * 16u);
    EXPECT_EQ(s.data()[12], 0xFF);
    EXPECT_EQ(s.data()[15], 0xFF);

    RouteLocation r[4];
    rewoundFormatStream(s);
    for (RouteLocation& l : r) {
        ASSERT_TRUE(l.read(s));
        l.resolveIds();
    }
    EXPECT_EQ(r[0].building, nullptr);
    EXPECT_EQ(r[0].bridge, nullptr);
    EXPECT_FLOAT_EQ(r[0].point(nullptr).z, 0.0f);  // open ground takes the ground height now
    EXPECT_EQ(r[1].building, installed.links.building(1));
    EXPECT_FLOAT_EQ(r[1].point(nullptr).z, 3.5f);
    EXPECT_EQ(r[2].bridge, installed.links.theBridge());
    EXPECT_EQ(r[3].building, nullptr);
}

TEST(RouteLocation, RouteKeysDecodeToTheirListEntries) {
    InstalledLinks installed;
    struct Case {
        uint32_t key;
        Building* building;
        Bridge* bridge;
    };
    // With the top bit clear the key is a tile, x from bit 15 and y below. The top bit alone marks
    // a building, its position from bit 18; the top two bits mark a bridge, its position from bit
    // 20.
    const Case cases[] = {
        {(12u << 15) | 34u, nullptr, nullptr},
        {0x80000000u | (1u << 18) | (3u << 12) | (4u << 6) | 1u, installed.links.building(1), nullptr},
        {0x80000000u | (0xFFFu << 18), nullptr, nullptr},  // a building the battle does not have
        {0xC0000000u | (0u << 20) | (5u << 10) | 6u, nullptr, installed.links.theBridge()},
        {0xC0000000u | (0x3FFu << 20), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        RouteLocation out;
        out.at.z = 9.0f;
        decodeRouteNodeId(out, c.key);
        EXPECT_EQ(out.building, c.building) << std::hex << c.key;
        EXPECT_EQ(out.bridge, c.bridge) << std::hex << c.key;
    }
    RouteLocation tile;
    // A height left over from before, which decoding a tile must set to 0.
    tile.at.z = 9.0f;
    decodeRouteNodeId(tile, (12u << 15) | 34u);
    EXPECT_FLOAT_EQ(tile.at.x, 12.0f);
    EXPECT_FLOAT_EQ(tile.at.y, 34.0f);
    EXPECT_FLOAT_EQ(tile.at.z, 0.0f);
}

TEST(PointPairEntry, SevenValuesRoundTrip) {
    PointPairEntry e;
    e.first = Vec3(1.0f, 2.0f, 3.0f);
    e.second = Vec3(-4.0f, 5.5f, 6.0f);
    MemoryStream s(64);
    e.write(s);
    EXPECT_EQ(s.size(), 28u);
    PointPairEntry back;
    // Changed from its starting -99999, so the check below proves that the read set it.
    back.value = 0.0f;
    ASSERT_TRUE(back.read(rewoundFormatStream(s)));
    EXPECT_FLOAT_EQ(back.second.y, 5.5f);
    EXPECT_FLOAT_EQ(back.value, -99999.0f);
}

TEST(FireTarget, OnlyAReferenceToSomethingCarriesAmmunitionAndValue) {
    FireTarget nothing;
    nothing.ref.kind = kTargetNothing;
    FireTarget cell;
    cell.ref.kind = kTargetCell;
    cell.ref.target = 1234;
    cell.ref.dx = -3;
    cell.ammunitionType = 1;
    cell.value = 2.5f;
    MemoryStream s(64);
    nothing.write(s, 157);
    // No target is one byte, a cell 13. Since b is read right after a, a reader that took more for
    // nothing would misread it.
    const uint32_t nothingBytes = s.size();
    cell.write(s, 157);
    EXPECT_EQ(nothingBytes, 1u);
    EXPECT_EQ(s.size() - nothingBytes, 1u + 4u + 2u + 2u + 4u);
    FireTarget a, b;
    ASSERT_TRUE(a.read(rewoundFormatStream(s), 157));
    ASSERT_TRUE(b.read(s, 157));
    EXPECT_EQ(a.ref.kind, uint32_t(kTargetNothing));
    EXPECT_EQ(b.ref.kind, uint32_t(kTargetCell));
    EXPECT_EQ(b.ref.target, 1234u);
    EXPECT_EQ(b.ref.dx, -3);
    EXPECT_EQ(b.ammunitionType, 1u);
    EXPECT_FLOAT_EQ(b.value, 2.5f);
}
