/*
 * Maps resource names to byte ranges, either whole loose files or members of .brz archives, and
 * hands out streams placed at their first byte. A scan walks a data folder and fills the
 * directory; opening, existence tests and listings then work from that directory without walking
 * the disk again. Between an asked-for name and the directory sits the variant step, which swaps a
 * plain name for a bracket-tagged sibling that fits the active tags. Animation clips are loaded
 * through the same path, counted by use, and tied to a table of bone ids that a failed load rolls
 * back. The last part writes archives in the layout that the directory parser reads.
 */
#include "core/io/resource_manager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/io/byte_order.h"
#include "core/text/text_format.h"
#include "core/io/stream.h"

namespace {

// Every manager alive, newest last; current() is the newest. Never destroyed:
// a resource let go while the program exits (from an object with static
// lifetime) must find an empty list, not one already taken down.
std::vector<ResourceManager*>& liveManagers() {
    static auto* list = new std::vector<ResourceManager*>();
    return *list;
}

// One set of hooks serves every manager, and it is built on first use, so it can be set before any
// manager exists.
ClipHooks& clipHooks() {
    static ClipHooks hooks;
    return hooks;
}

// Deepest folder nesting the scan follows.
constexpr int kMaxScanDepth = 64;

// Any character outside this set separates tags, so "[winter, night]" and "[winter+night]" both
// hold the two tags winter and night.
bool isTagChar(char c) {
    return c == '_' || c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The part between a base name and its extension may hold only blanks and
// bracket groups (anything inside a group; a group left open is accepted).
bool onlyBlanksAndGroups(std::string_view middle) {
    size_t i = 0;
    while (i < middle.size()) {
        char c = middle[i];
        if (c == ' ') {
            ++i;
        } else if (c == '[') {
            // For " [a] [b" the blank is skipped, the first group is jumped over whole, and the
            // second, which has no closing bracket, ends the test with true.
            size_t close = middle.find(']', i + 1);
            if (close == std::string_view::npos) return true;
            i = close + 1;
        } else {
            return false;
        }
    }
    return true;
}

// The distinct tags of a candidate's first bracket group; empty when it has none.
std::vector<std::string> tagsOfCandidate(const std::string& candidate) {
    std::vector<std::string> tags;
    size_t open = candidate.find('[');
    size_t close = candidate.find(']');
    // Besides a missing bracket this catches "[]" and a ']' that stands before the '[', both of
    // which count as having no tags.
    if (open == std::string::npos || close == std::string::npos || close <= open + 1) return tags;
    size_t i = open + 1;
    while (i < close) {
        while (i < close && !isTagChar(candidate[i])) ++i;
        size_t start = i;
        while (i < close && isTagChar(candidate[i])) ++i;
        if (i > start) {
            std::string tag = candidate.substr(start, i - start);
            // Each tag is kept once because resolveName strikes out one entry per active tag; a
            // repeated tag would leave a remainder and the candidate could not be chosen.
            if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
        }
    }
    return tags;
}

// Reads a string as the streams store it: a u16 length, then the bytes in
// chunks of at most 255, where a zero byte ends its chunk's contribution.
bool readStoredString(Stream& in, uint64_t& remaining, std::string& out) {
    out.clear();
    // remaining counts the bytes left in the file and is tested before each read, so a damaged
    // length field is refused before any of its text is read.
    if (remaining < 2) return false;
    uint8_t len[2];
    if (in.read(len, 2) != 2) return false;
    remaining -= 2;
    uint32_t length = getU16(len);
    if (length > remaining) return false;
    char chunk[255];
    while (length > 0) {
        uint32_t n = std::min<uint32_t>(length, sizeof chunk);
        if (in.read(chunk, n) != n) return false;
        // A zero byte cuts only its own chunk. With a length of 300 and a zero at position 10, the
        // first chunk of 255 gives 10 characters and the second still adds its 45.
        out.append(chunk, strnlen(chunk, n));
        length -= n;
        remaining -= n;
    }
    return true;
}

bool readI32(Stream& in, uint64_t& remaining, int32_t& out) {
    if (remaining < 4) return false;
    uint8_t b[4];
    if (in.read(b, 4) != 4) return false;
    remaining -= 4;
    out = int32_t(getU32(b));
    return true;
}

std::string absolutePath(const FilePath& path) {
    FilePath resolved;
    resolveDataPath(path, resolved);
    return resolved.path;
}

// The real path of an existing file or folder; empty when it cannot be found.
std::string realPathOf(const std::string& path) {
    // Given a null buffer, realpath allocates the result itself, so it has to be released with
    // free.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

bool isInside(const std::string& real, const std::string& root) {
    if (real == root) return true;
    // The root "/" already ends in a slash, so the general test below, which wants a slash right
    // after the root's text, would not fit it.
    if (root == "/") return !real.empty() && real[0] == '/';
    // The slash after the root is what tells a child from a sibling: "/x/Database" starts with
    // "/x/Data" but does not lie inside it.
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

}  // namespace

// ---------------------------------------------------------------------------
// Archive directories

bool parseArchiveDirectory(Stream& in, uint64_t fileSize, int32_t& outCount, std::vector<ArchiveRecord>& outRecords) {
    outCount = 0;
    outRecords.clear();
    uint64_t remaining = fileSize;
    int32_t ignored = 0, count = 0;
    if (!readI32(in, remaining, ignored) || !readI32(in, remaining, count)) return false;
    // A negative count is accepted and passed on as it is; registerArchive's loop then runs zero
    // times.
    if (count < 0) {
        outCount = count;  // no members
        return true;
    }
    // Each record takes at least 8 bytes (offset and two empty strings).
    if (count > kMaxArchiveMembers || (count > 0 && (uint64_t(count) + 1) * 8 > remaining)) return false;

    std::vector<ArchiveRecord> records;
    std::string ignoredText;
    // One record more than count is read. The closing record's offset marks the end of the last
    // member: offsets 100, 150 and 180 describe two members of 50 and 30 bytes.
    for (int32_t i = 0; i <= count; ++i) {
        ArchiveRecord record;
        if (!readI32(in, remaining, record.offset) || !readStoredString(in, remaining, record.name) ||
            !readStoredString(in, remaining, ignoredText)) {
            if (count == 0) return true;  // an empty archive needs no closing record
            return false;
        }
        records.push_back(std::move(record));
    }
    if (count > 0) {
        // Members lie after the directory, in ascending order, inside the file.
        const uint64_t directoryEnd = fileSize - remaining;
        // Starting from the directory's end means no member can have offset 0, the value that
        // marks a loose file in a ResourceEntry.
        int64_t previous = int64_t(directoryEnd);
        for (const ArchiveRecord& r : records) {
            // The signed comparison comes first and turns away negative offsets, so the unsigned
            // cast after it only sees values from 0 up. Equal neighbours pass and describe an
            // empty member.
            if (int64_t(r.offset) < previous || uint64_t(r.offset) > fileSize) return false;
            previous = r.offset;
        }
    }
    // The outputs are filled only after all checks have passed, so a refused directory leaves the
    // count at 0 and the list empty.
    outCount = count;
    outRecords = std::move(records);
    return true;
}

// ---------------------------------------------------------------------------
// Life cycle

ResourceManager::ResourceManager() { liveManagers().push_back(this); }

ResourceManager::~ResourceManager() {
    // The caches of the floors above go first, newest first: what they hold
    // may refer to what an older one holds.
    while (!caches.empty()) caches.pop_back();
    closeArchiveStreams();
    const ClipHooks& hooks = clipHooks();
    // Clips are destroyed here whatever their use count, so pointers from getClip must not outlive
    // the manager.
    for (auto& [key, entry] : clips)
        if (hooks.destroy && entry.clip) hooks.destroy(entry.clip);
    clips.clear();
    auto& live = liveManagers();
    // Removal goes by value rather than from the end, so managers may be destroyed in any order
    // and current() falls back to the newest one left.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

ResourceManager* ResourceManager::current() {
    auto& live = liveManagers();
    return live.empty() ? nullptr : live.back();
}

// One buffer is shared by all managers and reused between loads. loadClip fills it, so bytes left
// in it by an earlier load must be used up before the next one.
MemoryStream& ResourceManager::loadBuffer() {
    static MemoryStream buffer(64 * 1024);
    return buffer;
}

ResourceCache* ResourceManager::findCache(std::type_index kind) const {
    for (const auto& [k, made] : caches)
        if (k == kind) return made.get();
    return nullptr;
}

// No check is made for an existing cache of this kind; findCache returns the first match, so look
// there before adding. The returned reference survives later additions, since the vector moves
// only the owning pointers.
ResourceCache& ResourceManager::addCache(std::type_index kind, std::unique_ptr<ResourceCache> made) {
    caches.emplace_back(kind, std::move(made));
    return *caches.back().second;
}

// ---------------------------------------------------------------------------
// Scanning

void ResourceManager::scanDataFolder() {
    // Kept streams are looked up by archive path, so they are dropped before a scan; otherwise a
    // replaced archive would still be read through its old open file.
    closeArchiveStreams();
    directory.clear();
    // sortedKeys points at strings inside directory, so the two have to be emptied together.
    sortedKeys.clear();
    keysDirty = false;
    archiveNames.clear();
    scanFolder(FilePath("Data", true));
}

// Without clearFirst the folder is merged into the present directory, and registerResource decides
// between old and new entries of the same name. archiveNames keeps its earlier names in both
// cases.
void ResourceManager::rescanFolder(const FilePath& folder, bool clearFirst) {
    if (clearFirst) {
        closeArchiveStreams();
        directory.clear();
        sortedKeys.clear();
        keysDirty = false;
    }
    scanFolder(folder);
}

void ResourceManager::scanFolder(const FilePath& folder) {
    std::string root = realPathOf(absolutePath(folder));
    if (root.empty()) return;
    std::set<std::pair<uint64_t, uint64_t>> visited;
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // The root is marked as visited before the walk, so a link that leads back to it is not
    // scanned a second time.
    visited.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)});
    scanFolderInside(folder, root, visited, 0);
}

void ResourceManager::scanFolderInside(const FilePath& folder, const std::string& realRoot,
                                       std::set<std::pair<uint64_t, uint64_t>>& visited, int depth) {
    // The scanned root is depth 0, so folders down to 64 levels below it are read and deeper ones
    // are passed over.
    if (depth > kMaxScanDepth) return;
    const std::string folderAbs = absolutePath(folder);
    DIR* dir = ::opendir(folderAbs.c_str());
    if (!dir) return;
    // The names are collected and the folder closed before any recursion, so the walk holds one
    // directory handle at a time however deep it goes.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 || std::strcmp(n, ".DS_Store") == 0) continue;
        names.emplace_back(n);
    }
    ::closedir(dir);

