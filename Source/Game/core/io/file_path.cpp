/*
 * Turns FilePath values into absolute paths against one shared base folder and carries out file
 * work on them with POSIX calls. The FilePath services get their target from resolved(), which
 * reads baseFolder, so locateDataFolder has to run before a relative path means a file beside the
 * executable. Streams and C files start from a descriptor that is first checked to be a regular
 * file. Temporaries are created in the target's folder, so a rename can put them in place, and
 * writeFileAtomically relies on this. Failure comes back as false, null, 0 or an empty list.
 */
#include "core/io/file_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/io/stream.h"

// Until locateDataFolder fills this, the path is empty and joinPaths leaves a relative path
// unchanged, so the system takes it against the working directory.
FilePath baseFolder;

namespace {

// Touches only A to Z and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// An empty side adds no separator, so joining never turns a relative name into one that starts
// with "/".
std::string joinPaths(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "/" + b;
}

std::string resolved(const FilePath& path) {
    FilePath out;
    resolveDataPath(path, out);
    return out.path;
}

// Index of the "." that starts the extension of the last path component, or
// npos. Dots that lead the name never start one: ".hidden" and ".." have none.
size_t extensionDot(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot inside a folder name does not count: in "v1.2/readme" the last dot is at 2 and the
    // name starts at 5, so there is no extension.
    if (dot == std::string::npos || dot < nameStart) return std::string::npos;
    // One character other than a dot must stand before the last dot. "..cfg" has only a dot there
    // and gets npos, while ".a.cfg" passes because of the "a".
    for (size_t i = nameStart; i < dot; ++i)
        if (path[i] != '.') return dot;
    return std::string::npos;
}

// Opens with the given flags without ever blocking (a FIFO or a device would
// block open or read), and keeps the descriptor only for a regular file; the
// descriptor is then blocking again. -1 otherwise (errno tells why).
int openRegularDescriptor(const std::string& path, int flags) {
    // The mode 0666 matters only when flags contain O_CREAT, and the umask still reduces it.
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    // The check asks the open descriptor, not the path, so replacing the file under that name in
    // between cannot change the answer. A folder, which O_RDONLY can open, is turned away here
    // too.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, because close may change errno itself.
        errno = EINVAL;
        return -1;
    }
    int current = fcntl(fd, F_GETFL, 0);
    if (current >= 0) fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
    return fd;
}

// The folder part of an absolute or relative path ("." when there is none).
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/a" the part before the slash is empty, which would no longer name the root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// umask(2) returns the old mask only while setting a new one, so reading it takes a second call to
// put it back.
mode_t currentUmask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

// Creates a new uniquely named file "tempfile XXXXXX.tmp" in folder; returns
// its descriptor (or -1) and its path.
int createTempIn(const std::string& folder, std::string& outPath) {
    std::string pattern = joinPaths(folder, "tempfile XXXXXX.tmp");
    // mkstemps writes the chosen characters over the six X, so it needs a writable copy ending in
    // NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The 4 is the length of ".tmp"; the X must stand directly before that suffix, so a change to
    // the pattern's ending has to change this number too.
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) return -1;
    // mkstemp makes the file private; give it the permissions of an ordinary new file.
    fchmod(fd, 0666 & ~currentUmask());
    outPath.assign(name.data());
    return fd;
}

