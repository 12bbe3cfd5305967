/*
 * Bends a short chain of bones towards a target frame and keeps the result as a small clip. The
 * constructor copies the end keys of each bone on the path, cuts the chain at its first bone,
 * links the tracks and solves. The solver alters only the rotation in each track's last key and
 * rebuilds the poses after each change, so playing the clip blends from the first key into the
 * solved one. A later update moves the first key up to the current time and solves again from the
 * last result. Track order, root side first, is what the pose and solving loops rely on.
 */
#include "engine/animation/reach_clip.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kMaxSolveIterations = 200;

// Needs at least one key of each kind in src, which the constructor checks before calling. Keys
// between the first and last are dropped.
BoneTrack copyEnds(const BoneTrack& src, uint32_t lengthMs) {
    BoneTrack t;
    t.boneId = src.boneId;
    t.parentId = src.parentId;
    t.trackFlags = src.trackFlags;
    t.level = src.level;
    std::vector<PositionKey> p{src.positionKeys.front()};
    if (src.positionKeys.size() > 1) p.push_back(src.positionKeys.back());
    std::vector<RotationKey> r{src.rotationKeys.front()};
    if (src.rotationKeys.size() > 1) r.push_back(src.rotationKeys.back());
    // Two keys of each kind, the second at the clip's end for a bone that
    // holds still, so that the solved last key has a first to blend from.
    const uint32_t end = lengthMs > 0 ? lengthMs : 1;
    if (p.size() == 1) p.push_back({end, p[0].position});
    if (r.size() == 1) r.push_back({end, r[0].rotation});
    t.setKeys(std::move(p), std::move(r));
    return t;
}

bool withinEach(const Vec3& a, const Vec3& b, float tol) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

}  // namespace

ReachClip::ReachClip(const AnimationClip& source, uint32_t rootBone, uint32_t firstBone, uint32_t endBone,
                     const Matrix4x3& base, const Matrix4x3& target, float tolerance, float angleTolerance) {
    lengthMs = source.lengthMs;
    baseFrame = base;
    chainBase.setIdentity();
    const BoneTrack* rootTrack = source.track(rootBone);
    const BoneTrack* endTrack = source.track(endBone);
    if (!rootTrack || !endTrack) return;
    std::vector<const BoneTrack*> chain;  // end bone first
    if (!rootTrack->collectChain(endBone, chain) || chain.empty()) return;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!(*it)->positionKeys.empty() && !(*it)->rotationKeys.empty()) tracks.push_back(copyEnds(**it, lengthMs));
    }
    if (tracks.empty()) return;
    // Poses are needed before the cut below: the bone just above firstBone gives the fixed frame
    // the shortened chain hangs from. If firstBone is not on the path, the whole chain stays.
    accumulatePoses();
    size_t first = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].boneId == firstBone) {
            first = i;
            break;
        }
    }
    if (first > 0) {
        chainBase = tracks[first - 1].pose;
        tracks.erase(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(first));
    }
    relink();
    solve(target, tolerance, angleTolerance);
}

// Children, roots and the table point into tracks, so this has to run after the last change to
// that list. Bone ids 12, 14 and 15 make a table of four with a null entry for 13.
void ReachClip::relink() {
    // The overlay blend finds tracks through the bone table, so the chain gets one.
    roots.clear();
    boneTable.clear();
    pathCache.clear();
    for (size_t i = 0; i < tracks.size(); ++i) {
        tracks[i].children.clear();
        if (i + 1 < tracks.size()) tracks[i].children.push_back(&tracks[i + 1]);
    }
    if (tracks.empty()) return;
    roots.push_back(&tracks.front());
    minBoneId = tracks.front().boneId;
    uint32_t maxId = minBoneId;
    for (const BoneTrack& t : tracks) {
        if (t.boneId < minBoneId) minBoneId = t.boneId;
        if (t.boneId > maxId) maxId = t.boneId;
    }
    boneTable.assign(maxId - minBoneId + 1, nullptr);
    for (BoneTrack& t : tracks) boneTable[t.boneId - minBoneId] = &t;
}

// Rebuilds each pose from the last keys, parent before child, starting at chainBase. These are the
// poses at the clip's end, not at the time being played.
void ReachClip::accumulatePoses() {
    Matrix4x3 running = chainBase;
    for (BoneTrack& t : tracks) {
        Matrix4x3 local;
        local.setRotationTranslation(t.rotationKeys.back().rotation, t.positionKeys.back().position);
        Matrix4x3::multiply(t.pose, local, running);
        t.pose.normalizeAxes();
        running = t.pose;
    }
}

Matrix4x3 ReachClip::endFrame() const {
    Matrix4x3 e;
    if (tracks.empty()) return baseFrame;
    Matrix4x3::multiply(e, baseFrame, tracks.back().pose);
    return e;
}

