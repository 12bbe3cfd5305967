// The resource manager: one in-memory directory of every data file, built once
// from the ".brz" archives and loose files under "Data", with variant tags that
// pick among "base [tag ...].ext" files, the animation-clip cache, the bone-name
// table, and a slot for each cache the floors above keep beside it (models,
// textures), which reach the data only through the reads declared here.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/io/file_path.h"

class AnimationClip;
class MemoryStream;
class Stream;

// One directory entry: a loose file (offset 0) or a member of an archive.
struct ResourceEntry {
    FilePath file;        // relative to the data folder's parent ("Data/...") or absolute
    uint32_t offset = 0;  // member offset inside the archive; 0 for a loose file
    uint32_t size = 0;    // bytes
};

// One record of an archive directory.
struct ArchiveRecord {
    int32_t offset = 0;
    std::string name;
};

// A cached animation clip and its holders.
struct ClipEntry {
    AnimationClip* clip = nullptr;
    uint32_t uses = 0;
};

// A cache that a floor above keeps beside a manager (decoded models, uploaded
// textures). The manager holds one of each kind, made on first use by
// ResourceManager::cache<Kind>() with the manager as its argument, and
// destroys them, newest first, before anything else of its own.
class ResourceCache {
public:
    ResourceCache() = default;
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;
    virtual ~ResourceCache() = default;
};

// Bone ids are below this: animation clips pack them nine bits at a time into
// bone paths. Id 0 means no bone, so 511 names can have one.
constexpr int32_t kBoneIdSpace = 512;
// New bone names one model or clip file may bring (the game's skeleton has 58).
constexpr int32_t kMaxNewBoneNamesPerFile = 128;

// The animation code supplies these so the clip cache can make, read and
// delete clips without this file knowing the clip class.
struct ClipHooks {
    // Reads one clip from the whole file's bytes (already in `data`), takes the
    // root motion out when any of the four options is set and assigns the bone
    // levels; null when the bytes are not a clip.
    AnimationClip* (*read)(MemoryStream& data, bool wantX, bool wantY, bool wantZ, bool wantTurn) = nullptr;
    AnimationClip* (*makeEmpty)() = nullptr;  // the stand-in for a missing file
    void (*destroy)(AnimationClip*) = nullptr;
};

// Input error policy of archive directories: a directory whose count does not
// fit the file, whose offsets decrease, or that points before its own end or
// past the end of the file is rejected whole (the archive adds no members).
// Upper bound on the members of one archive.
constexpr int32_t kMaxArchiveMembers = 1 << 20;

// Reads an archive directory from a stream positioned at the archive's first
// byte; `fileSize` is the archive's length. False (and no records) for a
// malformed directory. A count of 0 or below gives no records and true.
bool parseArchiveDirectory(Stream& in, uint64_t fileSize, int32_t& outCount,
                           std::vector<ArchiveRecord>& outRecords);

// ---- Writing archives (the packer tool, the data generators and tests) ----
struct ArchiveMember {
    std::string name;   // the member's bare file name
    std::string bytes;  // its contents
};
// The directory of an archive whose members have these names and sizes, in
// this order; the members' bytes follow it unchanged. False when a name is
// empty, longer than 65535 bytes or holds a NUL, or the archive would pass
// the 2 GiB its offsets can address.
bool buildArchiveDirectory(const std::vector<std::string>& names, const std::vector<uint64_t>& sizes,
                           std::string& out);
// A whole archive in memory.
bool buildArchive(const std::vector<ArchiveMember>& members, std::string& out);

