/*
 * Tests the path text helpers and the file services against a real disk. The fixture points the
 * global baseFolder at a scratch folder for the length of a test, so a relative path given to a
 * service and the same path under root given to std::filesystem reach one file; tests act through
 * one side and check through the other. Streams are held in inner scopes because their end closes
 * the file, and the checks that follow look it up by name.
 */
#include "core/io/file_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/io/stream.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder that stands in for the resources folder.
class FileServices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.made());
        saved = baseFolder;
        baseFolder = FilePath(root, true);
    }
    void TearDown() override { baseFolder = saved; }
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next call looks for them. The folder part of rel must exist already, as an
    // ofstream makes no folders.
    void put(const std::string& rel, const std::string& content) {
        std::ofstream(root + "/" + rel, std::ios::binary) << content;
    }
    std::string get(const std::string& rel) {
        std::ifstream in(root + "/" + rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> namesIn(const std::string& rel) {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(root + "/" + rel)) names.push_back(e.path().filename().string());
        return names;
    }

    testsupport::TempFolder temp{"brov-files"};
    // Initialised from temp, so it has to stay declared after it: members are built in declaration
    // order.
    const std::string root = temp.path();
    FilePath saved;
};

}  // namespace

TEST(FilePathText, AssignParentExtensionAndNames) {
    FilePath p;
    p.assign("saves", false, true);
    // The second argument appends instead of replacing, with one slash put between the parts; the
    // third becomes isFolder, which now describes the file and no longer the folder it started
    // from.
    p.assign("game.btb", true, false);
    EXPECT_EQ(p.path, "saves/game.btb");
    EXPECT_EQ(p.isFolder, 0);
    FilePath e;
    e.assign("alone", true, false);
    EXPECT_EQ(e.path, "alone");
    p.toParent();
    EXPECT_EQ(p.path, "saves");
    EXPECT_EQ(p.isFolder, 1);
    p.toParent();
    EXPECT_EQ(p.path, "");

    struct Ext {
        FilePath path;
        bool ok;
        // Three raw characters without a terminator, hence the memcmp below. A shorter extension
        // is filled with zero ("Bt" gives b, t, 0) and a longer one is cut ("BTTX" gives b, t, t).
        const char want[3];
    } exts[] = {
        {FilePath("name.Bt"), true, {'b', 't', '\0'}},
        {FilePath("a/b.BTTX"), true, {'b', 't', 't'}},
        {FilePath("x.btt", true), false, {}},
        {FilePath("noext"), false, {}},
        {FilePath("/home/u/.local/share/Brov/saves/noext"), false, {}},  // a dot in a folder is no extension
        // Dots that lead a name never start an extension.
        {FilePath("saves/.bts"), false, {}},
        {FilePath("saves/..bts"), false, {}},
        {FilePath(".hidden"), false, {}},
        {FilePath("saves/.hidden.bts"), true, {'b', 't', 's'}},
    };
    for (const Ext& x : exts) {
        char out[3] = {'?', '?', '?'};
        EXPECT_EQ(x.path.extension3(out), x.ok) << x.path.path;
        if (x.ok) {
            EXPECT_EQ(std::memcmp(out, x.want, 3), 0) << x.path.path;
        }
    }

    struct Name {
        const char* path;
        bool keep;
        const char* want;
    } names[] = {{"a/b/c.txt", true, "c.txt"}, {"a/b/c.txt", false, "c"}, {"plain", false, "plain"},
                 {"a/arch.tar.gz", false, "arch.tar"}, {"a/.hidden", false, ".hidden"},
                 {"a/.hidden.bts", false, ".hidden"}};
    // Without keep, the name loses what follows its last dot, so "arch.tar.gz" gives "arch.tar"; a
    // dot that leads the name does not count, and ".hidden" comes back whole.
    for (const Name& n : names) {
        std::string out;
        fileNameOfPath(n.path, out, n.keep);
        EXPECT_EQ(out, n.want);
    }

    struct SetExt {
        const char* path;
        const char* ext;
        const char* want;
    } sets[] = {{"a/Preferences", "pfc", "a/Preferences.pfc"}, {"a/game.btb", "ema", "a/game.ema"},
                {"dir.d/file", "txt", "dir.d/file.txt"}, {"x.btt", nullptr, "x"},
                {"saves/.hidden", "bts", "saves/.hidden.bts"}, {".", "bts", "..bts"},
                {"saves/.hidden.btb", "ema", "saves/.hidden.ema"}, {"..x", "bts", "..x.bts"}};
    // An old extension is replaced, a missing one added, and a null one removes what is there.
    // Dots that lead a name or belong to a folder are passed over: "." has no extension to
    // replace, so ".bts" is put behind it to give "..bts".
    for (const SetExt& s : sets) {
        std::string p2 = s.path;
        setExtension(p2, s.ext);
        EXPECT_EQ(p2, s.want);
    }
    EXPECT_TRUE(acceptAnyFile(FilePath("anything")));
}

