#include "engine/ModulationModel.h"

#include "engine/EngineConstants.h"
#include "engine/vecmath/ScalarMath.h"

#include <algorithm>
#include <cmath>

using EngineConstants::twoPi;

void ModulationModel::prepare() noexcept
{
    current.fill (0.0f);
    flux.fill (0.0f);
    previousField = -1.0f;
    driftPhaseA = 0.0f;
    driftPhaseB = 0.3f;
    mode = -1;
}

void ModulationModel::selectMode (const ModeVoicing& voicing, int newMode) noexcept
{
    if (newMode == mode)
        return;

    for (size_t v = 0; v < static_cast<size_t> (voicing.voiceCount); ++v)
    {
        position[v] = halvane::vecmath::scalar::sin (voicing.startPhase[v] * twoPi);
        velocity[v] = halvane::vecmath::scalar::cos (voicing.startPhase[v] * twoPi);
    }
    mode = newMode;
}

void ModulationModel::buildCouplingInverse (const ModeVoicing& voicing, float induction) noexcept
{
    const int n = voicing.voiceCount;
    const float v = induction * voicing.couplingAmount;

    // [C | I], with C the ring's coupling matrix.
    float m[maxVoices][2 * maxVoices] = {};
    for (int r = 0; r < n; ++r)
    {
        m[r][r] = 1.0f;
        m[r][n + r] = 1.0f;
    }

    if (n == 2)
    {
        // Two oscillators are each other's only neighbour, counted once.
        m[0][1] = v;
        m[1][0] = v;
    }
    else
    {
        for (int r = 0; r < n; ++r)
        {
            m[r][(r + 1) % n] += v;
            m[r][(r - 1 + n) % n] += v;
        }
    }

    // Gauss-Jordan with partial pivoting. C is strictly diagonally dominant, so no pivot is zero.
    const int width = 2 * n;
    for (int j = 0; j < n; ++j)
    {
        int pivot = j;
        for (int r = j + 1; r < n; ++r)
            if (std::abs (m[r][j]) > std::abs (m[pivot][j]))
                pivot = r;

        if (pivot != j)
            for (int col = 0; col < width; ++col)
                std::swap (m[j][col], m[pivot][col]);

        const float divisor = m[j][j];
        for (int col = 0; col < width; ++col)
            m[j][col] = m[j][col] / divisor;

        for (int r = 0; r < n; ++r)
        {
            if (r == j)
                continue;

            const float factor = m[r][j];
            for (int col = 0; col < width; ++col)
                m[r][col] = m[r][col] - factor * m[j][col];
        }
    }

    for (int r = 0; r < n; ++r)
        for (int col = 0; col < n; ++col)
            inverse[static_cast<size_t> (r)][static_cast<size_t> (col)] = m[r][n + col];
}
