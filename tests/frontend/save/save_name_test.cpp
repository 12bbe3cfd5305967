// The name the save window proposes.
#include "frontend/save/save_name.h"

#include <gtest/gtest.h>

namespace {

TEST(SaveName, TrailingNumber) {
    // A value that none of the calls should return, so the first check on start proves that it was
    // written.
    size_t start = 99;
    EXPECT_EQ(trailingNumber("Hill 12", &start), 12);
    EXPECT_EQ(start, 5u);
    // Without trailing digits the number is 0 and start is the length of the name, the place where
    // a number would be appended.
    EXPECT_EQ(trailingNumber("Ambush", &start), 0);
    EXPECT_EQ(start, 6u);
    EXPECT_EQ(trailingNumber("1944", &start), 1944);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(trailingNumber("", &start), 0);
    EXPECT_EQ(start, 0u);
    // Nine digits are at most 999999999, which still fits a signed 32-bit integer.
    EXPECT_EQ(trailingNumber("x123456789012345", &start), 789012345) << "long runs count by their last nine digits";
}

TEST(SaveName, Proposals) {
    std::vector<std::string> upTo999;
    // These names are not padded, yet "Hill 1" must block "Hill 001", so saved numbers are
    // compared by value. With 1 to 999 taken the search reaches 1000, which simply grows to four
    // digits.
    for (int i = 1; i <= 999; ++i) upTo999.push_back("Hill " + std::to_string(i));
    struct Case {
        const char* name;
        std::vector<std::string> saved;
        const char* proposal;
    } cases[] = {
        {"Hill 12", {}, "Hill 013"},
        {"Hill 12", {"Hill 013", "hill 014"}, "Hill 015"},
        {"Hill 12", {"Hill 013", "Hill 015"}, "Hill 014"},
        {"Ambush", {}, "Ambush 001"},
        {"Ambush ", {}, "Ambush 001"},
        {"1944", {}, "1944"},
        {"7", {}, "007"},
        {"Hill 0", upTo999, "Hill 1000"},
        {"", {}, ""},
    };
    // The first free number after the name's own wins, so a gap at 014 is filled although 015 is
    // taken. A name made only of digits is padded to three places but not counted on: "7" gives
    // "007" and "1944" stays as it is.
    for (const Case& c : cases) EXPECT_EQ(proposeSaveName(c.name, c.saved), c.proposal) << c.name;
}

}  // namespace
