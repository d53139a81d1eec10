// tessaline-cli's PNG encoder, the module tessaline-png opened on demand:
// found where it is looked for, told clearly when it cannot be loaded, and,
// once loaded, drawing the same bytes as render::PngOfSvg in the program
// itself.
#include "cli/png_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "outputs/chart.h"
#include "render/svg_image.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder, removed with everything in it afterwards.
class PngModule : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
    std::string pattern = (fs::temp_directory_path() / "tessaline-png-module-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  // The encoder of `places`, counting how often they are asked for.
  cli::PngEncoder EncoderOf(std::vector<std::string> places) {
    // The lambda owns its copy of `places` and counts each request. Tests check the count stays at
    // 1 across repeated load() and encode() calls.
    return cli::PngModuleEncoder([this, places] {
      ++placesAsked;
      return places;
    });
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path folder;
  // Reset before each case so the count is per encoder.
  int placesAsked = 0;
};

// A chart as tessaline-cli --plot draws it.
std::string ChartSvg() {
  simulation::RunRecord run;
  run.k = 4;
  for (int j = 1; j <= 4; ++j) {
    // Rates are indexed from j = 1. For j = 2: low scores 15, deviations 5, differences 17.5.
    // Differences run to 6, the pair count of four tests.
    run.rates.lowScorePercent[j] = 30.0L / j;
    run.rates.deviationPercent[j] = 20.0L / (j * j);
  }
  for (int j = 1; j <= 6; ++j) run.rates.differencePercent[j] = 35.0L / j;
  return simulation::ChartSvg(simulation::DescribeBaseRateChart(run, nullptr));
}

// The C library: a library that loads, without the module's entry.
std::string CLibrary() {
  // Finds the file of the library that defines abort. An empty result makes the test stop at its
  // assertion below.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&::abort), &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

TEST_F(PngModule, OneThatCannotBeLoadedIsToldByItsFileAndDrawsNothing) {
  const std::string missing = (folder / "missing" / "tessaline-png.so").string();
  const std::string alsoMissing = (folder / "tessaline-png.so").string();
  const std::string notALibrary = Write("text.so", "not a library\n");
  const std::string cLibrary = CLibrary();
  ASSERT_FALSE(cLibrary.empty());
  struct Case {
    const char* name;
    std::vector<std::string> places;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"no file at any place",
       {missing, alsoMissing},
       "this tessaline-cli could not load the part that draws PNG charts: there is no file '" + missing + "', nor '" +
           alsoMissing + "'; use a name ending in .svg"},
      {"a file that is no library, before the real module",
       {missing, notALibrary, TESSALINE_PNG_MODULE},
       "this tessaline-cli could not load the part that draws PNG charts, '" + notALibrary + "': "},
      {"a library without the entry",
       {cLibrary},
       "this tessaline-cli could not load the part that draws PNG charts, '" + cLibrary +
           "': it is not this version's module (it has no entry tessaline_png_of_svg_v1); use a name ending in .svg"},
  };
  for (const Case& c : cases) {
    placesAsked = 0;
    const cli::PngEncoder encoder = EncoderOf(c.places);
    const std::optional<std::string> problem = encoder.load();
    ASSERT_TRUE(problem.has_value()) << c.name;
    // Only the start is compared, because the system's reason after the file name differs between
    // platforms.
    EXPECT_EQ(problem->substr(0, c.sentence.size()), c.sentence) << c.name;
    EXPECT_TRUE(problem->ends_with("; use a name ending in .svg")) << c.name << ": " << *problem;
    // The system's reason follows the file's name once, not twice.
    EXPECT_EQ(problem->find(c.places.back() + ": "), std::string::npos) << c.name << ": " << *problem;
    // A second load gives the same problem without looking at the places again.
    EXPECT_EQ(encoder.load(), problem) << c.name;
    EXPECT_EQ(encoder.encode(ChartSvg()), std::nullopt) << c.name;
    EXPECT_EQ(placesAsked, 1) << c.name << ": the places are looked at once";
  }
}

TEST_F(PngModule, TheModuleDrawsTheBytesOfTheProgramsOwnRenderer) {
  // The first place is missing, so loading must fall through to the real module. A nullopt from
  // load() means success.
  const cli::PngEncoder encoder = EncoderOf({(folder / "missing.so").string(), TESSALINE_PNG_MODULE});
  ASSERT_EQ(encoder.load(), std::nullopt);
  const std::string svg = ChartSvg();
  const std::optional<std::string> png = encoder.encode(svg);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The module's bytes must equal the in-process renderer's for the same SVG.
  EXPECT_EQ(png, render::PngOfSvg(svg));
  // An empty string, plain text and an unclosed tag all give no PNG rather than a broken one.
  for (const char* text : {"", "not a picture", "<svg"}) EXPECT_EQ(encoder.encode(text), std::nullopt) << text;
  EXPECT_EQ(placesAsked, 1);
}

TEST(PngModulePlaces, FromTheProgramsOwnFolderThenTheInstalledPlace) {
  // On Linux, this link names the running test program, the base for relative places.
  const fs::path program = fs::read_symlink("/proc/self/exe");
  // The relative place is resolved from the program's folder's parent, as from a bin folder. The
  // "./" in the installed place is normalised away.
  const std::vector<std::string> places =
      cli::PngModulePlaces("../lib/tessaline/tessaline-png.so", "/usr/lib/tessaline/./tessaline-png.so");
  EXPECT_EQ(places,
            (std::vector<std::string>{(program.parent_path().parent_path() / "lib/tessaline/tessaline-png.so").string(),
                                      "/usr/lib/tessaline/tessaline-png.so"}));
  // The installed place is not looked at twice.
  const std::string installed = (program.parent_path() / "tessaline-png.so").string();
  // When both places resolve to the same file, it appears only once.
  EXPECT_EQ(cli::PngModulePlaces("tessaline-png.so", installed), std::vector<std::string>{installed});
}

}  // namespace
