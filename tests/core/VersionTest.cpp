/*
 * Pins the exact version text, without and with the build part.
 */
#include "core/Version.h"

#include <gtest/gtest.h>

TEST(Version, Texts)
{
    EXPECT_EQ(norvik::versionText(), "07.19.09");
    EXPECT_EQ(norvik::versionTextWithBuild(), "07.19.09.0366");
}
