// A throw-away folder for a test: made under /tmp with a unique name when the
// object is made, removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/io/file_path.h"

namespace testsupport {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "brov-test") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // False when no folder could be made (path() is then empty).
    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::filesystem::path fsPath() const { return path_; }
    // A path inside the folder.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// A temporary folder with a "Data" folder inside, made the base folder (where
// the game finds its resources) for the object's lifetime.
class TempDataFolder : public TempFolder {
public:
    explicit TempDataFolder(const std::string& prefix = "brov-data") : TempFolder(prefix), savedBase_(baseFolder) {
        if (!made()) return;
        std::filesystem::create_directories(path() + "/Data");
        baseFolder = FilePath(path(), true);
    }
    ~TempDataFolder() { baseFolder = savedBase_; }

private:
    FilePath savedBase_;
};

}  // namespace testsupport
