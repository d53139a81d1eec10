// The sanitizers' runtime options for every executable of the sanitizer
// build. The runtimes ask for these functions at start-up; the environment
// (ASAN_OPTIONS and the like) can still add to or override them.
//
//   AddressSanitizer    also use after return on the stack, and the order of
//                       static initialisation across files
//   LeakSanitizer       on at exit; the suppressions are Qt's and its
//                       libraries' own allocations, each named with its
//                       reason in tests/sanitizer/lsan.supp
//   UndefinedBehavior-  a stack trace with each report (every report already
//   Sanitizer           ends the program: -fno-sanitize-recover=all)

extern "C" {

const char* __asan_default_options() {
  return "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_leaks=1";
}

const char* __lsan_default_options() { return "suppressions=" TESSALINE_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1"; }
}
