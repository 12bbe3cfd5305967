/*
 * Reads and writes animation files and turns them into clips that can be sampled. Data passes from
 * a stream through readAniFile into plain tracks; build then replaces bone names with ids and
 * indexes the keys by frame, and linkTracks sorts the tracks and joins them into trees. Sampling
 * finds the two keys around a time and mixes them. The roots, the children and the bone table all
 * point into the clip's track vector, so changing that vector calls for linking again. Linking,
 * root motion and level changes renew the clip's serial, by which a kept pose is known to be out
 * of date.
 */
#include "engine/animation/animation_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"

namespace {

constexpr float kFramesPerMs = 0.03f;  // the index tables' 30 frames a second
constexpr uint32_t kPositionKeyBytes = 16;
constexpr uint32_t kRotationKeyBytes = 20;
// Two empty names, the flags, both counts and one key of each kind.
constexpr uint32_t kMinTrackBytes = 2 + 2 + 4 + 4 + kPositionKeyBytes + 4 + kRotationKeyBytes;

// The first key must lie at 0 and each later one strictly after its predecessor. Index building
// and the key search rely on that order. The result is written only on failure, so the caller has
// to preset it.
bool readKeyTime(Stream& in, uint32_t previous, bool first, uint32_t& t, AniReadResult& result) {
    if (!readU32(in, t)) {
        result = AniReadResult::Truncated;
        return false;
    }
    if (first && t != 0) {
        result = AniReadResult::FirstKeyNotAtZero;
        return false;
    }
    if (!first && t <= previous) {
        result = AniReadResult::KeysNotAscending;
        return false;
    }
    if (t > kMaxKeyTimeMs) {
        result = AniReadResult::KeyTimeTooLate;
        return false;
    }
    return true;
}

// Reads both names, the flags, the position keys and then the rotation keys, in the order
// writeAniFile writes them. Each count is checked against the bytes left before its list is
// resized, so a damaged count cannot ask for a huge allocation.
AniReadResult readTrack(Stream& in, AniTrack& track) {
    if (!in.readString(track.bone) || !in.readString(track.parent) || !readU32(in, track.trackFlags))
        return AniReadResult::Truncated;
    uint32_t count = 0;
    if (!readU32(in, count)) return AniReadResult::Truncated;
    // At least one key, and no more than the bytes left could hold with the
    // rotation keys still to come.
    if (count == 0 || count > (in.remaining() / kPositionKeyBytes)) return AniReadResult::BadKeyCount;
    track.positionKeys.resize(count);
    AniReadResult result = AniReadResult::Ok;
    for (uint32_t k = 0; k < count; ++k) {
        PositionKey& key = track.positionKeys[k];
        const uint32_t previous = k ? track.positionKeys[k - 1].timeMs : 0;
        if (!readKeyTime(in, previous, k == 0, key.timeMs, result)) return result;
        if (!readValues(in, key.position)) return AniReadResult::Truncated;
    }
    if (!readU32(in, count)) return AniReadResult::Truncated;
    if (count == 0 || count > (in.remaining() / kRotationKeyBytes)) return AniReadResult::BadKeyCount;
    track.rotationKeys.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
        RotationKey& key = track.rotationKeys[k];
        const uint32_t previous = k ? track.rotationKeys[k - 1].timeMs : 0;
        if (!readKeyTime(in, previous, k == 0, key.timeMs, result)) return result;
        Quaternion& q = key.rotation;
        if (!readValues(in, q)) return AniReadResult::Truncated;
    }
    return AniReadResult::Ok;
}

// round(t x 0.03) as the tables count frames: single precision, plus 0.5, truncated.
uint32_t frameOfKey(uint32_t t) { return static_cast<uint32_t>(static_cast<float>(t) * kFramesPerMs + 0.5f); }

