// The vector kernels of the fast engine; see fast_kernels.h. This file is
// compiled once per instruction set by Highway's foreach_target, under the
// project's -ffp-contract=off: no product is fused into an addition unless
// the code asks for it, and the only fused operations here are those inside
// Highway's Log, whose result is used for decisions under a guard band.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <hwy/targets.h>

#include "text/text.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/fast_kernels.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "engine/fast_kernels.h"
#include "hwy/contrib/math/math-inl.h"
#include "hwy/highway.h"
#include "numerics/random_stream.h"

// WebAssembly: Highway's portable target, whose operations here are
// WebAssembly SIMD's own two-lane ones (engine/wasm_simd_ops.h).
#if HWY_TARGET == HWY_EMU128 && defined(__wasm_simd128__)
#include "engine/wasm_simd_ops.h"
#define TESSALINE_WASM_KERNELS 1
#endif

HWY_BEFORE_NAMESPACE();
namespace simulation::fast {
namespace HWY_NAMESPACE {
#ifdef TESSALINE_WASM_KERNELS
namespace hn = simulation::fast::wasm_ops;
#else
namespace hn = hwy::HWY_NAMESPACE;
#endif

using D = hn::ScalableTag<double>;
using DI = hn::RebindToSigned<D>;
using V = hn::Vec<D>;
using VI = hn::Vec<DI>;

// One step s := a s mod m of a component, held in a double. s < m < 2^31 and
// a < 2^16, so p = a s < 2^47 is exact. p * (1/m) is within 2^-35.9 of p/m
// (p/m < 2^16, two roundings of 2^-53), while p/m is at least 1/m > 2^-31.1
// away from every integer (m is prime and does not divide p): the floor is
// the exact quotient. q m < 2^47 and p - q m are exact, so the result is the
// exact residue, the one that Schrage's decomposition gives.
HWY_INLINE V Step(V s, V a, V m, V inverseM) {
  const V p = hn::Mul(s, a);
  const V q = hn::Floor(hn::Mul(p, inverseM));
  return hn::Sub(p, hn::Mul(q, m));
}

struct Constants {
  V a1, m1, inverseM1, a2, m2, inverseM2, wrap, one, scale, bound, six, eight, minusFour, guard, smallU;
};

// The combined word z = s1 - s2, wrapped into 1..2147483562.
HWY_INLINE V Combine(V s1, V s2, const Constants& c) {
  const V z = hn::Sub(s1, s2);
  return hn::IfThenElse(hn::Lt(z, c.one), hn::Add(z, c.wrap), z);
}

// One attempt in double, from its two combined words. With e = 2^-53 and u,
// v, x, xx, A, B, C the reference's extended values (u >= 4.6e-10,
// |x| <= 0.86/u):
//   u, v: |error| <= 3e u (the constant and the product rounded);
//   2v - 1: <= 8e absolute; times ratio_bound: <= 10e absolute;
//   r = 1/u: <= 4.1e/u; x = (2v - 1) ratio_bound * r: <= 16e/u;
//   xx = x^2: <= 29e/u^2;
//   quick = 2u^2 + (6 - 8u): <= 51e;  squeeze = 2/u - 2u: <= 17e/u^2;
//   C = -4 ln u: <= 2^-44 + 12e (Highway's Log is within 4 ulp, |ln u| < 22).
// Every comparison of xx with quick, squeeze or C is thus off by less than
// 2^-42.9 (1 + 1/u^2). The guard band is guardScale * 2^-36 (1 + r^2), at
// least a hundred times wider; a comparison inside it goes to the extended
// path. The same operations on the same words give the same doubles, so an
// attempt recomputed later decides alike.
struct Attempt {
  V u, x, xx, band, quick, squeeze;
};

HWY_INLINE Attempt Evaluate(V zu, V zv, const Constants& c) {
  Attempt a;
  a.u = hn::Mul(zu, c.scale);
  const V v = hn::Mul(zv, c.scale);
  const V r = hn::Div(c.one, a.u);
  a.x = hn::Mul(hn::Mul(hn::Sub(hn::Add(v, v), c.one), c.bound), r);
  a.xx = hn::Mul(a.x, a.x);
  a.band = hn::Mul(c.guard, hn::Add(c.one, hn::Mul(r, r)));
  a.quick = hn::Add(hn::Mul(hn::Add(a.u, a.u), a.u), hn::Sub(c.six, hn::Mul(c.eight, a.u)));
  a.squeeze = hn::Sub(hn::Add(r, r), hn::Add(a.u, a.u));
  return a;
}

std::size_t GenerateDeviatesImpl(const AttemptParams& params, std::int32_t word1, std::int32_t word2,
                                 std::int64_t attempts, double* HWY_RESTRICT out, std::uint64_t* HWY_RESTRICT bitmap,
                                 std::int64_t* exactAttempts) {
  const D d;
  const DI di;
  const hn::RebindToUnsigned<D> du;
  const std::size_t W = hn::Lanes(d);
  constexpr std::size_t U = kVectorsPerStep;
  constexpr std::size_t S = kStepsPerLane;
  const std::size_t lanes = U * W;
  using numerics::first_component;
  using numerics::second_component;

  Constants c;
  c.a1 = hn::Set(d, first_component.multiplier);
  c.m1 = hn::Set(d, first_component.modulus);
  c.inverseM1 = hn::Set(d, 1.0 / first_component.modulus);
  c.a2 = hn::Set(d, second_component.multiplier);
  c.m2 = hn::Set(d, second_component.modulus);
  c.inverseM2 = hn::Set(d, 1.0 / second_component.modulus);
  c.wrap = hn::Set(d, first_component.modulus - 1.0);
  c.one = hn::Set(d, 1.0);
  c.scale = hn::Set(d, static_cast<double>(numerics::uniform_scale));
  c.bound = hn::Set(d, static_cast<double>(params.ratioBound));
  c.six = hn::Set(d, 6.0);
  c.eight = hn::Set(d, 8.0);
  c.minusFour = hn::Set(d, -4.0);
  c.guard = hn::Set(d, params.guard);
  c.smallU = hn::Set(d, params.smallU);
  const V nan = hn::NaN(d);

  // x[t * lanes + lane], zuAll, zvAll: step t of every lane; lane (g W + w)
  // is lane w of vector g. Attempts that the quick tests leave open wait in
  // `open*` for a second pass with the logarithm, in full vectors.
  HWY_ALIGN double x[S * kMaxLanes];
  HWY_ALIGN double lane1[kMaxLanes];
  HWY_ALIGN double lane2[kMaxLanes];
  HWY_ALIGN double openZu[S * kMaxLanes + kMaxVectorLanes];
  HWY_ALIGN double openZv[S * kMaxLanes + kMaxVectorLanes];
  HWY_ALIGN double openAt[S * kMaxLanes + kMaxVectorLanes];
  HWY_ALIGN double zuAll[S * kMaxLanes];
  HWY_ALIGN double zvAll[S * kMaxLanes];
  HWY_ALIGN std::uint64_t waitingWords[kMaxLanes];
  std::uint8_t acceptedBits[kMaxVectorLanes / 8 + 1];
  std::uint8_t decidedBits[kMaxVectorLanes / 8 + 1];

  std::size_t n = 0;
  std::int32_t head1 = word1, head2 = word2;  // lane 0's state at the start of a block
  for (std::int64_t block = 0; block < attempts; block += static_cast<std::int64_t>(lanes * S)) {
    for (std::size_t l = 0; l < lanes; ++l) {
      lane1[l] = numerics::multiply_mod(head1, params.laneJump1[l], first_component.modulus);
      lane2[l] = numerics::multiply_mod(head2, params.laneJump2[l], second_component.modulus);
    }
    V s1[U], s2[U];
    VI acceptedLanes[U], waitingLanes[U];
    for (std::size_t g = 0; g < U; ++g) {
      s1[g] = hn::Load(d, lane1 + g * W);
      s2[g] = hn::Load(d, lane2 + g * W);
      acceptedLanes[g] = hn::Zero(di);
      waitingLanes[g] = hn::Zero(di);
    }
    std::uint64_t* words = bitmap + block / 64;  // word of lane l: words[l], bit t

    VI bit = hn::Set(di, 1);
    for (std::size_t t = 0; t < S; ++t) {
#pragma GCC unroll 4
      for (std::size_t g = 0; g < U; ++g) {
        s1[g] = Step(s1[g], c.a1, c.m1, c.inverseM1);
        s2[g] = Step(s2[g], c.a2, c.m2, c.inverseM2);
        const V zu = Combine(s1[g], s2[g], c);  // u is drawn first
        s1[g] = Step(s1[g], c.a1, c.m1, c.inverseM1);
        s2[g] = Step(s2[g], c.a2, c.m2, c.inverseM2);
        const V zv = Combine(s1[g], s2[g], c);
        const Attempt a = Evaluate(zu, zv, c);

        // Surely accepted by the quick acceptance, or surely rejected by the
        // quick rejection; everything else waits for the second pass.
        const auto accept = hn::Lt(a.xx, hn::Sub(a.quick, a.band));
        const auto reject = hn::And(hn::Gt(a.xx, hn::Add(a.quick, a.band)), hn::Gt(a.xx, hn::Add(a.squeeze, a.band)));
        const auto waiting = hn::Not(hn::Or(accept, reject));
        acceptedLanes[g] = hn::Or(acceptedLanes[g], hn::IfThenElseZero(hn::RebindMask(di, accept), bit));
        waitingLanes[g] = hn::Or(waitingLanes[g], hn::IfThenElseZero(hn::RebindMask(di, waiting), bit));
        // Deviates from tiny u carry a larger error; NaN sends their
        // individual to the exact path.
        const std::size_t at = t * lanes + g * W;
        hn::Store(hn::IfThenElse(hn::Lt(a.u, c.smallU), nan, a.x), d, x + at);
        hn::Store(zu, d, zuAll + at);
        hn::Store(zv, d, zvAll + at);
      }
      bit = hn::Add(bit, bit);
    }
    for (std::size_t g = 0; g < U; ++g) {
      hn::StoreU(hn::BitCast(du, acceptedLanes[g]), du, words + g * W);
      hn::Store(hn::BitCast(du, waitingLanes[g]), du, waitingWords + g * W);
    }
    std::size_t open = 0;
    for (std::size_t l = 0; l < lanes; ++l)
      for (std::uint64_t bits = waitingWords[l]; bits != 0; bits &= bits - 1) {
        const std::size_t at = static_cast<std::size_t>(__builtin_ctzll(bits)) * lanes + l;
        openZu[open] = zuAll[at];
        openZv[open] = zvAll[at];
        openAt[open] = static_cast<double>(at);
        ++open;
      }

    // The waiting attempts, with every test of the reference: quick
    // acceptance, quick rejection, then the logarithm.
    for (std::size_t i = open; i < open + W; ++i) {
      openZu[i] = 1;
      openZv[i] = 1;
      openAt[i] = 0;
    }
    for (std::size_t i = 0; i < open; i += W) {
      const V zu = hn::LoadU(d, openZu + i);
      const V zv = hn::LoadU(d, openZv + i);
      const Attempt a = Evaluate(zu, zv, c);
      const auto quickly = hn::Lt(a.xx, hn::Sub(a.quick, a.band));
      const auto notQuickly = hn::Gt(a.xx, hn::Add(a.quick, a.band));
      const auto squeezed = hn::And(notQuickly, hn::Gt(a.xx, hn::Add(a.squeeze, a.band)));
      const auto inside = hn::And(notQuickly, hn::Lt(a.xx, hn::Sub(a.squeeze, a.band)));
      const V logBound = hn::Mul(c.minusFour, hn::Log(d, a.u));
      const auto below = hn::And(inside, hn::Lt(a.xx, hn::Sub(logBound, a.band)));
      const auto above = hn::And(inside, hn::Gt(a.xx, hn::Add(logBound, a.band)));
      hn::StoreMaskBits(d, hn::Or(quickly, below), acceptedBits);
      hn::StoreMaskBits(d, hn::Or(hn::Or(quickly, squeezed), hn::Or(below, above)), decidedBits);
      const std::size_t count = open - i < W ? open - i : W;
      const unsigned valid = count >= 8 ? 0xFFu : (1u << count) - 1;
      auto take = [&](std::size_t w) {
        const auto at = static_cast<std::size_t>(openAt[i + w]);
        words[at % lanes] |= std::uint64_t{1} << (at / lanes);
      };
      for (unsigned bits = acceptedBits[0] & decidedBits[0] & valid; bits != 0; bits &= bits - 1)
        take(static_cast<std::size_t>(__builtin_ctz(bits)));
      for (unsigned bits = ~decidedBits[0] & valid; bits != 0; bits &= bits - 1) {
        const auto w = static_cast<std::size_t>(__builtin_ctz(bits));
        ++*exactAttempts;
        double value = 0;
        const bool taken = params.exact(params.ratioBound, static_cast<std::int32_t>(openZu[i + w]),
                                        static_cast<std::int32_t>(openZv[i + w]), &value);
        if (openZu[i + w] * static_cast<double>(numerics::uniform_scale) < params.smallU) value = hn::GetLane(nan);
        x[static_cast<std::size_t>(openAt[i + w])] = value;
        if (taken) take(w);
      }
    }

    // The last lane ends where the next block begins.
    for (std::size_t g = 0; g < U; ++g) {
      hn::Store(s1[g], d, lane1 + g * W);
      hn::Store(s2[g], d, lane2 + g * W);
    }
    head1 = static_cast<std::int32_t>(lane1[lanes - 1]);
    head2 = static_cast<std::int32_t>(lane2[lanes - 1]);

    // Stream order: lane 0's attempts, then lane 1's, and so on. Every
    // attempt's value is written; only an accepted one moves the end on.
    for (std::size_t l = 0; l < lanes; ++l) {
      const std::uint64_t word = words[l];
      const double* column = x + l;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
      const __m512i stride = _mm512_mullo_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi64(lanes));
      for (std::size_t t = 0; t < S; t += 8) {
        const auto m = static_cast<__mmask8>(word >> t);
        const __m512d v = _mm512_i64gather_pd(stride, column + t * lanes, 8);
        _mm512_storeu_pd(out + n, _mm512_maskz_compress_pd(m, v));
        n += static_cast<std::size_t>(__builtin_popcount(m));
      }
#else
      for (std::size_t t = 0; t < S; ++t) {
        out[n] = column[t * lanes];
        n += (word >> t) & 1u;
      }
#endif
    }
  }
  return n;
}

// The outcome counts of one kind of comparison, per lane: `sure` counts the
// comparisons that are surely abnormal, `clear` those that are surely normal.
// A lane whose two counts fall short of the number of comparisons has one
// inside its guard band, or a NaN. Counts are whole doubles, added under a
// mask.
struct Tally {
  V sure, clear;
};

template <class M>
HWY_INLINE void Add(Tally& tally, M abnormal, M normal, V one) {
  tally.sure = hn::IfThenElse(abnormal, hn::Add(tally.sure, one), tally.sure);
  tally.clear = hn::IfThenElse(normal, hn::Add(tally.clear, one), tally.clear);
}

// A standardised deviation or difference: abnormal above `sure`, normal below `clear`.
HWY_INLINE void AddLarge(Tally& tally, V value, double sure, double clear, V one) {
  Add(tally, hn::Gt(value, hn::Set(D(), sure)), hn::Lt(value, hn::Set(D(), clear)), one);
}

std::size_t CountIndividualsImpl(const TrialParams& params, const double* HWY_RESTRICT z,
                                 const double* HWY_RESTRICT ability, std::size_t count,
                                 std::int64_t* HWY_RESTRICT histogram, std::int64_t* HWY_RESTRICT ruleHits,
                                 std::uint32_t* HWY_RESTRICT undecided) {
  const D d;
  const DI di;
  const std::size_t W = hn::Lanes(d);
  const int k = params.k;
  const int P = k * (k - 1) / 2;
  const int levels = params.levels;

  HWY_ALIGN double zt[numerics::max_tests * kMaxVectorLanes];
  HWY_ALIGN double xt[numerics::max_tests * kMaxVectorLanes];
  HWY_ALIGN double deviation[numerics::max_tests * kMaxVectorLanes];
  HWY_ALIGN double weakness[numerics::max_tests * kMaxVectorLanes];
  HWY_ALIGN double at[kMaxVectorLanes] = {};
  bool anyWeakness = false;
  for (int level = 0; level < params.levels; ++level) anyWeakness = anyWeakness || params.weakness[level];
  HWY_ALIGN double difference[maxPairs * kMaxVectorLanes];
  HWY_ALIGN double counts[kMaxLevels][3][kMaxVectorLanes];
  std::uint8_t openBits[kMaxVectorLanes / 8 + 1];

  const V zero = hn::Zero(d);
  const V one = hn::Set(d, 1.0);
  const V kCount = hn::Set(d, k);
  const V pCount = hn::Set(d, P);
  std::size_t undecidedCount = 0;

  for (std::size_t g = 0; g < count; g += W) {
    const std::size_t lanes = count - g < W ? count - g : W;
    // Individuals side by side, one per lane (a scalar transposition: it is
    // cheaper than gathers). Lanes past the end repeat the last individual
    // and are not counted.
    for (std::size_t l = 0; l < W; ++l) {
      const double* individual = z + (g + (l < lanes ? l : lanes - 1)) * static_cast<std::size_t>(k);
      for (int j = 0; j < k; ++j) zt[j * W + l] = individual[j];
      if (params.conditioned) at[l] = ability[g + (l < lanes ? l : lanes - 1)];
    }

    // x = L z over the lower triangle, and the sum for the mean.
    V sum = zero;
    for (int i = 0; i < k; ++i) {
      V acc = hn::Mul(hn::Set(d, params.L[i][0]), hn::Load(d, zt));
      for (int j = 1; j <= i; ++j) acc = hn::Add(acc, hn::Mul(hn::Set(d, params.L[i][j]), hn::Load(d, zt + j * W)));
      if (params.conditioned) acc = hn::Add(acc, hn::Mul(hn::Set(d, params.r[i]), hn::Load(d, at)));
      hn::Store(acc, d, xt + i * W);
      sum = hn::Add(sum, acc);
    }
    const V mean = hn::Div(sum, kCount);

    auto lowScores = [&](int level) {
      Tally low{zero, zero};
      const V sure = hn::Set(d, params.lowSure[level]);
      const V clear = hn::Set(d, params.lowClear[level]);
      for (int i = 0; i < k; ++i) {
        const V xi = hn::Load(d, xt + i * W);
        Add(low, hn::Lt(xi, sure), hn::Gt(xi, clear), one);
      }
      return low;
    };
    VI open = hn::Zero(di);
    auto close = [&](int level, const Tally& low, const Tally& dev, const Tally& dif) {
      open = hn::Or(open, hn::BitCast(di, hn::VecFromMask(d, hn::Ne(hn::Add(low.sure, low.clear), kCount))));
      open = hn::Or(open, hn::BitCast(di, hn::VecFromMask(d, hn::Ne(hn::Add(dev.sure, dev.clear), kCount))));
      open = hn::Or(open, hn::BitCast(di, hn::VecFromMask(d, hn::Ne(hn::Add(dif.sure, dif.clear), pCount))));
      hn::Store(low.sure, d, counts[level][0]);
      hn::Store(dev.sure, d, counts[level][1]);
      hn::Store(dif.sure, d, counts[level][2]);
    };

    if (levels == 1) {
      // One level: every value is compared as soon as it is formed. Two
      // tallies of the differences halve the chain of dependent additions.
      Tally dev{zero, zero}, dif{zero, zero}, dif2{zero, zero};
      if (params.weakness[0])
        for (int i = 0; i < k; ++i)
          AddLarge(dev, hn::Sub(mean, hn::Load(d, xt + i * W)), params.deviationSure[0][i], params.deviationClear[0][i],
                   one);
      else
        for (int i = 0; i < k; ++i)
          AddLarge(dev, hn::Abs(hn::Sub(hn::Load(d, xt + i * W), mean)), params.deviationSure[0][i],
                   params.deviationClear[0][i], one);
      const double* sure = params.differenceSure[0];
      const double* clear = params.differenceClear[0];
      for (int i = 0, p = 0; i < k - 1; ++i) {
        const V xi = hn::Load(d, xt + i * W);
        int j = i + 1;
        for (; j + 1 < k; j += 2, p += 2) {
          AddLarge(dif, hn::Abs(hn::Sub(xi, hn::Load(d, xt + j * W))), sure[p], clear[p], one);
          AddLarge(dif2, hn::Abs(hn::Sub(xi, hn::Load(d, xt + (j + 1) * W))), sure[p + 1], clear[p + 1], one);
        }
        if (j < k) {
          AddLarge(dif, hn::Abs(hn::Sub(xi, hn::Load(d, xt + j * W))), sure[p], clear[p], one);
          ++p;
        }
      }
      dif.sure = hn::Add(dif.sure, dif2.sure);
      dif.clear = hn::Add(dif.clear, dif2.clear);
      close(0, lowScores(0), dev, dif);
    } else {
      // Several levels: the values once, then every level's comparisons.
      for (int i = 0; i < k; ++i) hn::Store(hn::Abs(hn::Sub(hn::Load(d, xt + i * W), mean)), d, deviation + i * W);
      if (anyWeakness)
        for (int i = 0; i < k; ++i) hn::Store(hn::Sub(mean, hn::Load(d, xt + i * W)), d, weakness + i * W);
      for (int i = 0, p = 0; i < k - 1; ++i) {
        const V xi = hn::Load(d, xt + i * W);
        for (int j = i + 1; j < k; ++j, ++p)
          hn::Store(hn::Abs(hn::Sub(xi, hn::Load(d, xt + j * W))), d, difference + p * W);
      }
      for (int level = 0; level < levels; ++level) {
        Tally dev{zero, zero}, dif{zero, zero}, dif2{zero, zero};
        const double* deviations = params.weakness[level] ? weakness : deviation;
        for (int i = 0; i < k; ++i)
          AddLarge(dev, hn::Load(d, deviations + i * W), params.deviationSure[level][i],
                   params.deviationClear[level][i], one);
        const double* sure = params.differenceSure[level];
        const double* clear = params.differenceClear[level];
        int p = 0;
        for (; p + 1 < P; p += 2) {
          AddLarge(dif, hn::Load(d, difference + p * W), sure[p], clear[p], one);
          AddLarge(dif2, hn::Load(d, difference + (p + 1) * W), sure[p + 1], clear[p + 1], one);
        }
        if (p < P) AddLarge(dif, hn::Load(d, difference + p * W), sure[p], clear[p], one);
        dif.sure = hn::Add(dif.sure, dif2.sure);
        dif.clear = hn::Add(dif.clear, dif2.clear);
        close(level, lowScores(level), dev, dif);
      }
    }
    hn::StoreMaskBits(di, hn::Ne(open, hn::Zero(di)), openBits);

    for (std::size_t l = 0; l < lanes; ++l) {
      if ((openBits[0] >> l) & 1u) {
        undecided[undecidedCount++] = static_cast<std::uint32_t>(g + l);
        continue;
      }
      std::int64_t* laneHistogram = histogram + l * static_cast<std::size_t>(levels) * kHistogramStride;
      for (int level = 0; level < levels; ++level) {
        std::int64_t* h = laneHistogram + level * kHistogramStride;
        ++h[kLowBins + static_cast<int>(counts[level][0][l])];
        ++h[kDeviationBins + static_cast<int>(counts[level][1][l])];
        ++h[kDifferenceBins + static_cast<int>(counts[level][2][l])];
      }
      for (int rule = 0; rule < params.rules; ++rule)
        if (counts[params.ruleLevel[rule]][params.ruleKind[rule]][l] >= params.ruleAtLeast[rule]) {
          ++ruleHits[l];
          break;
        }
    }
  }
  return undecidedCount;
}

const char* KernelTargetImpl() {
#ifdef TESSALINE_WASM_KERNELS
  return "WASM_SIMD128";
#else
  return hwy::TargetName(HWY_TARGET);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace simulation::fast
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace simulation::fast {

HWY_EXPORT(GenerateDeviatesImpl);
HWY_EXPORT(CountIndividualsImpl);
HWY_EXPORT(KernelTargetImpl);

std::size_t GenerateDeviates(const AttemptParams& params, std::int32_t word1, std::int32_t word2, std::int64_t attempts,
                             double* x, std::uint64_t* accepted, std::int64_t* exactAttempts) {
  return HWY_DYNAMIC_DISPATCH(GenerateDeviatesImpl)(params, word1, word2, attempts, x, accepted, exactAttempts);
}

std::size_t CountIndividuals(const TrialParams& params, const double* z, const double* ability, std::size_t count,
                             std::int64_t* histogram, std::int64_t* ruleHits, std::uint32_t* undecided) {
  return HWY_DYNAMIC_DISPATCH(CountIndividualsImpl)(params, z, ability, count, histogram, ruleHits, undecided);
}

const char* KernelTarget() { return HWY_DYNAMIC_DISPATCH(KernelTargetImpl)(); }

std::string TargetOptionName(std::int64_t target) {
  if (target == HWY_SCALAR || target == HWY_EMU128) return "scalar";
  std::string name = hwy::TargetName(target);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

std::string LimitTargets(std::string_view value) {
#ifdef HWY_COMPILE_ONLY_STATIC
  // Built with static dispatch: the one instruction set chosen at build time.
  const std::vector<std::int64_t> available = {HWY_STATIC_TARGET};
#else
  // The instruction sets this processor runs and the program holds kernels
  // for, whatever limit an earlier call set.
  hwy::SetSupportedTargetsForTest(0);
  const std::vector<std::int64_t> available = hwy::SupportedAndGeneratedTargets();
#endif
  std::string names;
  for (const std::int64_t target : available) names += (names.empty() ? "" : ", ") + TargetOptionName(target);
  std::int64_t allowed = 0;
  std::size_t start = 0;
  do {
    const std::size_t comma = std::min(value.find(',', start), value.size());
    std::string name(text::Trim(value.substr(start, comma - start)));
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const auto target =
        std::find_if(available.begin(), available.end(), [&](std::int64_t t) { return TargetOptionName(t) == name; });
    if (target == available.end())
      return "TESSALINE_TARGETS: " + text::QuoteText(name) +
             " is not an instruction set this program runs on this processor; expected one or more of " + names +
             ", separated by commas";
    allowed |= *target;
    start = comma + 1;
  } while (start <= value.size());
#ifdef HWY_COMPILE_ONLY_STATIC
  (void)allowed;
#else
  hwy::SetSupportedTargetsForTest(allowed);
#endif
  return {};
}

const std::string& ApplyTargetLimit() {
  // Read once: the dispatch's choice stays the same for the whole program.
  static const std::string problem = [] {
    const char* value = std::getenv("TESSALINE_TARGETS");
    return value == nullptr || *value == '\0' ? std::string() : LimitTargets(value);
  }();
  return problem;
}

}  // namespace simulation::fast
#endif  // HWY_ONCE
