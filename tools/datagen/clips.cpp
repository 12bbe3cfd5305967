#include "clips.h"

#include <set>

#include "soldiers/animation/animation_sets.h"
#include "soldiers/states/soldier_states.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "core/io/stream.h"

namespace datagen {

namespace {

constexpr float kPiF = 3.14159265f;

// The skeleton in its rest (bind) pose, as the soldier model is built: each
// bone's model-space position, the figure facing -y with its left side at +x.
// The clips turn the root a quarter turn so that the figure faces +x, the
// direction of travel of the clips' root motion.
struct RestBone {
    std::string name;
    std::string parent;
    Vec3 at;
};

std::vector<RestBone> restSkeleton() {
    std::vector<RestBone> b = {
        {"bip01", "", Vec3(0, 0, 0.95f)},
        {"bip01 pelvis", "bip01", Vec3(0, 0, 0.95f)},
        {"bip01 spine", "bip01 pelvis", Vec3(0, 0, 1.05f)},
        {"bip01 spine1", "bip01 spine", Vec3(0, 0, 1.15f)},
        {"bip01 spine2", "bip01 spine1", Vec3(0, 0, 1.25f)},
        {"bip01 spine3", "bip01 spine2", Vec3(0, 0, 1.35f)},
        {"bip01 neck", "bip01 spine3", Vec3(0, 0, 1.5f)},
        {"bip01 head", "bip01 neck", Vec3(0, 0, 1.56f)},
        {"bip01 l clavicle", "bip01 spine3", Vec3(0.05f, 0, 1.45f)},
        {"bip01 r clavicle", "bip01 spine3", Vec3(-0.05f, 0, 1.45f)},
        {"bip01 l upperarm", "bip01 l clavicle", Vec3(0.27f, 0, 1.45f)},
        {"bip01 r upperarm", "bip01 r clavicle", Vec3(-0.27f, 0, 1.45f)},
        {"bip01 l forearm", "bip01 l upperarm", Vec3(0.27f, 0, 1.17f)},
        {"bip01 r forearm", "bip01 r upperarm", Vec3(-0.27f, 0, 1.17f)},
        {"bip01 l foretwist", "bip01 l forearm", Vec3(0.27f, 0, 1.08f)},
        {"bip01 l foretwist1", "bip01 l foretwist", Vec3(0.27f, 0, 1.0f)},
        {"bip01 r foretwist", "bip01 r forearm", Vec3(-0.27f, 0, 1.08f)},
        {"bip01 r foretwist1", "bip01 r foretwist", Vec3(-0.27f, 0, 1.0f)},
        {"bip01 l hand", "bip01 l forearm", Vec3(0.27f, 0, 0.91f)},
        {"bip01 r hand", "bip01 r forearm", Vec3(-0.27f, 0, 0.91f)},
        {"bip01 l thigh", "bip01 pelvis", Vec3(0.1f, 0, 0.9f)},
        {"bip01 r thigh", "bip01 pelvis", Vec3(-0.1f, 0, 0.9f)},
        {"bip01 l calf", "bip01 l thigh", Vec3(0.1f, 0, 0.5f)},
        {"bip01 r calf", "bip01 r thigh", Vec3(-0.1f, 0, 0.5f)},
        {"bip01 l foot", "bip01 l calf", Vec3(0.1f, 0, 0.08f)},
        {"bip01 r foot", "bip01 r calf", Vec3(-0.1f, 0, 0.08f)},
        {"bip01 l toe0", "bip01 l foot", Vec3(0.1f, -0.12f, 0.03f)},
        {"bip01 r toe0", "bip01 r foot", Vec3(-0.1f, -0.12f, 0.03f)},
    };
    for (int side = 0; side < 2; ++side) {
        const std::string s = side == 0 ? "l" : "r";
        const float x = side == 0 ? 0.27f : -0.27f;
        for (int f = 0; f < 5; ++f) {
            for (int j = 0; j < 3; ++j) {
                const std::string base = "bip01 " + s + " finger" + std::to_string(f);
                const std::string name = j == 0 ? base : base + std::to_string(j);
                const std::string parent = j == 0 ? "bip01 " + s + " hand" : (j == 1 ? base : base + "1");
                b.push_back({name, parent, Vec3(x, -0.01f * float(f - 2), 0.86f - 0.02f * float(j))});
            }
        }
    }
    return b;
}

// How one clip moves the figure; every value is a function of the phase p in
// [0, 1] of one run of the clip.
struct Motion {
    uint32_t lengthMs = 1000;
    uint32_t keyStepMs = 100;
    float travel = 0.0f;     // root travel along +x over one run
    float rise = 0.0f;       // root rise over one run
    float turn = 0.0f;       // root turn about z over one run (positive to the left)
    float legSwing = 0.0f;   // thigh swing amplitude (radians)
    float kneeBend = 0.0f;   // extra calf bend at mid-swing
    float armSwing = 0.0f;   // upper-arm swing amplitude
    float bob = 0.0f;        // root height bob
    float hipHeight = 0.95f; // root height at rest
    float bodyPitch = 0.0f;  // pelvis pitch forward (crawl)
    float crouch = 0.0f;     // constant thigh/calf bend (kneel)
    float aimYaw = 0.0f;     // spine turn, positive to the left
    float aimPitch = 0.0f;   // spine pitch, positive up
    bool aimArms = false;    // arms raised forward holding a rifle
    float reach = 0.0f;      // right arm raised forward by p x reach
    // The rifle at the shoulder: the upper arms' and forearms' swing forward
    // from the chest while aiming (the standing figure's by default).
    float aimUpperArm = -1.3f;
    float aimForearm = -0.4f;
    float chestLift = 0.0f;  // lower spine bent back from the pelvis (a prone man up on his elbows)
    float neckLift = 0.0f;   // neck bent back, so that a man lying looks ahead
    bool oneKnee = false;    // kneeling on the right knee, the left foot planted ahead
};

// How far the chest leans from upright (forward positive) where the aim turns
// it: the whole body's pitch less the chest's lift.
float chestTilt(const Motion& m) { return m.bodyPitch - m.chestLift; }

// Turns in the rest pose's frame: about x (its sideways axis; a negative angle
// swings a hanging limb forward) and about z (counter-clockwise from above).
Quaternion aboutX(float a) { return Quaternion::fromEulerAngles(a, 0.0f, 0.0f); }
Quaternion aboutZ(float a) { return Quaternion::fromEulerAngles(0.0f, 0.0f, a); }

Quaternion boneRotation(const std::string& name, const Motion& m, float p) {
    const float w = 2.0f * kPiF * p;
    const float legPhase = std::sin(w);
    if (name == "bip01") return aboutZ(kPiF / 2 + m.turn * p);
    if (name == "bip01 pelvis") return aboutX(m.bodyPitch);
    if (name == "bip01 spine") return aboutX(-m.chestLift);
    if (name == "bip01 neck") return aboutX(-m.neckLift);
    if (name == "bip01 spine2") {
        const float tilt = chestTilt(m);
        if (tilt == 0.0f) return Quaternion::fromEulerAngles(-m.aimPitch, 0.0f, m.aimYaw);
        // A chest leaning over turns to aim about the world's upright, which in
        // its own frame leans back by the same angle; otherwise a man lying
        // would roll instead of turning left or right.
        const Vec3 upright(0.0f, std::sin(tilt), std::cos(tilt));
        return Quaternion::fromAxisAngle(upright, m.aimYaw) * aboutX(-m.aimPitch);
    }
    if (m.oneKnee) {
        // The right knee and shin on the ground, the left thigh level with the
        // left shin upright under the knee.
        if (name == "bip01 l thigh") return aboutX(-1.45f);
        if (name == "bip01 l calf") return aboutX(1.45f);
        if (name == "bip01 r thigh") return aboutX(0.1f);
        if (name == "bip01 r calf") return aboutX(kPiF / 2 - 0.1f);
    }
    if (name == "bip01 l thigh" || name == "bip01 r thigh") {
        const float side = name[6] == 'l' ? 1.0f : -1.0f;
        return aboutX(-(m.legSwing * legPhase * side) - m.crouch);
    }
    if (name == "bip01 l calf" || name == "bip01 r calf") {
        const float side = name[6] == 'l' ? 1.0f : -1.0f;
        const float lift = std::max(0.0f, std::cos(w) * side);
        return aboutX(m.kneeBend * lift + 2.0f * m.crouch);
    }
    if (name == "bip01 l upperarm" || name == "bip01 r upperarm") {
        const float side = name[6] == 'l' ? 1.0f : -1.0f;
        float a = m.armSwing * legPhase * side;
        if (m.aimArms) a = m.aimUpperArm;
        if (name[6] == 'r' && m.reach != 0.0f) a = -m.reach * p;
        return aboutX(a);
    }
    if ((name == "bip01 l forearm" || name == "bip01 r forearm") && m.aimArms) return aboutX(m.aimForearm);
    if ((name == "bip01 l hand" || name == "bip01 r hand") && m.aimArms) {
        // The weapon lies along the hand's length-wise axis (its +y, which
        // points back along the body while the arm hangs): the wrists bend
        // down until that axis points straight ahead, so that the rifle runs
        // level from the hands back to the shoulder whatever the posture.
        return aboutX(-kPiF - (chestTilt(m) + m.aimUpperArm + m.aimForearm));
    }
    return Quaternion::identity();
}

bool sameValue(const PositionKey& a, const PositionKey& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z;
}
bool sameValue(const RotationKey& a, const RotationKey& b) { return a.rotation == b.rotation; }

AniFile makeClip(const std::vector<RestBone>& skeleton, const Motion& m) {
    AniFile file;
    file.lengthMs = m.lengthMs;
    file.rootTravel[0] = m.travel;
    file.rootTravel[2] = m.rise;
    file.rootTurnAngle = m.turn < 0.0f ? m.turn + 2.0f * kPiF : m.turn;
    file.rootTurnAxis = Vec3(0.0f, 0.0f, 1.0f);
    const uint32_t steps = std::max<uint32_t>(1, m.lengthMs / m.keyStepMs);
    for (const RestBone& bone : skeleton) {
        AniTrack t;
        t.bone = bone.name;
        t.parent = bone.parent;
        Vec3 parentAt(0.0f, 0.0f, 0.0f);
        for (const RestBone& p : skeleton)
            if (p.name == bone.parent) parentAt = p.at;
        const Vec3 offset(bone.at.x - parentAt.x, bone.at.y - parentAt.y, bone.at.z - parentAt.z);
        const bool root = bone.parent.empty();
        for (uint32_t k = 0; k <= steps; ++k) {
            const uint32_t time = k == steps ? m.lengthMs : k * m.keyStepMs;
            const float p = static_cast<float>(time) / static_cast<float>(m.lengthMs);
            Vec3 at = offset;
            if (root) {
                const float bob = m.bob * std::fabs(std::sin(2.0f * kPiF * p));
                at = Vec3(m.travel * p, 0.0f, m.hipHeight + m.rise * p + bob);
            }
            t.positionKeys.push_back({time, at});
            t.rotationKeys.push_back({time, boneRotation(bone.name, m, p)});
        }
        // A bone that holds still keeps one key of that kind.
        auto still = [](const auto& keys) {
            for (const auto& k : keys)
                if (!(k.timeMs == keys.front().timeMs || sameValue(k, keys.front()))) return false;
            return true;
        };
        if (still(t.positionKeys)) t.positionKeys.resize(1);
        if (still(t.rotationKeys)) t.rotationKeys.resize(1);
        file.tracks.push_back(std::move(t));
    }
    return file;
}

// Speed classes of the gaits and the share of a clip's own pace they keep on
// firm level ground (foot cost 12): a runner's speed factor is capped there, a
// crawler is slowed by any ground, (10 / 12 + 2) / 3; walkers and hunters keep
// their clip's full pace.
constexpr uint32_t kRunSpeedClass = 5, kCrawlSpeedClass = 2, kHuntSpeedClass = 3, kWalkSpeedClass = 4;
constexpr float kRunFirmGroundShare = 0.55f;
constexpr float kCrawlFirmGroundShare = (10.0f / 12.0f + 2.0f) / 3.0f;

// The cycle length that makes a stride of `travel` metres, scaled by the
// share kept on firm ground, cover the speed class's marching speed: the
// stride stays as long as the legs make it (no sliding feet), the cadence
// gives the pace.
uint32_t cycleMsForPace(float travel, float groundShare, uint32_t speedClass) {
    const float speed = speedClassRow(speedClass).speed2;
    return static_cast<uint32_t>(std::lround(1000.0f * travel * groundShare / speed));
}

void addFamily(std::vector<NamedClip>& out, const std::vector<RestBone>& sk, const std::string& base,
               const Motion& level, float shortShare, float slopeRise) {
    struct Variant {
        const char* suffix;
        float strideShare;
        float riseSign;
    };
    const Variant variants[] = {{"-level-long", 1.0f, 0.0f},   {"-level-short", shortShare, 0.0f},
                                {"-up-long", 0.93f, 1.0f},      {"-up-short", 0.93f * shortShare, 1.0f},
                                {"-down-long", 0.93f, -1.0f},   {"-down-short", 0.93f * shortShare, -1.0f}};
    for (const Variant& v : variants) {
        Motion m = level;
        m.travel = level.travel * v.strideShare;
        m.legSwing = level.legSwing * v.strideShare;
        m.armSwing = level.armSwing * v.strideShare;
        m.rise = slopeRise * v.riseSign * v.strideShare;
        out.push_back({base + v.suffix, makeClip(sk, m)});
    }
}

}  // namespace

std::vector<NamedClip> soldierClips() {
    const std::vector<RestBone> sk = restSkeleton();
    std::vector<NamedClip> out;

    Motion stand;
    stand.lengthMs = 2000;
    stand.keyStepMs = 250;
    stand.armSwing = 0.03f;
    addFamily(out, sk, "stand", stand, 0.6f, 0.0f);

    Motion walk;
    walk.travel = 1.5f;
    walk.lengthMs = cycleMsForPace(walk.travel, 1.0f, kWalkSpeedClass);
    walk.legSwing = 0.45f;
    walk.kneeBend = 0.6f;
    walk.armSwing = 0.35f;
    walk.bob = 0.03f;
    addFamily(out, sk, "walk", walk, 0.6f, 0.5f);

    Motion run;
    run.travel = 3.0f;
    run.lengthMs = cycleMsForPace(run.travel, kRunFirmGroundShare, kRunSpeedClass);
    run.legSwing = 0.8f;
    run.kneeBend = 1.2f;
    run.armSwing = 0.6f;
    run.bob = 0.06f;
    run.hipHeight = 0.9f;
    addFamily(out, sk, "run", run, 0.6f, 0.9f);

    Motion crawl;
    crawl.travel = 0.6f;
    crawl.lengthMs = cycleMsForPace(crawl.travel, kCrawlFirmGroundShare, kCrawlSpeedClass);
    crawl.legSwing = 0.3f;
    crawl.kneeBend = 0.4f;
    crawl.armSwing = 0.5f;
    crawl.hipHeight = 0.2f;
    crawl.bodyPitch = 1.45f;
    addFamily(out, sk, "crawl", crawl, 0.6f, 0.2f);

    Motion kneel;
    kneel.lengthMs = 2000;
    kneel.keyStepMs = 500;
    kneel.hipHeight = 0.55f;
    kneel.crouch = 0.8f;
    kneel.aimArms = true;
    out.push_back({"kneel", makeClip(sk, kneel)});

    struct Turn {
        const char* name;
        float angle;
    };
    for (const Turn& t : {Turn{"turn-right-90", -kPiF / 2}, Turn{"turn-right-180", -kPiF},
                          Turn{"turn-left-90", kPiF / 2}, Turn{"turn-left-180", kPiF}}) {
        Motion m;
        m.lengthMs = 800;
        m.turn = t.angle;
        m.legSwing = 0.15f;
        out.push_back({t.name, makeClip(sk, m)});
    }

    struct Aim {
        const char* suffix;
        float yaw, pitch;
    };
    for (const Aim& a : {Aim{"-ahead", 0, 0}, Aim{"-right-up", -0.8f, 0.6f}, Aim{"-left-up", 0.8f, 0.6f},
                         Aim{"-left-down", 0.8f, -0.6f}, Aim{"-right-down", -0.8f, -0.6f}, Aim{"-right", -0.8f, 0},
                         Aim{"-left", 0.8f, 0}}) {
        Motion m;
        m.lengthMs = 1000;
        m.keyStepMs = 500;
        m.aimYaw = a.yaw;
        m.aimPitch = a.pitch;
        m.aimArms = true;
        out.push_back({std::string("aim") + a.suffix, makeClip(sk, m)});
    }

    Motion reach;
    reach.lengthMs = 1000;
    reach.keyStepMs = 250;
    reach.reach = 1.4f;
    out.push_back({"reach", makeClip(sk, reach)});
    return out;
}

namespace {

// A body held in one posture: standing, kneeling on the right knee, or lying
// up on the elbows; the arms hold the rifle at the shoulder, pointing level
// ahead, in all three.
Motion postureMotion(uint32_t posture) {
    Motion m;
    m.lengthMs = 1000;
    m.keyStepMs = 500;
    m.aimArms = true;
    if (posture == 1) {
        // The hips as high as the right shin on the ground and the right
        // thigh under them put them.
        m.hipHeight = 0.58f;
        m.oneKnee = true;
    } else if (posture == 2) {
        m.hipHeight = 0.2f;
        m.bodyPitch = 1.45f;
        m.chestLift = 0.35f;
        m.neckLift = 0.7f;
        // Elbows down ahead of the shoulders, forearms level toward the target.
        constexpr float kElbowsDown = -kPiF / 4, kForearmsLevel = -kPiF / 2 - 0.15f;
        m.aimUpperArm = kElbowsDown - chestTilt(m);
        m.aimForearm = kForearmsLevel - kElbowsDown;
    }
    return m;
}

struct WeaponClipMaker {
    const std::vector<RestBone> sk = restSkeleton();
    std::vector<NamedClip> out;
    std::set<std::string> made;