// Builds a table from frame number to key number. Keys at 0, 100 and 1000 ms round to frames 0, 3
// and 30, giving 31 entries: frames 0 to 2 hold key 0, frames 3 to 29 hold key 1 and frame 30
// holds key 2.
template <typename Key>
void buildKeyIndex(const std::vector<Key>& keys, std::vector<int32_t>& index, size_t& budgetBytes) {
    const size_t entries = keys.empty() ? 0 : size_t(frameOfKey(keys.back().timeMs)) + 1;
    const size_t bytes = entries * sizeof(int32_t);
    // Few keys spread over a long time would make a large table that mostly repeats itself, so the
    // size is limited per key as well as by the budget that the caller's key lists share.
    if (entries == 0 || entries > keys.size() * kIndexEntriesPerKey || bytes > budgetBytes) {
        std::vector<int32_t>().swap(index);  // searched instead; give the memory back
        return;
    }
    budgetBytes -= bytes;
    index.assign(entries, -1);
    // When several keys round to one frame the later one overwrites the earlier, so an entry names
    // the last of them.
    for (size_t k = 0; k < keys.size(); ++k) index[frameOfKey(keys[k].timeMs)] = static_cast<int32_t>(k);
    // A list that starts after time 0 (a reach chain re-keyed mid-clip) pairs
    // its first two keys before the first one.
    if (index[0] < 0) index[0] = 0;
    // Empty frames take over the entry before them, which works because entry 0 has been filled by
    // now.
    for (size_t f = 1; f < index.size(); ++f)
        if (index[f] < 0) index[f] = index[f - 1];
}

// The entry a table would hold for `frame`: the last key whose time rounds
// to that frame or an earlier one, or the first key when none does. The
// rounded frames never fall as the times rise, so a binary search finds it.
template <typename Key>
size_t searchIndexEntry(const std::vector<Key>& keys, size_t frame) {
    // upper_bound gives the first key of a later frame, so the key before it is the wanted one.
    // For keys at 0, 100 and 1000 ms, frame 15 stops at key 2 and yields 1, just as the table
    // would.
    const auto after = std::upper_bound(keys.begin(), keys.end(), frame,
                                        [](size_t f, const Key& k) { return f < size_t(frameOfKey(k.timeMs)); });
    return after == keys.begin() ? 0 : size_t(after - keys.begin()) - 1;
}

}  // namespace

// Starts from an empty result and leaves no tracks behind on failure, although the header values
// may have been filled in.
AniReadResult readAniFile(Stream& in, AniFile& out) {
    out = AniFile();
    uint32_t trackCount = 0;
    if (!readValues(in, out.lengthMs, out.rootTravel[0], out.rootTravel[1], out.rootTravel[2], out.rootTurnAngle,
                    out.rootTurnAxis, trackCount))
        return AniReadResult::Truncated;
    // Checked before the resize: a track takes at least 52 bytes, so 520 remaining bytes allow no
    // more than 10 tracks.
    if (trackCount > kMaxClipTracks || trackCount > in.remaining() / kMinTrackBytes)
        return AniReadResult::TooManyTracks;
    out.tracks.resize(trackCount);
    for (AniTrack& track : out.tracks) {
        const AniReadResult r = readTrack(in, track);
        if (r != AniReadResult::Ok) {
            out.tracks.clear();
            return r;
        }
    }
    return AniReadResult::Ok;
}

