#include "ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <string>

ProgressBar::ProgressBar (std::ostream& stream, int barWidth) : out (stream), width (std::max (1, barWidth))
{
}

void ProgressBar::update (double fraction)
{
    const auto percent = static_cast<int> (std::floor (std::clamp (fraction, 0.0, 1.0) * 100.0));
    if (percent != shownPercent)
        draw (percent);
}

void ProgressBar::finish()
{
    if (shownPercent != 100)
        draw (100);
    out << '\n' << std::flush;
}

void ProgressBar::draw (int percent)
{
    const int filled = percent * width / 100;
    out << "\r[" << std::string (static_cast<size_t> (filled), '#')
        << std::string (static_cast<size_t> (width - filled), '.') << "] " << percent << " %" << std::flush;
    shownPercent = percent;
}