class ResourceManager {
public:
    ResourceManager();
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The most recently constructed manager still alive (the core system's).
    static ResourceManager* current();

    // ---- Scanning and registration ----
    void scanDataFolder();
    void rescanFolder(const FilePath& folder, bool clearFirst);
    void scanFolder(const FilePath& folder);
    void readArchiveDirectory(const FilePath& archiveFile, int32_t& outCount,
                              std::vector<ArchiveRecord>& outRecords);
    void registerResource(const std::string& name, const ResourceEntry& entry);

    // ---- Opening ----
    // A binary input stream at the resource's first byte, or null; outSize is
    // left as it was when the name is unknown. Give it back with release().
    std::ifstream* open(const std::string& name, uint32_t& outSize, bool keepArchiveOpen, bool exactName);
    void release(std::ifstream* stream);
    void closeArchiveStreams();
    bool locate(const std::string& name, FilePath& outFile) const;
    bool isArchiveLoaded(const std::string& name) const;

    // Reads a whole resource into `out` (open, load, release); false when missing.
    bool readWhole(const std::string& name, MemoryStream& out, bool exactName);

    // ---- Existence tests ----
    bool exists(const std::string& name) const;
    bool hasBitmap(const std::string& name, bool resolve = true) const;
    bool hasModel(const std::string& name, bool resolve = true) const;
    bool hasSkinnedModel(const std::string& name, bool resolve = true) const;
    bool hasAnimation(const std::string& name, bool resolve = true) const;
    bool hasTextFile(const std::string& name, bool resolve = true) const;
    bool hasSound(const std::string& name, bool resolve = true) const;

    // ---- Listing ----
    void findCandidates(const std::string& suffix, const std::string& prefix, bool bracketsOnly,
                        std::vector<std::string>& out) const;
    void listBitmaps(const std::string& prefix, std::vector<std::string>& out) const;
    void listModels(const std::string& prefix, std::vector<std::string>& out) const;

    // ---- Variant tags ----
    void addVariantTag(const std::string& tag);
    void addVariantTags(const std::vector<std::string>& tags);
    void pushVariantLevel();
    void pushVariantLevelWith(const std::vector<std::string>& tags);
    void popVariantLevel();
    void clearVariantLevels();
    void resolveName(const std::string& name, std::string& out, bool stripExtension) const;
    // The top level's tags (empty when the stack is empty).
    const std::vector<std::string>& activeVariantTags() const;
    size_t variantLevelCount() const { return variantLevels.size(); }

    // ---- Animation-clip cache (clip reading comes through setClipHooks) ----
    static void setClipHooks(const ClipHooks& hooks);
    AnimationClip* getClip(const std::string& name, bool nullIfMissing, bool wantX, bool wantY, bool wantZ,
                           bool wantTurn);
    AnimationClip* loadClip(const std::string& name, bool wantX, bool wantY, bool wantZ, bool wantTurn);
    void releaseClip(AnimationClip* clip);
    void purgeUnusedClips();
    // Use count of the cached clip, 0 when it is not cached.
    uint32_t clipUses(const AnimationClip* clip) const;

    // ---- Caches kept beside the manager by the floors above ----
    // The manager's cache of that kind, made on first use as Kind(manager).
    template <class Kind>
    Kind& cache() {
        static_assert(std::is_base_of_v<ResourceCache, Kind>, "a cache kind derives from ResourceCache");
        if (ResourceCache* made = findCache(typeid(Kind))) return static_cast<Kind&>(*made);
        return static_cast<Kind&>(addCache(typeid(Kind), std::make_unique<Kind>(*this)));
    }

    // ---- Bone names ----
    // The id of a bone name (0 when unknown and not created). A new name gets
    // the lowest id not in use; none (0) once all ids below kBoneIdSpace are
    // taken, or while a BoneNameBatch is open and its file has brought
    // kMaxNewBoneNamesPerFile new names already.
    int32_t boneId(const std::string& name, bool create);
    // A name with a level is one of the game's own bones: it gets its id here
    // too, before any file can use the id space up.
    void setBoneLevel(const std::string& name, int32_t level, bool append);
    int32_t boneLevel(int32_t boneId) const;
    // Names that have an id now.
    size_t boneNameCount() const { return boneIds.size(); }

    // ---- Names asked for and not found (for the default-data check) ----
    // When on, every name that open() or locate() could not find is kept once,
    // in the order first asked.
    void setRecordMissing(bool on) { recordMissing = on; }
    bool isRecordingMissing() const { return recordMissing; }
    const std::vector<std::string>& missingNames() const { return missing; }
    void clearMissingNames();

    // ---- Inspection ----
    size_t directorySize() const { return directory.size(); }
    const ResourceEntry* find(const std::string& name) const;
    const std::set<std::string>& loadedArchiveNames() const { return archiveNames; }

    // ---- Fields ----
    uint8_t deleteClipsWhenUnused = 0;
    std::map<std::string, ClipEntry> clips;
    // The process-wide shared load buffer of the data loaders.
    static MemoryStream& loadBuffer();

private:
    bool hasWithExtension(const std::string& name, const char* extension, bool resolve) const;
    void noteMissing(const std::string& name) const;
    void sortKeysIfNeeded() const;
    void scanFolderInside(const FilePath& folder, const std::string& realRoot,
                          std::set<std::pair<uint64_t, uint64_t>>& visited, int depth);
    void registerArchive(const FilePath& archiveFile);
    ResourceCache* findCache(std::type_index kind) const;
    ResourceCache& addCache(std::type_index kind, std::unique_ptr<ResourceCache> made);

    friend class BoneNameBatch;

    std::vector<std::pair<std::type_index, std::unique_ptr<ResourceCache>>> caches;
    std::deque<std::vector<std::string>> variantLevels;
    std::map<std::string, int32_t> boneIds;
    // The name of each id in use; entry 0 (no bone) stays empty.
    std::vector<std::string> boneNames{std::string()};
    // The first id the open batch gave out; -1 while no batch is open.
    int32_t batchFirstId = -1;
    std::map<std::string, int32_t> boneLevels;
    std::set<std::string> archiveNames;
    std::unordered_map<std::string, ResourceEntry> directory;
    // Directory keys in byte order, for prefix walks; rebuilt after a change.
    mutable std::vector<const std::string*> sortedKeys;
    mutable bool keysDirty = false;
    // Kept archive streams by exact path: on a case-sensitive file system
    // "Data/A.brz" and "Data/a.brz" are two archives and must not share a stream.
    std::map<std::string, std::unique_ptr<std::ifstream>> archiveStreams;
    uint8_t lastOpenKept = 0;

    bool recordMissing = false;
    mutable std::vector<std::string> missing;
    mutable std::unordered_set<std::string> missingSeen;

    ResourceManager* previousCurrent = nullptr;
};

// The new bone names of one file being read. While it is open, a file may
// bring at most kMaxNewBoneNamesPerFile new names (boneId gives 0 for the
// rest). A file that is refused takes its names back: unless keep() was
// called, closing the batch forgets every name it entered and frees their ids.
// A batch opened while another is open adds nothing to it.
class BoneNameBatch {
public:
    explicit BoneNameBatch(ResourceManager& resources);
    ~BoneNameBatch();
    BoneNameBatch(const BoneNameBatch&) = delete;
    BoneNameBatch& operator=(const BoneNameBatch&) = delete;
    void keep() { kept = true; }

private:
    ResourceManager& resources;
    bool owner = false;
    bool kept = false;
};
