// The table of options is the one declaration of each option: every option
// in it reaches the places a user looks for it (the usage's synopsis and its
// descriptions, the manual page's synopsis and list, the completions), and
// the seeds a user gives reach the run.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// "--ability-band" as troff writes it: "\-\-ability\-band".
std::string Troff(std::string_view name) {
  std::string text;
  for (const char c : name) text += c == '-' ? std::string("\\-") : std::string(1, c);
  return text;
}

TEST(OptionTable, EveryOptionIsDocumentedWhereUsersLookForIt) {
  const std::string usage = cli::UsageText();
  const std::string synopsis = usage.substr(0, usage.find("\n\n"));
  const std::string manPage = ReadFile(std::string(TESSALINE_SOURCE_DIR) + "/data/tessaline-cli.1.in");
  const std::size_t synopsisAt = manPage.find(".SH SYNOPSIS");
  const std::string manSynopsis = manPage.substr(synopsisAt, manPage.find(".SH DESCRIPTION") - synopsisAt);
  const std::string manOptions = cli::ManOptions();
  const std::string bash = cli::BashCompletion();
  const std::string zsh = cli::ZshCompletion();
  for (const cli::Option& option : cli::OptionTable()) {
    if (option.name == "-h") continue;  // --help's short form
    const std::string name(option.name);
    SCOPED_TRACE(name);
    EXPECT_NE(synopsis.find(name), std::string::npos) << "the usage's synopsis";
    EXPECT_NE(usage.find(name + " ", synopsis.size()), std::string::npos) << "the usage's descriptions";
    EXPECT_NE(manSynopsis.find(Troff(name)), std::string::npos) << "the manual page's synopsis";
    EXPECT_NE(manOptions.find(Troff(name)), std::string::npos) << "the manual page's options";
    EXPECT_NE(bash.find(" " + name), std::string::npos) << "the bash completion";
    EXPECT_NE(zsh.find((option.repeatable ? "'*" : "'") + name + (option.takes == cli::Takes::Value ? "=[" : "[")),
              std::string::npos)
        << "the zsh completion";
  }
}

TEST(OptionTable, TheCriteriaAreReadOnceEveryArgumentIsSeen) {
  cli::Options options;
  // The percentile and the difference cut-off in either order, a preset,
  // rules: read into the request, the levels left out without --level.
  ASSERT_EQ(cli::ParseArguments({"--difference-cutoff", "z:2", "--cutoff", "below-average", "--rule", "2:5", "--seeds",
                                 "12,34", "m.txt"},
                                options),
            "");
  const simulation::Request& request = options.request;
  ASSERT_TRUE(request.cutoff && request.differenceCutoff);
  EXPECT_EQ(request.cutoff->kind, simulation::CutoffChoice::Kind::Preset);
  EXPECT_EQ(request.cutoff->value, 9);
  EXPECT_EQ(request.differenceCutoff->kind, simulation::CutoffChoice::Kind::Z);
  EXPECT_EQ(request.levels, simulation::LevelChoice::None);
  ASSERT_EQ(request.rules.size(), 1u);
  EXPECT_EQ(request.seeds, (simulation::Seeds{12, 34}));

  struct Case {
    std::vector<std::string> args;
    std::string refusal;
  };
  const Case refused[] = {
      {{"--seeds", "0,1", "m.txt"},
       "--seeds must be two whole numbers separated by a comma, the first from 1 to "
       "2147483562 and the second from 1 to 2147483398, not '0,1'"},
      {{"--seeds", "12", "m.txt"},
       "--seeds must be two whole numbers separated by a comma, the first from 1 to "
       "2147483562 and the second from 1 to 2147483398, not '12'"},
      {{"--difference-cutoff", "x", "m.txt"}, "--difference-cutoff needs --cutoff"},
      {{"--cutoff", "9", "--difference-cutoff", "x", "m.txt"},
       "--difference-cutoff must be a percentile strictly between 0 and 50 or z:VALUE (above 0), not 'x'"},
  };
  for (const Case& c : refused) {
    cli::Options o;
    EXPECT_EQ(cli::ParseArguments(c.args, o), c.refusal);
  }
}

}  // namespace
