#pragma once
// The operations the fast kernels use, on WebAssembly SIMD (f64x2, i64x2),
// under the names and signatures Highway gives them, so that the kernels'
// one source compiles to two doubles a vector in the browser. Highway 1.0.3
// has no double-precision arithmetic on its WebAssembly target; this is the
// small part of it the kernels need, and nothing more.
//
// Every operation is the IEEE operation of the same name (no fused
// multiply-add), so the kernels' error bounds hold here as on any other
// instruction set. Log follows Highway's double-precision Log step for step
// (the same reduction, the same polynomial, MulAdd as a product and a sum,
// as on SSE4), so it is within the same 4 ulp.
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace simulation::fast::wasm_ops {

template <class T>
struct Simd {
  using Lane = T;
};
template <class T>
using ScalableTag = Simd<T>;
template <class D>
using RebindToSigned = Simd<std::int64_t>;
template <class D>
using RebindToUnsigned = Simd<std::uint64_t>;

template <class T>
struct Vec128 {
  v128_t raw;
};
// A mask: every bit of a lane set or clear.
struct Mask128 {
  v128_t raw;
};
template <class D>
using Vec = Vec128<typename D::Lane>;

using VD = Vec128<double>;
using VI = Vec128<std::int64_t>;
using VU = Vec128<std::uint64_t>;

template <class T>
constexpr std::size_t Lanes(Simd<T>) {
  return 2;
}

inline VD Set(Simd<double>, double value) { return {wasm_f64x2_splat(value)}; }
inline VI Set(Simd<std::int64_t>, std::int64_t value) { return {wasm_i64x2_splat(value)}; }
template <class T>
Vec128<T> Zero(Simd<T>) {
  return {wasm_i64x2_const(0, 0)};
}
inline VD NaN(Simd<double>) { return {wasm_i64x2_splat(0x7FF8000000000000LL)}; }

template <class T>
Vec128<T> Load(Simd<T>, const T* from) {
  return {wasm_v128_load(from)};
}
template <class T>
Vec128<T> LoadU(Simd<T>, const T* from) {
  return {wasm_v128_load(from)};
}
template <class T>
void Store(Vec128<T> v, Simd<T>, T* to) {
  wasm_v128_store(to, v.raw);
}
template <class T>
void StoreU(Vec128<T> v, Simd<T>, T* to) {
  wasm_v128_store(to, v.raw);
}
inline double GetLane(VD v) { return wasm_f64x2_extract_lane(v.raw, 0); }

template <class T, class From>
Vec128<T> BitCast(Simd<T>, Vec128<From> v) {
  return {v.raw};
}

inline VD Add(VD a, VD b) { return {wasm_f64x2_add(a.raw, b.raw)}; }
inline VD Sub(VD a, VD b) { return {wasm_f64x2_sub(a.raw, b.raw)}; }
inline VD Mul(VD a, VD b) { return {wasm_f64x2_mul(a.raw, b.raw)}; }
inline VD Div(VD a, VD b) { return {wasm_f64x2_div(a.raw, b.raw)}; }
inline VD Floor(VD v) { return {wasm_f64x2_floor(v.raw)}; }
inline VD Abs(VD v) { return {wasm_f64x2_abs(v.raw)}; }
inline VI Add(VI a, VI b) { return {wasm_i64x2_add(a.raw, b.raw)}; }
inline VI Sub(VI a, VI b) { return {wasm_i64x2_sub(a.raw, b.raw)}; }
template <class T>
Vec128<T> And(Vec128<T> a, Vec128<T> b) {
  return {wasm_v128_and(a.raw, b.raw)};
}
template <class T>
Vec128<T> Or(Vec128<T> a, Vec128<T> b) {
  return {wasm_v128_or(a.raw, b.raw)};
}
// Shifts every lane right by kBits, bringing in zeros.
template <int kBits>
VI ShiftRight(VI v) {
  return {wasm_u64x2_shr(v.raw, kBits)};
}

inline Mask128 Lt(VD a, VD b) { return {wasm_f64x2_lt(a.raw, b.raw)}; }
inline Mask128 Gt(VD a, VD b) { return {wasm_f64x2_gt(a.raw, b.raw)}; }
inline Mask128 Ne(VD a, VD b) { return {wasm_f64x2_ne(a.raw, b.raw)}; }
inline Mask128 Ne(VI a, VI b) { return {wasm_i64x2_ne(a.raw, b.raw)}; }
inline Mask128 And(Mask128 a, Mask128 b) { return {wasm_v128_and(a.raw, b.raw)}; }
inline Mask128 Or(Mask128 a, Mask128 b) { return {wasm_v128_or(a.raw, b.raw)}; }
inline Mask128 Not(Mask128 m) { return {wasm_v128_not(m.raw)}; }
template <class D>
Mask128 RebindMask(D, Mask128 m) {
  return m;
}
template <class T>
Vec128<T> VecFromMask(Simd<T>, Mask128 m) {
  return {m.raw};
}
template <class T>
Vec128<T> IfThenElse(Mask128 m, Vec128<T> yes, Vec128<T> no) {
  return {wasm_v128_bitselect(yes.raw, no.raw, m.raw)};
}
template <class T>
Vec128<T> IfThenElseZero(Mask128 m, Vec128<T> yes) {
  return {wasm_v128_and(yes.raw, m.raw)};
}
// Bit l of *bits is lane l of the mask; returns the bytes written.
template <class D>
std::size_t StoreMaskBits(D, Mask128 m, std::uint8_t* bits) {
  *bits = static_cast<std::uint8_t>(wasm_i64x2_bitmask(m.raw));
  return 1;
}

// The natural logarithm of positive, normal lanes.
inline VD Log(Simd<double> d, VD x) {
  const Simd<std::int64_t> di;
  const VD kLn2Hi = Set(d, 0.693147180369123816490);
  const VD kLn2Lo = Set(d, 1.90821492927058770002e-10);
  const VD kOne = Set(d, 1.0);
  const VI kLowerBits = Set(di, 0xFFFFFFFFLL);
  const VI kMagic = Set(di, 0x3FE6A09E00000000LL);
  const VI kExpMask = Set(di, 0x3FF0000000000000LL);
  const VI kManMask = Set(di, 0xFFFFF00000000LL);
  const VI kBias = Set(di, 0x3FF);

  // The exponent of x scaled into [sqrt(2)/2, sqrt(2)), as a double
  // (WebAssembly SIMD converts 32-bit integers only; the exponent fits).
  const VI expBits = Add(BitCast(di, x), Sub(kExpMask, kMagic));
  const VI exponent = Sub(ShiftRight<52>(expBits), kBias);
  const VD exp = {wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(exponent.raw, exponent.raw, 0, 2, 0, 2))};

  // The mantissa renormalised into that range.
  const VD y = Or(And(x, BitCast(d, kLowerBits)), BitCast(d, Add(And(expBits, kManMask), kMagic)));
  const VD ym1 = Sub(y, kOne);
  const VD z = Div(ym1, Add(y, kOne));

  // The polynomial over [sqrt(2)/2, sqrt(2)].
  const VD k0 = Set(d, 0.6666666666666735130);
  const VD k1 = Set(d, 0.3999999999940941908);
  const VD k2 = Set(d, 0.2857142874366239149);
  const VD k3 = Set(d, 0.2222219843214978396);
  const VD k4 = Set(d, 0.1818357216161805012);
  const VD k5 = Set(d, 0.1531383769920937332);
  const VD k6 = Set(d, 0.1479819860511658591);
  auto mulAdd = [](VD a, VD b, VD c) { return Add(Mul(a, b), c); };
  const VD z2 = Mul(z, z);
  const VD z4 = Mul(z2, z2);
  const VD poly =
      mulAdd(mulAdd(mulAdd(mulAdd(k6, z4, k4), z4, k2), z4, k0), z2, Mul(mulAdd(mulAdd(k5, z4, k3), z4, k1), z4));
  // exp ln2_hi - ((z (ym1 - poly) - exp ln2_lo) - ym1)
  const VD inner = Sub(Mul(z, Sub(ym1, poly)), Mul(exp, kLn2Lo));
  return Sub(Mul(exp, kLn2Hi), Sub(inner, ym1));
}

}  // namespace simulation::fast::wasm_ops
