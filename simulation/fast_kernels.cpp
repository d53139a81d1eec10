// The vector kernels of the fast engine; see fast_kernels.h. This file is
// compiled once per instruction set by Highway's foreach_target, under the
// project's -ffp-contract=off: no product is fused into an addition unless
// the code asks for it, and the only fused operations here are those inside
// Highway's Log, whose result is used for decisions under a guard band.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simulation/fast_kernels.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "hwy/highway.h"
#include "hwy/contrib/math/math-inl.h"
#include "numerics/random_stream.h"
#include "simulation/fast_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace simulation::fast {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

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

std::size_t GenerateDeviatesImpl(const AttemptParams& params, std::int32_t word1, std::int32_t word2,
                                 std::int64_t attempts, double* HWY_RESTRICT outX,
                                 std::uint32_t* HWY_RESTRICT outOffset, std::int64_t* exactAttempts) {
  const D d;
  const std::size_t W = hn::Lanes(d);
  constexpr std::size_t S = kStepsPerLane;
  using numerics::first_component;
  using numerics::second_component;

  const V a1 = hn::Set(d, first_component.multiplier);
  const V m1 = hn::Set(d, first_component.modulus);
  const V inverseM1 = hn::Set(d, 1.0 / first_component.modulus);
  const V a2 = hn::Set(d, second_component.multiplier);
  const V m2 = hn::Set(d, second_component.modulus);
  const V inverseM2 = hn::Set(d, 1.0 / second_component.modulus);
  const V wrap = hn::Set(d, first_component.modulus - 1.0);
  const V one = hn::Set(d, 1.0);
  const V scale = hn::Set(d, static_cast<double>(numerics::uniform_scale));
  const double ratioBound = static_cast<double>(params.ratioBound);
  const V bound = hn::Set(d, ratioBound);
  const V six = hn::Set(d, 6.0);
  const V eight = hn::Set(d, 8.0);
  const V minusFour = hn::Set(d, -4.0);
  const V guard = hn::Set(d, params.guard);
  const V smallU = hn::Set(d, params.smallU);
  const V nan = hn::NaN(d);

  HWY_ALIGN double x[S * kMaxLanes];
  HWY_ALIGN double lane1[kMaxLanes];
  HWY_ALIGN double lane2[kMaxLanes];
  HWY_ALIGN double zuLanes[kMaxLanes];
  HWY_ALIGN double zvLanes[kMaxLanes];
  std::uint8_t accepted[S];
  std::uint8_t undecided[kMaxLanes / 8 + 1];

  std::size_t n = 0;
  std::int32_t head1 = word1, head2 = word2;  // lane 0's state at the start of a block
  for (std::int64_t block = 0; block < attempts; block += static_cast<std::int64_t>(W * S)) {
    for (std::size_t l = 0; l < W; ++l) {
      lane1[l] = numerics::multiply_mod(head1, params.laneJump1[l], first_component.modulus);
      lane2[l] = numerics::multiply_mod(head2, params.laneJump2[l], second_component.modulus);
    }
    V s1 = hn::Load(d, lane1);
    V s2 = hn::Load(d, lane2);

    for (std::size_t t = 0; t < S; ++t) {
      // The combined words of u (first) and v; 1 <= z <= 2147483562.
      s1 = Step(s1, a1, m1, inverseM1);
      s2 = Step(s2, a2, m2, inverseM2);
      V zu = hn::Sub(s1, s2);
      zu = hn::IfThenElse(hn::Lt(zu, one), hn::Add(zu, wrap), zu);
      s1 = Step(s1, a1, m1, inverseM1);
      s2 = Step(s2, a2, m2, inverseM2);
      V zv = hn::Sub(s1, s2);
      zv = hn::IfThenElse(hn::Lt(zv, one), hn::Add(zv, wrap), zv);

      // The attempt in double. With e = 2^-53 and u, v, x, xx, A, B, C the
      // reference's extended values (u >= 4.6e-10, |x| <= 0.86/u):
      //   u, v: |error| <= 3e u (the constant and the product rounded);
      //   2v - 1: <= 8e absolute; times ratio_bound: <= 10e absolute;
      //   r = 1/u: <= 4.1e/u; x = (2v - 1) ratio_bound * r: <= 16e/u;
      //   xx = x^2: <= 29e/u^2;
      //   A = 2u^2 + (6 - 8u): <= 51e;  B = 2/u - 2u: <= 17e/u^2;
      //   C = -4 ln u: <= 2^-44 + 12e (Highway's Log is within 4 ulp, |ln u| < 22).
      // Every comparison of xx with A, B or C is thus off by less than
      // 2^-42.9 (1 + 1/u^2). The guard band is guardScale * 2^-36 (1 + r^2),
      // at least a hundred times wider; a comparison inside it is left to the
      // extended path.
      const V u = hn::Mul(zu, scale);
      const V v = hn::Mul(zv, scale);
      const V r = hn::Div(one, u);
      const V xv = hn::Mul(hn::Mul(hn::Sub(hn::Add(v, v), one), bound), r);
      const V xx = hn::Mul(xv, xv);
      const V band = hn::Mul(guard, hn::Add(one, hn::Mul(r, r)));

      // Quick acceptance: xx <= 2u^2 + (6 - 8u).
      const V quick = hn::Add(hn::Mul(hn::Add(u, u), u), hn::Sub(six, hn::Mul(eight, u)));
      auto accept = hn::Lt(xx, hn::Sub(quick, band));
      if (!hn::AllTrue(d, accept)) {
        auto decided = accept;
        const auto notQuick = hn::Gt(xx, hn::Add(quick, band));
        // Quick rejection: xx >= 2/u - 2u.
        const V squeeze = hn::Sub(hn::Add(r, r), hn::Add(u, u));
        decided = hn::Or(decided, hn::And(notQuick, hn::Gt(xx, hn::Add(squeeze, band))));
        const auto inside = hn::And(notQuick, hn::Lt(xx, hn::Sub(squeeze, band)));
        if (!hn::AllFalse(d, inside)) {
          // Exact rejection: xx > -4 ln u.
          const V logBound = hn::Mul(minusFour, hn::Log(d, u));
          const auto below = hn::And(inside, hn::Lt(xx, hn::Sub(logBound, band)));
          const auto above = hn::And(inside, hn::Gt(xx, hn::Add(logBound, band)));
          accept = hn::Or(accept, below);
          decided = hn::Or(decided, hn::Or(below, above));
        }
        if (!hn::AllTrue(d, decided)) {
          hn::StoreMaskBits(d, hn::Not(decided), undecided);
          hn::Store(zu, d, zuLanes);
          hn::Store(zv, d, zvLanes);
        } else {
          undecided[0] = 0;
        }
      } else {
        undecided[0] = 0;
      }

      // Deviates from tiny u carry a larger error; NaN sends their individual
      // to the exact path.
      hn::Store(hn::IfThenElse(hn::Lt(u, smallU), nan, xv), d, x + t * W);
      hn::StoreMaskBits(d, accept, accepted + t);
      if (undecided[0] != 0) {
        for (std::size_t l = 0; l < W; ++l) {
          if (((undecided[0] >> l) & 1) == 0) continue;
          ++*exactAttempts;
          const auto zuWord = static_cast<std::int32_t>(zuLanes[l]);
          const auto zvWord = static_cast<std::int32_t>(zvLanes[l]);
          double value = 0;
          const bool taken = params.exact(params.ratioBound, zuWord, zvWord, &value);
          if (zuLanes[l] * static_cast<double>(numerics::uniform_scale) < params.smallU) value = hn::GetLane(nan);
          x[t * W + l] = value;
          accepted[t] = static_cast<std::uint8_t>(taken ? accepted[t] | (1u << l) : accepted[t] & ~(1u << l));
        }
      }
    }

    // The last lane ends where the next block begins.
    hn::Store(s1, d, lane1);
    hn::Store(s2, d, lane2);
    head1 = static_cast<std::int32_t>(lane1[W - 1]);
    head2 = static_cast<std::int32_t>(lane2[W - 1]);

    // Stream order: lane 0's attempts, then lane 1's, and so on.
    for (std::size_t l = 0; l < W; ++l) {
      const auto first = static_cast<std::uint32_t>(block + static_cast<std::int64_t>(l * S));
      for (std::size_t t = 0; t < S; ++t) {
        outX[n] = x[t * W + l];
        outOffset[n] = first + static_cast<std::uint32_t>(t);
        n += (accepted[t] >> l) & 1u;
      }
    }
  }
  return n;
}

