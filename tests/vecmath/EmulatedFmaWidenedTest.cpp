// The emulated forms are the x86-64 engine's: other processors fuse with their own instruction.
#if defined(__x86_64__) || defined(_M_X64)

#include "engine/vecmath/EmulatedFma.h"
#include "engine/vecmath/SimdSse2.h"
#include "engine/vecmath/WidenedMulAdd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

namespace
{
uint64_t widenedTestBits (double x)
{
    uint64_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

using halvane::vecmath::EmulatedFmaSse2;
using halvane::vecmath::Sse2;

// The kernels reach the cheaper entries only through these: a detection that failed would fall
// back to the plain multiply-add, giving the same bits at the old cost. (The argument's type is
// deduced, as at the kernels' call sites: a vector type written as a template argument loses its
// attributes, which GCC warns of.)
template <class Form, class T>
constexpr bool hasBothEntries (T)
{
    return halvane::vecmath::HasWidenedMulAdd<Form, T>::value &&
           halvane::vecmath::HasMulAddOntoLarger<Form, T>::value;
}
static_assert (hasBothEntries<halvane::vecmath::EmulatedFma> (0.0));
static_assert (hasBothEntries<Sse2> (Sse2::D{}));
template <class Form, class T>
constexpr bool hasReductionEntries (T)
{
    return halvane::vecmath::HasWidenedOntoLarger<Form, T>::value &&
           halvane::vecmath::HasWidenedExactHead<Form, T>::value;
}
static_assert (hasReductionEntries<halvane::vecmath::EmulatedFma> (0.0));
static_assert (hasReductionEntries<Sse2> (Sse2::D{}));

// The multiply-add whose second factor is a float widened (or a small integer), scalar and in each
// form the SSE2 pack gives the kernels, against the correctly rounded one of the C library: on
// random triples, on addends that cancel the product to its rounding error or to a few bits, on the
// rounding shift the kernels add, and on results on or beside a tie between two doubles.
TEST (EmulatedFmaWidened, RoundsOnceLikeTheFusedInstruction)
{
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    std::uniform_int_distribution<int> exponent (-80, 80), coin (0, 1), quadrant (-80, 80);
    const auto any = [&]
    { return std::ldexp (mantissa (random), exponent (random)) * (coin (random) != 0 ? -1.0 : 1.0); };

    uint64_t cases = 0, failures = 0;
    const auto check = [&] (double a, double narrow, double c)
    {
        ++cases;
        const double fused = std::fma (a, narrow, c);
        const double scalarResult = halvane::vecmath::EmulatedFma::mulAddWidened (a, narrow, c);
        // Each pack entry's two lanes: this triple and the same with the addend's sign turned.
        const __m128d as = _mm_set_pd (a, a), narrows = _mm_set_pd (narrow, narrow), cs = _mm_set_pd (-c, c);
        double plain[2], negated[2], subtracted[2];
        _mm_storeu_pd (plain, EmulatedFmaSse2::mulAddWidened (as, narrows, cs));
        _mm_storeu_pd (negated, Sse2::negMulAddWidened (as, narrows, cs));
        _mm_storeu_pd (subtracted, Sse2::mulSubWidened (as, narrows, cs));
        const struct
        {
            const char* form;
            double got, expected;
        } results[] = {
            {"scalar", scalarResult, fused},
            {"lanes", plain[0], fused},
            {"lanes, addend negated", plain[1], std::fma (a, narrow, -c)},
            {"negated product", negated[0], std::fma (-a, narrow, c)},
            {"negated product, addend negated", negated[1], std::fma (-a, narrow, -c)},
            {"subtracted", subtracted[0], std::fma (a, narrow, -c)},
            {"subtracted, addend negated", subtracted[1], std::fma (a, narrow, c)},
        };
        for (const auto& r : results)
            if (widenedTestBits (r.got) != widenedTestBits (r.expected) && ++failures <= 5)
                ADD_FAILURE() << r.form << ": " << std::hexfloat << a << " * " << narrow << " + " << c
                              << ": fused " << r.expected << ", emulated " << r.got;
    };

    for (int i = 0; i < 1'000'000; ++i)
    {
        const double a = any();
        const double narrow = static_cast<float> (any());
        check (a, narrow, any());
        check (a, narrow, -a * narrow);                                 // the product's rounding error
        check (a, narrow, -a * narrow * (1.0 + std::ldexp (1.0, -40))); // a few bits
        check (a, narrow, std::ldexp (1.5, 52));                        // rounded to an integer
        check (a, static_cast<double> (quadrant (random)), static_cast<float> (any())); // a reduction
        const double product = a * narrow;
        const double halfUlp =
            std::ldexp (std::nextafter (std::abs (product), INFINITY) - std::abs (product), -1);
        check (a, narrow, halfUlp);
        check (a, narrow, -halfUlp);
        check (a, narrow, std::nextafter (halfUlp, 0.0));
    }
    for (const double zero : {0.0, -0.0})
    {
        check (zero, 3.0, -0.0);
        check (3.0, zero, 0.0);
        check (2.0, 3.0, zero);
        check (3.0, -2.0, 6.0);
    }
    EXPECT_EQ (failures, 0u) << "of " << cases;
}
// The multiply-add onto an addend larger than the product, scalar and two lanes at a time, against
// the C library's: random triples with the product's magnitude below the addend's, addends that
// cancel the product to a few bits from just above it, the polynomial steps' own sizes, and sums on
// or beside a tie. The entry that looks for a much larger addend at run time on the same triples.
TEST (EmulatedFmaOntoLarger, RoundsOnceLikeTheFusedInstruction)
{
    std::mt19937_64 random (13), farRandom (23);
    std::uniform_int_distribution<int> farGap (3, 60);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0), small (-0.5, 0.5);
    std::uniform_int_distribution<int> exponent (-80, 80), gap (1, 60), coin (0, 1);
    const auto sign = [&] { return coin (random) != 0 ? -1.0 : 1.0; };
    const auto any = [&] { return std::ldexp (mantissa (random), exponent (random)) * sign(); };

    uint64_t cases = 0, failures = 0;
    const auto check = [&] (double a, double b, double c)
    {
        if (!(std::abs (a * b) < std::abs (c)))
            return; // outside what the entry is for
        ++cases;
        const double fused = std::fma (a, b, c);
        const double scalarResult = halvane::vecmath::EmulatedFma::mulAddOntoLarger (a, b, c);
        double lanes[2];
        _mm_storeu_pd (lanes,
                       Sse2::mulAddOntoLarger (_mm_set_pd (-a, a), _mm_set_pd (b, b), _mm_set_pd (c, c)));
        // The entry that looks for a much larger addend at run time: lane 1 with one far larger
        // than its product, so that the lanes may take different ways.
        const double farAddend = std::ldexp (c, farGap (farRandom));
        double often[2];
        _mm_storeu_pd (often, Sse2::mulAddOntoLargerOftenMuchLarger (_mm_set1_pd (a), _mm_set1_pd (b),
                                                                     _mm_set_pd (farAddend, c)));
        const double scalarOften = halvane::vecmath::EmulatedFma::mulAddOntoLargerOftenMuchLarger (a, b, c);
        const bool ok = widenedTestBits (scalarResult) == widenedTestBits (fused) &&
                        widenedTestBits (lanes[0]) == widenedTestBits (fused) &&
                        widenedTestBits (lanes[1]) == widenedTestBits (std::fma (-a, b, c)) &&
                        widenedTestBits (scalarOften) == widenedTestBits (fused) &&
                        widenedTestBits (often[0]) == widenedTestBits (fused) &&
                        widenedTestBits (often[1]) == widenedTestBits (std::fma (a, b, farAddend));
        if (!ok && ++failures <= 5)
            ADD_FAILURE() << std::hexfloat << a << " * " << b << " + " << c << ": fused " << fused
                          << ", emulated " << scalarResult << ", lanes " << lanes[0] << " " << lanes[1]
                          << ", often much larger " << scalarOften << ", lanes " << often[0] << " (and "
                          << often[1] << " for " << farAddend << ")";
    };

    for (int i = 0; i < 1'000'000; ++i)
    {
        const double a = any(), b = any();
        const double product = a * b;
        check (a, b, std::ldexp (product, gap (random)) * sign());          // a larger addend, either sign
        check (a, b, -product * (1.0 + std::ldexp (1.0, -40)));             // cancels to a few bits
        check (a, b, -std::nextafter (product, 2.0 * product));             // cancels to the last bits
        check (0x1.ebfce50fac4f3p-3, std::ldexp (small (random), -5), 1.0); // a polynomial step
        // the product plus a power of two just above it: the tie against its last bit and beside it
        const double power = std::ldexp (1.0, std::ilogb (product) + 1) * sign();
        check (a, b, power);
        check (a, b, std::nextafter (power, 0.0));
        check (a, b, std::nextafter (power, 2.0 * power));
        // c with an odd last bit plus a product just short of half its ulp: c plus the rounded
        // product is a tie, which the product's error alone decides (a rounding of the low parts
        // to nearest would round the tie to even).
        double c = any();
        uint64_t cBits;
        std::memcpy (&cBits, &c, sizeof cBits);
        cBits |= 1u;
        std::memcpy (&c, &cBits, sizeof c);
        const double halfUlp = std::ldexp (std::nextafter (std::abs (c), INFINITY) - std::abs (c), -1);
        const double up = 1.0 + std::ldexp (1.0, -27), down = 1.0 - std::ldexp (1.0, -27);
        check (up, halfUlp * down, c);
        check (up, -halfUlp * down, c);
        check (down, halfUlp * up, c);
        // c a power of two less a product just over a quarter of its ulp: the tie below it, where
        // the spacing halves.
        const double power2 = std::ldexp (1.0, exponent (random)) * sign();
        const double quarterUlp =
            std::ldexp (std::nextafter (std::abs (power2), INFINITY) - std::abs (power2), -2);
        check (up, -std::copysign (quarterUlp, power2) * down, power2);
        check (down, -std::copysign (quarterUlp, power2) * up, power2);
    }
    EXPECT_GT (cases, 5'000'000u);
    EXPECT_EQ (failures, 0u) << "of " << cases;
}

// The multiply-add onto an addend at least eight times the product, which takes the product's error
// only where the sum lands on a midpoint, scalar and two lanes at a time, plain and with a narrow
// second factor, against the C library's. Each kind of case aims at a way the shortcut could go
// wrong: sums on a midpoint that the product's error must push off (either side, below a power of
// two where the spacing halves), midpoints the exact product leaves a tie, sums a hair from one,
// errors of exactly zero, and the steps' own sizes in the kernels.
TEST (EmulatedFmaOntoMuchLarger, RoundsOnceLikeTheFusedInstruction)
{
    using halvane::vecmath::EmulatedFma;
    std::mt19937_64 random (19);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0), unit (0.0, 1.0);
    std::uniform_int_distribution<int> exponent (-80, 80), gap (3, 60), coin (0, 1), small (1, 1000),
        odd (1, 50);
    const auto sign = [&] { return coin (random) != 0 ? -1.0 : 1.0; };
    const auto any = [&] { return std::ldexp (mantissa (random), exponent (random)) * sign(); };
    const auto ulpOf = [] (double x) { return std::nextafter (std::abs (x), INFINITY) - std::abs (x); };
    const auto withOddLastBit = [] (double x)
    {
        uint64_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        bits |= 1u;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    };
    const double up = 1.0 + std::ldexp (1.0, -27), down = 1.0 - std::ldexp (1.0, -27);

