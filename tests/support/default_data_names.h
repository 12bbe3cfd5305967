// Names the game loads from the default data outside the start-up, so that the
// data tests can read them back and the start-up's miss-list check can ask for
// them: the water's TGA maps and the ground decal textures.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

inline const std::vector<std::string>& waterMapFiles() {
    static const std::vector<std::string> names = {"w_normalmap.tga", "dudv_map.tga", "foam.tga"};
    return names;
}

// The decal textures the map's overlay catalogue lays (kind name followed by the
// overlay's letter) and the crater mark.
inline const std::vector<std::string>& groundDecalTextures() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        const struct {
            const char* kind;
            const char* letters;
        } kinds[] = {{"paved road 1", "abcdefghi"}, {"paved road 2", "abcdefghi"}, {"highway 3", "abcdefghij"},
                     {"railroad ", "abcejhk"},      {"stream ", "abclejmhk"}};
        for (const auto& k : kinds)
            for (const char* l = k.letters; *l; ++l) out.push_back(std::string(k.kind) + *l);
        out.push_back("crater");
        return out;
    }();
    return names;
}

}  // namespace testsupport
