#pragma once
// The command line's options, each declared once: its name, how it takes a
// value, the refusal of a missing one, what it does with the value (filling
// the request, calculation/request.h, or the command line's own choices),
// its help text, its entry in the manual page and how a shell completes it.
// The usage text (--help), the manual page's list of options and the bash
// and zsh completions are all written from this one table; a test compares
// the committed manual page and completions with what the table writes.
//
//   arguments --ParseArguments--> Options (a Request and the command line's
//                                 own: format, files, help, version)
//   OptionTable --UsageText, ManOptions, BashCompletion, ZshCompletion--> texts
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calculation/request.h"
#include "model/profile.h"

namespace cli {

enum class Format { Report, Csv, Long, Json };

// What the arguments say, before any file is read. The choices that read
// the same whatever the battery are in `request`; the texts of the criteria
// are read into it by ParseArguments once every argument is seen, so that
// the first fault told is the first in the options' checks.
struct Options {
  simulation::Request request;
  Format format = Format::Report;
  bool help = false;
  bool version = false;
  bool haveFile = false;
  std::string matrixFile;
  std::string sheet;  // the spreadsheet's sheet to read; empty: the first
  std::optional<std::string> scoresFile;
  std::optional<simulation::ScoreScale> scale;
  std::optional<std::string> plotFile;
  std::optional<std::string> profileCsvFile;
  bool levelGiven = false;
  std::optional<std::string> cutoff;               // P, a preset's name or z:VALUE
  std::optional<std::string> differenceCutoff;     // P or z:VALUE
  std::vector<std::string> rules;                  // J:P[:what]
  std::optional<std::string> abilityCorrelations;  // r1,r2,... or @FILE
  // Each --domain @FILE: the file, and where among request.domains the
  // domains it holds go (the order of the options is the domains' order).
  struct DomainFile {
    std::size_t at = 0;
    std::string path;
  };
  std::vector<DomainFile> domainFiles;
  bool normsFromSample = false;
};

// How an option takes a value.
enum class Takes {
  Nothing,       // a flag; "--flag=value" is an unknown option
  AnyOrNothing,  // a flag that ignores a value given with '='
  Value,         // the value after '=' or the next argument, whatever it looks like
};

// How a shell completes an option's value.
enum class Completion { None, Words, File, Chart };

struct Option {
  std::string_view name{};
  Takes takes = Takes::Nothing;
  std::string missing{};  // the refusal of a missing (or, with emptyIsMissing, empty) value
  bool emptyIsMissing = false;
  bool repeatable = false;
  // --help: "--cutoff P" and its description, a line each; both empty when
  // the option is described with another.
  std::string label{};
  std::string description{};
  // The manual page's entry from its heading line on (troff); empty when the
  // option is described in another's entry.
  std::string man{};
  // Completion: what the option is, what its value is called, and how the
  // value completes (Words: `words`, separated by blanks).
  std::string summary{};
  std::string valueName{};
  Completion completion = Completion::None;
  std::string words{};
  // Takes the value; returns the refusal of a bad one, empty when fine.
  std::string (*apply)(const std::string& value, Options& options) = nullptr;
};

const std::vector<Option>& OptionTable();

// Fills `options` from the arguments; returns the refusal of the first fault
// met, empty when the arguments are fine. An argument "--name=value" gives
// the value with the name. The battery's own checks (the tests chosen, the
// number of scores) wait for the files.
std::string ParseArguments(const std::vector<std::string>& args, Options& options);

// --help's text.
std::string UsageText();

// The manual page's OPTIONS section (troff), the bash completion script and
// the zsh completion function, as the files in data/ hold them.
std::string ManOptions();
std::string BashCompletion();
std::string ZshCompletion();

}  // namespace cli
