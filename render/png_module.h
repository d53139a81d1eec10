#pragma once
// The one entry of tessaline-png, the module that draws PNG charts for
// tessaline-cli. The program opens the module (dlopen) only when a PNG chart
// is asked for, so a run without one loads no Qt library; the module holds
// render::PngOfSvg and the Qt libraries it needs.
//
// The entry is a C function: no C++ type, allocation or exception crosses it.
// Its name carries the number of its signature, which changes with the
// signature, so a module of another version is refused by name rather than
// called wrongly. This header uses no Qt: the program includes it without
// linking render.
#include <cstddef>

extern "C" {

// Receives the bytes of the PNG file. It must not throw.
using TessalinePngSink = void (*)(void* context, const char* bytes, std::size_t size);

// Draws the SVG picture of `size` bytes at `svg` as render::PngOfSvg does,
// and hands the PNG file's bytes to `sink` with `context`, once. Returns 1
// when the picture is drawn; 0, without calling `sink`, when it cannot be
// drawn or memory runs out.
int tessaline_png_of_svg_v1(const char* svg, std::size_t size, TessalinePngSink sink, void* context);

}  // extern "C"

namespace render {

// The entry's name as the program looks it up.
inline constexpr const char* pngModuleEntry = "tessaline_png_of_svg_v1";

}  // namespace render