    struct Item {
        FilePath path;
        std::string name;
    };
    std::vector<Item> items;
    items.reserve(names.size());
    for (std::string& n : names) {
        FilePath p(folder.path.empty() ? n : folder.path + "/" + n);
        // The path is built from n first, because the next line moves n away.
        items.push_back({std::move(p), std::move(n)});
    }
    // readdir promises no order, and the order can decide between duplicates. With a loose
    // Data/a/x.bmp and the same name in Data/z.brz, the archive wins when it is registered second,
    // the loose file when it is.
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return lessNoCase(a.path.path, b.path.path); });

    for (Item& item : items) {
        const std::string abs = folderAbs + "/" + item.name;
        struct stat st;
        // lstat describes a link itself instead of its target, which is how links are recognised
        // below. An entry that has vanished since the listing is skipped.
        if (::lstat(abs.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            // A link is followed only when it stays inside the scanned folder.
            std::string real = realPathOf(abs);
            // The last test refills st from the link's target, so the branches below treat an
            // accepted link as the folder or file it points to.
            if (real.empty() || !isInside(real, realRoot) || ::stat(real.c_str(), &st) != 0) continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // The device and inode pair identifies a folder whatever path led to it. This ends
            // loops made by links and scans a folder once even when two paths reach it.
            if (!visited.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second) continue;
            item.path.isFolder = 1;
            scanFolderInside(item.path, realRoot, visited, depth + 1);
        } else if (S_ISREG(st.st_mode)) {
            if (endsWith(item.path.path, ".brz")) {
                registerArchive(item.path);
            } else {
                if (uint64_t(st.st_size) > UINT32_MAX) continue;  // sizes are kept in 32 bits
                // The key is the bare file name without its folder, so files of the same name in
                // different folders compete for one entry.
                registerResource(item.name, ResourceEntry{item.path, 0, uint32_t(st.st_size)});
            }
        }
    }
}

