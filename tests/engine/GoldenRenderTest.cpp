#include "GoldenScenario.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class GoldenRender : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

// Speed work must never change a sample: the engine reproduces the committed renders exactly.
TEST_P (GoldenRender, ReproducesTheCommittedRenderBitForBit)
{
    const auto [mode, channels] = GetParam();
    const auto file = juce::File (HALVANE_TEST_DATA_DIR)
                          .getChildFile ("golden")
                          .getChildFile (goldenFileName (mode, channels));
    juce::MemoryBlock expected;
    ASSERT_TRUE (file.loadFileAsData (expected)) << file.getFullPathName();

    const auto actual = toRawSamples (renderGoldenScenario (mode, channels));
    ASSERT_EQ (actual.getSize(), expected.getSize());

    const auto* a = static_cast<const float*> (actual.getData());
    const auto* e = static_cast<const float*> (expected.getData());
    const size_t count = actual.getSize() / sizeof (float);
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ (std::memcmp (a + i, e + i, sizeof (float)), 0)
            << "sample " << i << ": " << a[i] << " != " << e[i];
}

INSTANTIATE_TEST_SUITE_P (ModesAndLayouts, GoldenRender,
                          ::testing::Combine (::testing::Values (0, 1, 2), ::testing::Values (1, 2)));
} // namespace