std::size_t CountIndividualsImpl(const TrialParams& params, const double* HWY_RESTRICT z, std::size_t count,
                                 std::int64_t* HWY_RESTRICT histogram, std::uint32_t* HWY_RESTRICT undecided) {
  const D d;
  const DI di;
  const std::size_t W = hn::Lanes(d);
  const int k = params.k;
  const int P = k * (k - 1) / 2;
  const int levels = params.levels;

  HWY_ALIGN double zt[maxTests * kMaxLanes];
  HWY_ALIGN double xt[maxTests * kMaxLanes];
  HWY_ALIGN double deviation[maxTests * kMaxLanes];
  HWY_ALIGN double difference[maxPairs * kMaxLanes];
  HWY_ALIGN std::int64_t index[kMaxLanes];
  HWY_ALIGN std::int64_t counts[kMaxLevels][3][kMaxLanes];
  std::uint8_t openBits[kMaxLanes / 8 + 1];

  const VI kCount = hn::Set(di, k);
  const VI pCount = hn::Set(di, P);
  const V kDivisor = hn::Set(d, k);
  std::size_t undecidedCount = 0;

  for (std::size_t g = 0; g < count; g += W) {
    const std::size_t lanes = count - g < W ? count - g : W;
    // Lanes past the end repeat the last individual and are not counted.
    for (std::size_t l = 0; l < W; ++l) index[l] = static_cast<std::int64_t>((l < lanes ? l : lanes - 1) * k);
    const VI gatherIndex = hn::Load(di, index);
    const double* base = z + g * static_cast<std::size_t>(k);
    for (int j = 0; j < k; ++j) hn::Store(hn::GatherIndex(d, base + j, gatherIndex), d, zt + j * W);

    // x = L z over the lower triangle, and the sum for the mean.
    V sum = hn::Zero(d);
    for (int i = 0; i < k; ++i) {
      V acc = hn::Mul(hn::Set(d, params.L[i][0]), hn::Load(d, zt));
      for (int j = 1; j <= i; ++j) acc = hn::Add(acc, hn::Mul(hn::Set(d, params.L[i][j]), hn::Load(d, zt + j * W)));
      hn::Store(acc, d, xt + i * W);
      sum = hn::Add(sum, acc);
    }
    const V mean = hn::Div(sum, kDivisor);
    for (int i = 0; i < k; ++i) hn::Store(hn::Abs(hn::Sub(hn::Load(d, xt + i * W), mean)), d, deviation + i * W);
    for (int i = 0, p = 0; i < k - 1; ++i) {
      const V xi = hn::Load(d, xt + i * W);
      for (int j = i + 1; j < k; ++j, ++p)
        hn::Store(hn::Abs(hn::Sub(xi, hn::Load(d, xt + j * W))), d, difference + p * W);
    }

    // A comparison adds -1 (all bits set) to the count of its outcome; a lane
    // whose sure and clear counts do not add up to the number of comparisons
    // has one inside its guard band, or a NaN.
    VI open = hn::Zero(di);
    for (int level = 0; level < levels; ++level) {
      VI lowSure = hn::Zero(di), lowClear = hn::Zero(di);
      const V lowSureAt = hn::Set(d, params.lowSure[level]);
      const V lowClearAt = hn::Set(d, params.lowClear[level]);
      for (int i = 0; i < k; ++i) {
        const V xi = hn::Load(d, xt + i * W);
        lowSure = hn::Sub(lowSure, hn::BitCast(di, hn::VecFromMask(d, hn::Lt(xi, lowSureAt))));
        lowClear = hn::Sub(lowClear, hn::BitCast(di, hn::VecFromMask(d, hn::Gt(xi, lowClearAt))));
      }
      VI deviationSure = hn::Zero(di), deviationClear = hn::Zero(di);
      const double* deviationSureAt = params.deviationSure[level];
      const double* deviationClearAt = params.deviationClear[level];
      for (int i = 0; i < k; ++i) {
        const V a = hn::Load(d, deviation + i * W);
        deviationSure = hn::Sub(deviationSure,
                                hn::BitCast(di, hn::VecFromMask(d, hn::Gt(a, hn::Set(d, deviationSureAt[i])))));
        deviationClear = hn::Sub(deviationClear,
                                 hn::BitCast(di, hn::VecFromMask(d, hn::Lt(a, hn::Set(d, deviationClearAt[i])))));
      }
      VI differenceSure = hn::Zero(di), differenceClear = hn::Zero(di);
      const double* differenceSureAt = params.differenceSure[level];
      const double* differenceClearAt = params.differenceClear[level];
      for (int p = 0; p < P; ++p) {
        const V a = hn::Load(d, difference + p * W);
        differenceSure = hn::Sub(
            differenceSure, hn::BitCast(di, hn::VecFromMask(d, hn::Gt(a, hn::Set(d, differenceSureAt[p])))));
        differenceClear = hn::Sub(
            differenceClear, hn::BitCast(di, hn::VecFromMask(d, hn::Lt(a, hn::Set(d, differenceClearAt[p])))));
      }
      open = hn::Or(open, hn::VecFromMask(di, hn::Ne(hn::Add(lowSure, lowClear), kCount)));
      open = hn::Or(open, hn::VecFromMask(di, hn::Ne(hn::Add(deviationSure, deviationClear), kCount)));
      open = hn::Or(open, hn::VecFromMask(di, hn::Ne(hn::Add(differenceSure, differenceClear), pCount)));
      hn::Store(lowSure, di, counts[level][0]);
      hn::Store(deviationSure, di, counts[level][1]);
      hn::Store(differenceSure, di, counts[level][2]);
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
        ++h[kLowBins + counts[level][0][l]];
        ++h[kDeviationBins + counts[level][1][l]];
        ++h[kDifferenceBins + counts[level][2][l]];
      }
    }
  }
  return undecidedCount;
}

const char* KernelTargetImpl() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace simulation::fast
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace simulation::fast {

HWY_EXPORT(GenerateDeviatesImpl);
HWY_EXPORT(CountIndividualsImpl);
HWY_EXPORT(KernelTargetImpl);

std::size_t GenerateDeviates(const AttemptParams& params, std::int32_t word1, std::int32_t word2,
                             std::int64_t attempts, double* x, std::uint32_t* offset, std::int64_t* exactAttempts) {
  return HWY_DYNAMIC_DISPATCH(GenerateDeviatesImpl)(params, word1, word2, attempts, x, offset, exactAttempts);
}

std::size_t CountIndividuals(const TrialParams& params, const double* z, std::size_t count, std::int64_t* histogram,
                             std::uint32_t* undecided) {
  return HWY_DYNAMIC_DISPATCH(CountIndividualsImpl)(params, z, count, histogram, undecided);
}

const char* KernelTarget() { return HWY_DYNAMIC_DISPATCH(KernelTargetImpl)(); }

}  // namespace simulation::fast
#endif  // HWY_ONCE