// Works from the deepest folder upwards until it meets one that exists, then creates on the way
// back. With only "/a" present, "/a/b/c" first recurses to make "/a/b" and then makes "c".
bool makeFolderChain(const std::string& path) {
    if (path.empty()) return false;
    struct stat st{};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = folderOf(path);
    if (parent != path && parent != "." && parent != "/" && !makeFolderChain(parent)) return false;
    if (mkdir(path.c_str(), 0777) == 0) return true;
    // Another process may create the folder between the stat and the mkdir; that counts as success
    // as long as a folder is what is there now.
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---- FilePath ----

void FilePath::assign(const std::string& text, bool append, bool folder) {
    if (!append)
        path = text;
    else
        path = joinPaths(path, text);
    isFolder = folder ? 1 : 0;
}

void FilePath::toParent() {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        path.clear();
    else
        path.erase(slash);
    isFolder = 1;
}

bool FilePath::extension3(char out[3]) const {
    if (isFolder) return false;
    size_t dot = extensionDot(path);
    if (dot == std::string::npos) return false;
    // "a.GZ" gives 'g', 'z', NUL and "a.jpeg" gives 'j', 'p', 'e'. A name ending in a dot, such as
    // "a.", still returns true, with three NULs.
    for (size_t i = 0; i < 3; ++i) {
        size_t k = dot + 1 + i;
        out[i] = k < path.size() ? lowerAscii(path[k]) : '\0';
    }
    return true;
}

bool FilePath::appendFileName(const std::string& name) {
    if (!isPlainFileName(name)) return false;
    path = joinPaths(path, name);
    return true;
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The system reads a path only up to its first NUL, so a name holding one would open a
    // different file than the string shows.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// ---- Free path functions ----

void locateDataFolder() {
    char buf[4096];
    // readlink adds no NUL and returns the byte count, so the string is built from that count.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, size_t(n)) : std::string();
    size_t slash = exe.rfind('/');
    // When the link cannot be read, exe is empty and the base becomes the working directory.
    baseFolder.path = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    // An executable directly in the root, such as "/game", leaves nothing before its slash.
    if (baseFolder.path.empty()) baseFolder.path = "/";
    baseFolder.isFolder = 1;
}

void resolveDataPath(const FilePath& in, FilePath& out) {
    // Working on a copy lets in and out be the same object. An empty path resolves to the base
    // folder itself.
    std::string p = in.path;
    if (p.empty() || p[0] != '/') p = joinPaths(baseFolder.path, p);
    out.path = std::move(p);
    out.isFolder = in.isFolder;
}

void fileNameOfPath(const std::string& path, std::string& out, bool keepExtension) {
    size_t slash = path.rfind('/');
    out = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!keepExtension) {
        size_t dot = extensionDot(out);
        if (dot != std::string::npos) out.erase(dot);
    }
}

// "a.tar.gz" with "zip" becomes "a.tar.zip", and ".hidden" with "txt" becomes ".hidden.txt". A
// null extension3 only removes.
void setExtension(std::string& path, const char* extension3) {
    size_t dot = extensionDot(path);
    if (dot != std::string::npos) path.erase(dot);
    if (extension3) {
        path += '.';
        // Reads at most three characters, so a three-character code without a terminating NUL can
        // be passed.
        for (int i = 0; i < 3 && extension3[i] != '\0'; ++i) path += extension3[i];
    }
}

bool acceptAnyFile(const FilePath&) { return true; }

bool lessNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // 30 lies below the space character, so a backslash sorts before printable ASCII. Bytes
        // from 0x80 up are negative as signed values and come before both.
        int ca = a[i] == '\\' ? 30 : int(static_cast<signed char>(lowerAscii(a[i])));
        int cb = b[i] == '\\' ? 30 : int(static_cast<signed char>(lowerAscii(b[i])));
        if (ca != cb) return ca < cb;
    }
    // Equal strings give false, which std::sort requires of its comparison.
    return a.size() < b.size();
}

bool userFolderLocation(FilePath& out) {
    std::string base;
    const char* xdg = getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask, and the home folder is used
    // instead.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        std::string home;
        const char* h = getenv("HOME");
        if (h && h[0] != '\0') {
            home = h;
        } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
            // getpwuid returns storage that a later call may overwrite, so the text is copied at
            // once.
            home = pw->pw_dir;
        }
        if (home.empty()) return false;
        base = home + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Trailing slashes are gone by now, so "/data//" gives one separator; a lone "/" was kept.
    out.path = joinPaths(base, "Brov");
    out.isFolder = 1;
    return true;
}

// The location is found first, so nothing is created without a home folder. When creation fails,
// out still holds the path.
bool userFolderPath(FilePath& out) { return userFolderLocation(out) && makeFolderChain(out.path); }