void ResourceManager::registerArchive(const FilePath& archiveFile) {
    int32_t count = 0;
    std::vector<ArchiveRecord> records;
    readArchiveDirectory(archiveFile, count, records);
    // The bound on records leaves out the closing record as a member of its own; it is used only
    // as the end of the one before it.
    for (int32_t i = 0; i < count && size_t(i) + 1 < records.size(); ++i) {
        const uint32_t offset = uint32_t(records[i].offset);
        // Sizes are not stored in the archive. The difference cannot wrap below zero because the
        // parser has checked that offsets never decrease.
        const uint32_t size = uint32_t(records[i + 1].offset) - offset;
        registerResource(records[i].name, ResourceEntry{archiveFile, offset, size});
    }
}

void ResourceManager::readArchiveDirectory(const FilePath& archiveFile, int32_t& outCount,
                                           std::vector<ArchiveRecord>& outRecords) {
    std::string name;
    fileNameOfPath(archiveFile.path, name, false);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // The name goes in lower-cased and before the file is opened. isArchiveLoaded compares
    // exactly, so it needs a lower-case name, and its answer does not depend on the directory
    // having been readable.
    archiveNames.insert(name);

    outCount = 0;
    outRecords.clear();
    const std::string abs = absolutePath(archiveFile);
    struct stat st;
    // Only a regular file is opened, since opening a FIFO for reading could block the scan.
    if (::stat(abs.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // Opened read-only: the data folder may lie where the user cannot write.
    auto* file = new std::fstream(abs, std::ios::in | std::ios::binary);
    if (!file->is_open()) {
        delete file;
        return;
    }
    {
        // The inner block ends this stream's life before the file it reads from is deleted.
        BufferedFileStream stream(file);
        if (!parseArchiveDirectory(stream, uint64_t(st.st_size), outCount, outRecords)) {
            outCount = 0;
            outRecords.clear();
        }
    }
    delete file;
}

void ResourceManager::registerResource(const std::string& name, const ResourceEntry& entry) {
    auto [it, inserted] = directory.try_emplace(name, entry);
    if (inserted) {
        // Only a new key makes the sorted list stale; replacing an entry's value leaves the key,
        // and the pointer to it, as they were.
        keysDirty = true;
        return;
    }
    ResourceEntry& existing = it->second;
    // A loose file replaces an archived one. Otherwise the later path wins, ignoring case: of
    // Data/a.brz and Data/b.brz, the copy in b.brz is used. Equal paths, as with two members of
    // one name in one archive, keep the first.
    const bool replace = (entry.offset == 0 && existing.offset != 0) || lessNoCase(existing.file.path, entry.file.path);
    if (replace) existing = entry;
}

// ---------------------------------------------------------------------------
// Opening

std::ifstream* ResourceManager::open(const std::string& name, uint32_t& outSize, bool keepArchiveOpen,
                                     bool exactName) {
    const ResourceEntry* entry = nullptr;
    if (exactName || activeVariantTags().empty()) {
        entry = find(name);
    } else {
        std::string key;
        // When no variant fits, resolveName gives back the name unchanged, so the plain resource
        // is the fallback.
        resolveName(name, key, false);
        entry = find(key);
    }
    if (!entry) {
        // The name as asked for is noted, not the variant it was resolved to.
        if (recordMissing) noteMissing(name);
        return nullptr;
    }
    // The stream itself does not stop at this size: for an archive member it runs on into the next
    // member, so the caller has to count its own bytes.
    outSize = entry->size;

    if (keepArchiveOpen) {
        auto kept = archiveStreams.find(entry->file.path);
        if (kept != archiveStreams.end()) {
            // An earlier read may have run into the end of the file, and seekg does nothing on a
            // failed stream, so the state is cleared first. The stream is shared: this seek also
            // moves it for anyone still reading an earlier member.
            kept->second->clear();
            kept->second->seekg(std::streamoff(entry->offset), std::ios::beg);
            lastOpenKept = 1;
            return kept->second.get();
        }
    }

    // A file that was scanned may have been swapped for a FIFO or a device
    // since: opening or reading that would block, so only a regular file opens.
    const std::string path = absolutePath(entry->file);
    if (!isRegularFile(path)) {
        if (recordMissing) noteMissing(name);
        return nullptr;
    }
    auto stream = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
    if (!stream->is_open()) {
        if (recordMissing) noteMissing(name);
        return nullptr;
    }
    // A non-zero offset means an archive member. Loose files are never kept, even when
    // keepArchiveOpen is set.
    if (entry->offset != 0) {
        stream->seekg(std::streamoff(entry->offset), std::ios::beg);
        lastOpenKept = keepArchiveOpen ? 1 : 0;
        if (keepArchiveOpen) {
            std::ifstream* raw = stream.get();
            archiveStreams[entry->file.path] = std::move(stream);
            return raw;
        }
    } else {
        lastOpenKept = 0;
    }
    // This stream belongs to the caller, who gives it back through release.
    return stream.release();
}

void ResourceManager::release(std::ifstream* stream) {
    if (!stream) return;
    // A kept archive stream stays open; any other stream is closed. Checking the
    // kept streams (rather than trusting the last open alone) keeps an unpaired
    // release from deleting a stream the manager still owns.
    for (const auto& [path, kept] : archiveStreams)
        if (kept.get() == stream) return;
    delete stream;
}

// This deletes streams that open has handed out as kept, so nobody may still be reading from one
// when it is called.
void ResourceManager::closeArchiveStreams() { archiveStreams.clear(); }

bool ResourceManager::readWhole(const std::string& name, MemoryStream& out, bool exactName) {
    uint32_t size = 0;
    // Keeping the archive open lets a run of reads from the same archive reuse one stream. The
    // release below then closes only a stream that was not kept.
    std::ifstream* in = open(name, size, true, exactName);
    if (!in) return false;
    bool ok = out.loadFromIstream(*in, size);
    release(in);
    return ok;
}

bool ResourceManager::locate(const std::string& name, FilePath& outFile) const {
    const ResourceEntry* entry = find(name);
    if (!entry) {
        if (recordMissing) noteMissing(name);
        return false;
    }
    // For an archive member this is the archive's own path, without the member's offset. The name
    // is looked up exactly, without variant tags.
    outFile = entry->file;
    return true;
}

bool ResourceManager::isArchiveLoaded(const std::string& name) const { return archiveNames.count(name) != 0; }

const ResourceEntry* ResourceManager::find(const std::string& name) const {
    // The returned pointer looks into the directory, so it must not be held across a scan that
    // clears it.
    auto it = directory.find(name);
    return it == directory.end() ? nullptr : &it->second;
}

void ResourceManager::noteMissing(const std::string& name) const {
    // The set filters out repeats while the list keeps the names in the order they were first
    // missed.
    if (missingSeen.insert(name).second) missing.push_back(name);
}

void ResourceManager::clearMissingNames() {
    missing.clear();
    missingSeen.clear();
}

// ---------------------------------------------------------------------------
// Existence tests

bool ResourceManager::hasWithExtension(const std::string& name, const char* extension, bool resolve) const {
    // Unlike open and locate, the existence tests leave no trace in the missing names, so probing
    // for an optional resource is free of side effects there.
    std::string full = name + extension;
    if (!resolve || activeVariantTags().empty()) return find(full) != nullptr;
    std::string key;
    resolveName(full, key, false);
    return find(key) != nullptr;
}

bool ResourceManager::exists(const std::string& name) const { return find(name) != nullptr; }
bool ResourceManager::hasBitmap(const std::string& name, bool resolve) const {
    return hasWithExtension(name, ".bmp", resolve);
}
bool ResourceManager::hasModel(const std::string& name, bool resolve) const {
    // A .txt of the same name also counts, so one text file can make hasModel, hasSkinnedModel and
    // hasAnimation true at once.
    return hasWithExtension(name, ".mdr", resolve) || hasTextFile(name, resolve);
}
bool ResourceManager::hasSkinnedModel(const std::string& name, bool resolve) const {
    return hasWithExtension(name, ".mds", resolve) || hasTextFile(name, resolve);
}
bool ResourceManager::hasAnimation(const std::string& name, bool resolve) const {
    return hasWithExtension(name, ".ani", resolve) || hasTextFile(name, resolve);
}
bool ResourceManager::hasTextFile(const std::string& name, bool resolve) const {
    return hasWithExtension(name, ".txt", resolve);
}
bool ResourceManager::hasSound(const std::string& name, bool resolve) const {
    return hasWithExtension(name, ".wav", resolve);
}

// ---------------------------------------------------------------------------
// Listing

void ResourceManager::sortKeysIfNeeded() const {
    if (!keysDirty && sortedKeys.size() == directory.size()) return;
    sortedKeys.clear();
    sortedKeys.reserve(directory.size());
    for (const auto& [key, entry] : directory) sortedKeys.push_back(&key);
    // The order is plain byte order, case included. The binary search in findCandidates compares
    // the same way and would miss keys under any other order.
    std::sort(sortedKeys.begin(), sortedKeys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    keysDirty = false;
}

void ResourceManager::findCandidates(const std::string& suffix, const std::string& prefix, bool bracketsOnly,
                                     std::vector<std::string>& out) const {
    out.clear();
    sortKeysIfNeeded();
    // In sorted order all keys with the prefix stand side by side, so the walk starts at the first
    // and stops at the first key without it. An empty prefix walks every key.
    auto it = std::lower_bound(sortedKeys.begin(), sortedKeys.end(), prefix,
                               [](const std::string* key, const std::string& p) { return *key < p; });
    for (; it != sortedKeys.end(); ++it) {
        const std::string& key = **it;
        if (key.compare(0, prefix.size(), prefix) != 0) break;
        if (key.size() <= suffix.size() || !endsWith(key, suffix)) continue;
        if (bracketsOnly) {
            // Prefix and suffix may overlap in a short key: "a.bmp" has both the prefix "a.bmp"
            // and the suffix ".bmp". Without this test the unsigned length on the next line would
            // wrap around.
            if (key.size() < prefix.size() + suffix.size()) continue;
            std::string_view middle(key.data() + prefix.size(), key.size() - prefix.size() - suffix.size());
            if (!onlyBlanksAndGroups(middle)) continue;
        }
        out.push_back(key.substr(0, key.size() - suffix.size()));
    }
}

void ResourceManager::listBitmaps(const std::string& prefix, std::vector<std::string>& out) const {
    findCandidates(".bmp", prefix, false, out);
}

void ResourceManager::listModels(const std::string& prefix, std::vector<std::string>& out) const {
    std::vector<std::string> models, texts;
    findCandidates(".mdr", prefix, false, models);
    findCandidates(".txt", prefix, false, texts);
    // The set merges both lists in sorted order without repeats: tank.mdr and tank.txt give "tank"
    // once.
    std::set<std::string> all(models.begin(), models.end());
    all.insert(texts.begin(), texts.end());
    out.assign(all.begin(), all.end());
}

// ---------------------------------------------------------------------------
// Variant tags

const std::vector<std::string>& ResourceManager::activeVariantTags() const {
    // A static empty list gives the returned reference something lasting to point at when there
    // are no levels.
    static const std::vector<std::string> none;
    return variantLevels.empty() ? none : variantLevels.back();
}

void ResourceManager::addVariantTag(const std::string& tag) {
    if (variantLevels.empty()) {
        variantLevels.push_back({tag});
        return;
    }
    std::vector<std::string>& top = variantLevels.back();
    // New tags go to the back, and order matters: resolveName lets earlier tags choose first.
    if (std::find(top.begin(), top.end(), tag) == top.end()) top.push_back(tag);
}

void ResourceManager::addVariantTags(const std::vector<std::string>& tags) {
    for (const std::string& t : tags) addVariantTag(t);
}

void ResourceManager::pushVariantLevel() {
    // Only the top level is ever active, so a new level starts as a copy of the one below. Tags
    // added to it afterwards vanish with popVariantLevel.
    variantLevels.push_back(variantLevels.empty() ? std::vector<std::string>{} : variantLevels.back());
}

void ResourceManager::pushVariantLevelWith(const std::vector<std::string>& tags) {
    std::vector<std::string> level = tags;
    if (!variantLevels.empty()) {
        const std::vector<std::string>& top = variantLevels.back();
        // The new tags stand before the inherited ones and so take precedence. A tag in both lists
        // has no effect the second time, because resolveName has already struck it from the
        // candidates.
        level.insert(level.end(), top.begin(), top.end());
    }
    variantLevels.push_back(std::move(level));
}

void ResourceManager::popVariantLevel() {
    if (!variantLevels.empty()) variantLevels.pop_back();
}

void ResourceManager::clearVariantLevels() { variantLevels.clear(); }

void ResourceManager::resolveName(const std::string& name, std::string& out, bool stripExtension) const {
    if (stripExtension)
        out = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
    else
        out = name;
    const std::vector<std::string>& active = activeVariantTags();
    // Only names with a dot and a three-character extension after at least one other character
    // have variants; others keep the default set above.
    if (active.empty() || name.size() < 5 || name[name.size() - 4] != '.') return;

    const std::string base = name.substr(0, name.size() - 4);
    const std::string extension = name.substr(name.size() - 4);
    std::vector<std::string> names;
    findCandidates(extension, base, true, names);

    struct Candidate {
        std::string name;
        std::vector<std::string> tags;
    };
    std::vector<Candidate> candidates;
    for (std::string& n : names) {
        std::vector<std::string> tags = tagsOfCandidate(n);
        // Names without tags, the plain file among them, are not candidates, since out already
        // holds the plain name.
        if (!tags.empty()) candidates.push_back({std::move(n), std::move(tags)});
    }
    if (candidates.empty()) return;

    for (const std::string& tag : active) {
        bool anyHas = false;
        for (const Candidate& c : candidates)
            if (std::find(c.tags.begin(), c.tags.end(), tag) != c.tags.end()) {
                anyHas = true;
                break;
            }
        // A tag that no remaining candidate carries is passed over; filtering by it would empty
        // the list.
        if (!anyHas) continue;
        std::vector<Candidate> kept;
        for (Candidate& c : candidates) {
            auto t = std::find(c.tags.begin(), c.tags.end(), tag);
            // From here a candidate without the tag is out for good. With winter before night in
            // the active list, tank[winter] beats tank[night].
            if (t == c.tags.end()) continue;
            c.tags.erase(t);
            kept.push_back(std::move(c));
        }
        candidates = std::move(kept);
    }
    for (const Candidate& c : candidates) {
        // A candidate qualifies only when every tag it carries was active. With winter alone
        // active, tank[winter,night] still has night left and is not chosen.
        if (c.tags.empty()) {
            out = stripExtension ? c.name : c.name + extension;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Animation clips

void ResourceManager::setClipHooks(const ClipHooks& hooks) { clipHooks() = hooks; }

AnimationClip* ResourceManager::loadClip(const std::string& name, bool wantX, bool wantY, bool wantZ, bool wantTurn) {
    const ClipHooks& hooks = clipHooks();
    if (!hooks.read) return nullptr;
    MemoryStream& data = loadBuffer();
    // The name is passed unresolved because readWhole picks the variant itself.
    if (!readWhole(name + ".ani", data, false)) return nullptr;
    data.seek(0, kSeekStart);
    // The batch has to be in place before the hook runs: bone names given ids while it reads are
    // taken back when the batch ends, unless a clip came out and keep was called.
    BoneNameBatch names(*this);
    AnimationClip* clip = hooks.read(data, wantX, wantY, wantZ, wantTurn);
    if (clip) names.keep();
    return clip;
}

AnimationClip* ResourceManager::getClip(const std::string& name, bool nullIfMissing, bool wantX, bool wantY,
                                        bool wantZ, bool wantTurn) {
    std::string key;
    // The resolved name is the key, so the same plain name under different active tags can lead to
    // different clips. The want flags are not part of it: they shape the first load, and later
    // calls share that clip.
    resolveName(name + ".ani", key, true);
    auto it = clips.find(key);
    if (it != clips.end()) {
        ++it->second.uses;
        return it->second.clip;
    }
    AnimationClip* clip = loadClip(name, wantX, wantY, wantZ, wantTurn);
    if (!clip) {
        if (nullIfMissing) return nullptr;
        const ClipHooks& hooks = clipHooks();
        clip = hooks.makeEmpty ? hooks.makeEmpty() : nullptr;
        if (!clip) return nullptr;
    }
    // The count starts at 1 for this caller; every successful getClip should be matched by one
    // releaseClip.
    clips[key] = ClipEntry{clip, 1};
    return clip;
}

void ResourceManager::releaseClip(AnimationClip* clip) {
    if (!clip) return;
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        if (it->second.clip != clip) continue;
        const uint32_t before = it->second.uses;
        if (before > 0) it->second.uses = before - 1;
        // With deleteClipsWhenUnused off, a clip at zero uses stays cached for a later getClip
        // until purgeUnusedClips removes it. A count already at zero stays there.
        if (before == 1 && deleteClipsWhenUnused) {
            if (clipHooks().destroy) clipHooks().destroy(clip);
            clips.erase(it);
        }
        return;
    }
}

void ResourceManager::purgeUnusedClips() {
    for (auto it = clips.begin(); it != clips.end();) {
        if (it->second.uses == 0) {
            if (clipHooks().destroy && it->second.clip) clipHooks().destroy(it->second.clip);
            // erase returns the next entry; stepping on from the erased one would use an invalid
            // iterator.
            it = clips.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t ResourceManager::clipUses(const AnimationClip* clip) const {
    for (const auto& [key, entry] : clips)
        if (entry.clip == clip) return entry.uses;
    // An unknown clip and a cached clip without users both give 0.
    return 0;
}

// ---------------------------------------------------------------------------
// Bone names

int32_t ResourceManager::boneId(const std::string& name, bool create) {
    std::string key = name == "meubipede" ? std::string("bip01") : name;
    // When creating, any other two-digit number after "bip" becomes 01, so "bip02 head" shares the
    // id of "bip01 head". Without create the name is looked up as written.
    if (create && key.size() >= 5 && key[0] == 'b' && key[1] == 'i' && key[2] == 'p' && key[3] >= '0' &&
        key[3] <= '9' && key[4] >= '0' && key[4] <= '9' && !(key[3] == '0' && key[4] == '1')) {
        key[3] = '0';
        key[4] = '1';
    }
    auto it = boneIds.find(key);
    if (it != boneIds.end()) return it->second;
    // 0 is the answer whenever no id can be given: an unknown name without create, a full id
    // space, or a batch that has used up its share.
    if (!create) return 0;
    const int32_t id = int32_t(boneNames.size());
    if (id >= kBoneIdSpace) return 0;
    // batchFirstId is negative outside a batch, so this limit applies only while a file is being
    // loaded and keeps one file from using up the id space.
    if (batchFirstId >= 0 && id - batchFirstId >= kMaxNewBoneNamesPerFile) return 0;
    // An id is the name's index in boneNames, so both containers must grow together. The name is
    // copied here before the next line moves it.
    boneNames.push_back(key);
    boneIds.emplace(std::move(key), id);
    return id;
}

void ResourceManager::setBoneLevel(const std::string& name, int32_t level, bool append) {
    if (!append) boneLevels.clear();
    // emplace leaves an existing level alone, so when appending, the first level set for a name
    // stays.
    boneLevels.emplace(name, level);
    boneId(name, true);
}

int32_t ResourceManager::boneLevel(int32_t id) const {
    // The range is tested before the id is used as an index. Id 0 and below count as no bone and
    // have level 0.
    if (id <= 0 || size_t(id) >= boneNames.size()) return 0;
    auto level = boneLevels.find(boneNames[size_t(id)]);
    return level == boneLevels.end() ? 0 : level->second;
}

BoneNameBatch::BoneNameBatch(ResourceManager& rm) : resources(rm) {
    // Only the outermost batch owns the rollback; one opened inside it changes nothing, and its
    // names stand or fall with the outer one.
    if (resources.batchFirstId >= 0) return;
    owner = true;
    resources.batchFirstId = int32_t(resources.boneNames.size());
}

BoneNameBatch::~BoneNameBatch() {
    if (!owner) return;
    // The batch's names are the newest ids: taking them back frees the top of
    // the id space for the next file.
    const size_t first = size_t(resources.batchFirstId);
    if (!kept) {
        // The map entries go first because their keys are read from boneNames, which the resize
        // then cuts. If a batch began at 40 and added ids 40 to 42, the next new name gets 40
        // again.
        for (size_t id = first; id < resources.boneNames.size(); ++id) resources.boneIds.erase(resources.boneNames[id]);
        resources.boneNames.resize(first);
    }
    resources.batchFirstId = -1;
}

// ---------------------------------------------------------------------------
// Writing archives

namespace {

void putI32(std::string& out, int32_t v) {
    uint8_t b[4];
    putU32(b, uint32_t(v));
    out.append(reinterpret_cast<const char*>(b), 4);
}

void putString(std::string& out, const std::string& s) {
    const uint32_t n = uint32_t(s.size());
    uint8_t b[2];
    // The length field holds 16 bits, so a longer string would be written with a wrong length;
    // buildArchiveDirectory refuses names over 65535 bytes beforehand.
    putU16(b, uint16_t(n));
    out.append(reinterpret_cast<const char*>(b), 2);
    out += s;
}

}  // namespace

bool buildArchiveDirectory(const std::vector<std::string>& names, const std::vector<uint64_t>& sizes,
                           std::string& out) {
    out.clear();
    if (names.size() != sizes.size() || names.size() >= size_t(kMaxArchiveMembers)) return false;
    // The header is two 4-byte integers; the closing record is a 4-byte offset and two empty
    // strings of 2 bytes each.
    uint64_t directoryBytes = 8 + 8;  // header and the closing record
    for (const std::string& n : names) {
        // A zero byte is refused because readStoredString would cut the name there, and the member
        // would come back under another name.
        if (n.empty() || n.size() > 65535 || n.find('\0') != std::string::npos) return false;
        directoryBytes += 8 + n.size();
    }
    // Members start right after the directory. One member "a.bmp" of 100 bytes makes a directory
    // of 16 + 8 + 5 = 29 bytes, so the offsets are 29 and, for the closing record, 129.
    uint64_t offset = directoryBytes;
    std::vector<int32_t> offsets;
    offsets.reserve(names.size() + 1);
    for (uint64_t size : sizes) {
        offsets.push_back(int32_t(offset));
        offset += size;
        // Offsets are read back as signed 32-bit numbers, so a running total past INT32_MAX is
        // refused.
        if (offset > uint64_t(INT32_MAX)) return false;
    }
    offsets.push_back(int32_t(offset));

    out.reserve(size_t(directoryBytes));
    putI32(out, 0);  // not read back
    putI32(out, int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        putI32(out, offsets[i]);
        putString(out, names[i]);
        putString(out, std::string());
    }
    // This offset is the end of the last member, from which registerArchive works out that
    // member's size.
    putI32(out, offsets.back());
    putString(out, std::string());
    putString(out, std::string());
    return true;
}

bool buildArchive(const std::vector<ArchiveMember>& members, std::string& out) {
    std::vector<std::string> names;
    std::vector<uint64_t> sizes;
    for (const ArchiveMember& m : members) {
        names.push_back(m.name);
        sizes.push_back(m.bytes.size());
    }
    if (!buildArchiveDirectory(names, sizes, out)) return false;
    // The bytes follow in the order in which the names and sizes were listed, with no gaps,
    // because the offsets already written assume exactly that.
    for (const ArchiveMember& m : members) out += m.bytes;
    return true;
}
