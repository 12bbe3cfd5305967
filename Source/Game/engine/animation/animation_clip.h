// Skeletal animation clips: the ".ani" file (read by the game, written by the
// data generator through the same format code), the bone tracks it turns into,
// key lookup through 30-frames-a-second index tables, root-motion removal at load
// time, and the holders that share one cached clip through the resource manager.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vec3.h"

class MemoryStream;
class ResourceManager;
class Stream;

// Bone ids are packed nine bits at a time into bone paths, so every id a clip
// uses must stay below this.
constexpr uint32_t kBoneIdLimit = 512;
// Longest key time accepted from a file (ten minutes): the key index tables
// hold one entry per 1/30 s up to the last key, so this bounds their size.
constexpr uint32_t kMaxKeyTimeMs = 600000;
// Most tracks one clip file may hold (one per possible bone id).
constexpr uint32_t kMaxClipTracks = kBoneIdLimit;
// The key index tables only speed the key lookup up, and their size follows
// the keys' time span, not their number: a list keyed at 0 and ten minutes
// would take 18,001 entries. A list gets a table only when it holds no more
// than this many entries per key (keys farther apart are found as quickly by
// a binary search, which finds the same pair) ...
constexpr uint32_t kIndexEntriesPerKey = 16;
// ... and while the tables of its clip stay within this many bytes.
constexpr size_t kClipIndexBudgetBytes = size_t(4) << 20;

struct PositionKey {
    uint32_t timeMs = 0;
    Vec3 position;
};

struct RotationKey {
    uint32_t timeMs = 0;
    Quaternion rotation = Quaternion::identity();
};

// ---- The ".ani" file as names and keys (shared by the reader and the writer) ----

struct AniTrack {
    std::string bone;
    std::string parent;  // empty for a root bone
    uint32_t trackFlags = 0;
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
};

struct AniFile {
    uint32_t lengthMs = 1;
    float rootTravel[3] = {0.0f, 0.0f, 0.0f};
    float rootTurnAngle = 0.0f;
    Vec3 rootTurnAxis = Vec3(0.0f, 0.0f, 1.0f);
    std::vector<AniTrack> tracks;
};

enum class AniReadResult : uint8_t {
    Ok,
    Truncated,         // the bytes end inside a field
    TooManyTracks,     // more tracks than bone ids, or more than the bytes can hold
    BadKeyCount,       // no key of a kind, or more keys than the bytes can hold
    FirstKeyNotAtZero, // a key list that does not start at time 0
    KeysNotAscending,  // a key time at or before the one before it
    KeyTimeTooLate,    // a key time past kMaxKeyTimeMs
};

// Reads a whole ".ani" file; every count is checked against the bytes left
// before anything is allocated.
AniReadResult readAniFile(Stream& in, AniFile& out);
// Writes the file in the layout readAniFile reads. False when a name does not
// fit the 16-bit string length.
bool writeAniFile(Stream& out, const AniFile& file);

// ---- Bones ----

// One entry of a posed skeleton: a bone and its model-space transform.
struct BoneMatrix {
    uint32_t boneId = 0;
    Matrix4x3 transform;
};

// A bone with its parent (0 for a root).
struct BoneLink {
    uint32_t boneId = 0;
    uint32_t parentId = 0;
};

// The animation of one bone.
class BoneTrack : public BoneLink {
public:
    uint32_t trackFlags = 0;  // kept as read; nothing interprets it
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
    std::vector<BoneTrack*> children;  // tracks of the bone's children in the same clip (not owned)
    Matrix4x3 pose;                    // model-space transform from the last pose
    // Key index tables: entry f is the last key at or before frame f (1/30 s).
    // Empty for a list whose keys are searched instead (see kIndexEntriesPerKey).
    std::vector<int32_t> positionIndex;
    std::vector<int32_t> rotationIndex;
    uint16_t level = 0;
    uint8_t posed = 0;

    // Takes the keys and builds both index tables.
    void setKeys(std::vector<PositionKey> positions, std::vector<RotationKey> rotations);
    void buildKeyIndexes();
    // Builds the tables that pay for themselves and fit in budgetBytes, and
    // takes the bytes they use from it.
    void buildKeyIndexes(size_t& budgetBytes);

