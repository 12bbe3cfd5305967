/*
 * Wraps the battle's minefields, IEDs and fortifications as force members and enters them in the
 * computer player's groups for deployment. Each wrapper holds only a reference, so placing it
 * moves the battle's own object, which must outlive the wrapper. The groups get plain pointers,
 * while player.fieldWorks owns the wrappers and has to keep them as long as a group may use them.
 */
#include "battle/ai/battle_ai_field_works.h"

#include <type_traits>

#include "battle/ai/ai_player.h"
#include "battle/ai/ai_tables.h"
#include "battle/battle.h"
#include "battle/phase_table.h"
#include "journal/battle_environment.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"

namespace {

// The tag keeps formation numbers in one byte. A larger number such as 300 would wrap to 44 in the
// cast and name a wrong formation, so it becomes kNoFormation.
FormationTag formationTagOf(const FieldWorkTag& t) {
    FormationTag tag;
    tag.side = t.side;
    tag.force = t.nation;
    tag.branch = t.branchCode;
    tag.formationA = t.formationA > 255 ? FormationTag::kNoFormation : uint8_t(t.formationA);
    tag.formationB = t.formationB > 255 ? FormationTag::kNoFormation : uint8_t(t.formationB);
    tag.soldierId = t.soldierId;
    return tag;
}

// A field work of the battle as a force member: where it stands, whether it
// may stand at a point, and putting it there.
template <class Work>
class AiFieldWork : public ForceMember {
public:
    AiFieldWork(Work& work, ForceMemberKind kind) : ForceMember(formationTagOf(work.tag), kind), work(work) {}

    // 2 minefield, 3 IED, 4 fortification: the order the works are laid in.
    uint32_t kindCode() const override { return uint32_t(memberKind); }
    bool isSelected() const override { return false; }
    WorldObject* worldObject() const override { return &work; }
    void position(Vec3& out, bool) const override { out = work.position; }
    void placeAt(const Vec3& point, bool check) override { work.placeAt(point, check); }
    bool canPlaceAt(const Vec3& point) const override { return work.canPlaceAt(point); }
    void faceTowards(const Vec3& point, bool) override {
        // The branch is compiled for fortifications alone, so the other works need no faceTowards
        // and ignore the call.
        if constexpr (std::is_same_v<Work, Fortification>) work.faceTowards(point);
    }
    // Mines and IEDs bar the way; of the fortifications wire, hedgehogs and
    // the target reference marker.
    bool isObstacleKind() const override {
        if constexpr (std::is_same_v<Work, Fortification>) return work.isObstacleKind();
        return true;
    }
    Fortification* asFortification() override {
        if constexpr (std::is_same_v<Work, Fortification>) return &work;
        return nullptr;
    }

private:
    Work& work;
};

}  // namespace

void enterComputerFieldWorks(Battle& battle, AiPlayer& player) {
    const BattleEnvironment& env = battleEnv();
    if (env.playMode() > 1 || battle.phaseRow().placement != 1) return;
    bool played[2] = {false, false};
    for (uint32_t side = 0; side < 2; ++side) {
        // A side counts as played when it is not the local one or already has a group, so the
        // units must have been entered before this runs.
        played[side] = side != env.localSide();
        for (const auto& [key, group] : player.groups) played[side] |= key.first == side;
    }
    auto enter = [&](auto* work, ForceMemberKind kind) {
        using Work = std::remove_pointer_t<decltype(work)>;
        // The side is range-checked before it indexes played, which has two entries.
        if (!work || work->tag.side > 1 || !played[work->tag.side]) return;
        auto object = std::make_unique<AiFieldWork<Work>>(*work, kind);
        // A second number not below kAiMaxGroups falls back to group 0.
        const uint32_t number = object->tag.formationB < kAiMaxGroups ? object->tag.formationB : 0u;
        // The group stores the raw pointer first; moving the unique_ptr afterwards leaves the
        // object's address unchanged, even when the vector grows.
        player.groupFor(object->tag.side, number).addForceObject(object.get());
        player.fieldWorks.push_back(std::move(object));
    };
    for (Minefield* m : battle.minefields) enter(m, ForceMemberKind::Minefield);
    for (Ied* i : battle.primaryIeds) enter(i, ForceMemberKind::Ied);
    for (Fortification* f : battle.fortifications) enter(f, ForceMemberKind::Fortification);
}

int32_t aiFortificationKind(const ForceMember& object) {
    const Fortification* f = const_cast<ForceMember&>(object).asFortification();
    return f ? int32_t(f->kind) : -1;
}

float aiFortificationLineFactor(int32_t kind) {
    // Testing for a positive kind first turns -1 (no fortification) and 0 into a factor of 0
    // before the table is indexed.
    return kind > 0 && uint32_t(kind) < kFortificationKindCount ? fortificationKindRow(uint32_t(kind)).aiWeight : 0.0f;
}