bool writeAniFile(Stream& out, const AniFile& file) {
    // All names are checked before the first write, so a refused file leaves the stream untouched.
    for (const AniTrack& t : file.tracks)
        if (t.bone.size() > Stream::kMaxStringLength || t.parent.size() > Stream::kMaxStringLength) return false;
    writeValues(out, file.lengthMs, file.rootTravel[0], file.rootTravel[1], file.rootTravel[2], file.rootTurnAngle,
                file.rootTurnAxis, static_cast<uint32_t>(file.tracks.size()));
    for (const AniTrack& t : file.tracks) {
        out.writeString(t.bone);
        out.writeString(t.parent);
        writeU32(out, t.trackFlags);
        writeU32(out, static_cast<uint32_t>(t.positionKeys.size()));
        for (const PositionKey& k : t.positionKeys) writeValues(out, k.timeMs, k.position);
        writeU32(out, static_cast<uint32_t>(t.rotationKeys.size()));
        for (const RotationKey& k : t.rotationKeys)
            writeValues(out, k.timeMs, k.rotation);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tracks

void BoneTrack::setKeys(std::vector<PositionKey> positions, std::vector<RotationKey> rotations) {
    positionKeys = std::move(positions);
    rotationKeys = std::move(rotations);
    // The tables hold key numbers and depend on key times, so they must be rebuilt whenever the
    // keys are replaced.
    buildKeyIndexes();
}

void BoneTrack::buildKeyIndexes() {
    // With an unlimited budget only the limit of entries per key can still drop a table.
    size_t unbudgeted = SIZE_MAX;
    buildKeyIndexes(unbudgeted);
}

// Positions draw on the budget first, and whatever a table takes is gone for the lists that
// follow.
void BoneTrack::buildKeyIndexes(size_t& budgetBytes) {
    buildKeyIndex(positionKeys, positionIndex, budgetBytes);
    buildKeyIndex(rotationKeys, rotationIndex, budgetBytes);
}

// Finds keys a and b around t and the fraction f between them. With keys at 0, 100 and 1000 ms, t
// = 500 gives frame 15, whose entry is key 1, so a = 1, b = 2 and f = 400 / 900, about 0.44. At or
// after the last key both are the last one and f is 0; an empty list gives 0 for both, so callers
// must test for that before indexing.
template <typename Key>
void findKeyPair(const std::vector<Key>& keys, const std::vector<int32_t>& index, uint32_t t, size_t& a, size_t& b,
                 float& f) {
    const size_t n = keys.size();
    f = 0.0f;
    // A single key holds at every time, also one that lies after time 0.
    if (n <= 1 || t >= keys[n - 1].timeMs) {
        a = b = n ? n - 1 : 0;
        return;
    }
    // The time is cut to a whole frame here while key times are rounded, so the entry is only a
    // starting point for the steps below.
    size_t frame = static_cast<size_t>(static_cast<float>(t) * kFramesPerMs);
    size_t i = 0;
    if (index.empty()) {
        i = searchIndexEntry(keys, frame);
    } else {
        if (frame >= index.size()) frame = index.size() - 1;
        i = static_cast<size_t>(std::max(0, index[frame]));
    }
    // Leaves room for a second key, as the pair is always i and i + 1.
    if (i >= n - 1) i = n - 2;
    // The frame's entry is the last key that rounds to it; several keys inside
    // one frame, or a key that rounds up past t, move the pair a step or two.
    while (i + 1 < n - 1 && keys[i + 1].timeMs < t) ++i;
    while (i > 0 && keys[i].timeMs > t) --i;
    a = i;
    b = i + 1;
    const uint32_t t0 = keys[a].timeMs;
    const uint32_t t1 = keys[b].timeMs;
    // The signed difference lets a time before the first key come out negative instead of wrapping
    // around.
    f = t1 > t0 ? static_cast<float>(static_cast<int64_t>(t) - static_cast<int64_t>(t0)) / static_cast<float>(t1 - t0)
                : 0.0f;
    // Before the first key the first key holds: with keys starting at 200, t = 100 would otherwise
    // extrapolate backwards.
    if (f < 0.0f) f = 0.0f;
}

// The template's body is defined only in this source, so both versions are instantiated here for
// use from others.
template void findKeyPair<PositionKey>(const std::vector<PositionKey>&, const std::vector<int32_t>&, uint32_t,
                                       size_t&, size_t&, float&);
template void findKeyPair<RotationKey>(const std::vector<RotationKey>&, const std::vector<int32_t>&, uint32_t,
                                       size_t&, size_t&, float&);

Vec3 BoneTrack::samplePosition(uint32_t timeMs) const {
    if (positionKeys.empty()) return Vec3(0.0f, 0.0f, 0.0f);
    size_t a = 0, b = 0;
    float f = 0.0f;
    findKeyPair(positionKeys, positionIndex, timeMs, a, b, f);
    const Vec3& p = positionKeys[a].position;
    // One key, or a time at or past the end, leaves nothing to mix.
    if (a == b) return p;
    const Vec3& q = positionKeys[b].position;
    return Vec3(p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f);
}

Quaternion BoneTrack::sampleRotation(uint32_t timeMs) const {
    if (rotationKeys.empty()) return Quaternion::identity();
    size_t a = 0, b = 0;
    float f = 0.0f;
    findKeyPair(rotationKeys, rotationIndex, timeMs, a, b, f);
    const Quaternion& qa = rotationKeys[a].rotation;
    // Bones that hold still between two keys (most of a skeleton) need no slerp.
    if (a == b || f == 0.0f || qa == rotationKeys[b].rotation) return qa;
    Quaternion out;
    Quaternion::slerp(out, qa, rotationKeys[b].rotation, f);
    return out;
}

// Packs the ancestors of a bone into nine-bit fields, the topmost in the lowest bits and the
// direct parent in the highest. For the chain 1, 2, 3, 4 a search for 4 gives 3, then 2 | 3 << 9 =
// 1538, then 1 | 1538 << 9 = 787457. The top bit alone means this track is the bone itself, and 0
// means it was not found below here.
uint64_t BoneTrack::findPath(uint32_t id) const {
    constexpr uint64_t kTop = uint64_t(1) << 63;
    if (boneId == id) return kTop;
    for (const BoneTrack* child : children) {
        const uint64_t answer = child->findPath(id);
        if (answer == 0) continue;
        // The child is the wanted bone, so the path begins with its parent, which is this track.
        if (answer == kTop) return boneId;
        if (answer & kTop) return answer;
        return uint64_t(boneId) | (answer << 9);
    }
    return 0;
}

// Fills out from the wanted bone upwards, ending with the track the search began at: 4, 3, 2, 1
// for a chain starting at 1. Nothing is added when the bone is not found.
bool BoneTrack::collectChain(uint32_t id, std::vector<const BoneTrack*>& out) const {
    if (boneId == id) {
        out.push_back(this);
        return true;
    }
    for (const BoneTrack* child : children) {
        if (child->collectChain(id, out)) {
            out.push_back(this);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Clips

bool AnimationClip::read(Stream& in, ResourceManager& bones) {
    AniFile file;
    if (readAniFile(in, file) != AniReadResult::Ok) return false;
    return build(file, bones);
}

bool AnimationClip::build(const AniFile& file, ResourceManager& bones) {
    // Old links go first, since they point into tracks that are being discarded.
    tracks.clear();
    roots.clear();
    boneTable.clear();
    pathCache.clear();
    minBoneId = 0;
    lengthMs = file.lengthMs;
    std::copy(std::begin(file.rootTravel), std::end(file.rootTravel), rootTravel);
    rootTurnAngle = file.rootTurnAngle;
    rootTurnAxis = file.rootTurnAxis;
    // Tracks are assembled aside and moved in only when all have valid ids, so a failed build
    // leaves the clip without tracks.
    std::vector<BoneTrack> built(file.tracks.size());
    // One budget serves the whole clip: tracks early in the file get their tables first, and once
    // it is spent later lists fall back to binary search.
    size_t indexBudget = kClipIndexBudgetBytes;
    for (size_t i = 0; i < file.tracks.size(); ++i) {
        const AniTrack& src = file.tracks[i];
        BoneTrack& t = built[i];
        const int32_t id = bones.boneId(src.bone, true);
        // An empty parent name becomes id 0, which marks a root wherever parentId is tested.
        const int32_t parent = src.parent.empty() ? 0 : bones.boneId(src.parent, true);
        // An id past the nine bits of a bone path (or a name that made none)
        // cannot be animated.
        if (id <= 0 || uint32_t(id) >= kBoneIdLimit || parent < 0 || uint32_t(parent) >= kBoneIdLimit) {
            lengthMs = 1;
            return false;
        }
        t.boneId = uint32_t(id);
        t.parentId = uint32_t(parent);
        t.trackFlags = src.trackFlags;
        t.positionKeys = src.positionKeys;
        t.rotationKeys = src.rotationKeys;
        t.buildKeyIndexes(indexBudget);
    }
    tracks = std::move(built);
    // Must follow the move, because linking stores pointers to the elements of tracks.
    linkTracks();
    return true;
}

size_t AnimationClip::indexBytes() const {
    size_t bytes = 0;
    // Counts capacity rather than size, as that is the memory actually held.
    for (const BoneTrack& t : tracks)
        bytes += (t.positionIndex.capacity() + t.rotationIndex.capacity()) * sizeof(int32_t);
    return bytes;
}

void AnimationClip::linkTracks() {
    // Sorting by id puts the smallest and largest ids at the two ends, which the bone table below
    // relies on. Being stable, it keeps tracks with equal ids in file order.
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const BoneTrack& a, const BoneTrack& b) { return a.boneId < b.boneId; });
    // A track whose parent has no track goes; so do the tracks below it, which
    // would otherwise hang without a parent.
    for (bool removed = true; removed;) {
        // One pass is not enough. If bone 7 has no track, the first pass removes 8, whose parent
        // is 7, and only the second finds that 9, a child of 8, has lost its parent. The loop ends
        // with a pass that removes nothing.
        removed = false;
        std::vector<uint8_t> present(kBoneIdLimit, 0);
        for (const BoneTrack& t : tracks) present[t.boneId] = 1;
        const size_t before = tracks.size();
        tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                    [&](const BoneTrack& t) { return t.parentId != 0 && !present[t.parentId]; }),
                     tracks.end());
        removed = tracks.size() != before;
    }
    roots.clear();
    boneTable.clear();
    serialNumber = nextSerial();
    // Becomes the latest key time of any track, from which point every sample stays the same.
    keysEndMs = 0;
    for (BoneTrack& t : tracks) {
        t.children.clear();
        if (!t.positionKeys.empty()) keysEndMs = std::max(keysEndMs, t.positionKeys.back().timeMs);
        if (!t.rotationKeys.empty()) keysEndMs = std::max(keysEndMs, t.rotationKeys.back().timeMs);
    }
    if (tracks.empty()) {
        minBoneId = 0;
        return;
    }
    // Pointers to elements are stored from here on, so sorting and erasing had to be finished
    // before.
    for (BoneTrack& t : tracks) {
        if (t.parentId == 0) {
            roots.push_back(&t);
            continue;
        }
        for (BoneTrack& p : tracks) {
            if (p.boneId == t.parentId) {
                // A bone named as its own parent is left out of the tree.
                if (&p != &t) p.children.push_back(&t);
                break;
            }
        }
    }
    minBoneId = tracks.front().boneId;
    const uint32_t maxBoneId = tracks.back().boneId;
    // Slots are addressed by id minus the smallest id: ids 5, 6 and 9 need five slots, and those
    // for 7 and 8 stay null.
    boneTable.assign(maxBoneId - minBoneId + 1, nullptr);
    for (BoneTrack& t : tracks) boneTable[t.boneId - minBoneId] = &t;
}

uint64_t AnimationClip::nextSerial() {
    // One counter serves all clips and starts giving numbers at 1, so no two calls return the same
    // serial and 0 is left to mean no clip.
    static uint64_t made = 0;
    return ++made;
}

// Moves the overall travel and turn of a root bone out of its keys and into rootTravel and the
// root turn. Without a name the first root is used, which has the lowest id; a named bone must be
// a root, or nothing happens. Only key values change, not their times or number, so the key tables
// and keysEndMs remain valid.
void AnimationClip::extractRootMotion(const std::string* boneName, ResourceManager* bones, bool keepSway,
                                      bool wantX, bool wantY, bool wantZ, bool wantTurn) {
    BoneTrack* root = nullptr;
    if (!boneName) {
        if (!roots.empty()) root = roots.front();
    } else if (bones) {
        const int32_t id = bones->boneId(*boneName, false);
        BoneTrack* t = id > 0 ? track(uint32_t(id)) : nullptr;
        if (t && t->parentId == 0) root = t;
    }
    if (!root) return;
    pathCache.clear();
    serialNumber = nextSerial();

    const bool want[3] = {wantX, wantY, wantZ};
    std::vector<PositionKey>& pk = root->positionKeys;
    if (pk.size() > 1) {
        // Copies, not references, because the loop below overwrites the keys they come from.
        const Vec3 first = pk.front().position;
        const Vec3 last = pk.back().position;
        const float d[3] = {last.x - first.x, last.y - first.y, last.z - first.z};
        for (int a = 0; a < 3; ++a)
            if (want[a]) rootTravel[a] = d[a];
        const float t0 = static_cast<float>(pk.front().timeMs);
        const float span = static_cast<float>(pk.back().timeMs) - t0;
        for (PositionKey& k : pk) {
            float* p[3] = {&k.position.x, &k.position.y, &k.position.z};
            const float first3[3] = {first.x, first.y, first.z};
            // The key's share of the whole time span. With sway kept, x keys of 0, 3 and 10 at 0,
            // 500 and 1000 ms lose 0, 5 and 10 and become 0, -2 and 0: the steady travel is gone
            // and the movement around it remains. Without sway all three become 0. Either way
            // rootTravel[0] is 10.
            const float share = span > 0.0f ? (static_cast<float>(k.timeMs) - t0) / span : 0.0f;
            for (int a = 0; a < 3; ++a) {
                if (!want[a]) continue;
                if (keepSway)
                    *p[a] -= d[a] * share;
                else
                    *p[a] = first3[a];
            }
        }
    } else {
        // A single key cannot travel. Axes that were not asked for keep the value they had.
        for (int a = 0; a < 3; ++a)
            if (want[a]) rootTravel[a] = 0.0f;
    }

    if (!wantTurn) return;
    std::vector<RotationKey>& rk = root->rotationKeys;
    if (rk.size() > 1) {
        const Quaternion& last = rk.back().rotation;
        const float len = last.length();
        // The inverse of a unit quaternion is its conjugate; a zero length would divide by zero,
        // so identity stands in.
        const Quaternion inv = len > 0.0f ? Quaternion(last.w / len, -last.x / len, -last.y / len, -last.z / len)
                                          : Quaternion::identity();
        // The rotation that leads from the last key back to the first: last * (inverse of last *
        // first) = first.
        const Quaternion d = inv * rk.front().rotation;
        d.toAxisAngle(rootTurnAxis, rootTurnAngle);
        const float t0 = static_cast<float>(rk.front().timeMs);
        const float span = static_cast<float>(rk.back().timeMs) - t0;
        // Each key gets its share of d by time, so the last one ends at the first one's rotation.
        // An even turn of 0, 45 and 90 degrees about one axis is corrected by 0, -45 and -90. Key
        // 0 would have share 0 and is skipped.
        for (size_t k = 1; k < rk.size(); ++k) {
            const float share = span > 0.0f ? (static_cast<float>(rk[k].timeMs) - t0) / span : 0.0f;
            Quaternion part;
            Quaternion::slerp(part, Quaternion::identity(), d, share);
            rk[k].rotation = rk[k].rotation * part;
        }
    } else {
        rootTurnAngle = 0.0f;
        rootTurnAxis = Vec3(0.0f, 0.0f, 1.0f);
    }
}

// Gives the packed path of findPath from the first root that reaches the bone. A bone that is
// itself a root gives just the top bit.
uint64_t AnimationClip::bonePath(int32_t boneId) {
    auto it = pathCache.find(boneId);
    if (it != pathCache.end()) return it->second;
    uint64_t path = 0;
    if (boneId > 0) {
        for (const BoneTrack* r : roots) {
            path = r->findPath(uint32_t(boneId));
            if (path) break;
        }
    }
    // Misses are stored as 0 too, so asking again for an absent bone does not search the trees
    // again.
    pathCache.emplace(boneId, path);
    return path;
}

void AnimationClip::assignBoneLevels(const ResourceManager& bones) {
    // Levels decide which bones get posed, so a pose kept from before must no longer count as
    // current.
    serialNumber = nextSerial();
    for (BoneTrack& t : tracks) {
        const int32_t level = bones.boneLevel(int32_t(t.boneId));
        // The level field is 16 bits wide; without the clamp 65536 would become 0 and the bone
        // would never be cut.
        t.level = static_cast<uint16_t>(std::clamp(level, 0, 65535));
    }
}

// ---------------------------------------------------------------------------
// Holders and the cache hooks

bool AnimationClipRef::acquire(const std::string& name, bool nullIfMissing, bool loopsFlag, bool wantX, bool wantY,
                               bool wantZ, bool wantTurn) {
    // Gives up the clip held so far, so a failed call leaves this reference empty rather than on
    // its old clip.
    release();
    ResourceManager* rm = ResourceManager::current();
    if (!rm) return false;
    clip = rm->getClip(name, nullIfMissing, wantX, wantY, wantZ, wantTurn);
    loops = loopsFlag ? 1 : 0;
    return clip != nullptr;
}

void AnimationClipRef::release() {
    // Clearing the pointer below makes a second release harmless. If no manager is current any
    // more, the pointer is simply dropped.
    if (!clip) return;
    if (ResourceManager* rm = ResourceManager::current()) rm->releaseClip(clip);
    clip = nullptr;
}

namespace {

AnimationClip* readClipFromBytes(MemoryStream& data, bool wantX, bool wantY, bool wantZ, bool wantTurn) {
    ResourceManager* rm = ResourceManager::current();
    if (!rm) return nullptr;
    // The unique_ptr deletes a half-built clip when reading fails; on success the last line hands
    // ownership to the caller.
    auto clip = std::make_unique<AnimationClip>();
    if (!clip->read(data, *rm)) return nullptr;
    // Extraction works on the first root and keeps the sway, so only the steady part of the
    // movement leaves the keys.
    if (wantX || wantY || wantZ || wantTurn) clip->extractRootMotion(nullptr, rm, true, wantX, wantY, wantZ, wantTurn);
    clip->assignBoneLevels(*rm);
    return clip.release();
}

AnimationClip* makeEmptyClip() { return new AnimationClip(); }
// Counterpart of the allocations in the two functions above, so clips are created and deleted in
// the same place.
void destroyClip(AnimationClip* clip) { delete clip; }

}  // namespace

// Gives the resource manager the functions for reading, creating and deleting clips, which
// AnimationClipRef then obtains from it by name.
void installAnimationClipHooks() {
    ClipHooks hooks;
    hooks.read = readClipFromBytes;
    hooks.makeEmpty = makeEmptyClip;
    hooks.destroy = destroyClip;
    ResourceManager::setClipHooks(hooks);
}
