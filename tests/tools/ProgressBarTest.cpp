#include "ProgressBar.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
TEST (ProgressBar, DrawsTheFractionInPlace)
{
    std::ostringstream out;
    ProgressBar bar (out, 10);

    bar.update (0.5);
    EXPECT_EQ (out.str(), "\r[#####.....] 50 %");
}

TEST (ProgressBar, RedrawsOnlyWhenThePercentageChanges)
{
    std::ostringstream out;
    ProgressBar bar (out, 10);

    bar.update (0.301);
    const auto once = out.str();
    bar.update (0.305);
    bar.update (0.309);
    EXPECT_EQ (out.str(), once);

    bar.update (0.31);
    EXPECT_EQ (out.str(), once + "\r[###.......] 31 %");
}

TEST (ProgressBar, FinishShowsAllAndEndsTheLine)
{
    std::ostringstream out;
    ProgressBar bar (out, 4);

    bar.update (0.2);
    bar.finish();
    EXPECT_EQ (out.str(), "\r[....] 20 %\r[####] 100 %\n");
}

TEST (ProgressBar, HoldsFractionsOutsideTheRange)
{
    std::ostringstream below, above;
    ProgressBar (below, 4).update (-1.0);
    ProgressBar (above, 4).update (7.0);

    EXPECT_EQ (below.str(), "\r[....] 0 %");
    EXPECT_EQ (above.str(), "\r[####] 100 %");
}
} // namespace