// Stops when the end bone is within tolerance on each axis or has moved less than a fortieth of it
// since the previous round. An angleTolerance of 0 leaves the end bone's orientation out.
int ReachClip::solve(const Matrix4x3& target, float tolerance, float angleTolerance) {
    if (tracks.empty()) return 0;
    const bool matchAngle = angleTolerance != 0.0f;
    const float cosLimit = matchAngle ? std::cos(angleTolerance) : 0.0f;
    const float progressTolerance = 0.025f * tolerance;
    const Quaternion targetRotation = Quaternion::fromMatrix(target, true);
    float bestCos = 0.0f;
    Vec3 previous;
    int iteration = 0;
    for (; iteration < kMaxSolveIterations; ++iteration) {
        const Matrix4x3 e = endFrame();
        const Vec3 at = e.translation();
        const bool reached = withinEach(at, target.translation(), tolerance);
        const bool stalled = iteration > 0 && withinEach(at, previous, progressTolerance);
        previous = at;
        if (reached || stalled) {
            if (!matchAngle) break;
            const float c = Quaternion::cosAngleOfProduct(Quaternion::fromMatrix(e, true).conjugate(), targetRotation);
            // Goes on for the angle only while it is outside the limit and still improving. From a
            // best cosine of 0.9 the next must exceed 0.90001; otherwise the loop could run on
            // without gain.
            if (!(cosLimit > c && c > bestCos * 0.9999f + 0.0001f)) break;
            bestCos = c;
        }
        for (size_t i = tracks.size(); i-- > 0;) {
            BoneTrack& t = tracks[i];
            const Matrix4x3& parent = i == 0 ? chainBase : tracks[i - 1].pose;
            // The end bone's place and this bone's, both in the space the target is in.
            const Matrix4x3 endNow = endFrame();
            Matrix4x3 boneNow;
            Matrix4x3::multiply(boneNow, baseFrame, t.pose);
            const Vec3 p = boneNow.translation();
            Quaternion q;
            // Each bone takes only 0.8 of the turn that would point it at the target, which leaves
            // part of the bend to the bones above it.
            Quaternion::slerp(q, Quaternion::identity(),
                              Quaternion::fromTwoVectors(endNow.translation() - p, target.translation() - p), 0.8f);
            if (matchAngle && i + 1 == tracks.size()) {
                const Quaternion frame = Quaternion::fromTwoFrames(
                    endNow.transformDirection(Vec3(1, 0, 0)), endNow.transformDirection(Vec3(0, 0, 1)),
                    target.transformDirection(Vec3(1, 0, 0)), target.transformDirection(Vec3(0, 0, 1)));
                Quaternion both;
                Quaternion::slerp(both, q, frame, 0.9f);
                q = both;
            }
            // Turn the bone's frame by q about its own origin: in the target's
            // space that is the pose's rotation followed by q; brought back
            // into the chain's space through baseFrame.
            Matrix4x3 turn;
            turn.setRotation(q);
            Matrix4x3 baseInverse;
            Matrix4x3::rigidInverse(baseInverse, baseFrame);
            Matrix4x3 turned;
            Matrix4x3::multiply(turned, boneNow, turn);
            // The multiplication also swings the bone's origin around the origin of the space, so
            // its place is put back.
            turned.m[9] = p.x;
            turned.m[10] = p.y;
            turned.m[11] = p.z;
            Matrix4x3 newPose;
            Matrix4x3::multiply(newPose, turned, baseInverse);
            Matrix4x3 parentInverse;
            Matrix4x3::rigidInverse(parentInverse, parent);
            Matrix4x3 local;
            Matrix4x3::multiply(local, newPose, parentInverse);
            // Only the rotation is stored; the position key stays, so the bones keep their
            // lengths.
            t.rotationKeys.back().rotation = Quaternion::fromMatrix(local, true);
            accumulatePoses();
        }
    }
    return iteration;
}

void ReachClip::update(uint32_t clipTimeMs, const Matrix4x3& target, float tolerance, float angleTolerance) {
    for (BoneTrack& t : tracks) {
        // At 0 the first key is already right, and from the last rotation key on there is no room
        // for an earlier one.
        if (clipTimeMs == 0 || clipTimeMs >= t.rotationKeys.back().timeMs) continue;
        const Vec3 p = t.samplePosition(clipTimeMs);
        const Quaternion r = t.sampleRotation(clipTimeMs);
        // Both samples are taken before this, since they are read from the very keys being
        // replaced. The overlay then blends from the present pose and does not jump back.
        t.positionKeys.front() = {clipTimeMs, p};
        t.rotationKeys.front() = {clipTimeMs, r};
        // Keep the times ascending for the index tables.
        if (t.positionKeys.back().timeMs <= clipTimeMs) t.positionKeys.back().timeMs = clipTimeMs + 1;
        t.buildKeyIndexes();
    }
    solve(target, tolerance, angleTolerance);
}
