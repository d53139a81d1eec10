#pragma once
// What the core takes from C++20's library and libc++ 13 (emscripten 3.1.6)
// does not have yet: std::bit_cast and std::from_chars for a double. Forced
// into every translation unit of the WebAssembly build (web/Emscripten.cmake);
// a library that has them is left alone.
//
// from_chars here keeps the standard's contract, which the readers rely on:
// no leading blank or '+', the longest match of the format's pattern, the
// value untouched on an error, result_out_of_range for a magnitude a double
// does not reach, and the nearest double otherwise (the C library's strtod,
// which rounds correctly and reads '.' in the "C" locale).
#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

_LIBCPP_BEGIN_NAMESPACE_STD

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}

namespace tessaline_compat {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline bool MatchesWord(const char* p, const char* last, const char* word) {
  for (; *word != '\0'; ++p, ++word) {
    if (p == last) return false;
    const char c = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
    if (c != *word) return false;
  }
  return true;
}

// The end of the longest prefix of [first, last) that the pattern of `fmt`
// matches, or nullptr when none does.
inline const char* MatchEnd(const char* first, const char* last, chars_format fmt) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (MatchesWord(p, last, "infinity")) return p + 8;
  if (MatchesWord(p, last, "inf")) return p + 3;
  if (MatchesWord(p, last, "nan")) {
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last && (IsDigit(*q) || (*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || *q == '_')) ++q;
      if (q != last && *q == ')') return q + 1;
    }
    return p;
  }
  int digits = 0;
  while (p != last && IsDigit(*p)) ++p, ++digits;
  if (p != last && *p == '.') {
    ++p;
    while (p != last && IsDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return nullptr;
  const bool exponentAllowed = (static_cast<int>(fmt) & static_cast<int>(chars_format::scientific)) != 0;
  const bool exponentRequired = fmt == chars_format::scientific;
  if (exponentAllowed && p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && IsDigit(*q)) {
      while (q != last && IsDigit(*q)) ++q;
      return q;
    }
  }
  return exponentRequired ? nullptr : p;
}

}  // namespace tessaline_compat

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format fmt = chars_format::general) {
  const char* end = tessaline_compat::MatchEnd(first, last, fmt);
  if (end == nullptr) return {first, errc::invalid_argument};
  const string text(first, end);
  errno = 0;
  const double read = strtod(text.c_str(), nullptr);
  if (errno == ERANGE && (std::isinf(read) || read == 0)) return {end, errc::result_out_of_range};
  value = read;
  return {end, errc()};
}

_LIBCPP_END_NAMESPACE_STD
#endif
