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
    InstalledLinks() { saveLinks = &links; }
    ~InstalledLinks() { saveLinks = nullptr; }
};

AnimationRequest requestOf(uint32_t category, std::initializer_list<uint32_t> payload, Vec3 target = Vec3()) {
    AnimationRequest r;
    r.category = category;
    r.target = target;
    int i = 0;
    for (uint32_t v : payload) r.p[i++] = v;
    return r;
}

uint32_t angleBits(float a) {
    AnimationRequest r;
    r.setAngle(0, a);
    return r.p[0];
}

}  // namespace

TEST(AnimationRequest, EveryCategoryRoundTripsInItsSizeWithinItsSteps) {
    struct Case {
        AnimationRequest request;
        uint32_t bytes;
        float angleStep;  // largest error of the quantised angle fields
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {requestOf(0, {angleBits(1.0f), 0x0101u, 2, 33}, Vec3(100.0f, 200.0f, 1.5f)), 9, 2 * pi / 63},
        {requestOf(1, {0, 5, angleBits(-2.0f)}), 3, 2 * pi / 8191},
        {requestOf(2, {200}), 2, 0},
        {requestOf(3, {40, angleBits(0.5f), angleBits(0.25f)}, Vec3(10.0f, 20.0f, 3.0f)), 10, 2 * pi / 1023},
        {requestOf(4, {1, 0, 6, 5, 300}, Vec3(8000.0f, 7.0f, 0.0f)), 9, 0},
        {requestOf(4, {0, 4, 0, 7, 511}, Vec3(-5.0f, 8192.0f, 22.0f)), 9, 0},
        {requestOf(5, {17}), 2, 0},
        {requestOf(6, {0, 7, angleBits(3.0f)}), 3, 2 * pi / 8191},
        {requestOf(7, {63, 7, 1016}), 3, 0},
        {requestOf(8, {1, 2, 8}), 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.category);
        MemoryStream s(64);
        c.request.write(s);
        EXPECT_EQ(s.size(), c.bytes);
        AnimationRequest back;
        ASSERT_TRUE(back.read(rewoundFormatStream(s), 155));
        EXPECT_EQ(s.remaining(), 0u);
        EXPECT_EQ(back.category, c.request.category);
        const uint32_t cat = c.request.category;
        const bool point = cat == 0 || cat == 3 || cat == 4;
        if (point) {
            EXPECT_NEAR(back.target.x, c.request.target.x, 0.02f);
            EXPECT_NEAR(back.target.y, c.request.target.y, 0.02f);
            EXPECT_NEAR(back.target.z, c.request.target.z, 0.003f);
        }
        switch (cat) {
        case 0:
            EXPECT_NEAR(back.angle(0), c.request.angle(0), c.angleStep);
            EXPECT_EQ(back.p[1], c.request.p[1]);
            EXPECT_EQ(back.p[2], c.request.p[2]);
            EXPECT_EQ(back.p[3], c.request.p[3]);
            break;
        case 1:
        case 6:
            EXPECT_EQ(back.p[1], c.request.p[1]);
            EXPECT_NEAR(back.angle(2), c.request.angle(2), c.angleStep);
            break;
        case 3:
            EXPECT_EQ(back.p[0], c.request.p[0]);
            EXPECT_NEAR(back.angle(1), c.request.angle(1), c.angleStep);
            EXPECT_NEAR(back.angle(2), c.request.angle(2), 1.0f / 255);
            break;
        default:
            for (int i = 0; i < 5; ++i) EXPECT_EQ(back.p[i], c.request.p[i]) << "p" << i;
        }
    }
}

