// A small skeleton of clips for the animation tests: clips built from key
// lists, written as ".ani" files into a temporary data folder that a resource
// manager with the real clip reader scans.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/animation/animation_clip.h"
#include "support/temp_folder.h"

namespace animtest {

inline AniTrack track(const std::string& bone, const std::string& parent, std::vector<PositionKey> p,
                      std::vector<RotationKey> r) {
    AniTrack t;
    t.bone = bone;
    t.parent = parent;
    t.positionKeys = std::move(p);
    t.rotationKeys = std::move(r);
    return t;
}

// A track that holds one position and rotation for the whole clip.
inline AniTrack still(const std::string& bone, const std::string& parent, Vec3 at,
                      Quaternion q = Quaternion::identity()) {
    return track(bone, parent, {{0, at}}, {{0, q}});
}

inline std::string bytesOf(const AniFile& f) {
    MemoryStream s(256);
    EXPECT_TRUE(writeAniFile(s, f));
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

inline Quaternion turnZ(float a) { return Quaternion::fromEulerAngles(0.0f, 0.0f, a); }

struct ClipFolder {
    ClipFolder() { installAnimationClipHooks(); }

    void write(const std::string& name, const AniFile& f) {
        std::ofstream out(folder / (name + ".ani"), std::ios::binary);
        out << bytesOf(f);
    }
    void writeRaw(const std::string& name, const std::string& bytes) {
        std::ofstream out(folder / (name + ".ani"), std::ios::binary);
        out << bytes;
    }
    void scan() { resources.rescanFolder(FilePath(temp.path(), true), true); }

    testsupport::TempFolder temp{"brov-anim"};
    std::filesystem::path folder = temp.fsPath();
    ResourceManager resources;
};

// A three-bone chain "fx root" > "fx mid" > "fx tip", each 1 m along +x of its
// parent, every bone turned by `bend` about z at every time; the root travels
// `travel` along x over `lengthMs`.
inline AniFile chainClip(uint32_t lengthMs, float bend, float travel = 0.0f) {
    AniFile f;
    f.lengthMs = lengthMs;
    f.tracks.push_back(track("fx root", "", {{0, Vec3(0, 0, 0)}, {lengthMs, Vec3(travel, 0, 0)}},
                             {{0, turnZ(bend)}}));
    f.tracks.push_back(still("fx mid", "fx root", Vec3(1, 0, 0), turnZ(bend)));
    f.tracks.push_back(still("fx tip", "fx mid", Vec3(1, 0, 0), turnZ(bend)));
    return f;
}

}  // namespace animtest
