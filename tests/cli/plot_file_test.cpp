// --plot writes its chart as every writer does (files/): only a regular file,
// a link's target through the link, never a device or a pipe, never a
// write-protected file; and a run that fails leaves no new chart.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "text/text.h"

namespace {

namespace fs = std::filesystem;

class PlotFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessaline-plot-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    ::chmod(folder.c_str(), 0700);
    fs::remove_all(folder);
  }

  struct Result {
    int status;
    std::string out, err;
  };
  // tessaline-cli --plot TARGET on a small battery; PNG bytes from a
  // stand-in encoder.
  static Result Plot(const fs::path& target, std::ostream* results = nullptr) {
    std::istringstream in("1\n0.5 1\n0.25 -0.1 1\n");
    std::ostringstream out, err;
    const cli::PngEncoder encoder = [](const std::string&) { return std::optional<std::string>("\x89PNG"); };
    const int status = cli::RunCli({"--trials", "2000", "--plot", target.string(), "-"}, in, results ? *results : out,
                                   err, {}, encoder);
    return {status, out.str(), err.str()};
  }
  // A file's name as the program's messages show it.
  static std::string Shown(const fs::path& path) { return simulation::text::ShowText(path.string()); }
  static std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path folder;
};

TEST_F(PlotFile, OnlyARegularFileIsWrittenALinkStaysALink) {
  struct Case {
    const char* name;
    const char* target;
    std::function<void(const fs::path&)> make;
    int status;
    std::string err;      // the message after "tessaline-cli: TARGET: "
    fs::file_type stays;  // what is at the target afterwards
    const char* written;  // the file that holds the chart, or nothing
  };
  const Case cases[] = {
      {"a new SVG file", "chart.svg", [](const fs::path&) {}, 0, "", fs::file_type::regular, "chart.svg"},
      {"a link to an existing PNG", "chart.png",
       [](const fs::path& at) {
         std::ofstream(at.parent_path() / "real.png") << "old";
         fs::create_symlink("real.png", at);
       },
       0, "", fs::file_type::symlink, "real.png"},
      {"a link to /dev/full", "chart.svg", [](const fs::path& at) { fs::create_symlink("/dev/full", at); }, 1,
       "is a device, not a regular file", fs::file_type::symlink, nullptr},
      {"a named pipe", "chart.png", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, 1,
       "is a named pipe, not a regular file", fs::file_type::fifo, nullptr},
      {"a link to a named pipe", "chart.svg",
       [](const fs::path& at) {
         ASSERT_EQ(::mkfifo((at.parent_path() / "pipe").c_str(), 0644), 0);
         fs::create_symlink("pipe", at);
       },
       1, "is a named pipe, not a regular file", fs::file_type::symlink, nullptr},
      {"a folder", "chart.svg", [](const fs::path& at) { fs::create_directory(at); }, 1,
       "is a folder, not a regular file", fs::file_type::directory, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = folder / c.target;
    c.make(target);
    const std::set<std::string> before = Names();
    const Result r = Plot(target);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(fs::symlink_status(target).type(), c.stays);
    if (c.written) {
      EXPECT_EQ(r.err, "");
      const std::string chart = Read(folder / c.written);
      EXPECT_TRUE(chart.find("<svg ") != std::string::npos || chart == "\x89PNG") << chart.substr(0, 20);
    } else {
      EXPECT_EQ(r.err, "tessaline-cli: " + Shown(target) + ": " + c.err + "\n");
      EXPECT_EQ(r.out, "") << "no results when the chart cannot be written";
      EXPECT_EQ(Names(), before);
    }
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  }
  EXPECT_EQ(fs::status("/dev/full").type(), fs::file_type::character);
}

// Results that cannot be written end the run with status 1, and the chart,
// ready beside its place, is not put there: no new file, the old one kept.
TEST_F(PlotFile, ARunWhoseResultsCannotBeWrittenLeavesNoChart) {
  std::ostream unwritable(nullptr);
  const Result fresh = Plot(folder / "chart.svg", &unwritable);
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(fresh.err, "tessaline-cli: could not write the results\n");
  EXPECT_TRUE(Names().empty());

  std::ofstream(folder / "chart.png") << "previous";
  std::ostream alsoUnwritable(nullptr);
  EXPECT_EQ(Plot(folder / "chart.png", &alsoUnwritable).status, 1);
  EXPECT_EQ(Read(folder / "chart.png"), "previous");
  EXPECT_EQ(Names(), std::set<std::string>{"chart.png"});
}

// The same refusal for SVG and PNG: a write-protected chart is kept as it is.
TEST_F(PlotFile, AWriteProtectedChartIsRefused) {
  for (const char* name : {"chart.svg", "chart.png"}) {
    SCOPED_TRACE(name);
    const fs::path target = folder / name;
    std::ofstream(target) << "previous";
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    if (::access(target.c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write into any file";
    const Result r = Plot(target);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessaline-cli: " + Shown(target) + ": is write-protected\n");
    EXPECT_EQ(Read(target), "previous");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0444));
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"chart.png", "chart.svg"}));
}

// In a folder the user cannot write, a chart is refused, SVG and PNG alike,
// even where the file itself is writable: it is never written in place.
TEST_F(PlotFile, AFolderWithoutWritePermissionRefusesEveryChart) {
  for (const char* name : {"chart.svg", "chart.png"}) {
    std::ofstream(folder / name) << "previous";
    ASSERT_EQ(::chmod((folder / name).c_str(), 0666), 0);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write into any folder";
  for (const char* name : {"chart.svg", "chart.png", "new.svg"}) {
    SCOPED_TRACE(name);
    const Result r = Plot(folder / name);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessaline-cli: " + Shown(folder / name) + ": cannot create the file: Permission denied\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Read(folder / "chart.svg"), "previous");
  EXPECT_EQ(Read(folder / "chart.png"), "previous");
  EXPECT_EQ(Names(), (std::set<std::string>{"chart.png", "chart.svg"}));
}

}  // namespace