    Vec3 samplePosition(uint32_t timeMs) const;
    Quaternion sampleRotation(uint32_t timeMs) const;

    // The bone path of boneId below this track (see AnimationClip::bonePath).
    uint64_t findPath(uint32_t boneId) const;
    // Appends the tracks from this one down to the track of boneId, the end
    // bone first; false (nothing appended) when boneId is not below this track.
    bool collectChain(uint32_t boneId, std::vector<const BoneTrack*>& out) const;
};

// Pair lookup in a key list through its index table, or by a search that
// finds the same pair when the table is empty; the keys' times ascend from 0.
// Sets the pair (a, b) and the fraction between them; a == b when the time
// lies at or after the last key.
template <typename Key>
void findKeyPair(const std::vector<Key>& keys, const std::vector<int32_t>& index, uint32_t t, size_t& a, size_t& b,
                 float& f);

class AnimationClip {
public:
    AnimationClip() = default;
    AnimationClip(const AnimationClip&) = delete;
    AnimationClip& operator=(const AnimationClip&) = delete;
    virtual ~AnimationClip() = default;

    // Reads a clip from the stream; bone names become ids through `bones`
    // (created when new). False, with the clip left empty, for a malformed file
    // or a bone id at or above kBoneIdLimit.
    virtual bool read(Stream& in, ResourceManager& bones);
    // Builds the clip from an already parsed file.
    bool build(const AniFile& file, ResourceManager& bones);

    void extractRootMotion(const std::string* boneName, ResourceManager* bones, bool keepSway, bool wantX,
                           bool wantY, bool wantZ, bool wantTurn);
    uint64_t bonePath(int32_t boneId);
    void assignBoneLevels(const ResourceManager& bones);

    // Bytes the key index tables of all tracks hold.
    size_t indexBytes() const;

    // The clip's track for a bone, or null.
    const BoneTrack* track(uint32_t boneId) const {
        const uint32_t i = boneId - minBoneId;
        return boneId >= minBoneId && i < boneTable.size() ? boneTable[i] : nullptr;
    }
    BoneTrack* track(uint32_t boneId) {
        const uint32_t i = boneId - minBoneId;
        return boneId >= minBoneId && i < boneTable.size() ? boneTable[i] : nullptr;
    }

    uint32_t lengthMs = 1;
    // From this clip time on every track holds its last keys, so the clip
    // samples the same at every later time; set by linkTracks (a clip whose
    // key times change afterwards links again), never reached until then.
    uint32_t keysEndMs = UINT32_MAX;
    std::vector<BoneTrack> tracks;  // ascending boneId after linking
    std::vector<BoneTrack*> roots;
    uint32_t minBoneId = 0;
    std::vector<BoneTrack*> boneTable;  // indexed by boneId - minBoneId
    float rootTravel[3] = {0.0f, 0.0f, 0.0f};
    Vec3 rootTurnAxis = Vec3(0.0f, 0.0f, 1.0f);
    float rootTurnAngle = 0.0f;
    std::map<int32_t, uint64_t> pathCache;

    // Sorts the tracks, drops those whose parent has no track, and builds the
    // roots, children and bone table.
    void linkTracks();

    // Tells this clip from one made later at the same address, and from
    // itself before its tracks, levels or root motion last changed.
    uint64_t serial() const { return serialNumber; }

private:
    static uint64_t nextSerial();
    uint64_t serialNumber = nextSerial();
};

// A holder of one cached clip.
class AnimationClipRef {
public:
    AnimationClipRef() = default;
    AnimationClipRef(const AnimationClipRef&) = delete;
    AnimationClipRef& operator=(const AnimationClipRef&) = delete;
    ~AnimationClipRef() { release(); }

    // Releases the clip held and asks the current resource manager for the
    // named one; true when a clip was obtained.
    bool acquire(const std::string& name, bool nullIfMissing, bool loops, bool wantX, bool wantY, bool wantZ,
                 bool wantTurn);
    void release();

    AnimationClip* clip = nullptr;  // owned by the resource manager's cache
    uint8_t loops = 0;
};

// Puts the clip reader into the resource manager's clip cache.
void installAnimationClipHooks();
