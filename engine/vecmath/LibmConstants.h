#pragma once

#include <cstdint>

// The tables and polynomial coefficients with which glibc (2.27 and later) computes expf, powf and
// sinf in double precision; a vector version reproduces its results only with the same numbers.
namespace halvane::vecmath::libm
{
constexpr int exp2TableBits = 5;
constexpr int exp2TableSize = 1 << exp2TableBits;

// Bits of 2^(i/32), less i << (52 - 5): adding k << 47 to entry k % 32 gives 2^(k/32).
inline constexpr uint64_t exp2Table[exp2TableSize] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// 2^r ~ 1 + c2 r + c1 r^2 + c0 r^3 for |r| <= 1/64.
inline constexpr double exp2Poly[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};
// The adder whose rounding leaves round(x * 32) in a double's low mantissa bits.
constexpr double roundingShift = 0x1.8p+52;

// expf works in units of ln2 / 32.
constexpr double expScale = 0x1.71547652b82fep+0 * exp2TableSize;
inline constexpr double expPoly[3] = {exp2Poly[0] / exp2TableSize / exp2TableSize / exp2TableSize,
                                      exp2Poly[1] / exp2TableSize / exp2TableSize,
                                      exp2Poly[2] / exp2TableSize};

// powf's log2: 16 subintervals of [0x3f330000, 2 * 0x3f330000) as float bits, each with 1/c and
// log2(c) for a c near its centre, and log2(1 + r) ~ a0 r^5 + ... + a4 r.
constexpr uint32_t log2Offset = 0x3f330000;
constexpr int log2TableBits = 4;
inline constexpr double log2InvC[1 << log2TableBits] = {
    0x1.661ec79f8f3bep+0, 0x1.571ed4aaf883dp+0,
    0x1.49539f0f010bp+0,  0x1.3c995b0b80385p+0,
    0x1.30d190c8864a5p+0, 0x1.25e227b0b8eap+0,
    0x1.1bb4a4a1a343fp+0, 0x1.12358f08ae5bap+0,
    0x1.0953f419900a7p+0, 0x1p+0,
    0x1.e608cfd9a47acp-1, 0x1.ca4b31f026aap-1,
    0x1.b2036576afce6p-1, 0x1.9c2d163a1aa2dp-1,
    0x1.886e6037841edp-1, 0x1.767dcf5534862p-1,
};
inline constexpr double log2LogC[1 << log2TableBits] = {
    -0x1.efec65b963019p-2, -0x1.b0b6832d4fca4p-2,
    -0x1.7418b0a1fb77bp-2, -0x1.39de91a6dcf7bp-2,
    -0x1.01d9bf3f2b631p-2, -0x1.97c1d1b3b7afp-3,
    -0x1.2f9e393af3c9fp-3, -0x1.960cbbf788d5cp-4,
    -0x1.a6f9db6475fcep-5, 0x0p+0,
    0x1.338ca9f24f53dp-4,  0x1.476a9543891bap-3,
    0x1.e840b4ac4e4d2p-3,  0x1.40645f0c6651cp-2,
    0x1.88e9c2c1b9ff8p-2,  0x1.ce0a44eb17bccp-2,
};
inline constexpr double log2Poly[5] = {0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2, 0x1.ec70a6ca7baddp-2,
                                       -0x1.7154748bef6c8p-1, 0x1.71547652ab82bp0};

// sinf and cosf from 120 up: 4/pi in 192 bits, entry i holding bits 8i to 8i + 31 (so that a
// 96-bit window at any byte offset is three aligned words), and 2 pi / 2^64 to scale the
// reduced fixed-point remainder back.
inline constexpr uint32_t fourOverPiBits[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041,
};
constexpr double twoPiOver2To64 = 0x1.921FB54442D18p-62;

// sinf: quadrant count scaled by 2^24, pi/2, and the cosine and sine polynomials on [-pi/4, pi/4].
constexpr double halfPiInverseScaled = 0x1.45F306DC9C883p+23;
constexpr double halfPi = 0x1.921FB54442D18p0;
inline constexpr double cosPoly[5] = {0x1p0, -0x1.ffffffd0c621cp-2, 0x1.55553e1068f19p-5,
                                      -0x1.6c087e89a359dp-10, 0x1.99343027bf8c3p-16};
inline constexpr double sinPoly[3] = {-0x1.555545995a603p-3, 0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13};
} // namespace halvane::vecmath::libm