    struct Triple
    {
        double a, b, c;
    };
    const struct
    {
        const char* kind;
        std::function<Triple()> make;
    } kinds[] = {
        {"random, the addend 2^3 to 2^60 times the product",
         [&]
         {
             const double a = any(), b = static_cast<float> (any());
             return Triple{a, b, std::ldexp (a * b, gap (random)) * sign()};
         }},
        {"on the midpoint above or below, the product's error deciding",
         [&]
         {
             const double c = withOddLastBit (any());
             return Triple{coin (random) != 0 ? up : down,
                           ulpOf (c) / 2 * (coin (random) != 0 ? down : up) * sign(), c};
         }},
        {"on the midpoint, the product exact (a tie to even)",
         [&]
         {
             const double c = any();
             return Triple{std::ldexp (1.0, coin (random)), ulpOf (c) / 4 * sign(), c};
         }},
        {"on the midpoint below a power of two, where the spacing halves",
         [&]
         {
             const double c = std::ldexp (1.0, exponent (random)) * sign();
             const double b = -std::copysign (ulpOf (c) / 4, c);
             const int which = small (random) % 3;
             return Triple{which == 0   ? 1.0
                           : which == 1 ? up
                                        : down,
                           which == 0 ? b : b * (which == 1 ? down : up), c};
         }},
        {"a hair from the midpoint",
         [&]
         {
             const double c = any();
             const double hair = 1.0 + std::ldexp (sign(), -50);
             return Triple{hair, ulpOf (c) / 2 * sign(), c};
         }},
        {"the sum exact, its error zero",
         [&]
         {
             const double c = any();
             return Triple{static_cast<double> (small (random)), ulpOf (c) * small (random) * sign(), c};
         }},
        {"the logarithm's steps",
         [&]
         {
             const double r = static_cast<float> ((unit (random) - 0.5) / 8.0);
             const double a = coin (random) != 0 ? 0x1.27616c9496e0bp-2 : 0x1.ec70a6ca7baddp-2;
             return Triple{a, r * (1.0 + unit (random) * 0x1p-30),
                           a > 0.4 ? -0x1.7154748bef6c8p-1 : -0x1.71969a075c67ap-2};
         }},
        {"the exponential's steps",
         [&]
         {
             const double r = static_cast<float> ((unit (random) - 0.5) / 32.0);
             return coin (random) != 0 ? Triple{0x1.c6af84b912394p-5, r, 0x1.ebfce50fac4f3p-3}
                                       : Triple{0x1.62e42ff0c52d6p-1, r, 1.0};
         }},
        {"the sine's steps, up to a tenth of the addend",
         [&]
         {
             const double x = (unit (random) - 0.5) * 1.5707963267948966, x2 = x * x;
             return coin (random) != 0 ? Triple{x * x2, -0x1.555545995a603p-3, x}
                                       : Triple{x2 * x2, 0x1.55553e1068f19p-5, 1.0 - x2 / 2};
         }},
        {"on a midpoint near 1, on either side of it or at it",
         [&]
         {
             const double c = coin (random) != 0 ? 1.0 : withOddLastBit (0.55 + 1.4 * unit (random));
             const double side = sign();
             const double halfGap = c > 1.0 || (!(c < 1.0) && side > 0.0) ? 0x1p-53 : 0x1p-54;
             const int which = small (random) % 3;
             return Triple{which == 0   ? 1.0
                           : which == 1 ? up
                                        : down,
                           side * halfGap *
                               (which == 0   ? 1.0
                                : which == 1 ? down
                                             : up),
                           c};
         }},
        {"rounded to an integer through the adder",
         [&]
         {
             const double x =
                 static_cast<float> ((unit (random) * 176.0 - 88.0) * (coin (random) != 0 ? 1.0 : 1e-3));
             return Triple{0x1.71547652b82fep+0 * 32, x, std::ldexp (1.5, 52)};
         }},
        {"a hair from a half through the adder",
         [&]
         {
             // 1/q rounded times q (n + 1/2): on the half, or a hair beside it, as 1/q q rounds.
             const double q = 2 * odd (random) + 1;
             return Triple{1.0 / q, q * (small (random) + 0.5) * sign(), std::ldexp (1.5, 52)};
         }},
    };

