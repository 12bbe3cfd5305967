// The look of a unit marker from the member and the player's view: the side's
// pictures, the selected member's slow blink, the just-hit member's fast one,
// and the tint of members the selection has nothing to do with.
#include "battleview/markers/unit_markers.h"

#include <gtest/gtest.h>

#include <string>

#include "units/force_member.h"

namespace {

class LookedAtMember : public ForceMember {
public:
    LookedAtMember(ForceMemberKind kind, uint32_t side, uint32_t code = 0, uint32_t force = 0)
        : ForceMember(FormationTag{side, force}, kind), code(code) {}
    uint32_t kindCode() const override { return code; }
    uint32_t msSinceLastCasualty() const override { return sinceHit; }
    bool isSelected() const override { return selected; }
    WorldObject* worldObject() const override { return nullptr; }
    void position(Vec3& out, bool) const override { out = Vec3(); }
    void placeAt(const Vec3&, bool) override {}
    bool canPlaceAt(const Vec3&) const override { return true; }
    uint32_t code = 0;
    uint32_t sinceHit = 0;
    bool selected = false;
};

TEST(UnitMarkerLook, TheSelectedMemberBlinksSlowlyAndAJustHitOneFastAndUndimmed) {
    LookedAtMember own(ForceMemberKind::Vehicle, 0);
    UnitMarkerView view;
    own.selected = true;
    struct Case {
        uint32_t wallMs;
        uint32_t variant;
    };
    // 200 ms of the first picture in every 800.
    for (const Case& c : {Case{0, 1}, Case{199, 1}, Case{200, 2}, Case{201, 2}, Case{799, 2}, Case{800, 1}}) {
        view.wallMs = c.wallMs;
        const UnitMarkerLook look = unitMarkerLook(own, view);
        EXPECT_EQ(look.variant, c.variant) << c.wallMs;
        EXPECT_EQ(look.picture, c.variant == 1 ? "icon blue infantry 1" : "icon blue infantry 2");
    }
    own.selected = false;
    own.sinceHit = 5999;
    view.wallMs = 100;
    EXPECT_EQ(unitMarkerLook(own, view).variant, 1u);
    view.wallMs = 200;
    EXPECT_EQ(unitMarkerLook(own, view).variant, 2u);
    own.sinceHit = 6000;
    EXPECT_EQ(unitMarkerLook(own, view).variant, 1u) << "no longer just hit";
}

TEST(UnitMarkerLook, AnOwnSelectionDimsOwnNonUnitsAndEnemiesItDoesNotKnow) {
    LookedAtMember selection(ForceMemberKind::Unit, 0), ownVehicle(ForceMemberKind::Vehicle, 0),
        enemy(ForceMemberKind::Vehicle, 1);
    UnitMarkerView view;
    view.selection = &selection;
    EXPECT_FLOAT_EQ(unitMarkerLook(ownVehicle, view).tint, 0.5f);
    EXPECT_FLOAT_EQ(unitMarkerLook(enemy, view).tint, 0.5f) << "nobody knows of anyone";
    view.knows = [](const ForceMember&, const ForceMember&) { return true; };
    EXPECT_FLOAT_EQ(unitMarkerLook(enemy, view).tint, 1.0f);
    // A member of the group selection or one just hit stays bright.
    std::set<ForceMember*> group = {&ownVehicle};
    view.group = &group;
    EXPECT_FLOAT_EQ(unitMarkerLook(ownVehicle, view).tint, 1.0f);
    EXPECT_EQ(unitMarkerLook(ownVehicle, view).variant, 2u) << "the group shows its second picture";
    EXPECT_EQ(unitMarkerLook(enemy, view).picture, "icon red infantry 1");
    view.selection = nullptr;
    EXPECT_FLOAT_EQ(unitMarkerLook(enemy, view).tint, 1.0f) << "without a selection nothing is dimmed";
}

// The icon names the member's kind, side and nation; the other side's kinds
// show only broadly unless the level reveals them or the battle is over.
TEST(UnitMarkerLook, TheIconNamesTheKindAndTheEnemyShowsOnlyItsBroadKindUnlessRevealed) {
    struct Case {
        uint32_t side, code, force;
        bool reveal;
        const char* picture;
    };
    const Case cases[] = {
        {0, 1, 0, false, "icon blue mg 1"},               // own kinds always show
        {1, 1, 0, false, "icon red infantry 1"},          // an enemy machine gun is infantry
        {1, 1, 0, true, "icon red mg 1"},
        {1, 3, 9, false, "icon red infantry 1"},          // a mortar too
        {0, 7, 9, false, "icon german blue tank 1"},      // vehicles' icons differ by nation
        {1, 7, 0, false, "icon usa red tank 1"},
        {1, 11, 9, false, "icon german red tank 1"},      // an assault gun shows as a tank
        {1, 11, 9, true, "icon german red sp gun 1"},
        {1, 36, 1, false, "icon british red light armor 1"},
        {1, 5, 9, false, "icon red atgun 1"},
        {1, 32, 9, false, "icon red atgun 1"},            // a flak gun is a gun
        {1, 17, 12, false, "icon italian red vehicle 1"},
        {1, 99, 0, false, "icon red contact 1"},          // a code past the table
    };
    UnitMarkerView view;
    for (const Case& c : cases) {
        LookedAtMember m(ForceMemberKind::Unit, c.side, c.code, c.force);
        view.revealEnemyKinds = c.reveal;
        EXPECT_EQ(unitMarkerLook(m, view).picture, c.picture) << c.code << " side " << c.side;
    }
}

}  // namespace
