// Highway's run-time choice of instruction set (third_party/highway/
// targets.cc, unchanged) as a package R loads may hold it. R's rules for
// packages forbid compiled code that can end the R session or write to the
// console behind R's back; targets.cc does both, only in states the kernels'
// dispatch never reaches: it warns on the standard error when the compiler's
// flags require instructions the processor lacks (R's flags never do), and
// aborts in hwy::Abort, which the kernels do not call. Here the warning is
// dropped, and an abort is an exception, which the call into the package
// turns into an R error.
//
// Every header targets.cc includes is included first, so that the names
// below change targets.cc's own code only.
#include <inttypes.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <stdexcept>

#include "hwy/base.h"
#include "hwy/per_target.h"
#include "hwy/targets.h"
#if HWY_ARCH_X86
#include <xmmintrin.h>
#if !HWY_COMPILER_MSVC
#include <cpuid.h>
#endif
#elif HWY_ARCH_ARM && HWY_OS_LINUX && !defined(TOOLCHAIN_MISS_SYS_AUXV_H)
#include <sys/auxv.h>
#endif

namespace tessaline_r {

inline int Unwritten(...) { return 0; }

[[noreturn]] inline void Abort() {
  throw std::runtime_error("the choice of the vector kernels' instruction set failed");
}

}  // namespace tessaline_r

#define fprintf(stream, ...) tessaline_r::Unwritten(__VA_ARGS__)
#define fflush(stream) tessaline_r::Unwritten()
#define abort() tessaline_r::Abort()
#define exit(status) tessaline_r::Abort()

#include "highway/targets.cc"