// ---- File services ----

std::unique_ptr<Stream> openFileStream(const FilePath& path, bool write, bool truncate, bool deleteOnClose) {
    // Without trunc, this mode opens only an existing file. Truncation is left to the stream,
    // after the descriptor check, so O_TRUNC is not among the flags below.
    std::ios::openmode mode = std::ios::in | std::ios::out | std::ios::binary;
    if (truncate) mode |= std::ios::trunc;
    const std::string target = resolved(path);
    // Only a regular file is opened: a FIFO or device in its place would block.
    int fd = openRegularDescriptor(target, O_RDWR | (truncate ? O_CREAT : 0));
    if (fd < 0) return nullptr;
    // The stream opens the very file just checked, through its descriptor.
    auto file = std::make_unique<std::fstream>("/proc/self/fd/" + std::to_string(fd), mode);
    // Opening by path serves systems where /proc is not available. Either way the stream gets its
    // own open file, so closing fd afterwards does not disturb it.
    if (!file->is_open()) file = std::make_unique<std::fstream>(target, mode);
    ::close(fd);
    if (!file->is_open()) return nullptr;
    // The stream owns the file it is given with a path.
    if (write) return std::make_unique<BufferedFileStream>(path, file.release(), deleteOnClose);
    return std::make_unique<FileStream>(path, file.release(), deleteOnClose);
}

std::unique_ptr<Stream> openFileTruncated(const FilePath& path, bool write) {
    return openFileStream(path, write, true, false);
}

std::unique_ptr<Stream> openFile(const FilePath& path, bool write) { return openFileStream(path, write, false, false); }

std::unique_ptr<Stream> makeTempFile(bool write, bool deleteOnClose, FilePath* resultPath) {
    std::string folder = baseFolder.path;
    if (resultPath && !resultPath->path.empty()) {
        // A folder in resultPath is used directly; for a file its parent is taken.
        std::string target = resolved(*resultPath);
        folder = resultPath->isFolder ? target : folderOf(target);
    }
    std::string name;
    int fd = createTempIn(folder, name);
    if (fd < 0) return nullptr;
    close(fd);
    FilePath temp(name, false);
    // The file exists by now, so opening without truncation works and goes through the same
    // regular-file check as other streams.
    std::unique_ptr<Stream> s = openFileStream(temp, write, false, deleteOnClose);
    if (!s) {
        // Without this, a failed open would leave an empty temporary behind.
        unlink(name.c_str());
        return nullptr;
    }
    if (resultPath) *resultPath = temp;
    return s;
}

bool fileExists(const FilePath& path, bool* outIsFolder) {
    struct stat st{};
    // stat follows symbolic links, so a link whose target is gone counts as missing. outIsFolder
    // is then left as the caller set it.
    if (stat(resolved(path).c_str(), &st) != 0) return false;
    if (outIsFolder) *outIsFolder = S_ISDIR(st.st_mode);
    return true;
}

// remove(3) also deletes an empty folder; one with contents fails.
bool removeFile(const FilePath& path) { return remove(resolved(path).c_str()) == 0; }

uint64_t fileSize(const FilePath& path) {
    struct stat st{};
    if (stat(resolved(path).c_str(), &st) != 0) return 0;
    return uint64_t(st.st_size);
}

