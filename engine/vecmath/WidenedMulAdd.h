#pragma once

#include <type_traits>
#include <utility>

namespace halvane::vecmath
{
// Fused multiply-adds whose second factor holds a float's value (or a small integer): through the
// form's own entries for that where it has them (an emulated multiply-add need not split such a
// factor), through its plain ones where it computes every product at the same cost.
// Detected through a call cast to void: naming the entry's address or its vector result type as a
// template argument drops the vector types' attributes, which GCC warns of.
template <class Fma, class T, class = void>
struct HasWidenedMulAdd : std::false_type
{
};

template <class Fma, class T>
struct HasWidenedMulAdd<Fma, T,
                        std::void_t<decltype ((void)Fma::mulAddWidened (std::declval<T>(), std::declval<T>(),
                                                                        std::declval<T>()))>> : std::true_type
{
};

template <class Fma, class T>
T mulAddWidened (T a, T narrow, T c)
{
    if constexpr (HasWidenedMulAdd<Fma, T>::value)
        return Fma::mulAddWidened (a, narrow, c);
    else
        return Fma::mulAdd (a, narrow, c);
}

template <class Fma, class T, class = void>
struct HasMulAddOntoLarger : std::false_type
{
};

template <class Fma, class T>
struct HasMulAddOntoLarger<Fma, T,
                           std::void_t<decltype ((void)Fma::mulAddOntoLarger (
                               std::declval<T>(), std::declval<T>(), std::declval<T>()))>> : std::true_type
{
};

// a * b + c where |a * b| < |c| (or c = +0 and a * b not -0) for every argument the call site
// can give it: through the form's
// entry for that where it has one (an emulated multiply-add then adds without comparing), through
// its plain one elsewhere.
template <class Fma, class T>
T mulAddOntoLarger (T a, T b, T c)
{
    if constexpr (HasMulAddOntoLarger<Fma, T>::value)
        return Fma::mulAddOntoLarger (a, b, c);
    else
        return Fma::mulAdd (a, b, c);
}

template <class Fma, class T, class = void>
struct HasWidenedOntoLarger : std::false_type
{
};

template <class Fma, class T>
struct HasWidenedOntoLarger<Fma, T,
                            std::void_t<decltype ((void)Fma::mulAddWidenedOntoLarger (
                                std::declval<T>(), std::declval<T>(), std::declval<T>()))>> : std::true_type
{
};

// a * narrow + c with both conditions: `narrow` a widened float or a small integer, |a * narrow| <
// |c| for every argument the call site gives.
template <class Fma, class T>
T mulAddWidenedOntoLarger (T a, T narrow, T c)
{
    if constexpr (HasWidenedOntoLarger<Fma, T>::value)
        return Fma::mulAddWidenedOntoLarger (a, narrow, c);
    else
        return mulAddWidened<Fma> (a, narrow, c);
}

template <class Fma, class T, class = void>
struct HasMulAddOntoMuchLarger : std::false_type
{
};

template <class Fma, class T>
struct HasMulAddOntoMuchLarger<Fma, T,
                               std::void_t<decltype ((void)Fma::mulAddOntoMuchLarger (
                                   std::declval<T>(), std::declval<T>(), std::declval<T>()))>>
    : std::true_type
{
};

// a * b + c where |a * b| <= |c| / 8 for every argument the call site can give it: an emulated
// multiply-add then needs the product's error only where the sum falls on a midpoint
// (EmulatedFma::mulAddOntoMuchLarger).
template <class Fma, class T>
T mulAddOntoMuchLarger (T a, T b, T c)
{
    if constexpr (HasMulAddOntoMuchLarger<Fma, T>::value)
        return Fma::mulAddOntoMuchLarger (a, b, c);
    else
        return mulAddOntoLarger<Fma> (a, b, c);
}

template <class Fma, class T, class = void>
struct HasOftenMuchLarger : std::false_type
{
};

template <class Fma, class T>
struct HasOftenMuchLarger<Fma, T,
                          std::void_t<decltype ((void)Fma::mulAddOntoLargerOftenMuchLarger (
                              std::declval<T>(), std::declval<T>(), std::declval<T>()))>> : std::true_type
{
};

// mulAddOntoLarger where the addend is often eight times the product or more: an emulated
// multiply-add tries mulAddOntoMuchLarger's shortcut first.
template <class Fma, class T>
T mulAddOntoLargerOftenMuchLarger (T a, T b, T c)
{
    if constexpr (HasOftenMuchLarger<Fma, T>::value)
        return Fma::mulAddOntoLargerOftenMuchLarger (a, b, c);
    else
        return mulAddOntoLarger<Fma> (a, b, c);
}

template <class Fma, class T, class = void>
struct HasWidenedOntoMuchLarger : std::false_type
{
};

template <class Fma, class T>
struct HasWidenedOntoMuchLarger<Fma, T,
                                std::void_t<decltype ((void)Fma::mulAddWidenedOntoMuchLarger (
                                    std::declval<T>(), std::declval<T>(), std::declval<T>()))>>
    : std::true_type
{
};

// Both: `narrow` a widened float or a small integer, |a * narrow| <= |c| / 8.
template <class Fma, class T>
T mulAddWidenedOntoMuchLarger (T a, T narrow, T c)
{
    if constexpr (HasWidenedOntoMuchLarger<Fma, T>::value)
        return Fma::mulAddWidenedOntoMuchLarger (a, narrow, c);
    else
        return mulAddWidenedOntoLarger<Fma> (a, narrow, c);
}

// Half the ulp of a normal double, at compile time: the `halfUlp` of the in-binade entries below.
constexpr double halfUlpOf (double c)
{
    const double magnitude = c < 0.0 ? -c : c;
    double power = 1.0;
    while (power * 2.0 <= magnitude)
        power *= 2.0;
    while (power > magnitude)
        power *= 0.5;
    for (int i = 0; i < 53; ++i)
        power *= 0.5;
    return power;
}

template <class Fma, class T, class = void>
struct HasMuchLargerInBinade : std::false_type
{
};

template <class Fma, class T>
struct HasMuchLargerInBinade<
    Fma, T,
    std::void_t<decltype ((void)Fma::mulAddOntoMuchLargerInBinade (
        std::declval<T>(), std::declval<T>(), std::declval<T>(), std::declval<T>()))>> : std::true_type
{
};

// mulAddOntoMuchLarger where c + a * b also stays strictly inside c's binade for every argument
// (EmulatedFma::mulAddOntoMuchLargerInBinade); halfUlp is halfUlpOf (c).
template <class Fma, class T>
T mulAddOntoMuchLargerInBinade (T a, T b, T c, T halfUlp)
{
    if constexpr (HasMuchLargerInBinade<Fma, T>::value)
        return Fma::mulAddOntoMuchLargerInBinade (a, b, c, halfUlp);
    else
        return mulAddOntoMuchLarger<Fma> (a, b, c);
}

template <class Fma, class T, class = void>
struct HasMuchLargerNearOne : std::false_type
{
};

template <class Fma, class T>
struct HasMuchLargerNearOne<Fma, T,
                            std::void_t<decltype ((void)Fma::mulAddOntoMuchLargerNearOne (
                                std::declval<T>(), std::declval<T>(), std::declval<T>()))>> : std::true_type
{
};

// mulAddOntoMuchLarger where c + a * b also lies in (1/2, 2) in magnitude for every argument
// (EmulatedFma::mulAddOntoMuchLargerNearOne).
template <class Fma, class T>
T mulAddOntoMuchLargerNearOne (T a, T b, T c)
{
    if constexpr (HasMuchLargerNearOne<Fma, T>::value)
        return Fma::mulAddOntoMuchLargerNearOne (a, b, c);
    else
        return mulAddOntoMuchLarger<Fma> (a, b, c);
}

template <class Fma, class T, class = void>
struct HasWidenedMuchLargerInBinade : std::false_type
{
};

template <class Fma, class T>
struct HasWidenedMuchLargerInBinade<
    Fma, T,
    std::void_t<decltype ((void)Fma::mulAddWidenedOntoMuchLargerInBinade (
        std::declval<T>(), std::declval<T>(), std::declval<T>(), std::declval<T>()))>> : std::true_type
{
};

// The same with `narrow` a widened float or a small integer.
template <class Fma, class T>
T mulAddWidenedOntoMuchLargerInBinade (T a, T narrow, T c, T halfUlp)
{
    if constexpr (HasWidenedMuchLargerInBinade<Fma, T>::value)
        return Fma::mulAddWidenedOntoMuchLargerInBinade (a, narrow, c, halfUlp);
    else
        return mulAddWidenedOntoMuchLarger<Fma> (a, narrow, c);
}

template <class Fma, class T, class = void>
struct HasWidenedExactHead : std::false_type
{
};

template <class Fma, class T>
struct HasWidenedExactHead<Fma, T,
                           std::void_t<decltype ((void)Fma::mulAddWidenedExactHead (
                               std::declval<T>(), std::declval<T>(), std::declval<T>()))>> : std::true_type
{
};

// a * narrow + c where c adds exactly to the product's head (EmulatedFma::mulAddWidenedExactHead
// lists the cases): an argument reduction's remainder. An emulated multiply-add then rounds one
// sum only.
template <class Fma, class T>
T mulAddWidenedExactHead (T a, T narrow, T c)
{
    if constexpr (HasWidenedExactHead<Fma, T>::value)
        return Fma::mulAddWidenedExactHead (a, narrow, c);
    else
        return mulAddWidened<Fma> (a, narrow, c);
}

template <class Fma, class T, class = void>
struct HasExactHeadOntoNonZero : std::false_type
{
};

template <class Fma, class T>
struct HasExactHeadOntoNonZero<Fma, T,
                               std::void_t<decltype ((void)Fma::mulAddWidenedExactHeadOntoNonZero (
                                   std::declval<T>(), std::declval<T>(), std::declval<T>()))>>
    : std::true_type
{
};

// mulAddWidenedExactHead where c is not zero in any lane whose result is kept: an emulated
// multiply-add then need not look after the sign of a zero.
template <class Fma, class T>
T mulAddWidenedExactHeadOntoNonZero (T a, T narrow, T c)
{
    if constexpr (HasExactHeadOntoNonZero<Fma, T>::value)
        return Fma::mulAddWidenedExactHeadOntoNonZero (a, narrow, c);
    else
        return mulAddWidenedExactHead<Fma> (a, narrow, c);
}

// -(a * narrow) + c, for the packs.
template <class P, class T>
T negMulAddWidened (T a, T narrow, T c)
{
    if constexpr (HasWidenedMulAdd<P, T>::value)
        return P::negMulAddWidened (a, narrow, c);
    else
        return P::negMulAdd (a, narrow, c);
}

// a * narrow - c, for the packs.
template <class P, class T>
T mulSubWidened (T a, T narrow, T c)
{
    if constexpr (HasWidenedMulAdd<P, T>::value)
        return P::mulSubWidened (a, narrow, c);
    else
        return P::mulSub (a, narrow, c);
}

// -(a * narrow) + c and a * narrow - c where the addend adds exactly to the product's head, for
// the packs.
template <class P, class T>
T negMulAddWidenedExactHead (T a, T narrow, T c)
{
    if constexpr (HasWidenedExactHead<P, T>::value)
        return P::negMulAddWidenedExactHead (a, narrow, c);
    else
        return negMulAddWidened<P> (a, narrow, c);
}

template <class P, class T>
T mulSubWidenedExactHead (T a, T narrow, T c)
{
    if constexpr (HasWidenedExactHead<P, T>::value)
        return P::mulSubWidenedExactHead (a, narrow, c);
    else
        return mulSubWidened<P> (a, narrow, c);
}

// The same negated, c not zero in any kept lane, for the packs.
template <class P, class T>
T negMulAddWidenedExactHeadOntoNonZero (T a, T narrow, T c)
{
    if constexpr (HasExactHeadOntoNonZero<P, T>::value)
        return P::negMulAddWidenedExactHeadOntoNonZero (a, narrow, c);
    else
        return negMulAddWidenedExactHead<P> (a, narrow, c);
}
} // namespace halvane::vecmath
