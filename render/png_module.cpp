#include "render/png_module.h"

#include <optional>
#include <string>

#include "render/svg_image.h"

// The module's only exported symbol (the rest is hidden, see
// render/CMakeLists.txt). Nothing thrown leaves it: a C caller could not
// catch it.
extern "C" __attribute__((visibility("default"))) int tessaline_png_of_svg_v1(const char* svg, std::size_t size,
                                                                              TessalinePngSink sink, void* context) {
  try {
    const std::optional<std::string> png = render::PngOfSvg(svg ? std::string(svg, size) : std::string());
    if (!png) return 0;
    sink(context, png->data(), png->size());
    return 1;
  } catch (...) {
    return 0;
  }
}
