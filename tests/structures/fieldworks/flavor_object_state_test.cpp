// Flavor objects in saved games (version gates, refused types, cut records),
// under blasts and vehicles, revealed, and resettled after the ground changed.
#include <cmath>
#include <cstring>

#include "field_works_fixture.h"

using namespace fieldtest;

namespace {

constexpr uint32_t kBarrelType = 2, kHaystackType = 16, kShelterType = 35, kSandbagsLeftType = 48,
                   kHedgehogType = 53, kAirconType = 0, kSackType = 33;

class FlavorState : public FieldWorksTest {
protected:
    FlavorObject& place(uint32_t type, int32_t x, int32_t y, uint32_t side = 2, bool revealed = true) {
        FlavorObjectRecord r;
        r.type = int32_t(type);
        r.x = x;
        r.y = y;
        host.createFlavorObject(*map, r, side, revealed, -1.0f, -1.0f);
        return *host.flavorObjects.back();
    }
    // A haystack turned and headed so, saved and read back under the version;
    // the whole record must be read when it is read at all.
    std::unique_ptr<FlavorObject> savedAndRead(const Quaternion& orientation, float heading, uint32_t version,
                                               bool readsWhole = true) {
        FlavorObject& f = place(kHaystackType, 20, 30);
        f.orientation = orientation;
        f.heading = heading;
        MemoryStream s(256);
        f.save(s, version);
        host.flavorObjects.clear();  // its identifier leaves the registry
        s.rewind();
        auto back = FlavorObject::read(*map, s, version);
        if (readsWhole) EXPECT_EQ(s.remaining(), 0u);
        return back;
    }
};

}  // namespace

TEST_F(FlavorState, SavedObjectComesBackWithItsIdentifierAndHiddenState) {
    FlavorObject& f = place(kSandbagsLeftType, 20, 30, 1, false);
    ASSERT_EQ(f.revealedAt, -1);
    const uint64_t id = f.identifier();
    MemoryStream s(256);
    f.save(s, 157);
    host.flavorObjects.clear();  // its identifier leaves the registry
    s.rewind();
    FlavorObject::ReadResult why = FlavorObject::ReadResult::Truncated;
    auto back = FlavorObject::read(*map, s, 157, &why);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(why, FlavorObject::ReadResult::Made);
    EXPECT_EQ(back->type, kSandbagsLeftType);
    EXPECT_EQ(back->side, 1u);
    EXPECT_EQ(back->revealedAt, -1);
    EXPECT_EQ(back->identifier(), id);
    EXPECT_EQ(flavorObjectRegistry.find(id), back.get());
    EXPECT_GT(flavorObjectRegistry.peekNextId(), id);
    EXPECT_FLOAT_EQ(back->position.x, 20.0f);
    EXPECT_EQ(s.remaining(), 0u);
}

TEST_F(FlavorState, OldFilesKeepTheirCodesAndDestroyedByte) {
    struct Case {
        uint32_t version;
        uint8_t code;
        uint32_t type;
    };
    for (const Case& c : {Case{51, 24, kSandbagsLeftType}, Case{54, 24, kSandbagsLeftType}, Case{54, 36, kBarrelType}, Case{93, 37, kBarrelType},
                          Case{130, 36, kHaystackType}}) {
        MemoryStream s(128);
        WorldObject w;
        w.position = Vec3(10, 10, 0);
        w.save(s);
        writeU16(s, 0);
        writeU8(s, c.code);
        writeU8(s, 0);
        if (c.version < 52) {
            writeU8(s, 1);  // one destroyed byte
        } else {
            writeI32(s, -1);
            writeU8(s, 0);
        }
        if (isFlavorFieldWork(c.type)) {
            writeU8(s, 0);
            writeI32(s, 0);
        }
        s.rewind();
        auto f = FlavorObject::read(*map, s, c.version);
        ASSERT_NE(f, nullptr) << c.version << " " << int(c.code);
        EXPECT_EQ(f->type, c.type) << c.version << " " << int(c.code);
        if (c.version < 52) {
            EXPECT_EQ(f->flattenedAt, 0);
            EXPECT_EQ(f->flattenApplied, 1);
        }
    }
}

TEST_F(FlavorState, DisabledTypeIsRefusedBeforeAnObjectExists) {
    FlavorObject& f = place(kBarrelType, 5, 5);
    f.type = kAirconType;  // saved as a disabled decoration
    MemoryStream s(128);
    f.save(s, 157);
    writeU8(s, 0xAB);  // the next record's first byte
    s.rewind();
    const uint32_t made = FlavorObject::counters.made;
    const size_t registered = flavorObjectRegistry.size();
    FlavorObject::ReadResult why = FlavorObject::ReadResult::Made;
    EXPECT_EQ(FlavorObject::read(*map, s, 157, &why), nullptr);
    EXPECT_EQ(why, FlavorObject::ReadResult::Refused);
    EXPECT_EQ(FlavorObject::counters.made, made);
    EXPECT_EQ(flavorObjectRegistry.size(), registered);
    uint8_t next = 0;
    ASSERT_TRUE(readU8(s, next));  // the refused record was consumed whole
    EXPECT_EQ(next, 0xAB);
}

