#pragma once
// What every fuzz target checks with: a broken promise prints the condition
// and where, then aborts, which libFuzzer reports as a crash and keeps the
// input that caused it. Independent of NDEBUG.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                              \
  do {                                                                                                     \
    if (!(condition)) {                                                                                    \
      std::fprintf(stderr, "%s:%d: the reader's promise is broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                                        \
    }                                                                                                      \
  } while (false)
