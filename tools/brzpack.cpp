// brzpack: writes a ".brz" data archive.
//
//   brzpack OUT.brz FILE...     each file becomes a member named by its bare file name
//   brzpack OUT.brz FOLDER      every regular file under the folder (recursively)
//
// Members are stored in the order given (files from a folder in case-insensitive
// path order). Two members with one name are refused: the game would only ever
// see the first. The archive is written beside OUT under a temporary name and
// renamed into place, so a failed run leaves no half-written archive.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string path;
    std::string name;
    uint64_t size = 0;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "brzpack: %s\n", message.c_str());
    return 1;
}

bool collectFolder(const fs::path& folder, const fs::path& skip, std::vector<Input>& out) {
    std::error_code ec;
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::error_code sec;
        if (!e.is_regular_file(sec) || e.is_symlink(sec)) continue;
        if (fs::equivalent(e.path(), skip, sec)) continue;
        files.push_back(e.path().string());
    }
    if (ec) return false;
    std::sort(files.begin(), files.end(), lessNoCase);
    for (std::string& f : files) out.push_back({f, fs::path(f).filename().string(), 0});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: brzpack OUT.brz FILE...\n       brzpack OUT.brz FOLDER\n");
        return 2;
    }
    const fs::path outPath = argv[1];
    std::vector<Input> inputs;
    for (int i = 2; i < argc; ++i) {
        std::error_code ec;
        const fs::path p = argv[i];
        if (fs::is_directory(p, ec)) {
            if (!collectFolder(p, outPath, inputs)) return fail("cannot list " + p.string());
        } else if (fs::is_regular_file(p, ec)) {
            inputs.push_back({p.string(), p.filename().string(), 0});
        } else {
            return fail("no such file: " + p.string());
        }
    }

    std::set<std::string> seen;
    std::vector<std::string> names;
    std::vector<uint64_t> sizes;
    for (Input& in : inputs) {
        if (!seen.insert(in.name).second) return fail("two members named \"" + in.name + "\"");
        std::error_code ec;
        in.size = fs::file_size(in.path, ec);
        if (ec) return fail("cannot read " + in.path);
        names.push_back(in.name);
        sizes.push_back(in.size);
    }

    std::string directory;
    if (!buildArchiveDirectory(names, sizes, directory))
        return fail("cannot pack: a name is empty or too long, or the archive passes 2 GiB");

    const fs::path temp = outPath.string() + ".partial";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fail("cannot write " + temp.string());
        out.write(directory.data(), std::streamsize(directory.size()));
        std::vector<char> buffer(1 << 16);
        for (const Input& in : inputs) {
            std::ifstream src(in.path, std::ios::binary);
            uint64_t left = in.size;
            while (src && left > 0) {
                const size_t n = size_t(std::min<uint64_t>(left, buffer.size()));
                src.read(buffer.data(), std::streamsize(n));
                if (size_t(src.gcount()) != n) break;
                out.write(buffer.data(), std::streamsize(n));
                left -= n;
            }
            if (left != 0) {
                out.close();
                std::remove(temp.c_str());
                return fail("file changed while packing: " + in.path);
            }
        }
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return fail("cannot write " + temp.string());
        }
    }
    std::error_code ec;
    fs::rename(temp, outPath, ec);
    if (ec) {
        std::remove(temp.c_str());
        return fail("cannot write " + outPath.string());
    }
    return 0;
}