    uint64_t cases = 0, failures = 0, inBinadeCases = 0, nearOneCases = 0;
    const auto report = [&] (const char* kind, const char* form, const Triple& t, double got, double expected)
    {
        if (widenedTestBits (got) != widenedTestBits (expected) && ++failures <= 5)
            ADD_FAILURE() << kind << ", " << form << ": " << std::hexfloat << t.a << " * " << t.b << " + "
                          << t.c << ": fused " << expected << ", emulated " << got;
    };
    const auto lane = [] (__m128d v, int i)
    {
        double out[2];
        _mm_storeu_pd (out, v);
        return out[i];
    };
    for (const auto& kind : kinds)
    {
        int counted = 0;
        for (int i = 0; i < 300'000; ++i)
        {
            const Triple t = kind.make();
            if (!(std::abs (t.a * t.b) <= std::abs (t.c) / 8))
                continue; // outside what the entries are for
            ++cases;
            ++counted;
            const double fused = std::fma (t.a, t.b, t.c), negated = std::fma (-t.a, t.b, t.c);
            // Lane 0 the triple, lane 1 the product's sign turned.
            const auto as = _mm_set_pd (-t.a, t.a), bs = _mm_set1_pd (t.b), cs = _mm_set1_pd (t.c);
            const auto lanes = Sse2::mulAddOntoMuchLarger (as, bs, cs);
            report (kind.kind, "scalar", t, EmulatedFma::mulAddOntoMuchLarger (t.a, t.b, t.c), fused);
            report (kind.kind, "lanes", t, lane (lanes, 0), fused);
            report (kind.kind, "lanes, negated", t, lane (lanes, 1), negated);
            const auto often = Sse2::mulAddOntoLargerOftenMuchLarger (as, bs, cs);
            report (kind.kind, "scalar, found at run time", t,
                    EmulatedFma::mulAddOntoLargerOftenMuchLarger (t.a, t.b, t.c), fused);
            report (kind.kind, "lanes, found at run time", t, lane (often, 0), fused);
            report (kind.kind, "lanes, found at run time, negated", t, lane (often, 1), negated);
            // The entries for a sum that stays strictly inside c's binade, where it does (either
            // lane's).
            const auto insideBinade = [&t] (double sum) {
                return std::ilogb (sum) == std::ilogb (t.c) &&
                       std::abs (sum) > std::ldexp (1.0, std::ilogb (t.c));
            };
            const bool inBinade = insideBinade (t.c + t.a * t.b) && insideBinade (t.c - t.a * t.b);
            const double halfUlp = halvane::vecmath::halfUlpOf (t.c);
            if (inBinade)
            {
                ++inBinadeCases;
                if (widenedTestBits (halfUlp) != widenedTestBits (ulpOf (t.c) / 2) && ++failures <= 5)
                    ADD_FAILURE() << "half the ulp of " << std::hexfloat << t.c << ": " << halfUlp;
                const auto binadeLanes =
                    Sse2::mulAddOntoMuchLargerInBinade (as, bs, cs, _mm_set1_pd (halfUlp));
                report (kind.kind, "scalar in binade", t,
                        EmulatedFma::mulAddOntoMuchLargerInBinade (t.a, t.b, t.c, halfUlp), fused);
                report (kind.kind, "lanes in binade", t, lane (binadeLanes, 0), fused);
                report (kind.kind, "lanes in binade, negated", t, lane (binadeLanes, 1), negated);
            }
            // The entry for sums in (1/2, 2), where both are.
            const auto nearOne = [] (double sum) { return std::abs (sum) > 0.5 && std::abs (sum) < 2.0; };
            if (nearOne (t.c + t.a * t.b) && nearOne (t.c - t.a * t.b))
            {
                ++nearOneCases;
                const auto nearOneLanes = Sse2::mulAddOntoMuchLargerNearOne (as, bs, cs);
                report (kind.kind, "scalar near one", t,
                        EmulatedFma::mulAddOntoMuchLargerNearOne (t.a, t.b, t.c), fused);
                report (kind.kind, "lanes near one", t, lane (nearOneLanes, 0), fused);
                report (kind.kind, "lanes near one, negated", t, lane (nearOneLanes, 1), negated);
            }
            // The narrow entries where the second factor qualifies (27 significant bits at most).
            const double highPart = t.b * 134217729.0 - (t.b * 134217729.0 - t.b);
            if (widenedTestBits (highPart) == widenedTestBits (t.b))
            {
                const auto narrowLanes = Sse2::mulAddWidenedOntoMuchLarger (as, bs, cs);
                report (kind.kind, "scalar narrow", t,
                        EmulatedFma::mulAddWidenedOntoMuchLarger (t.a, t.b, t.c), fused);
                report (kind.kind, "lanes narrow", t, lane (narrowLanes, 0), fused);
                report (kind.kind, "lanes narrow, negated", t, lane (narrowLanes, 1), negated);
                if (inBinade)
                {
                    const auto binadeLanes =
                        Sse2::mulAddWidenedOntoMuchLargerInBinade (as, bs, cs, _mm_set1_pd (halfUlp));
                    report (kind.kind, "scalar narrow in binade", t,
                            EmulatedFma::mulAddWidenedOntoMuchLargerInBinade (t.a, t.b, t.c, halfUlp), fused);
                    report (kind.kind, "lanes narrow in binade", t, lane (binadeLanes, 0), fused);
                    report (kind.kind, "lanes narrow in binade, negated", t, lane (binadeLanes, 1), negated);
                }
            }
        }
        EXPECT_GT (counted, 100'000) << kind.kind << ": too few cases within the entries' condition";
    }
    EXPECT_GT (inBinadeCases, 1'000'000u);
    EXPECT_GT (nearOneCases, 500'000u);
    EXPECT_EQ (failures, 0u) << "of " << cases;
}

// The reductions' entries, scalar and in each form the SSE2 pack gives the kernels, against the C
// library's fused multiply-add, on the arguments each call site gives them: a float times 32/ln2
// onto the rounding shift and less its nearest integer (exp), the centre's inverse times a float
// near its centre less one (log2), a float less its nearest multiple of pi/2 (sin); and products
// a hair from a tie with an addend of an odd last bit, which the shift's sum must round by the
// product's error.
TEST (EmulatedFmaReductions, RoundsOnceLikeTheFusedInstruction)
{
    using halvane::vecmath::EmulatedFma;
    std::mt19937_64 random (17);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::uniform_int_distribution<int> exponent (-60, 60), coin (0, 1), quadrant (-77, 77), odd (1, 50);
    const auto sign = [&] { return coin (random) != 0 ? -1.0 : 1.0; };
    const double expScale = 0x1.71547652b82fep+0 * 32, halfPi = 0x1.921fb54442d18p0;

    uint64_t cases = 0, failures = 0;
    const auto report = [&] (const char* form, double a, double narrow, double c, double got, double expected)
    {
        if (widenedTestBits (got) != widenedTestBits (expected) && ++failures <= 5)
            ADD_FAILURE() << form << ": " << std::hexfloat << a << " * " << narrow << " + " << c << ": fused "
                          << expected << ", emulated " << got;
    };
    const auto lanes = [] (__m128d v, int lane)
    {
        double out[2];
        _mm_storeu_pd (out, v);
        return out[lane];
    };
    // Lane 0 the triple, lane 1 the same with the product's sign turned, which the reductions'
    // conditions allow alike.
    const auto checkOntoLarger = [&] (double a, double narrow, double c)
    {
        ++cases;
        const auto v =
            Sse2::mulAddWidenedOntoLarger (_mm_set_pd (-a, a), _mm_set1_pd (narrow), _mm_set1_pd (c));
        report ("scalar onto larger", a, narrow, c, EmulatedFma::mulAddWidenedOntoLarger (a, narrow, c),
                std::fma (a, narrow, c));
        report ("lanes onto larger", a, narrow, c, lanes (v, 0), std::fma (a, narrow, c));
        report ("lanes onto larger, negated", -a, narrow, c, lanes (v, 1), std::fma (-a, narrow, c));
    };
    const auto checkExactHead = [&] (double a, double narrow, double c)
    {
        ++cases;
        const auto as = _mm_set1_pd (a), narrows = _mm_set1_pd (narrow), cs = _mm_set_pd (-c, c);
        const auto plain = Sse2::mulAddWidenedExactHead (as, narrows, cs);
        const auto negated = Sse2::negMulAddWidenedExactHead (as, narrows, _mm_set1_pd (-c));
        const auto subtracted = Sse2::mulSubWidenedExactHead (as, narrows, _mm_set1_pd (-c));
        const double fused = std::fma (a, narrow, c);
        report ("scalar exact head", a, narrow, c, EmulatedFma::mulAddWidenedExactHead (a, narrow, c), fused);
        report ("lanes exact head", a, narrow, c, lanes (plain, 0), fused);
        report ("lanes exact head, both negated", a, narrow, -c, lanes (plain, 1), std::fma (a, narrow, -c));
        report ("negated product", a, narrow, -c, lanes (negated, 0), std::fma (-a, narrow, -c));
        report ("subtracted", a, narrow, -c, lanes (subtracted, 0), std::fma (a, narrow, c));
        if (std::abs (c) > 0.0) // the entries for an addend that is not zero
        {
            const auto nonZero = Sse2::mulAddWidenedExactHeadOntoNonZero (as, narrows, cs);
            const auto negatedNonZero =
                Sse2::negMulAddWidenedExactHeadOntoNonZero (as, narrows, _mm_set1_pd (-c));
            report ("scalar exact head onto non-zero", a, narrow, c,
                    EmulatedFma::mulAddWidenedExactHeadOntoNonZero (a, narrow, c), fused);
            report ("lanes exact head onto non-zero", a, narrow, c, lanes (nonZero, 0), fused);
            report ("lanes exact head onto non-zero, both negated", a, narrow, -c, lanes (nonZero, 1),
                    std::fma (a, narrow, -c));
            report ("negated product onto non-zero", a, narrow, -c, lanes (negatedNonZero, 0),
                    std::fma (-a, narrow, -c));
        }
    };

    for (int i = 0; i < 1'000'000; ++i)
    {
        // exp: the product onto the rounding shift, then less the integer it rounded to.
        const double x =
            static_cast<float> ((unit (random) * 176.0 - 88.0) * (coin (random) != 0 ? 1.0 : 1e-3));
        checkOntoLarger (expScale, x, std::ldexp (1.5, 52));
        const double k = std::nearbyint (expScale * x);
        checkExactHead (expScale, x, -k);
        checkExactHead (expScale, x, -std::nearbyint (std::fma (expScale, x, 0.0)));
        // log2: a centre's inverse in [0.7, 1.42] times a float within 1/16 of its inverse, less one.
        const double invc = 0.7 + unit (random) * 0.72;
        checkExactHead (invc, static_cast<float> ((1.0 + (unit (random) - 0.5) / 8.0) / invc), -1.0);
        // sin: a float less its nearest multiple of pi/2.
        const int n = quadrant (random);
        const double reduced = static_cast<float> (n * halfPi + (unit (random) - 0.5) * 1.57);
        if (n == 0 || std::abs (reduced) >= 0.5)
            checkExactHead (halfPi, -static_cast<double> (n), reduced);
        // A product a hair from half the addend's ulp (1/q rounded times the float q times a power
        // of two), onto an addend of an odd last bit: the tie only the product's error decides.
        const double q = 2 * odd (random) + 1;
        const double inverse = 1.0 / q;
        if (std::abs (std::fma (inverse, q, -1.0)) > 0.0 && !(std::abs (inverse * q - 1.0) > 0.0))
        {
            double c = std::ldexp (1.0 + unit (random), exponent (random)) * sign();
            uint64_t bits;
            std::memcpy (&bits, &c, sizeof bits);
            bits |= 1u;
            std::memcpy (&c, &bits, sizeof c);
            const double halfUlp = std::ldexp (std::nextafter (std::abs (c), INFINITY) - std::abs (c), -1);
            checkOntoLarger (inverse, q * halfUlp, c);
            checkOntoLarger (inverse, -q * halfUlp, c);
        }
    }
    for (const double zero : {0.0, -0.0})
    {
        checkExactHead (expScale, zero, zero);
        checkExactHead (halfPi, zero, 0.75);
        checkExactHead (1.0, 1.0f, -1.0); // head and addend cancel exactly, the tail zero
        checkExactHead (-1.0, 2.0f, 2.0);
        checkOntoLarger (expScale, zero, std::ldexp (1.5, 52));
    }
    EXPECT_GT (cases, 3'000'000u);
    EXPECT_EQ (failures, 0u) << "of " << cases;
}
} // namespace

#endif