TEST(FilePathText, CaseInsensitiveOrder) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"x\\y", "x-y", true},  // "\" counts 30, below "-" (45)
        {"x-y", "x\\y", false}, {"a", "B", true},  {"B", "a", false}, {"abc", "ABCD", true},
        {"ABCD", "abc", false}, {"Same", "same", false}, {"a b", "a_b", true},
    };
    // Sorting needs a strict order, so names that differ in case alone must not be less than each
    // other. A name that is the start of another comes first, as "abc" does before "ABCD".
    for (const Case& c : cases) EXPECT_EQ(lessNoCase(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(FileServices, ResolvesRelativePathsAgainstTheBaseFolder) {
    FilePath out;
    resolveDataPath(FilePath("Data/a.txt"), out);
    EXPECT_EQ(out.path, root + "/Data/a.txt");
    resolveDataPath(FilePath("/tmp/a.txt", true), out);
    EXPECT_EQ(out.path, "/tmp/a.txt");
    EXPECT_EQ(out.isFolder, 1);
    resolveDataPath(FilePath(""), out);
    EXPECT_EQ(out.path, root);
}

TEST_F(FileServices, UserAndPeerNamesCannotLeaveTheirFolder) {
    for (const char* bad : {"", ".", "..", "../x", "a/b", "/etc/passwd"}) {
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
        FilePath folder("saves", true);
        EXPECT_FALSE(folder.appendFileName(bad)) << bad;
        EXPECT_EQ(folder.path, "saves");
    }
    // The length is passed because the plain constructor would stop at the zero byte and test the
    // good name "a".
    EXPECT_FALSE(isPlainFileName(std::string("a\0b", 3)));
    FilePath folder("saves", true);
    EXPECT_TRUE(folder.appendFileName("..game.btb"));
    EXPECT_EQ(folder.path, "saves/..game.btb");

    fs::create_directory(root + "/saves");
    put("saves/game.btb", "data");
    EXPECT_FALSE(renameInFolder(FilePath("saves/game.btb"), "../escaped.btb", true));
    EXPECT_FALSE(renameInFolder(FilePath("saves/game.btb"), "..", true));
    EXPECT_TRUE(fs::exists(root + "/saves/game.btb"));
    EXPECT_TRUE(renameInFolder(FilePath("saves/game.btb"), "renamed.btb", false));
    EXPECT_EQ(get("saves/renamed.btb"), "data");
}

TEST_F(FileServices, OpenReadWriteAndAttributes) {
    EXPECT_EQ(openFile(FilePath("missing.bin"), false), nullptr);
    {
        std::unique_ptr<Stream> s(openFileTruncated(FilePath("new.bin"), true));
        ASSERT_NE(s, nullptr);
        s->write("hello", 5);
    }
    EXPECT_EQ(get("new.bin"), "hello");
    {
        std::unique_ptr<Stream> s(openFile(FilePath("new.bin"), false));
        ASSERT_NE(s, nullptr);
        char buf[5] = {};
        s->read(buf, 5);
        EXPECT_EQ(std::string(buf, 5), "hello");
    }
    bool isFolder = true;
    EXPECT_TRUE(fileExists(FilePath("new.bin"), &isFolder));
    EXPECT_FALSE(isFolder);
    EXPECT_TRUE(fileExists(FilePath(""), &isFolder));
    EXPECT_TRUE(isFolder);
    EXPECT_EQ(fileSize(FilePath("new.bin")), 5u);
    EXPECT_GT(fileModificationTime(FilePath("new.bin")), 0);
    EXPECT_EQ(fileSize(FilePath("missing.bin")), 0u);
    EXPECT_EQ(fileModificationTime(FilePath("missing.bin")), 0);

    // Sizes beyond 4 GiB are reported whole (a sparse file costs no space).
    int fd = open((root + "/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The cast comes before the shift because 5 << 30 does not fit an int. The size is 5368709120;
    // kept in 32 bits it would come back as 1073741824.
    ASSERT_EQ(ftruncate(fd, off_t(5) << 30), 0);
    close(fd);
    EXPECT_EQ(fileSize(FilePath(root + "/big.bin")), uint64_t(5) << 30);

    EXPECT_TRUE(removeFile(FilePath("new.bin")));
    EXPECT_FALSE(removeFile(FilePath("new.bin")));
}

TEST_F(FileServices, TemporaryFilesLieBesideTheirTarget) {
    fs::create_directory(root + "/saves");
    FilePath where("saves/final.btb");
    {
        // where goes in as the target and comes back as the full path of the temporary file.
        // Sharing the target's folder keeps both on one file system, which a later rename over the
        // target needs.
        std::unique_ptr<Stream> s(makeTempFile(true, false, &where));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(fs::path(where.path).parent_path(), fs::path(root + "/saves"));
        EXPECT_EQ(where.isFolder, 0);
        s->write("x", 1);
    }
    EXPECT_EQ(fileSize(where), 1u);
    FilePath gone("saves/other.btb");
    {
        std::unique_ptr<Stream> s(makeTempFile(true, true, &gone));
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(fs::exists(gone.path));
    }
    EXPECT_FALSE(fs::exists(gone.path)) << "deleteOnClose removes the file";
    {
        std::unique_ptr<Stream> s(makeTempFile(false, true, nullptr));
        ASSERT_NE(s, nullptr);
        // The two entries are "saves" and the open temporary, so the file has a visible name while
        // its stream lives.
        EXPECT_EQ(namesIn("").size(), 2u) << "without a target it lies in the base folder";
    }
    FilePath nowhere("no such folder/final.btb");
    EXPECT_EQ(makeTempFile(true, true, &nowhere), nullptr);
    EXPECT_EQ(nowhere.path, "no such folder/final.btb");
}

TEST_F(FileServices, RenameReplacesOnlyWhenAsked) {
    put("a.txt", "A");
    put("b.txt", "B");
    EXPECT_FALSE(renameFile(FilePath("a.txt"), FilePath("b.txt"), false));
    EXPECT_EQ(get("a.txt"), "A");
    EXPECT_EQ(get("b.txt"), "B");
    EXPECT_TRUE(renameFile(FilePath("a.txt"), FilePath("b.txt"), true));
    EXPECT_EQ(get("b.txt"), "A");
    EXPECT_FALSE(fs::exists(root + "/a.txt"));
    EXPECT_TRUE(renameFile(FilePath("b.txt"), FilePath("c.txt"), false));
    EXPECT_FALSE(renameFile(FilePath("missing"), FilePath("d.txt"), true));
}

TEST_F(FileServices, ListingFiltersAndSortsWithoutCase) {
    fs::create_directory(root + "/list");
    fs::create_directory(root + "/list/Sub.dir");
    for (const char* n : {"b.btt", "A.BTT", "c.ema", "noext", ".DS_Store", "x\\y.btt", "x-y.btt"}) put(std::string("list/") + n, "");
    // The old entry must vanish: listFolder replaces what the vector holds, even for a missing
    // folder.
    std::vector<FilePath> out{FilePath("stale")};
    std::vector<std::array<char, 3>> btt{{'b', 't', 't'}};
    listFolder(FilePath("list", true), out, &btt, true);
    std::vector<std::string> paths;
    for (auto& f : out) paths.push_back(f.path + (f.isFolder ? "/" : ""));
    // The filter ignores case, since "btt" lets "A.BTT" through, and does not apply to folders, so
    // "Sub.dir" stays. ".DS_Store" is left out here and also below, where no filter is given. The
    // last argument lower-cases the names.
    EXPECT_EQ(paths, (std::vector<std::string>{"list/a.btt", "list/b.btt", "list/sub.dir/", "list/x\\y.btt",
                                               "list/x-y.btt"}));
    listFolder(FilePath("list", true), out, nullptr, false);
    paths.clear();
    for (auto& f : out) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"list/A.BTT", "list/b.btt", "list/c.ema", "list/noext", "list/Sub.dir",
                                               "list/x\\y.btt", "list/x-y.btt"}));
    listFolder(FilePath("missing", true), out, nullptr, false);
    EXPECT_TRUE(out.empty());
}

TEST_F(FileServices, FoldersAreMadeWithoutAShell) {
    EXPECT_TRUE(createFolder(FilePath("made", true)));
    EXPECT_TRUE(fs::is_directory(root + "/made"));
    EXPECT_TRUE(createFolder(FilePath("made", true))) << "an existing folder is fine";
    put("file", "");
    EXPECT_FALSE(createFolder(FilePath("file", true)));
    EXPECT_FALSE(createFolder(FilePath("missing/child", true))) << "parents are not made";
    // Shell metacharacters are just characters of the name.
    std::string odd = "q\"; touch pwned; echo \"$(id)";
    EXPECT_TRUE(createFolder(FilePath(odd, true)));
    EXPECT_TRUE(fs::is_directory(root + "/" + odd));
    // Had the name passed through a shell, its "touch pwned" would have run in the working
    // directory, hence a look there as well as in the base folder.
    EXPECT_FALSE(fs::exists(root + "/pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(FileServices, AtomicWritesReplaceWholeOrNotAtAll) {
    put("prefs", "old contents");
    // The new text is shorter than the old: writing over the old bytes in place would leave "new
    // contents".
    EXPECT_TRUE(writeFileAtomically(FilePath("prefs"), "new", 3));
    EXPECT_EQ(get("prefs"), "new");
    // A target that cannot be replaced (a folder) fails and leaves no temporary behind.
    fs::create_directory(root + "/blocked");
    put("blocked/inside", "keep");
    EXPECT_FALSE(writeFileAtomically(FilePath("blocked"), "zzz", 3));
    EXPECT_EQ(get("blocked/inside"), "keep");
    EXPECT_FALSE(writeFileAtomically(FilePath("no folder/prefs"), "zzz", 3));
    // Exactly these two names show that neither failed write left a temporary file or made the
    // missing folder.
    std::vector<std::string> names = namesIn("");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blocked", "prefs"}));
}

TEST_F(FileServices, UserFolderFollowsXdgDataHome) {
    const char* oldXdg = getenv("XDG_DATA_HOME");
    const char* oldHome = getenv("HOME");
    // Copied because setenv may invalidate what getenv returned; from here on the old pointers are
    // tested for null and not read.
    std::string keepXdg = oldXdg ? oldXdg : "", keepHome = oldHome ? oldHome : "";

    // Neither "xdg" nor "deep" exists yet, so userFolderPath has to make the parents too, which
    // createFolder does not do.
    setenv("XDG_DATA_HOME", (root + "/xdg/deep").c_str(), 1);
    FilePath user;
    ASSERT_TRUE(userFolderPath(user));
    EXPECT_EQ(user.path, root + "/xdg/deep/Brov");
    EXPECT_TRUE(fs::is_directory(user.path));
    EXPECT_EQ(user.isFolder, 1);

    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", (root + "/home").c_str(), 1);
    ASSERT_TRUE(userFolderPath(user));
    EXPECT_EQ(user.path, root + "/home/.local/share/Brov");
    EXPECT_TRUE(fs::is_directory(user.path));

    // A variable that was not set is removed again, not left as an empty string.
    if (oldXdg) setenv("XDG_DATA_HOME", keepXdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    if (oldHome) setenv("HOME", keepHome.c_str(), 1); else unsetenv("HOME");
}

TEST(DataFolder, IsTheFolderOfTheExecutable) {
    FilePath saved = baseFolder;
    locateDataFolder();
    char buf[4096];
    // readlink adds no terminator, so the path is cut from the buffer by the returned length,
    // which must be positive before it is cast to size_t.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(baseFolder.path, fs::path(std::string(buf, size_t(n))).parent_path().string());
    EXPECT_EQ(baseFolder.isFolder, 1);
    baseFolder = saved;
}