int64_t fileModificationTime(const FilePath& path) {
    struct stat st{};
    if (stat(resolved(path).c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtime);
}

bool renameFile(const FilePath& from, const FilePath& to, bool replace) {
    std::string src = resolved(from);
    std::string dst = resolved(to);
    if (!replace) {
        // rename(2) would silently destroy an existing target; without replace
        // the target must stay untouched.
        if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
        // Only these two errors mean that the flag is not supported. Others, such as EEXIST for an
        // occupied target, are final.
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without no-replace renames: refuse an existing target.
        struct stat st{};
        // lstat looks at the name itself, so even a link pointing nowhere counts as an occupied
        // target.
        if (lstat(dst.c_str(), &st) == 0) return false;
        return rename(src.c_str(), dst.c_str()) == 0;
    }
    if (rename(src.c_str(), dst.c_str()) == 0) return true;
    if (remove(dst.c_str()) != 0) return false;
    return rename(src.c_str(), dst.c_str()) == 0;
}

bool renameInFolder(const FilePath& path, const std::string& newName, bool replace) {
    if (!isPlainFileName(newName)) return false;
    FilePath target = path;
    size_t slash = target.path.rfind('/');
    std::string parent = slash == std::string::npos ? std::string() : target.path.substr(0, slash);
    target.path = joinPaths(parent, newName);
    return renameFile(path, target, replace);
}

void listFolder(const FilePath& folder, std::vector<FilePath>& out,
                const std::vector<std::array<char, 3>>* extensions, bool lowerCaseNames) {
    out.clear();
    std::string dirPath = resolved(folder);
    DIR* dir = opendir(dirPath.c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        std::string raw = e->d_name;
        if (raw == "." || raw == ".." || raw == ".DS_Store") continue;
        bool isDir = e->d_type == DT_DIR;
        // Some file systems report no type, and a link's own type says nothing about its target.
        // Only these entries cost an extra stat, made with the raw name because lower-casing could
        // name another file.
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st{};
            isDir = stat(joinPaths(dirPath, raw).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        std::string name = raw;
        if (lowerCaseNames)
            for (char& c : name) c = lowerAscii(c);
        // Built on the caller's folder.path, not the resolved one, so listing a relative folder
        // gives relative entries.
        FilePath entry(joinPaths(folder.path, name), isDir);
        if (!isDir && extensions && !extensions->empty()) {
            char ext[3];
            // With a filter in force, a file without an extension is dropped.
            if (!entry.extension3(ext)) continue;
            bool keep = false;
            for (const auto& code : *extensions) {
                // Both sides are lower-cased and NUL stays NUL, so the code {'G', 'Z', NUL}
                // matches "a.gz" but not "a.gzi".
                char want[3] = {lowerAscii(code[0]), lowerAscii(code[1]), lowerAscii(code[2])};
                if (std::memcmp(ext, want, 3) == 0) {
                    keep = true;
                    break;
                }
            }
            if (!keep) continue;
        }
        out.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(out.begin(), out.end(), [](const FilePath& a, const FilePath& b) { return lessNoCase(a.path, b.path); });
}

bool createFolder(const FilePath& path) {
    bool isFolder = false;
    if (fileExists(path, &isFolder)) return isFolder;
    return mkdir(resolved(path).c_str(), 0777) == 0;
}

bool writeFileAtomically(const FilePath& path, const void* data, size_t length) {
    std::string target = resolved(path);
    std::string temp;
    // rename(2) cannot cross file systems, so the temporary has to share the target's folder.
    int fd = createTempIn(folderOf(target), temp);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    size_t left = length;
    bool ok = true;
    // write may accept fewer bytes than asked, so the rest is sent again from where it stopped. A
    // length of 0 skips the loop and produces an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    // Flushing before the rename keeps the target's name from pointing at contents that have not
    // reached the disk after a power cut.
    if (ok && fsync(fd) != 0) ok = false;
    // Runs even after an error so the descriptor is released; some file systems report a failed
    // write only here.
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) unlink(temp.c_str());
    return ok;
}

std::FILE* openRegularFile(const std::string& path, bool write) {
    if (path.empty()) return nullptr;
    // The path is used as given, without baseFolder, so a relative one depends on the working
    // directory. O_TRUNC empties the file here, since fdopen with "w" does not.
    int fd = openRegularDescriptor(path, write ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, write ? "w" : "r");
    // fdopen takes over the descriptor only on success; after a failure it still has to be closed
    // here.
    if (!file) ::close(fd);
    return file;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The setting holds for the whole process. The loop in writeFileAtomically then sees write fail
// and removes its temporary.
void ignoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }
