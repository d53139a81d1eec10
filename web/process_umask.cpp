// Emscripten starts a program with the file-creation mask 0777, so a file
// written with "0666 & ~umask" (files::WriteWholeFile, as on every system)
// would have no permissions at all. Before main, the mask becomes the one
// node runs with (tessaline-cli.js on the real file system), or the usual
// 022 in a page.
#include <emscripten.h>
#include <sys/stat.h>

namespace {

const bool kMaskSet = [] {
  // clang-format off
  const int mask = EM_ASM_INT({
    return (typeof process !== 'undefined' && typeof process.umask === 'function') ? process.umask() : 0x12;
  });
  // clang-format on
  ::umask(static_cast<mode_t>(mask));
  return true;
}();

}  // namespace
