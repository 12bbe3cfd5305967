// The launch record read back from a journal: a type naming no launchable
// ammunition row, or a point that is no number, is refused.
#include <gtest/gtest.h>

#include <limits>

#include "core/io/stream.h"
#include "weapons/weapon_journal.h"

namespace {

// Checks which launch records the reader accepts. launchOfType builds a plausible record, the test
// spoils one value in it, and readsBack passes it through writeProjectileLaunchBody and
// readProjectileLaunchBody over a memory stream. Only the reader's answer counts.
ProjectileLaunchRecord launchOfType(uint32_t type) {
    ProjectileLaunchRecord r;
    r.time = 1234;
    r.projectileId = 9000;
    r.ammunitionType = type;
    r.firerId = 7;
    r.position = Vec3(10, 20, 1);
    r.velocity = Vec3(700, 0, 5);
    return r;
}

bool readsBack(const ProjectileLaunchRecord& r) {
    MemoryStream s(128);
    writeProjectileLaunchBody(r, s);
    // The stream stands at its end after writing; without this the read would find nothing.
    s.rewind();
    ProjectileLaunchRecord back;
    return readProjectileLaunchBody(back, s);
}

TEST(LaunchRecordRead, TypesAndPointsAreChecked) {
    struct Case {
        ProjectileLaunchRecord record;
        bool reads;
        const char* why;
    };
    // Type 3 is also the accepted case, so the bad number alone can cause the refusal here and in
    // the infinite one.
    ProjectileLaunchRecord nanPoint = launchOfType(3);
    nanPoint.position.x = std::numeric_limits<float>::quiet_NaN();
    ProjectileLaunchRecord infiniteVelocity = launchOfType(3);
    infiniteVelocity.velocity.z = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{launchOfType(3), true, "rifle ball"}, Case{launchOfType(22), true, "75 mm shell"},
                          Case{launchOfType(0), false, "type 0"}, Case{launchOfType(550), false, "past the table"},
                          Case{launchOfType(0xFFFFFFFFu), false, "huge type"}, Case{nanPoint, false, "NaN point"},
                          Case{infiniteVelocity, false, "infinite velocity"}})
        EXPECT_EQ(readsBack(c.record), c.reads) << c.why;
}

}  // namespace