    void add(const std::string& name, const Motion& m) {
        if (made.insert(name).second) out.push_back({name, makeClip(sk, m)});
    }
    void turns(uint32_t row) {
        struct Turn {
            const char* suffix;
            float angle;
        };
        for (uint32_t p = 0; p < 3; ++p)
            for (const Turn& t : {Turn{"-right-90", -kPiF / 2}, Turn{"-right-180", -kPiF}, Turn{"-left-90", kPiF / 2},
                                  Turn{"-left-180", kPiF}}) {
                Motion m = postureMotion(p);
                m.lengthMs = 800;
                m.turn = t.angle;
                add(clipName(row, "turn", p) + t.suffix, m);
            }
    }
    void aimFan(const std::string& base, uint32_t posture, float pitchShare) {
        struct Aim {
            const char* suffix;
            float yaw, pitch;
        };
        for (const Aim& a : {Aim{"-ahead", 0, 0}, Aim{"-right-up", -0.8f, 0.6f}, Aim{"-left-up", 0.8f, 0.6f},
                             Aim{"-left-down", 0.8f, -0.6f}, Aim{"-right-down", -0.8f, -0.6f}, Aim{"-right", -0.8f, 0},
                             Aim{"-left", 0.8f, 0}}) {
            Motion m = postureMotion(posture);
            m.aimYaw = a.yaw;
            m.aimPitch = a.pitch * pitchShare;
            add(base + a.suffix, m);
        }
    }
    void action(uint32_t row, const char* name, uint32_t posture, uint32_t index) {
        Motion m = postureMotion(posture);
        // Each action moves a little differently, so that a clip can be told by its arms.
        m.lengthMs = 800 + 100 * (index % 8);
        m.reach = 0.2f * float(index % 5);
        m.aimArms = index % 2 == 0;
        add(clipName(row, name, posture), m);
    }
    void pose(uint32_t row, uint32_t index) {
        const PoseAnimationRow& p = poseAnimationTable[index];
        const std::string name = p.name;
        Motion m = postureMotion(name.find("seated") != std::string::npos || name == "cower" ? 1 : 0);
        m.aimArms = false;
        if (name == "jump") {
            m.travel = 1.8f;
            m.legSwing = 0.5f;
        } else if (name.rfind("vehicle-crew-exit", 0) == 0) {
            m.travel = 1.0f;
            m.legSwing = 0.3f;
        } else if (name.rfind("transition-", 0) == 0) {
            m.lengthMs = 600;
            m.crouch = 0.4f;
        }
        add(clipName(row, name, kNoPostureSuffix), m);
    }
};

}  // namespace

std::vector<NamedClip> weaponSetClips() {
    WeaponClipMaker make;
    const uint32_t kar = kAnimationFallbackRow, unarmed = 0, heavy = 2;
    // Every group of the fallback set.
    make.turns(kar);
    for (uint32_t a = 0; a < kAimActionCount; ++a)
        for (uint32_t p = 0; p < 3; ++p) make.aimFan(clipName(kar, aimActionTable[a], p), p, 1.0f);
    for (uint32_t a = 0; a < kActionCount; ++a)
        for (uint32_t p = 0; p < 3; ++p) make.action(kar, actionAnimationTable[a].name, p, a);
    for (uint32_t kind = 0; kind < kLocomotionCount; ++kind) {
        const std::string base = clipName(kar, locomotionAnimationTable[kind], kNoPostureSuffix);
        Motion m;
        m.legSwing = kind == 0 ? 0.8f : 0.45f;
        m.kneeBend = kind == 0 ? 1.2f : 0.6f;
        m.armSwing = 0.3f;
        m.travel = kind == 0 ? 3.0f : kind == 2 ? 1.2f : 1.5f;
        m.lengthMs = kind == 0   ? cycleMsForPace(m.travel, kRunFirmGroundShare, kRunSpeedClass)
                     : kind == 2 ? cycleMsForPace(m.travel, 1.0f, kHuntSpeedClass)
                                 : cycleMsForPace(m.travel, 1.0f, kWalkSpeedClass);
        m.hipHeight = kind == 2 ? 0.8f : 0.95f;
        if (kind == 1) {
            m = postureMotion(2);
            m.aimArms = false;
            m.chestLift = m.neckLift = 0.0f;  // a crawler keeps his chest down
            m.travel = 0.6f;
            m.legSwing = 0.3f;
            m.armSwing = 0.5f;
            m.lengthMs = cycleMsForPace(m.travel, kCrawlFirmGroundShare, kCrawlSpeedClass);
            m.keyStepMs = 100;
            make.add(base + "-long", m);
            m.travel = 0.36f;
            make.add(base + "-short", m);
        } else {
            m.keyStepMs = 100;
            addFamily(make.out, make.sk, base, m, 0.6f, 0.5f);
        }
    }
    for (uint32_t p = 0; p < kPoseCount; ++p) make.pose(kar, p);
    // The unarmed set's own actions and poses, which the fallback set does not cover.
    for (uint32_t a = 8; a <= 24; ++a) {
        if (a == 16 || a == 17) continue;
        for (uint32_t p = 0; p < 3; ++p) make.action(unarmed, actionAnimationTable[a].name, p, a);
    }
    for (uint32_t p : {1u, 6u, 13u})
        make.pose(unarmed, p);
    for (uint32_t p = 15; p < kPoseCount; ++p) make.pose(unarmed, p);
    make.action(9, "boltaction", 1, 16);
    // The rifle set's own aims lying and kneeling, which riflemen play rather
    // than the fallback set's.
    for (uint32_t p : {1u, 2u}) make.aimFan(clipName(kRifleAnimationRow, aimActionTable[0], p), p, 1.0f);
    make.action(11, "triggermortar", 1, 17);
    // The heavy weapon set's aims and actions, where every heavy chain ends.
    for (uint32_t h = 0; h < kHeavyAimActionCount; ++h)
        for (uint32_t p = 0; p < 3; ++p) make.aimFan(clipName(heavy, heavyAimActionTable[h], p), p, 0.5f);
    for (uint32_t h = 0; h < kHeavyActionCount; ++h)
        for (uint32_t p = 0; p < 3; ++p) make.action(heavy, heavyActionTable[h], p, h);
    return std::move(make.out);
}

bool writeSoldierClips(const std::filesystem::path& folder) {
    std::vector<NamedClip> clips = soldierClips();
    for (NamedClip& c : weaponSetClips()) clips.push_back(std::move(c));
    for (const NamedClip& c : clips) {
        MemoryStream bytes(4096);
        if (!writeAniFile(bytes, c.clip)) return false;
        std::ofstream out(folder / (c.name + ".ani"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!out.good()) {
            std::fprintf(stderr, "make_data: cannot write %s.ani\n", c.name.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace datagen
