#include "app/display_size.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "core/io/file_path.h"
#include "app/shell_state.h"

#include "app/options.h"

namespace {
// A file in the user folder. The folder is not made here: the start-up makes it, and
// these files are read before that (a home that cannot be written must not stop the
// game at this point).
std::string userFile(const char* name) {
    FilePath folder;
    if (!userFolderLocation(folder)) return std::string();
    return folder.path + "/" + name;
}
}  // namespace

std::string displaySizePath() { return userFile("display size.txt"); }

void readDisplaySizeFrom(const std::string& path) {
    if (path.empty()) return;
    std::FILE* file = openRegularFile(path, false);
    if (!file) return;
    int values[3];
    int32_t* targets[3] = {&displayWidth, &displayHeight, &displayExtra};
    for (int i = 0; i < 3; ++i) {
        if (std::fscanf(file, "%d", &values[i]) != 1) break;
        *targets[i] = values[i];
    }
    std::fclose(file);
}

namespace {

// A size chosen on the options screen for the next start (none: -1).
int32_t nextStartWidth = -1, nextStartHeight = -1;

}  // namespace

void setDisplaySizeForNextStart(int32_t width, int32_t height) {
    nextStartWidth = width;
    nextStartHeight = height;
}

bool displaySizeForNextStart(int32_t& width, int32_t& height) {
    if (nextStartWidth < 0) return false;
    width = nextStartWidth;
    height = nextStartHeight;
    return true;
}

bool writeDisplaySizeTo(const std::string& path) {
    if (path.empty()) return false;
    std::FILE* file = openRegularFile(path, true);
    if (!file) return false;
    int32_t w = displayWidth, h = displayHeight;
    displaySizeForNextStart(w, h);
    std::fprintf(file, "%d %d %d\n", w, h, displayExtra);
    bool ok = std::fflush(file) == 0;
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

void readDisplaySize() { readDisplaySizeFrom(displaySizePath()); }

void writeDisplaySize() { writeDisplaySizeTo(displaySizePath()); }

void fitDisplaySize(int32_t viewW, int32_t viewH) {
    // A size of zero or below (a damaged file) would leave nothing to render into.
    if (displayWidth <= 0 || displayHeight <= 0 || displayWidth > viewW || displayHeight > viewH) {
        displayWidth = viewW;
        displayHeight = viewH;
    }
}

bool readMultisamplePreference() {
    std::string path = userFile("Preferences.pfc");
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    return readMultisampleFlagFromPreferences(path);
}