TEST(AnimationRequest, NarrowFieldsLoseWhatTheyCannotHold) {
    // Without flag B the 6-bit field is written as 0.
    AnimationRequest noFlagB = requestOf(0, {angleBits(0.0f), 0x0001u, 1, 40});
    // The random variant's third field travels in steps of 8.
    AnimationRequest variant = requestOf(7, {1, 1, 100});
    // The target's height above the terrain is held to 22 m.
    AnimationRequest high = requestOf(3, {1, angleBits(0.0f), angleBits(0.0f)}, Vec3(50.0f, 50.0f, 30.0f));
    MemoryStream s(64);
    noFlagB.write(s);
    variant.write(s);
    high.write(s);
    AnimationRequest a, b, c;
    ASSERT_TRUE(a.read(rewoundFormatStream(s), 155));
    ASSERT_TRUE(b.read(s, 155));
    ASSERT_TRUE(c.read(s, 155));
    EXPECT_EQ(a.p[3], 0u);
    EXPECT_EQ(a.flagA(), 1u);
    EXPECT_EQ(a.flagB(), 0u);
    EXPECT_EQ(b.p[2], 96u);
    EXPECT_NEAR(c.target.z, 22.0f, 1e-4f);
}

TEST(AnimationRequest, UnknownCategoriesConsumeOnlyTheirByte) {
    for (uint8_t category : {uint8_t(9), uint8_t(0x7F), uint8_t(0xFF)}) {
        MemoryStream s(64);
        writeU8(s, category);
        writeU8(s, 0xAB);
        AnimationRequest r;
        ASSERT_TRUE(r.read(rewoundFormatStream(s), 155));
        EXPECT_EQ(s.remaining(), 1u) << int(category);
    }
}

TEST(AnimationRequest, OlderLayoutsReadTheirFields) {
    // Before version 92: whole fields; a locomotion request's last byte only with flag B.
    MemoryStream old(64);
    writeU8(old, 0);
    writeU8(old, 0b10000000);  // flag A set, flag B clear
    writeU32(old, angleBits(0.75f));
    writeU8(old, 3);
    writeValue(old, Vec3(1.0f, 2.0f, 3.0f));
    AnimationRequest r;
    ASSERT_TRUE(r.read(rewoundFormatStream(old), 91));
    EXPECT_EQ(old.remaining(), 0u);
    EXPECT_EQ(r.flagA(), 1u);
    EXPECT_EQ(r.flagB(), 0u);
    EXPECT_FLOAT_EQ(r.angle(0), 0.75f);
    EXPECT_EQ(r.p[2], 3u);
    EXPECT_FLOAT_EQ(r.target.z, 3.0f);

    // Version 92: the coarser turn toward a point and an absolute height of 20 bits.
    MemoryStream mid(64);
    writeU8(mid, 3);
    mid.writeBits(17, 5);
    mid.writeQuantized(6, 0.0f, -3.14159265f, 3.14159265f);
    mid.writeQuantized(5, 1.0f, 0.0f, 1.0f);
    mid.flushBits(2);
    mid.writeQuantized(18, 100.0f, -5.0f, 8192.0f);
    mid.writeQuantized(18, 100.0f, -5.0f, 8192.0f);
    mid.writeQuantized(20, 500.0f, -5.0f, 999.0f);
    mid.flushBits(7);
    ASSERT_TRUE(r.read(rewoundFormatStream(mid), 92));
    EXPECT_EQ(mid.remaining(), 0u);
    EXPECT_EQ(r.p[0], 17u);
    EXPECT_NEAR(r.angle(2), 1.0f, 1e-6f);
    EXPECT_NEAR(r.target.z, 500.0f, 0.001f);
}

TEST(AnimationRequest, AStreamThatEndsEarlyFails) {
    AnimationRequest full = requestOf(0, {angleBits(1.0f), 0, 1, 0}, Vec3(5.0f, 5.0f, 0.0f));
    MemoryStream s(64);
    full.write(s);
    for (uint32_t keep = 0; keep < s.size(); ++keep) {
        MemoryStream cut(64);
        cut.write(s.data(), keep);
        AnimationRequest r;
        EXPECT_FALSE(r.read(rewoundFormatStream(cut), 155)) << keep;
    }
}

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