TEST_F(FlavorState, CutRecordsMakeNothing) {
    FlavorObject& f = place(kSandbagsLeftType, 5, 5, 0, false);
    MemoryStream whole(128);
    f.save(whole, 157);
    for (uint32_t n = 0; n < whole.size(); ++n) {
        MemoryStream s(128);
        s.write(whole.data(), n);
        s.rewind();
        FlavorObject::ReadResult why = FlavorObject::ReadResult::Made;
        EXPECT_EQ(FlavorObject::read(*map, s, 157, &why), nullptr) << n;
        EXPECT_EQ(why, FlavorObject::ReadResult::Truncated) << n;
    }
}

TEST_F(FlavorState, ASavedObjectStandsAndFacesExactlyAsSavedAndAnythingElseIsRefused) {
    // The orientation as the object's own turning and leaning leave it (not
    // always of length exactly 1 in floats), an object placed with a heading its
    // orientation does not give back exactly, and orientations no rotation has,
    // which the saved object's reader refuses.
    struct Case {
        const char* what;
        Quaternion orientation;
        float heading;
        bool keptToTheBit;
    };
    const Quaternion leaning = Quaternion::fromEulerAngles(0.0123f, -0.0456f, 2.3456f);
    const Case cases[] = {
        {"a leaning object", leaning, 2.3456f, true},
        {"a turned object", Quaternion::fromEulerAngles(0.0f, 0.0f, 5.1f), 5.1f, true},
        // A rotation whose float length comes out as 0.99999994: dividing by it
        // would move the last bits of each part.
        {"a rotation a division would move", Quaternion(0.102803499f, -0.781978548f, -0.601753831f, -0.125830516f),
         4.0f, true},
        {"twice a rotation", Quaternion(leaning.w * 2, leaning.x * 2, leaning.y * 2, leaning.z * 2), 1.0f, false},
        {"no rotation at all", Quaternion(0, 0, 0, 0), 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto back = savedAndRead(c.orientation, c.heading, kFlavorHeadingSavedVersion, c.keptToTheBit);
        if (!c.keptToTheBit) {
            EXPECT_EQ(back, nullptr) << "no rotation: refused";
            continue;
        }
        ASSERT_NE(back, nullptr);
        const Quaternion& q = back->orientation;
        EXPECT_EQ(std::memcmp(&q, &c.orientation, sizeof q), 0) << q.w << " " << q.x << " " << q.y << " " << q.z;
        EXPECT_EQ(back->heading, c.heading);
    }
    // Older files keep no heading: it is the orientation's.
    auto back = savedAndRead(Quaternion::fromEulerAngles(0.0f, 0.0f, 1.25f), 3.0f, kFlavorHeadingSavedVersion - 1);
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(back->heading, 1.25f, 1e-5f);
}

TEST_F(FlavorState, AHeadingThatIsNoNumberIsTheOrientationsHeading) {
    for (float heading : {std::nanf(""), 1.0e30f, -INFINITY}) {
        auto back = savedAndRead(Quaternion::fromEulerAngles(0.0f, 0.0f, 0.75f), heading, kFlavorHeadingSavedVersion);
        ASSERT_NE(back, nullptr);
        EXPECT_NEAR(back->heading, 0.75f, 1e-5f) << heading;
    }
}

TEST_F(FlavorState, ALightObjectFlattensFartherFromTheSameBlastThanAHedgehog) {
    auto reach = [&](uint32_t type) {
        float last = 0.0f;
        for (float d = 1.0f; d < 60.0f; d += 0.25f) {
            FlavorObject& f = place(type, 30, 30);
            f.applyBlast({Vec3(30.0f - d, 30.0f, 0.0f), 50.0f, 2.0f, 0, nullptr, false});
            if (f.flattenedAt >= 0) last = d;
        }
        return last;
    };
    const float sack = reach(kSackType), hedgehog = reach(kHedgehogType);
    EXPECT_GT(hedgehog, 0.0f);
    EXPECT_GT(sack, hedgehog);
}

TEST_F(FlavorState, AVehicleFlattensAHaystackLaterInTheExecutionPhaseAndAtOnceBeforeIt) {
    FlavorObject& a = place(kHaystackType, 10, 10);
    a.runOver(&host);
    EXPECT_EQ(a.flattenedAt, int32_t(host.now) + 750);
    EXPECT_TRUE(FlavorObject::clock.flatteningPending);
    EXPECT_TRUE(host.slowedVehicles.empty());  // class 2 does not slow a vehicle
    FlavorObject::clock.executing = false;
    FlavorObject& b = place(kHaystackType, 20, 20);
    b.runOver(&host);
    EXPECT_EQ(b.flattenedAt, 0);
    // A shelter (class 3) slows the vehicle by at most a quarter.
    FlavorObject& c = place(kShelterType, 40, 40);
    c.runOver(&host);
    ASSERT_EQ(host.slowedVehicles.size(), 1u);
    EXPECT_GE(host.slowedVehicles[0].second, 0.0f);
    EXPECT_LT(host.slowedVehicles[0].second, 0.25f);
}

TEST_F(FlavorState, RevealingHiddenFieldWorksIsRecordedOnce) {
    FlavorObject& f = place(kSandbagsLeftType, 10, 10, 1, false);
    FlavorObject::clock.gameTime = 4200;
    f.reveal();
    f.reveal();
    EXPECT_EQ(f.revealedAt, 4200);
    ASSERT_EQ(host.revealRecords.size(), 1u);
    EXPECT_EQ(host.revealRecords[0].revealedAt, 4200);
    MemoryStream s(64);
    host.revealRecords[0].write(s);
    s.rewind();
    FlavorRevealedRecord back;
    ASSERT_TRUE(back.read(s));
    EXPECT_EQ(back.position.x, f.position.x);
    // Replayed from the turn's start, the record shows the object from that moment.
    f.revealedAt = -1;
    f.applyRevealed(back);
    EXPECT_EQ(f.revealedAt, 4200);
}

TEST_F(FlavorState, ResettlingPostsTheNewPoseAndOnceATurnTheOld) {
    FlavorObject& f = place(kBarrelType, 12, 12);
    std::set<const FlavorObject*> resettled;
    EXPECT_FALSE(f.resettle(0, resettled));  // nothing changed under it
    map->lowerHeightsTo({{12, 12}, {13, 12}, {12, 13}, {13, 13}, {11, 12}, {12, 11}, {11, 11}}, -1.0f);
    FlavorObject::clock.gameTime = 7000;
    const float before = f.position.z;
    EXPECT_TRUE(f.resettle(6000, resettled));
    EXPECT_LT(f.position.z, before);
    ASSERT_EQ(host.poseRecords.size(), 2u);
    EXPECT_EQ(host.poseRecords[0].time, 7000u);
    EXPECT_EQ(host.poseRecords[1].time, 6000u);
    EXPECT_FLOAT_EQ(host.poseRecords[1].position.z, before);
    map->lowerHeightsTo({{12, 12}, {13, 12}, {12, 13}, {13, 13}, {11, 12}, {12, 11}, {11, 11}}, -2.0f);
    EXPECT_TRUE(f.resettle(6000, resettled));
    EXPECT_EQ(host.poseRecords.size(), 3u);  // the old pose only once a turn
}

TEST_F(FlavorState, TheEditorsClicksRemoveCopyNudgeHoldAndTurnDecorations) {
    using Action = FlavorObject::EditorAction;
    FlavorObject& barrel = place(kBarrelType, 20, 20);
    FlavorObject::EditorClick click;
    click.viewDirection = Vec3(0.9f, 0.3f, -0.5f);  // mostly east
    // No modifier: one 15-degree step.
    EXPECT_EQ(barrel.editorClick(click), Action::Turned);
    EXPECT_NEAR(barrel.heading, 0.2617994f, 1e-5f);
    // Shift: a metre east (the north part of the view is under half).
    click.shift = true;
    EXPECT_EQ(barrel.editorClick(click), Action::Moved);
    EXPECT_FLOAT_EQ(barrel.position.x, 21.0f);
    EXPECT_FLOAT_EQ(barrel.position.y, 20.0f);
    // Shift and option: a copy 2.5 m off on both axes, turned alike.
    click.option = true;
    const size_t before = host.flavorObjects.size();
    EXPECT_EQ(barrel.editorClick(click), Action::Copied);
    ASSERT_EQ(host.flavorObjects.size(), before + 1);
    EXPECT_FLOAT_EQ(host.flavorObjects.back()->position.x, 23.0f);
    EXPECT_NEAR(host.flavorObjects.back()->heading, barrel.heading, 1e-5f);
    // Option: held for moving, then dropped a metre past the clicked point.
    click.shift = false;
    EXPECT_EQ(barrel.editorClick(click), Action::Held);
    barrel.dropAtEditorPoint(Vec3(40, 40, 0), Vec3(0, 1, 0));
    EXPECT_FLOAT_EQ(barrel.position.y, 41.0f);
    barrel.dropAtEditorPoint(Vec3(63.5f, 40, 0), Vec3(1, 0, 0));
    EXPECT_EQ(barrel.removed, 1);
    // Control removes; field works are left alone.
    FlavorObject& crate = place(7, 30, 10);
    click = {};
    click.control = true;
    EXPECT_EQ(crate.editorClick(click), Action::Removed);
    EXPECT_EQ(crate.removed, 1);
    FlavorObject& bags = place(kSandbagsLeftType, 10, 30, 0, true);
    EXPECT_EQ(bags.editorClick(click), Action::Ignored);
    EXPECT_EQ(bags.removed, 0);
}
