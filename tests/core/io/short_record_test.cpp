// The fixed-size records of the maths types: a record cut short anywhere is
// rejected and leaves the value as it was; the whole record reads back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/io/stream.h"
#include "core/math/vec3.h"

namespace {

struct RecordCase {
    const char* name;
    std::uint32_t size;
    std::function<void(Stream&)> write;
    // Reads into a value that starts as a known sentinel; true when the read
    // succeeded; unchanged tells whether the value is still the sentinel.
    std::function<bool(Stream&, bool& unchanged)> read;
};

std::vector<RecordCase> recordCases() {
    return {
        {"matrix", 48,
         [](Stream& s) {
             Matrix4x3 m;
             for (int i = 0; i < 12; ++i) m.m[i] = 0.25f * i + 1.0f;
             m.write(s);
         },
         [](Stream& s, bool& unchanged) {
             Matrix4x3 m;
             for (float& v : m.m) v = 7.0f;
             const bool ok = m.read(s);
             unchanged = true;
             for (float v : m.m) unchanged = unchanged && v == 7.0f;
             return ok;
         }},
        {"rotation", 5, [](Stream& s) { Quaternion::fromAxisAngle(Vec3(0, 0, 1), 1.0f).write(s); },
         [](Stream& s, bool& unchanged) {
             const Quaternion sentinel(0.5f, 0.5f, 0.5f, 0.5f);
             Quaternion q = sentinel;
             const bool ok = q.read(s);
             unchanged = q == sentinel;
             return ok;
         }},
        {"packed direction", 4, [](Stream& s) { Vec3(0, 1, 0).writePackedDirection(s); },
         [](Stream& s, bool& unchanged) {
             const Vec3 sentinel(3, 4, 5);
             Vec3 v = sentinel;
             const bool ok = v.readPackedDirection(s);
             unchanged = v == sentinel;
             return ok;
         }},
    };
}

}  // namespace

TEST(ShortRecords, CutAnywhereIsRejectedAndChangesNothing) {
    for (const RecordCase& c : recordCases()) {
        MemoryStream full(64);
        c.write(full);
        ASSERT_EQ(full.size(), c.size) << c.name;
        for (std::uint32_t cut = 0; cut < c.size; ++cut) {
            MemoryStream s(64);
            s.write(full.data(), cut);
            s.rewind();
            bool unchanged = false;
            EXPECT_FALSE(c.read(s, unchanged)) << c.name << " cut to " << cut;
            EXPECT_TRUE(unchanged) << c.name << " cut to " << cut;
        }
        full.rewind();
        bool unchanged = true;
        EXPECT_TRUE(c.read(full, unchanged)) << c.name;
        EXPECT_FALSE(unchanged) << c.name;
    }
}
