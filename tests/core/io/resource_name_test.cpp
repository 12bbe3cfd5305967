// Names built from a stem and a part taken from data: a part that steps into
// or out of a folder, or carries control bytes, makes no name.
#include <gtest/gtest.h>

#include <string>

#include "core/io/resource_name.h"

namespace {

TEST(ResourceName, APartThatReachesBesideTheGamesResourcesMakesNoName) {
    struct Case {
        const char* what;
        std::string part;
    };
    const Case bad[] = {
        {"a folder step", "planes/spitfire"},
        {"a leading slash", "/etc/passwd"},
        {"a back slash", "planes\\spitfire"},
        {"a parent step", ".."},
        {"a parent step inside", "a..b"},
        {"a parent step with a folder", "../../home/user/file"},
        {"a NUL byte", std::string("stuka\0x", 7)},
        {"a line break", "stuka\nx"},
        {"a delete byte", "stuka\x7F"},
        {"longer than any name", std::string(kMaxResourceNamePart + 1, 'a')},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(isPlainResourceNamePart(c.part));
        EXPECT_EQ(resourceNameFrom("silhouette ", c.part), "");
        EXPECT_EQ(resourceNameFrom("goaway ", c.part, ".bmp"), "");
    }
}

TEST(ResourceName, APlainPartIsJoinedToTheStemAndTheTail) {
    struct Case {
        std::string part, name;
    };
    const Case good[] = {
        {"spitfire", "silhouette spitfire"},
        {"Ju 87 B-2", "silhouette Ju 87 B-2"},
        {"a.b", "silhouette a.b"},  // one dot is a plain name
        {"", "silhouette "},
        {std::string(kMaxResourceNamePart, 'a'), "silhouette " + std::string(kMaxResourceNamePart, 'a')},
    };
    for (const Case& c : good) {
        EXPECT_TRUE(isPlainResourceNamePart(c.part)) << c.part;
        EXPECT_EQ(resourceNameFrom("silhouette ", c.part), c.name);
    }
    EXPECT_EQ(resourceNameFrom("mini ", "grass", " 2"), "mini grass 2");
}

}  // namespace
