#pragma once

#include <ostream>

/** A one-line text progress bar, redrawn in place with a carriage return. It writes only when the
    shown percentage changes, so a long render costs at most a hundred redraws. */
class ProgressBar
{
public:
    ProgressBar (std::ostream& stream, int barWidth = 40);

    /** Shows the fraction done, 0 to 1. */
    void update (double fraction);

    /** Shows 100 % and ends the line. */
    void finish();

private:
    void draw (int percent);

    std::ostream& out;
    int width;
    int shownPercent = -1;
};
