/*
 * Passes whenever the test program builds, links against GoogleTest and starts.
 */
#include <gtest/gtest.h>
TEST(Build, LinksAndRuns) { SUCCEED(); }
