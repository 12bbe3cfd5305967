/*
 * Checks how names are turned into bytes: a scan fills one directory of bare file names from loose
 * files and ".brz" members, and opening, listing and existence tests are then answered from it.
 * Tests on files therefore write them, scan, and ask by name; a new name shows after another scan.
 * Active variant tags may redirect a name before it is opened, unless the caller asks for it
 * exactly. The bone, tag-level and archive-directory tests work in memory, while the clip tests
 * use fake clips put in by static hooks, which their fixture must set and clear.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "support/data_folder_fixture.h"

namespace {

using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Scanning and the directory

TEST_F(DataFolderTest, EmptyDataFolderKnowsNothing) {
    ResourceManager rm;
    rm.scanDataFolder();
    EXPECT_EQ(rm.directorySize(), 0u);
    uint32_t size = 1234;
    EXPECT_EQ(rm.open("tree.bmp", size, true, false), nullptr);
    EXPECT_EQ(size, 1234u) << "size is left alone for a missing name";
    EXPECT_FALSE(rm.exists("tree.bmp"));
    EXPECT_FALSE(rm.hasBitmap("tree"));
    EXPECT_FALSE(rm.hasModel("tree"));
    EXPECT_FALSE(rm.hasSound("tree"));
}

TEST_F(DataFolderTest, MembersAndLooseFilesOpenAtTheirBytes) {
    writeArchive("Data/base.brz", {{"tree.mdr", "TREE-MODEL"}, {"empty.txt", ""}, {"rock.bmp", "ROCK"}});
    writeFile("Data/sub/folder/loose.wav", "WAVE!");
    ResourceManager rm;
    rm.scanDataFolder();
    EXPECT_EQ(rm.directorySize(), 4u);
    EXPECT_EQ(readResource(rm, "tree.mdr"), "TREE-MODEL");
    EXPECT_EQ(readResource(rm, "rock.bmp"), "ROCK");
    EXPECT_EQ(readResource(rm, "empty.txt"), "");
    EXPECT_EQ(readResource(rm, "loose.wav"), "WAVE!") << "folders play no part in the name";
    EXPECT_EQ(readResource(rm, "Tree.mdr"), "<none>") << "names compare byte for byte";

    FilePath where;
    ASSERT_TRUE(rm.locate("loose.wav", where));
    EXPECT_EQ(where.path, "Data/sub/folder/loose.wav");
    ASSERT_TRUE(rm.locate("rock.bmp", where));
    EXPECT_EQ(where.path, "Data/base.brz");
    EXPECT_TRUE(rm.isArchiveLoaded("base"));
}

TEST_F(DataFolderTest, OnlyLowerCaseBrzIsAnArchive) {
    writeArchive("Data/PATCH.BRZ", {{"inside.bmp", "X"}});
    ResourceManager rm;
    rm.scanDataFolder();
    // The extension is compared as spelled, so this is a plain file known by its full name. The
    // last check asks for lower-case "patch", the form loaded archives are known by.
    EXPECT_TRUE(rm.exists("PATCH.BRZ"));
    EXPECT_FALSE(rm.exists("inside.bmp"));
    EXPECT_FALSE(rm.isArchiveLoaded("patch"));
}

TEST_F(DataFolderTest, ArchiveWithoutMembersStillCountsAsLoaded) {
    writeArchive("Data/Zero Count.brz", {});
    ResourceManager rm;
    rm.scanDataFolder();
    EXPECT_EQ(rm.directorySize(), 0u);
    // Archives are known by their lower-cased name without extension, and the question itself is
    // not folded: the caller must pass lower case.
    EXPECT_TRUE(rm.isArchiveLoaded("zero count"));
    EXPECT_FALSE(rm.isArchiveLoaded("Zero Count"));
}

TEST_F(DataFolderTest, UnreadableOrMalformedArchiveAddsNothingButIsNamed) {
    writeFile("Data/short.brz", "abc");
    std::string bad;
    ASSERT_TRUE(buildArchive({{"a.bmp", "AAAA"}, {"b.bmp", "BBBB"}}, bad));
    bad.resize(bad.size() - 3);  // the last member now runs past the end
    writeFile("Data/cut.brz", bad);
    writeArchive("Data/good.brz", {{"c.bmp", "C"}});
    ResourceManager rm;
    rm.scanDataFolder();
    EXPECT_TRUE(rm.isArchiveLoaded("short"));
    EXPECT_TRUE(rm.isArchiveLoaded("cut"));
    // "a.bmp" is whole in the file, but a directory is taken entire or not at all, so the broken
    // last member costs it its entry.
    EXPECT_FALSE(rm.exists("a.bmp"));
    EXPECT_FALSE(rm.exists("b.bmp"));
    EXPECT_EQ(readResource(rm, "c.bmp"), "C");
}

// The override rule: a loose file met after an archive member replaces it;
// otherwise the entry whose path sorts later (case-insensitively) wins.
struct OverrideCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> looseFiles;  // path, bytes
    std::vector<std::pair<std::string, std::vector<ArchiveMember>>> archives;
    const char* extraFolder;  // scanned after "Data" when not null
    const char* expected;
};

class OverrideRule : public DataFolderTest, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(OverrideRule, PicksTheWinner) {
    const OverrideCase& c = GetParam();
    for (const auto& [path, bytes] : c.looseFiles) writeFile(path, bytes);
    for (const auto& [path, members] : c.archives) writeArchive(path, members);
    ResourceManager rm;
    rm.scanDataFolder();
    // Brings in paths after those of "Data" without dropping them. "Addons/x.brz" sorts before
    // "Data/tree.mdr" yet is met after it, which is how a case shows the later arrival losing.
    if (c.extraFolder) rm.rescanFolder(FilePath(c.extraFolder, true), false);
    EXPECT_EQ(readResource(rm, "tree.mdr"), c.expected) << c.what;
}

// Folding the case decides two of these. Byte by byte, "Z" (90) comes before "b" (98) and "base"
// would win over "Zz Patch"; folded, "z" comes after "b" and the patch wins. "Data/B/tree.mdr"
// beats "Data/a/tree.mdr" in the same way. Two records of one archive share one path, neither
// sorts later, and the first stays.
INSTANTIATE_TEST_SUITE_P(
    ResourceManager, OverrideRule,
    ::testing::Values(
        OverrideCase{"the archive whose path sorts later wins, whatever the case", {},
                     {{"Data/Zz Patch.brz", {{"tree.mdr", "patch"}}}, {"Data/base.brz", {{"tree.mdr", "base"}}}},
                     nullptr, "patch"},
        OverrideCase{"a name twice in one archive keeps the first record", {},
                     {{"Data/a.brz", {{"tree.mdr", "first"}, {"tree.mdr", "second"}}}}, nullptr, "first"},
        OverrideCase{"a loose file met after a member wins", {{"Data/b/tree.mdr", "loose"}},
                     {{"Data/a.brz", {{"tree.mdr", "member"}}}}, nullptr, "loose"},
        OverrideCase{"a member met after a loose file wins when its path sorts later", {{"Data/a/tree.mdr", "loose"}},
                     {{"Data/z.brz", {{"tree.mdr", "member"}}}}, nullptr, "member"},
        OverrideCase{"a member met after a loose file loses when its path sorts earlier", {{"Data/tree.mdr", "loose"}},
                     {{"Addons/x.brz", {{"tree.mdr", "member"}}}}, "Addons", "loose"},
        OverrideCase{"of two loose files the later path wins",
                     {{"Data/a/tree.mdr", "a"}, {"Data/B/tree.mdr", "B"}}, {}, nullptr, "B"}));

TEST_F(DataFolderTest, ScanDoesNotFollowLinksOutOfTheFolder) {
    writeFile("outside/secret.txt", "SECRET");
    writeFile("Data/real/inner.txt", "INNER");
    ASSERT_EQ(::symlink((root + "/outside").c_str(), (root + "/Data/escape").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/outside/secret.txt").c_str(), (root + "/Data/secret link.txt").c_str()), 0);
    // The alias leads to a folder the scan meets anyway, and the loop leads from inside "Data"
    // back to "Data", where following it would reach the same link again.
    ASSERT_EQ(::symlink((root + "/Data/real").c_str(), (root + "/Data/alias").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/Data").c_str(), (root + "/Data/real/loop").c_str()), 0);
    ResourceManager rm;
    rm.scanDataFolder();  // must also end despite the loop
    EXPECT_FALSE(rm.exists("secret.txt"));
    EXPECT_FALSE(rm.exists("secret link.txt"));
    EXPECT_EQ(readResource(rm, "inner.txt"), "INNER");
}

TEST_F(DataFolderTest, ScanReplacesTheDirectory) {
    writeFile("Data/old.txt", "old");
    ResourceManager rm;
    rm.scanDataFolder();
    std::filesystem::remove(root + "/Data/old.txt");
    writeFile("Data/new.txt", "new");
    rm.scanDataFolder();
    EXPECT_FALSE(rm.exists("old.txt"));
    EXPECT_TRUE(rm.exists("new.txt"));
}

TEST_F(DataFolderTest, KeptArchiveStreamIsSharedAndSurvivesRelease) {
    writeArchive("Data/base.brz", {{"one.bmp", "1111"}, {"two.bmp", "22"}});
    ResourceManager rm;
    rm.scanDataFolder();
    uint32_t size = 0;
    std::ifstream* first = rm.open("one.bmp", size, true, true);
    ASSERT_NE(first, nullptr);
    rm.release(first);
    // The release gave the stream back without closing it, so this open gets the same object, now
    // set to the start of "two.bmp".
    std::ifstream* second = rm.open("two.bmp", size, true, true);
    EXPECT_EQ(second, first) << "members of one kept archive share its stream";
    EXPECT_EQ(size, 2u);
    char buf[2];
    second->read(buf, 2);
    EXPECT_EQ(std::string(buf, 2), "22");
    rm.release(second);
    EXPECT_EQ(readResource(rm, "one.bmp"), "1111") << "a read to the end does not spoil the next open";
    rm.closeArchiveStreams();
    EXPECT_EQ(readResource(rm, "two.bmp"), "22");
}

TEST_F(DataFolderTest, ArchivesNamedApartOnlyByCaseKeepTheirOwnStreams) {
    // Lower-cased, both archives are "pack". If streams were kept under that name, one archive's
    // offsets would be read from the other's file; the third read returns to the first archive to
    // catch a stream replaced in between.
    writeArchive("Data/Pack.brz", {{"upper.bmp", "UPPER"}});
    writeArchive("Data/pack.brz", {{"lower.bmp", "lower"}});
    ResourceManager rm;
    rm.scanDataFolder();
    EXPECT_EQ(readResource(rm, "upper.bmp"), "UPPER");
    EXPECT_EQ(readResource(rm, "lower.bmp"), "lower");
    EXPECT_EQ(readResource(rm, "upper.bmp"), "UPPER");
}

TEST_F(DataFolderTest, ALooseFileSwappedForAFifoIsNotOpened) {
    // Scanned as a regular file, then replaced by a FIFO with no writer: an
    // open that waited for one would never return.
    writeFile("Data/notes.txt", "notes");
    ResourceManager rm;
    rm.scanDataFolder();
    const std::string path = root + "/Data/notes.txt";
    // The name must be free first, as mkfifo fails where a file exists. The directory still lists
    // "notes.txt" as scanned, so the kind of file has to be checked when it is opened.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    uint32_t size = 0;
    EXPECT_EQ(rm.open("notes.txt", size, true, true), nullptr);
    MemoryStream bytes(16);
    EXPECT_FALSE(rm.readWhole("notes.txt", bytes, true));
}

TEST_F(DataFolderTest, ReadWholeFillsAMemoryStream) {
    writeArchive("Data/base.brz", {{"strings.txt", "hello"}});
    ResourceManager rm;
    rm.scanDataFolder();
    MemoryStream out(4);
    ASSERT_TRUE(rm.readWhole("strings.txt", out, true));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.size()), "hello");
    EXPECT_FALSE(rm.readWhole("nothing.txt", out, true));
}

// ---------------------------------------------------------------------------
// Existence tests and listing

TEST_F(DataFolderTest, ExistenceTestsAppendTheirExtension) {
    writeArchive("Data/base.brz", {{"bridge.txt", "t"}, {"tank.mdr", "m"}, {"man.mds", "s"}, {"walk.ani", "a"},
                                   {"shot.wav", "w"}, {"grass.bmp", "b"}});
    ResourceManager rm;
    rm.scanDataFolder();
    struct Case {
        bool (ResourceManager::*test)(const std::string&, bool) const;
        const char* name;
        bool expected;
    } cases[] = {
        {&ResourceManager::hasModel, "bridge", true},  // a model text stands in for a model
        {&ResourceManager::hasModel, "tank", true},
        {&ResourceManager::hasModel, "grass", false},
        {&ResourceManager::hasSkinnedModel, "man", true},
        {&ResourceManager::hasSkinnedModel, "bridge", true},
        {&ResourceManager::hasAnimation, "walk", true},
        {&ResourceManager::hasTextFile, "bridge", true},
        {&ResourceManager::hasTextFile, "tank", false},
        {&ResourceManager::hasSound, "shot", true},
        {&ResourceManager::hasBitmap, "grass", true},
        {&ResourceManager::hasBitmap, "grass.bmp", false},
    };
    // The tests add the extension themselves: "grass" is looked up as "grass.bmp", while
    // "grass.bmp" would become "grass.bmp.bmp" and is not found. exists takes the whole name as it
    // stands.
    for (const Case& c : cases) EXPECT_EQ((rm.*c.test)(c.name, true), c.expected) << c.name;
    EXPECT_TRUE(rm.exists("grass.bmp"));
    EXPECT_FALSE(rm.exists("grass"));
}

TEST_F(DataFolderTest, ListingWalksOnePrefix) {
    writeArchive("Data/base.brz", {{"building1 a.mdr", ""}, {"building1 a.txt", ""}, {"building1 b.txt", ""},
                                   {"building2.mdr", ""}, {"wall (1).bmp", ""}, {"wall (2).bmp", ""},
                                   {"wallpaper.bmp", ""}, {"wall [snow].bmp", ""}, {"wall.bmp", ""}});
    ResourceManager rm;
    rm.scanDataFolder();
    Names out;
    rm.listModels("building1", out);
    EXPECT_EQ(out, (Names{"building1 a", "building1 b"}));
    rm.listBitmaps("wall", out);
    // The order is that of the full names with their extension, compared byte by byte: the blank
    // (32) in "wall (1).bmp" comes before the dot (46) in "wall.bmp", and that before the "p"
    // (112) of "wallpaper". Cutting ".bmp" off afterwards leaves "wall" behind "wall [snow]".
    EXPECT_EQ(out, (Names{"wall (1)", "wall (2)", "wall [snow]", "wall", "wallpaper"}))
        << "listing takes every key of the prefix that is longer than the suffix";
    // Candidates are the plain name and the name with a bracketed group; "wall (1)" and
    // "wallpaper" share the prefix but are neither.
    rm.findCandidates(".bmp", "wall", true, out);
    EXPECT_EQ(out, (Names{"wall [snow]", "wall"})) << "byte order: a blank sorts before the dot";
}

// ---------------------------------------------------------------------------
// Variant tags

struct VariantCase {
    Names tags;
    const char* name;
    // When set, the extension is cut from the result, whether or not a variant was found.
    bool strip;
    const char* expected;
};

class VariantTags : public DataFolderTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(VariantTags, ResolveToTheBestVariant) {
    writeArchive("Data/art.brz",
                 {{"tree.bmp", ""}, {"tree [winter].bmp", ""}, {"tree [snow winter].bmp", ""}, {"lamp.bmp", ""},
                  {"lamp [winter].bmp", ""}, {"lamp [night].bmp", ""}, {"tree2 [snow].bmp", ""},
                  {"rock.bmp", ""}, {"rock [].bmp", ""}, {"rock [;].bmp", ""}, {"bush.bmp", ""},
                  {"bush [snow] [winter].bmp", ""}, {"hut [Snow].bmp", ""}, {"hut [snow,autumn].bmp", ""}});
    ResourceManager rm;
    rm.scanDataFolder();
    const VariantCase& c = GetParam();
    rm.addVariantTags(c.tags);
    std::string out;
    rm.resolveName(c.name, out, c.strip);
    EXPECT_EQ(out, c.expected);
}

// A variant qualifies when every tag of its first group is active. With "snow" alone, "tree [snow
// winter]" lacks "winter" and the plain name is kept; with both, it is preferred to "tree
// [winter]". Where "lamp [night]" and "lamp [winter]" both qualify, the tag given first decides.
// Blanks and commas both part the tags of a group. A name the directory does not hold, such as
// "abc.d", comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    ResourceManager, VariantTags,
    ::testing::Values(VariantCase{{"snow", "winter"}, "tree.bmp", false, "tree [snow winter].bmp"},
                      VariantCase{{"winter"}, "tree.bmp", false, "tree [winter].bmp"},
                      VariantCase{{"autumn"}, "tree.bmp", false, "tree.bmp"},
                      VariantCase{{"snow"}, "tree.bmp", false, "tree.bmp"},  // tree2 is no variant of tree
                      VariantCase{{"night", "winter"}, "lamp.bmp", false, "lamp [night].bmp"},
                      VariantCase{{"winter", "night"}, "lamp.bmp", false, "lamp [winter].bmp"},
                      VariantCase{{"snow"}, "rock.bmp", false, "rock.bmp"},  // groups without tags never win
                      VariantCase{{"snow"}, "bush.bmp", false, "bush [snow] [winter].bmp"},
                      VariantCase{{"winter"}, "bush.bmp", false, "bush.bmp"},  // only the first group counts
                      VariantCase{{"snow"}, "hut.bmp", false, "hut.bmp"},      // tags compare case by case
                      VariantCase{{"autumn", "snow"}, "hut.bmp", false, "hut [snow,autumn].bmp"},
                      VariantCase{{"winter"}, "tree.bmp", true, "tree [winter]"},
                      VariantCase{{"autumn"}, "tree.bmp", true, "tree"},
                      VariantCase{{"snow"}, "abc.d", false, "abc.d"},
                      VariantCase{{}, "tree.bmp", false, "tree.bmp"}));

TEST_F(DataFolderTest, OpenGoesThroughVariantsUnlessExact) {
    writeArchive("Data/art.brz", {{"tree.bmp", "plain"}, {"tree [winter].bmp", "wintry"}});
    ResourceManager rm;
    rm.scanDataFolder();
    rm.addVariantTag("winter");
    EXPECT_EQ(readResource(rm, "tree.bmp"), "wintry");
    EXPECT_EQ(readResource(rm, "tree.bmp", true), "plain");
    EXPECT_TRUE(rm.hasBitmap("tree"));
    rm.clearVariantLevels();
    EXPECT_EQ(readResource(rm, "tree.bmp"), "plain");
}

TEST(ResourceManagerTags, LevelsStackAndCopy) {
    ResourceManager rm;
    rm.popVariantLevel();  // nothing to pop: no effect
    EXPECT_EQ(rm.variantLevelCount(), 0u);
    rm.addVariantTags({"b", "c"});
    // The new level starts as a copy of the one below with its own tags put in front, so "a"
    // outranks "b" and "c".
    rm.pushVariantLevelWith({"a"});
    EXPECT_EQ(rm.activeVariantTags(), (Names{"a", "b", "c"}));
    rm.addVariantTag("b");
    EXPECT_EQ(rm.activeVariantTags(), (Names{"a", "b", "c"}));
    rm.pushVariantLevel();
    rm.addVariantTag("d");
    EXPECT_EQ(rm.activeVariantTags(), (Names{"a", "b", "c", "d"}));
    rm.popVariantLevel();
    rm.popVariantLevel();
    EXPECT_EQ(rm.activeVariantTags(), (Names{"b", "c"}));
    rm.clearVariantLevels();
    EXPECT_TRUE(rm.activeVariantTags().empty());
    rm.pushVariantLevel();
    EXPECT_EQ(rm.variantLevelCount(), 1u);
    EXPECT_TRUE(rm.activeVariantTags().empty());
}

// ---------------------------------------------------------------------------
// Bone names

TEST(ResourceManagerBones, NumberedBipedsShareOneSkeleton) {
    ResourceManager rm;
    // 0 means unknown, so real ids start above it. The name "meubipede" is another name for
    // "bip01", as the later check against root shows.
    EXPECT_EQ(rm.boneId("meubipede", false), 0) << "bip01 is not known yet";
    // When creating, the digits after "bip" are changed to 01, so the bone is stored as "bip01
    // head" and skeletons with other numbers get the same ids.
    const int32_t head = rm.boneId("bip03 head", true);
    EXPECT_GT(head, 0);
    EXPECT_EQ(rm.boneId("bip01 head", false), head);
    EXPECT_EQ(rm.boneId("bip03 head", false), 0) << "without create the name is taken as given";
    EXPECT_EQ(rm.boneId("bip01 head", true), head);
    const int32_t root = rm.boneId("bip01", true);
    EXPECT_EQ(root, head + 1) << "ids follow the order names are first met";
    EXPECT_EQ(rm.boneId("meubipede", false), root);
    EXPECT_EQ(rm.boneId("weapon", false), 0);
    const int32_t letters = rm.boneId("bipXY", true);
    EXPECT_EQ(rm.boneId("bipXY", false), letters) << "only digits are renumbered";

    // false starts a new level table and true adds to the current one, so the first bone of a
    // skeleton is given with false and the rest follow with true.
    rm.setBoneLevel("bip01", 0, false);
    rm.setBoneLevel("bip01 head", 4, true);
    rm.setBoneLevel("bip01 head", 6, true);  // the first level stays
    EXPECT_EQ(rm.boneLevel(head), 4);
    EXPECT_EQ(rm.boneLevel(root), 0);
    EXPECT_EQ(rm.boneLevel(999999), 0);
    rm.setBoneLevel("bip01", 1, false);  // a fresh table
    EXPECT_EQ(rm.boneLevel(head), 0);
}

TEST(ResourceManagerBones, AFilesNewNamesAreBoundedAndTakenBackUnlessKept) {
    ResourceManager rm;
    rm.setBoneLevel("bip01", 0, false);
    rm.setBoneLevel("bip01 head", 4, true);
    const int32_t head = rm.boneId("bip01 head", false);
    EXPECT_GT(head, 0) << "the game's bones have their ids from the start";
    const size_t before = rm.boneNameCount();
    {
        // From here until its scope ends the batch counts the new names, and it takes them back at
        // the end unless keep is called. The loop uses up the whole allowance, so the next new
        // name gets 0.
        BoneNameBatch refused(rm);
        for (int i = 0; i < kMaxNewBoneNamesPerFile; ++i) EXPECT_GT(rm.boneId("r" + std::to_string(i), true), 0);
        EXPECT_EQ(rm.boneId("one more", true), 0) << "past the file's allowance";
        EXPECT_EQ(rm.boneId("bip01 head", true), head) << "known names cost nothing";
    }
    EXPECT_EQ(rm.boneNameCount(), before);
    EXPECT_EQ(rm.boneId("r0", false), 0);
    int32_t kept = 0;
    {
        BoneNameBatch file(rm);
        kept = rm.boneId("kept", true);
        file.keep();
    }
    // Ids are handed out as the name count plus one, 0 being unknown. If the refused names had
    // stayed, this id would be higher by kMaxNewBoneNamesPerFile.
    EXPECT_EQ(kept, int32_t(before) + 1) << "the ids the refused file held are given out again";
    EXPECT_EQ(rm.boneId("kept", false), kept);

    // Outside a file the id space itself is the bound: ids stay below 512.
    for (int i = 0; rm.boneNameCount() < size_t(kBoneIdSpace - 1); ++i)
        ASSERT_LT(rm.boneId("fill" + std::to_string(i), true), kBoneIdSpace);
    // With 0 kept for unknown, 511 names use up ids 1 to 511; a new name is then refused while
    // known ones still resolve.
    EXPECT_EQ(rm.boneId("no room", true), 0);
    EXPECT_EQ(rm.boneId("bip01 head", false), head);
    EXPECT_EQ(rm.boneLevel(head), 4);
}

// ---------------------------------------------------------------------------
// Names asked for and not found

TEST_F(DataFolderTest, RecordsMissingNamesOnlyWhenAsked) {
    writeArchive("Data/base.brz", {{"here.bmp", "x"}});
    ResourceManager rm;
    rm.scanDataFolder();
    uint32_t size = 0;
    EXPECT_EQ(rm.open("gone.bmp", size, true, false), nullptr);
    EXPECT_TRUE(rm.missingNames().empty());
    rm.setRecordMissing(true);
    // open gives null for the missing names, so release has to accept null. "gone.bmp" is asked
    // for twice but recorded once, and locate adds its misses to the same list.
    for (const char* name : {"gone.bmp", "here.bmp", "lost.wav", "gone.bmp"}) rm.release(rm.open(name, size, true, false));
    FilePath where;
    EXPECT_FALSE(rm.locate("absent.txt", where));
    EXPECT_EQ(rm.missingNames(), (Names{"gone.bmp", "lost.wav", "absent.txt"}));
    rm.clearMissingNames();
    EXPECT_TRUE(rm.missingNames().empty());
}

// ---------------------------------------------------------------------------
// Animation-clip cache (with stand-in clips)

struct FakeClip {
    bool empty;
};
int liveClips = 0;

// Stands in for the clip reader and ignores the stream. The pointer it returns is a FakeClip in
// disguise, good for passing around and for the fakes below but not for reading as an
// AnimationClip.
AnimationClip* readFake(MemoryStream&, bool, bool, bool, bool) {
    ++liveClips;
    return reinterpret_cast<AnimationClip*>(new FakeClip{false});
}
AnimationClip* makeEmptyFake() {
    ++liveClips;
    return reinterpret_cast<AnimationClip*>(new FakeClip{true});
}
void destroyFake(AnimationClip* c) {
    --liveClips;
    delete reinterpret_cast<FakeClip*>(c);
}
bool isEmptyFake(AnimationClip* c) { return reinterpret_cast<FakeClip*>(c)->empty; }

class ClipCache : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        ResourceManager::setClipHooks({readFake, makeEmptyFake, destroyFake});
        liveClips = 0;
    }
    void TearDown() override {
        // Cleared so that later tests do not get fakes. A manager destroys its cached clips
        // through these hooks, so it must be gone by now, as the ones local to a test body are.
        ResourceManager::setClipHooks({});
        DataFolderTest::TearDown();
    }
};

TEST_F(ClipCache, SharesClipsAndCountsUses) {
    writeArchive("Data/anims.brz", {{"walk.ani", "clip"}});
    {
        ResourceManager rm;
        rm.scanDataFolder();
        AnimationClip* a = rm.getClip("walk", false, true, false, false, false);
        AnimationClip* b = rm.getClip("walk", false, false, false, false, true);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, b);
        EXPECT_EQ(rm.clipUses(a), 2u);
        rm.releaseClip(reinterpret_cast<AnimationClip*>(&rm));  // not cached: nothing happens
        rm.releaseClip(a);
        rm.releaseClip(a);
        EXPECT_EQ(rm.clipUses(a), 0u);
        EXPECT_EQ(liveClips, 1) << "released clips stay cached until purged";
        rm.purgeUnusedClips();
        EXPECT_EQ(liveClips, 0);

        rm.deleteClipsWhenUnused = 1;
        AnimationClip* c = rm.getClip("walk", false, false, false, false, false);
        rm.releaseClip(c);
        EXPECT_EQ(liveClips, 0) << "deleted at the last release while a battle exists";
        // Not released, so the manager's destructor meets a clip still in use and has to delete it
        // too.
        rm.getClip("walk", false, false, false, false, false);
    }
    EXPECT_EQ(liveClips, 0) << "the manager deletes what it caches";
}

TEST_F(ClipCache, MissingClipIsCachedEmptyUntilPurgedAndRescanned) {
    ResourceManager rm;
    rm.scanDataFolder();
    EXPECT_EQ(rm.getClip("run", true, false, false, false, false), nullptr);
    EXPECT_TRUE(rm.clips.empty()) << "nullIfMissing caches nothing";
    AnimationClip* empty = rm.getClip("run", false, false, false, false, false);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(isEmptyFake(empty));
    writeArchive("Data/anims.brz", {{"run.ani", "clip"}});
    rm.scanDataFolder();
    // The rescan now finds "run.ani", but the cache is asked first and still answers with the
    // empty clip. This is its second use, hence the two releases below; a clip in use would
    // survive the purge.
    EXPECT_EQ(rm.getClip("run", false, false, false, false, false), empty);
    rm.releaseClip(empty);
    rm.releaseClip(empty);
    rm.purgeUnusedClips();
    AnimationClip* real = rm.getClip("run", false, false, false, false, false);
    ASSERT_NE(real, nullptr);
    EXPECT_FALSE(isEmptyFake(real));
}

// ---------------------------------------------------------------------------
// Archive directories as outside input

std::string le32(int32_t v) {
    // Lowest byte first, whatever the host's byte order. The cast makes the shift of a negative
    // value well defined: -3 becomes FD FF FF FF.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
}
// A 16-bit length, low byte first, and then the characters: "a.bmp" gives 05 00 and five bytes.
// More than 65535 characters do not fit the field.
std::string str16(const std::string& s) { return std::string{char(s.size() & 0xFF), char(s.size() >> 8)} + s; }
// An offset, the name and a second string, empty here. With an empty name it takes 8 bytes and
// serves as the closing record.
std::string record(int32_t offset, const std::string& name) { return le32(offset) + str16(name) + str16(""); }

struct DirectoryCase {
    const char* what;
    std::string bytes;
    bool ok;
    int32_t count;
    size_t records;
};

TEST(ArchiveDirectory, BadDirectoriesFailCleanly) {
    // A directory of two members: header 8 bytes, records of 4 + 2 + 5 + 2 = 13 and 8 bytes.
    const int32_t dirEnd = 8 + 13 + 13 + 8;
    // A record holds no size; a member ends where the next record's offset starts, and the closing
    // record ends the last. With dirEnd 42, the valid case puts "a.bmp" at 42 to 46, "b.bmp" at 46
    // to 52, and 52 is the file's length.
    auto two = [&](int32_t a, int32_t b, int32_t end) {
        return le32(0) + le32(2) + record(a, "a.bmp") + record(b, "b.bmp") + record(end, "");
    };
    const std::string data(10, 'x');
    // Offsets must lie between 42 and the file's length and must not decrease, so 8, 53 and -1
    // fail. A count of 1000 needs at least 8 bytes a record, more than the file has, while a
    // negative count passes as a directory without members. The name length FF FF claims 65535
    // bytes where 40 follow, and a cut at 40 bytes falls inside the closing record.
    const DirectoryCase cases[] = {
        {"valid", two(dirEnd, dirEnd + 4, dirEnd + 10) + data, true, 2, 3},
        {"empty members are fine", two(dirEnd, dirEnd, dirEnd) , true, 2, 3},
        {"header cut short", le32(0) + "\x01", false, 0, 0},
        {"negative count", le32(0) + le32(-3), true, -3, 0},
        {"count 0 without its closing record", le32(0) + le32(0), true, 0, 0},
        {"count 0 with its closing record", le32(0) + le32(0) + record(16, ""), true, 0, 1},
        {"count larger than the file can hold", le32(0) + le32(1000) + record(0, ""), false, 0, 0},
        {"huge count", le32(0) + le32(0x7FFFFFFF), false, 0, 0},
        {"offsets decrease", two(dirEnd + 4, dirEnd, dirEnd + 10) + data, false, 0, 0},
        {"member inside the directory", two(8, dirEnd + 4, dirEnd + 10) + data, false, 0, 0},
        {"member past the end of the file", two(dirEnd, dirEnd + 4, dirEnd + 11) + data, false, 0, 0},
        {"negative offset", two(-1, dirEnd + 4, dirEnd + 10) + data, false, 0, 0},
        {"name longer than the file", le32(0) + le32(1) + le32(0) + "\xff\xff" + std::string(40, 'p'), false, 0, 0},
        {"records cut short", two(dirEnd, dirEnd + 4, dirEnd + 10).substr(0, 40), false, 0, 0},
    };
    for (const DirectoryCase& c : cases) {
        MemoryStream in(uint32_t(c.bytes.size()));
        in.write(c.bytes.data(), uint32_t(c.bytes.size()));
        in.seek(0, kSeekStart);
        // Stale values to begin with: a failed parse must still set the count to 0 and empty the
        // records.
        int32_t count = 77;
        std::vector<ArchiveRecord> records{{1, "stale"}};
        EXPECT_EQ(parseArchiveDirectory(in, c.bytes.size(), count, records), c.ok) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(records.size(), c.records) << c.what;
    }
}

TEST(ArchiveDirectory, WriterAndReaderAgree) {
    std::string bytes;
    ASSERT_TRUE(buildArchive({{"first.bmp", "12345"}, {"second name.txt", ""}, {"third.wav", "xy"}}, bytes));
    MemoryStream in(uint32_t(bytes.size()));
    in.write(bytes.data(), uint32_t(bytes.size()));
    in.seek(0, kSeekStart);
    int32_t count = 0;
    std::vector<ArchiveRecord> records;
    ASSERT_TRUE(parseArchiveDirectory(in, bytes.size(), count, records));
    ASSERT_EQ(count, 3);
    // One more record than members: the closing one, whose offset is the end of the file and gives
    // the last member its length.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].name, "second name.txt");
    EXPECT_EQ(bytes.substr(size_t(records[0].offset), 5), "12345");
    EXPECT_EQ(records[2].offset, records[1].offset);
    EXPECT_EQ(size_t(records[3].offset), bytes.size());

    std::string out;
    EXPECT_FALSE(buildArchive({{"", "x"}}, out)) << "empty name";
    EXPECT_FALSE(buildArchive({{std::string("a\0b", 3), "x"}}, out)) << "NUL in a name";
    EXPECT_FALSE(buildArchive({{std::string(70000, 'n'), "x"}}, out)) << "name too long";
    // Takes sizes instead of contents, so the limit can be tried without the bytes. Offsets are
    // signed 32-bit numbers, and 2^31 is one past their largest value.
    EXPECT_FALSE(buildArchiveDirectory({"big"}, {uint64_t(1) << 31}, out)) << "past 2 GiB";
}

}  // namespace
