#pragma once
// tessaline-cli's PNG encoder: the module tessaline-png (render/png_module.h),
// opened only when a PNG chart is asked for. The program itself links no Qt
// library, so a run that writes no PNG starts without loading one.
#include <functional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace cli {

// The places the module is looked for, in order: `relative` to the folder of
// the running program (/proc/self/exe, links resolved), where an installed
// tree keeps it whatever its prefix and where the build tree mirrors that
// layout; then `installed`, the configured place, for a program moved away
// from its tree. A place is left out when it repeats one before it, and the
// first when the program's own path cannot be read.
std::vector<std::string> PngModulePlaces(const std::string& relative, const std::string& installed);

// The encoder of the module found at the first of `places()` that exists;
// the places are asked for when the module is first needed. Its `load` opens
// the module on its first call (dlopen; the module binds its own symbols at
// once, so a Qt library without a function it calls is told then) and keeps
// it open until the program ends, as Qt's libraries expect; it returns
// nothing when the module is ready, else a sentence that names the file
// looked for, says why it could not be loaded and suggests an SVG chart. A
// module that exists but cannot be loaded is reported as it is: the places
// after it are not tried, so no module of another installation is taken in
// its stead. `encode` loads the module first if `load` was not called, and
// gives nothing when it cannot be loaded. Both are for one thread at a time.
PngEncoder PngModuleEncoder(std::function<std::vector<std::string>()> places);

}  // namespace cli
