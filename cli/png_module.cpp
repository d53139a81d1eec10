#include "cli/png_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "render/png_module.h"
#include "text/text.h"

namespace cli {
namespace {

// A path in a message: whole, however long, its controls escaped.
std::string Quoted(const std::string& path) { return simulation::text::QuoteText(path, path.size()); }

std::string Unloadable(const std::string& what) {
  return "this tessaline-cli could not load the part that draws PNG charts" + what + "; use a name ending in .svg";
}

struct Module {
  std::function<std::vector<std::string>()> placesOf;
  bool tried = false;
  std::optional<std::string> problem;
  decltype(&tessaline_png_of_svg_v1) entry = nullptr;

  void Load() {
    if (tried) return;
    tried = true;
    const std::vector<std::string> places = placesOf();
    std::error_code error;
    const auto found = std::find_if(places.begin(), places.end(),
                                    [&](const std::string& place) { return std::filesystem::exists(place, error); });
    if (found == places.end()) {
      std::string files;
      for (const std::string& place : places) files += (files.empty() ? "" : ", nor ") + Quoted(place);
      problem = Unloadable(": there is no file " + files);
      return;
    }
    // Kept open: Qt's libraries leave handlers that run at the program's end.
    // The module is linked with -z now and binds its own symbols here; the
    // Qt libraries it brings bind theirs lazily, as they do in any program,
    // which keeps a PNG run as quick as one that links them.
    void* handle = ::dlopen(found->c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
      const char* said = ::dlerror();
      std::string reason = said ? said : "the system gives no reason";
      // The system's reason may begin with the file's name, which the
      // sentence names already.
      if (reason.starts_with(*found + ": ")) reason.erase(0, found->size() + 2);
      problem = Unloadable(", " + Quoted(*found) + ": " + reason);
      return;
    }
    entry = reinterpret_cast<decltype(&tessaline_png_of_svg_v1)>(::dlsym(handle, render::pngModuleEntry));
    if (!entry)
      problem = Unloadable(", " + Quoted(*found) + ": it is not this version's module (it has no entry " +
                           render::pngModuleEntry + ")");
  }

  std::optional<std::string> Encode(const std::string& svg) {
    Load();
    if (!entry) return std::nullopt;
    struct Received {
      std::string bytes;
      bool complete = false;
    } received;
    const TessalinePngSink sink = [](void* context, const char* bytes, std::size_t size) {
      auto& into = *static_cast<Received*>(context);
      try {
        into.bytes.assign(bytes, size);
        into.complete = true;
      } catch (...) {
        into.complete = false;
      }
    };
    if (entry(svg.data(), svg.size(), sink, &received) != 1 || !received.complete) return std::nullopt;
    return std::move(received.bytes);
  }
};

}  // namespace

std::vector<std::string> PngModulePlaces(const std::string& relative, const std::string& installed) {
  std::vector<std::string> places;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && program.is_absolute()) places.push_back((program.parent_path() / relative).lexically_normal().string());
  const std::string fallback = std::filesystem::path(installed).lexically_normal().string();
  if (places.empty() || places.front() != fallback) places.push_back(fallback);
  return places;
}

PngEncoder PngModuleEncoder(std::function<std::vector<std::string>()> places) {
  const auto module = std::make_shared<Module>();
  module->placesOf = std::move(places);
  return PngEncoder([module](const std::string& svg) { return module->Encode(svg); },
                    [module]() -> std::optional<std::string> {
                      module->Load();
                      return module->problem;
                    });
}

}  // namespace cli
