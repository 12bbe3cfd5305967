// File and folder services: naming files with FilePath, resolving them against
// the base folder, opening them as streams, temporary files, attributes,
// renaming, removing, listing and making folders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

class Stream;

// A path with "/" as separator and a flag telling whether it names a folder.
struct FilePath {
    std::string path;
    uint8_t isFolder = 0;

    FilePath() = default;
    explicit FilePath(std::string text, bool folder = false) : path(std::move(text)), isFolder(folder ? 1 : 0) {}

    // Without append the path becomes text; with append, "/" and text are added
    // (text alone when the path is empty; nothing when text is empty).
    void assign(const std::string& text, bool append, bool isFolder);
    // Cuts the path before its last "/" (empty when it has none); marks it a folder.
    void toParent();
    // False for a folder or a name without an extension ("." only leading the
    // name starts none); otherwise the three characters after the last ".",
    // lower-cased, shorter extensions padded with NUL.
    bool extension3(char out[3]) const;
    // Appends "/" and a single file name that came from a user or a peer. Refuses
    // (returns false, path unchanged) a name that could leave the folder: empty,
    // ".", "..", or containing "/" or a NUL byte.
    bool appendFileName(const std::string& name);
};

// True for a name that stays inside the folder it is joined to: not empty,
// not "." or "..", no "/" and no NUL byte.
bool isPlainFileName(const std::string& name);

// The folder of the executable (the resources folder), marked as a folder.
extern FilePath baseFolder;

// Sets baseFolder to the folder of the running executable (/proc/self/exe).
void locateDataFolder();

// An absolute path (leading "/") is copied unchanged; any other path is joined
// to baseFolder ("/" between them when both are non-empty).
void resolveDataPath(const FilePath& in, FilePath& out);

// The text after the last "/" (the whole path when there is none); without
// keepExtension it is cut before its last ".".
void fileNameOfPath(const std::string& path, std::string& out, bool keepExtension);

// Removes the extension (from the last "." that follows the last "/" and is not
// one of the dots leading the name), then,
// when extension3 is given, appends "." and its (up to) three characters.
void setExtension(std::string& path, const char* extension3);

// The listing filter that admits every file.
bool acceptAnyFile(const FilePath& path);

// Case-insensitive order of file lists: bytes lower-cased and taken as signed,
// "\" counted as 30; a prefix sorts before the longer string.
bool lessNoCase(const std::string& a, const std::string& b);

// The per-user folder: $XDG_DATA_HOME/Brov, or <home>/.local/share/Brov, the
// home folder from HOME or the password database. Creates it (and missing
// parents) with mkdir(2). False when no home folder is known or it cannot be made.
bool userFolderPath(FilePath& out);
// The same folder's path without making anything: for readers that run before the
// folder is set up (false only when no home folder is known).
bool userFolderLocation(FilePath& out);

// ---- File services (the core system's file operations forward to these). ----
// Every path is resolved with resolveDataPath first. The caller owns the
// stream; the file closes when it goes.

// Opens the file for reading and writing (created or emptied with truncate).
// With write a BufferedFileStream is returned, else a FileStream; null on failure.
std::unique_ptr<Stream> openFileStream(const FilePath& path, bool write, bool truncate, bool deleteOnClose);
std::unique_ptr<Stream> openFileTruncated(const FilePath& path, bool write);
// Opens an existing file without truncation; null when it does not exist.
std::unique_ptr<Stream> openFile(const FilePath& path, bool write);

// Makes a new, uniquely named temporary file (mkstemp) and opens it. When
// resultPath is given and names a file, the temporary lies beside it (in the
// same folder, so it can be renamed over it); otherwise it lies in the base
// folder. On success resultPath (when given) receives the temporary's path.
std::unique_ptr<Stream> makeTempFile(bool write, bool deleteOnClose, FilePath* resultPath);

bool fileExists(const FilePath& path, bool* outIsFolder = nullptr);
bool removeFile(const FilePath& path);
uint64_t fileSize(const FilePath& path);             // 0 when missing
int64_t fileModificationTime(const FilePath& path);  // seconds, 0 when missing

bool renameFile(const FilePath& from, const FilePath& to, bool replace);
// Renames within the same folder; a newName that is not a plain file name fails.
bool renameInFolder(const FilePath& path, const std::string& newName, bool replace);

// Lists a folder, sorted by lessNoCase on the paths. extensions: codes of three
// characters each (NUL-padded); an empty list keeps every file. Folders are
// always kept.
void listFolder(const FilePath& folder, std::vector<FilePath>& out,
                const std::vector<std::array<char, 3>>* extensions, bool lowerCaseNames);

// True when the path is a folder afterwards. An existing file gives false.
// Parent folders are not created.
bool createFolder(const FilePath& path);

// Writes a whole file safely: the bytes go to a temporary file beside the
// target, which is then renamed over it, so a failed save leaves the old file
// whole. The temporary is removed on any failure.
bool writeFileAtomically(const FilePath& path, const void* data, size_t length);

// Opens a file of the user folder as a C stream ("r", or "w" creating or
// emptying it) only when it is a regular file; never blocks on a FIFO or device
// put in its place. Null otherwise.
std::FILE* openRegularFile(const std::string& path, bool write);
// Whether the path names a regular file now (a look that never blocks).
bool isRegularFile(const std::string& path);

// Writing past the process's file-size limit then fails with EFBIG, as on a full
// disk, instead of ending the process with SIGXFSZ midway through a save.
void ignoreFileSizeSignal();
