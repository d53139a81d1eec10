/*
 * Turns a JSON request into a Request and collects every problem as a BadValue message naming its
 * field, rather than stopping at the first. ReadRequestJson builds a Reader over the caller's
 * Request, and Read parses the text and refuses unknown keys. Read takes the battery first, then
 * works out the battery's k so that ability correlations and scores given as texts can be read
 * against it, then reads every other field. Many values are rewritten into the command line's
 * grammar and handed to the same readers the command line uses (cutoffs, rules, domains, levels,
 * metrics), so both front ends accept the same words. A field that is missing or refused keeps
 * whatever the Request held before.
 */
#include "calculation/request_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "calculation/calculate.h"
#include "calculation/criteria_text.h"
#include "engine/fast_engine.h"
#include "formats/scores_text.h"
#include "text/text.h"

namespace simulation {
namespace {

using Json = nlohmann::json;

// 2^63: a whole double below it in magnitude is a 64-bit integer.
constexpr double kInt64Limit = 9223372036854775808.0;

// Messages name fields by their JSON path, so a nested field reads "ability.band" rather than
// "ability_band".
std::string Key(Field field) { return FieldName(field, Naming::Path); }

// A value as a refusal quotes it: a text in quotes, anything else as its
// JSON, shortened as every text from outside is.
std::string Shown(const Json& value) {
  // Dumps compactly without escaping non-ASCII, and replaces invalid UTF-8 instead of throwing, so
  // quoting a bad value never fails.
  if (value.is_string()) return text::QuoteText(value.get_ref<const std::string&>());
  return text::ShowText(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The text a number or a text stands for, for a reader of the command
// line's grammar; nothing for any other value.
std::optional<std::string> TextOf(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // A number becomes its JSON spelling, such as 9 giving "9" and 0.5 giving "0.5", so numbers and
  // texts reach the same text readers. Booleans, arrays, objects and null give nothing.
  if (value.is_number()) return value.dump();
  return std::nullopt;
}

class Reader {
 public:
  explicit Reader(Request& request) : request_(request) {}

  // Order matters: the battery is read before the ability and the scores, because their texts need
  // its k.
  std::vector<Message> Read(std::string_view json) {
    Json root;
    try {
      root = Json::parse(json);
    } catch (const Json::parse_error& error) {
      // "[json.exception.parse_error.101] parse error at line 1, ...": the
      // words after the library's tag.
      const std::string what = error.what();
      const std::size_t tag = what.find("] ");
      // Falls back to the library's whole message when it carries no "] " tag.
      Refuse(Field::Request, "the request is not JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2)));
      return problems_;
    }
    if (!root.is_object()) {
      Refuse(Field::Request, "the request must be a JSON object of its fields, not " + Shown(root));
      return problems_;
    }
    // Unknown keys are refused but reading goes on, so one answer lists every problem in the
    // request.
    OnlyKeys(root, "",
             {"battery", "tests", "level", "cutoff", "difference_cutoff", "at_or_below", "weaknesses_only", "rules",
              "ability", "trials", "threads", "seeds", "repair", "repair_limit", "notes", "scores", "metric", "domains",
              "normative"});
    const bool batteryRead = ReadBattery(root);
    ReadTests(Given(root, "tests"));
    // The ability's correlations and the scores as texts are read for the
    // battery's k tests, once it is known; without it, Validate refuses the
    // battery first.
    std::optional<int> k;
    if (batteryRead) {
      MatrixText battery;
      std::optional<ChosenTests> chosen;
      Message ignored;
      // BatteryOf applies the tests chosen. Its refusal is dropped here, and k stays unset when no
      // battery results, so the texts that depend on k are left unread.
      if (BatteryOf(request_, Naming::Path, battery, chosen, ignored)) k = battery.k;
    }
    // `contains` is passed separately because Given treats null as absent, while "level": null
    // means no level at all.
    ReadLevel(Given(root, "level"), root.contains("level"));
    ReadCriterion(root);
    ReadRules(Given(root, "rules"));
    ReadAbility(Given(root, "ability"), k);
    ReadMetric(Given(root, "metric"));
    ReadDomains(Given(root, "domains"));
    ReadNormative(Given(root, "normative"));
    ReadRun(root);
    ReadNotes(Given(root, "notes"));
    ReadScores(Given(root, "scores"), k);
    return problems_;
  }

 private:
  // Every problem this reader raises carries the code BadValue, and its test stays 0.
  void Refuse(Field field, std::string text, Subject subject = Subject::None, int line = 0) {
    Message message;
    message.code = MessageCode::BadValue;
    message.field = field;
    message.subject = subject;
    message.text = std::move(text);
    message.line = line;
    problems_.push_back(std::move(message));
  }

  // The value of `key`, or nothing when it is left out or null.
  static const Json* Given(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
  }

  // Each key of `object` is one of `known`; `path` names the object ("ability.").
  void OnlyKeys(const Json& object, const std::string& path, const std::set<std::string>& known) {
    // The path prefixes the key in the message, so a misspelt "valu" inside ability is quoted as
    // "ability.valu".
    for (const auto& item : object.items())
      if (known.count(item.key()) == 0) Refuse(Field::Request, "unknown key " + text::QuoteText(path + item.key()));
  }

  // A JSON whole number, or a text that reads as one.
  static bool WholeNumber(const Json& value, std::int64_t& into) {
    // An unsigned value above the int64 maximum is refused; otherwise the comma expression stores
    // the value and yields true.
    if (value.is_number_unsigned())
      return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
             (into = value.get<std::int64_t>(), true);
    if (value.is_number_integer()) return into = value.get<std::int64_t>(), true;
    if (value.is_number_float()) {
      const double d = value.get<double>();
      // A float counts only if it is whole and below 2^63 in magnitude. For example, 3.0 gives 3,
      // while 2.5 and 1e19 are refused.
      if (!(d == std::trunc(d) && std::fabs(d) < kInt64Limit)) return false;
      into = static_cast<std::int64_t>(d);
      return true;
    }
    return value.is_string() && ReadWholeNumber(value.get_ref<const std::string&>(), into);
  }

  // A whole number from `low` to `high` for `field`, or the refusal.
  bool WholeNumberIn(const Json& value, Field field, std::int64_t low, std::int64_t high, std::int64_t& into) {
    std::int64_t n = 0;
    // Both bounds are inclusive, and `into` is written only on success, so a refused value leaves
    // the previous value in place.
    if (WholeNumber(value, n) && n >= low && n <= high) return into = n, true;
    Refuse(field, Key(field) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                      ", not " + Shown(value));
    return false;
  }

  // A JSON number, or a text that reads as a decimal number.
  static bool Decimal(const Json& value, double& into) {
    // Any JSON number is accepted as is; texts go through ReadDecimal, the same reader the command
    // line uses.
    if (value.is_number()) return into = value.get<double>(), true;
    return value.is_string() && ReadDecimal(value.get_ref<const std::string&>(), into);
  }

  // A missing key gives false. A text such as "true" is refused, not read, and then also gives
  // false.
  bool Boolean(const Json* value, Field field) {
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    Refuse(field, Key(field) + " must be true or false, not " + Shown(*value));
    return false;
  }

  // ---- the battery

  bool ReadBattery(const Json& root) {
    const std::string key = Key(Field::Battery);
    const Json* battery = Given(root, "battery");
    if (!battery) {
      Refuse(Field::Battery, key + " is missing: give its cells or a matrix text", Subject::Battery);
      return false;
    }
    if (!battery->is_object()) {
      Refuse(Field::Battery, key + " must be an object holding the cells or a matrix text, not " + Shown(*battery),
             Subject::Battery);
      return false;
    }
    OnlyKeys(*battery, key + ".", {"names", "cells", "text"});
    const Json* cells = Given(*battery, "cells");
    const Json* text = Given(*battery, "text");
    const Json* names = Given(*battery, "names");
    if (cells && text) {
      Refuse(Field::Battery, key + " holds the cells or a matrix text, not both", Subject::Battery);
      return false;
    }
    if (text && names) {
      Refuse(Field::Battery, key + ".names go with the cells; a matrix text names its tests in its own lines",
             Subject::Battery);
      return false;
    }
    if (text) return ReadMatrix(*text);
    if (cells) return ReadCells(*cells, names);
    Refuse(Field::Battery, key + " needs its cells or a matrix text", Subject::Battery);
    return false;
  }

  bool ReadMatrix(const Json& value) {
    if (!value.is_string()) {
      Refuse(Field::Battery, Key(Field::Battery) + ".text must be a text, not " + Shown(value), Subject::Battery);
      return false;
    }
    MatrixTextError error;
    // The error's line here is a line of the user's own matrix text, so it is passed on.
    if (ReadMatrixText(value.get_ref<const std::string&>(), request_.battery, error, {maxReadableTests})) return true;
    Refuse(Field::Battery, error.message, Subject::Battery, error.line);
    return false;
  }

  // The cells as the rows of a matrix text: each row's cells followed by a
  // tab, so that every row, a row of one cell too, reads a comma as the
  // decimal comma a cell may be typed with.
  bool ReadCells(const Json& cells, const Json* names) {
    const std::string key = Key(Field::Battery) + ".cells";
    if (!cells.is_array()) {
      Refuse(Field::Battery, key + " must be an array of rows, not " + Shown(cells), Subject::Battery);
      return false;
    }
    // The row count is checked before any cell is turned into text.
    if (cells.size() > static_cast<std::size_t>(maxReadableTests)) {
      Refuse(Field::Battery,
             key + " holds " + std::to_string(cells.size()) + " rows; at most " + std::to_string(maxReadableTests) +
                 " tests can be read",
             Subject::Battery);
      return false;
    }
    // The first row tells whether the rows hold the diagonal: one cell, or none.
    const bool diagonal = !cells.empty() && cells[0].is_array() && !cells[0].empty();
    std::string text;
    bool fine = true;
    for (std::size_t r = 0; r < cells.size(); ++r) {
      const std::string row = "row " + std::to_string(r + 1);
      if (!cells[r].is_array()) {
        Refuse(Field::Battery, key + ": " + row + " must be an array of cells, not " + Shown(cells[r]),
               Subject::Battery);
        return false;
      }
      for (std::size_t c = 0; c < cells[r].size(); ++c) {
        const std::string cell = row + ", column " + std::to_string(c + 1);
        const std::optional<std::string> typed = TextOf(cells[r][c]);
        if (!typed) {
          Refuse(Field::Battery, key + ": " + cell + " must be a text or a number, not " + Shown(cells[r][c]),
                 Subject::Battery);
          fine = false;
        } else if (HoldsSeveralNumbers(*typed)) {
          Refuse(Field::Battery, key + ": " + cell + " holds more than one value: " + text::QuoteText(*typed),
                 Subject::Battery);
          fine = false;
        } else if (text::Trim(*typed).empty()) {
          // A blank cell is read as 1 when it sits on the diagonal of a layout that holds one, and
          // as 0 anywhere else.
          text += diagonal && c == r ? "1\t" : "0\t";
        } else {
          text += *typed + "\t";
        }
      }
      text += "\n";
    }
    // Every cell of the rows is checked before refusing, so all bad cells are reported together; a
    // row that is not an array ends the reading at once.
    if (!fine) return false;
    MatrixTextError error;
    if (!ReadLowerTriangleText(text, diagonal ? MatrixLayout::LowerWithDiagonal : MatrixLayout::LowerWithoutDiagonal,
                               request_.battery, error, {maxReadableTests})) {
      // The message names the row and column; its line is that of the text
      // made of the cells, none of the user's.
      Refuse(Field::Battery, error.message, Subject::Battery);
      return false;
    }
    // Names are read only after the cells have fixed k, since their count must match it.
    return !names || ReadNames(*names);
  }

  bool ReadNames(const Json& names) {
    const std::string key = Key(Field::Battery) + ".names";
    const int k = request_.battery.k;
    if (!names.is_array() || names.size() != static_cast<std::size_t>(k)) {
      Refuse(Field::Battery,
             key + " must be the " + std::to_string(k) + " tests' names, one per row of the cells, not " + Shown(names),
             Subject::Battery);
      return false;
    }
    std::vector<std::string> read;
    for (std::size_t n = 0; n < names.size(); ++n) {
      // Blank names are refused, but a good name is stored as given, without trimming.
      if (!names[n].is_string() || text::Trim(names[n].get_ref<const std::string&>()).empty()) {
        Refuse(Field::Battery,
               key + ": the name of test " + std::to_string(n + 1) + " must be a text that is not blank, not " +
                   Shown(names[n]),
               Subject::Battery);
        return false;
      }
      read.push_back(names[n].get<std::string>());
    }
    // Names are stored only once all of them are good, so a bad entry leaves the battery's own
    // names unchanged.
    request_.battery.names = read;
    return true;
  }

  // "Vocabulary,3,\"Digit Span, backward\"": the --tests grammar, each name
  // holding a comma or a quote in double quotes.
  void ReadTests(const Json* tests) {
    if (!tests) return;
    // A text is stored unread, to be parsed later by the --tests grammar.
    if (tests->is_string()) {
      request_.tests = tests->get<std::string>();
      return;
    }
    std::string choice;
    bool fine = tests->is_array();
    // Stops at the first item that is neither a text nor a whole number.
    for (std::size_t n = 0; fine && n < tests->size(); ++n) {
      const Json& item = (*tests)[n];
      std::int64_t number = 0;
      std::string text;
      if (item.is_string()) {
        text = item.get<std::string>();
        if (text.find_first_of(",\"") != std::string::npos) {
          std::string quoted = "\"";
          // Inner quotes are doubled. For example, Say "hi" becomes "Say ""hi""", and Digit Span,
          // backward becomes "Digit Span, backward".
          for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
          text = quoted + "\"";
        }
      } else if (item.is_number() && WholeNumber(item, number)) {
        // A whole float such as 3.0 is written as "3", which the --tests grammar reads as a test
        // number.
        text = std::to_string(number);
      } else {
        fine = false;
      }
      choice += (n ? "," : "") + text;
    }
    if (fine) {
      request_.tests = choice;
      return;
    }
    Refuse(Field::Tests,
           Key(Field::Tests) +
               " must be the tests' names or numbers, as a text separated by commas or as an array, not " +
               Shown(*tests));
  }

  // ---- the criteria

  void ReadLevel(const Json* level, bool given) {
    if (!given) return;
    // An explicit null asks for no level, so only the user's criterion or the rules are reported.
    if (!level) {
      request_.levels = LevelChoice::None;
      return;
    }
    std::int64_t n = 0;
    // Only a JSON number is tried here; a numeric text such as "3" goes to the command line's
    // level reader below.
    if (level->is_number() && WholeNumber(*level, n) && n >= 0 && n < levelCount) {
      request_.levels = LevelChoice::One;
      request_.level = static_cast<int>(n);
      return;
    }
    if (level->is_string()) {
      // The shared reader sets the request's levels itself, for "all" as well as for a single
      // level.
      if (std::string problem = simulation::ReadLevel(level->get_ref<const std::string&>(), Naming::Path, request_);
          !problem.empty())
        Refuse(Field::Level, problem);
      return;
    }
    Refuse(Field::Level,
           Key(Field::Level) + " must be a whole number from 0 to 9, \"all\" or null, not " + Shown(*level));
  }

  // A criterion's text (a number stands for its text) read by `read`.
  template <class Read>
  void ReadChoice(const Json* value, Field field, std::optional<CutoffChoice>& into, Read read) {
    if (!value) return;
    const std::optional<std::string> text = TextOf(*value);
    if (!text) {
      Refuse(field, Key(field) + " must be a text such as \"9\" or \"z:-1.5\", not " + Shown(*value));
      return;
    }
    CutoffChoice choice;
    // `into` is set only when the reader finds no problem, so a refused cutoff stays unset.
    if (std::string problem = read(*text, choice); !problem.empty()) {
      Refuse(field, problem);
      return;
    }
    into = choice;
  }

  void ReadCriterion(const Json& root) {
    ReadChoice(Given(root, "cutoff"), Field::Cutoff, request_.cutoff,
               [](const std::string& text, CutoffChoice& into) { return ReadCutoff(text, Naming::Path, into); });
    const Json* difference = Given(root, "difference_cutoff");
    // The value is skipped only when no cutoff key was given at all. If a cutoff was given but
    // refused, the difference cutoff is still read, so its own problems show as well.
    if (difference && !request_.cutoff && !Given(root, "cutoff")) {
      // Without a cut-off the check says so; the value is not read.
      request_.differenceCutoff.emplace().text = TextOf(*difference).value_or(std::string());
    } else {
      ReadChoice(
          difference, Field::DifferenceCutoff, request_.differenceCutoff,
          [](const std::string& text, CutoffChoice& into) { return ReadDifferenceCutoff(text, Naming::Path, into); });
    }
    request_.atOrBelow = Boolean(Given(root, "at_or_below"), Field::AtOrBelow);
    request_.weaknessesOnly = Boolean(Given(root, "weaknesses_only"), Field::WeaknessesOnly);
  }

  void ReadRules(const Json* rules) {
    if (!rules) return;
    if (!rules->is_array()) {
      Refuse(Field::Rules, Key(Field::Rules) + " must be an array of rules such as \"2:5\", not " + Shown(*rules));
      return;
    }
    // Each rule is read on its own, so one bad rule is refused while the good ones are kept.
    for (const Json& item : *rules) {
      Rule rule;
      std::string problem = item.is_string() ? ReadRule(item.get_ref<const std::string&>(), Naming::Path, rule)
                                             : Key(Field::Rules) + " must be texts such as \"2:5\", not " + Shown(item);
      if (problem.empty())
        request_.rules.push_back(rule);
      else
        Refuse(Field::Rules, problem);
    }
  }

  void ReadMetric(const Json* metric) {
    if (!metric) return;
    ScoreScale scale{};
    // A text goes through the command line's metric reader; any other JSON value is refused.
    const std::string problem = metric->is_string()
                                    ? simulation::ReadMetric(metric->get_ref<const std::string&>(), Naming::Path, scale)
                                    : Key(Field::Metric) + " must be z, T, index or scaled, not " + Shown(*metric);
    if (problem.empty())
      request_.metric = scale;
    else
      Refuse(Field::Metric, problem);
  }

  // [{"name": "Memory", "tests": ["Logical Memory", "4"]}, ...]; the tests
  // may also be one text, as the command line gives them.
  void ReadDomains(const Json* domains) {
    if (!domains) return;
    const std::string shape = Key(Field::Domains) + " must be an array of objects {\"name\": ..., \"tests\": [...]}";
    if (!domains->is_array()) return Refuse(Field::Domains, shape + ", not " + Shown(*domains));
    for (const Json& item : *domains) {
      if (!item.is_object()) {
        Refuse(Field::Domains, shape + ", not " + Shown(item));
        continue;
      }
      OnlyKeys(item, "domains.", {"name", "tests"});
      const Json* name = Given(item, "name");
      const Json* tests = Given(item, "tests");
      std::string list;
      // Needs a text name and some tests; a missing name or tests key makes the whole item
      // refused.
      bool fine = name && name->is_string() && tests;
      if (fine && tests->is_string()) {
        list = tests->get<std::string>();
      } else if (fine && tests->is_array()) {
        for (const Json& test : *tests) {
          // Only JSON integers count as test numbers here, so 4.0 is refused, unlike in tests.
          if (test.is_number_integer())
            list += (list.empty() ? "" : ",") + std::to_string(test.get<std::int64_t>());
          else if (test.is_string())
            list += (list.empty() ? "" : ",") + test.get<std::string>();
          else
            fine = false;
        }
      } else {
        fine = false;
      }
      if (!fine) {
        Refuse(Field::Domains, shape + ", not " + Shown(item));
        continue;
      }
      DomainChoice domain;
      // The domain is rebuilt in the command line's form, such as "Memory=Logical Memory,4", and
      // read by that reader.
      const std::string problem = ReadDomain(name->get<std::string>() + "=" + list, Naming::Path, domain);
      if (problem.empty())
        request_.domains.push_back(domain);
      else
        Refuse(Field::Domains, problem);
    }
  }

  // {"n": 2200, "norms_from_sample": true}
  void ReadNormative(const Json* normative) {
    if (!normative) return;
    if (!normative->is_object())
      return Refuse(Field::NormativeN,
                    "normative must be an object {\"n\": N, \"norms_from_sample\": false}, not " + Shown(*normative));
    OnlyKeys(*normative, "normative.", {"n", "norms_from_sample"});
    NormativeChoice choice;
    const Json* n = Given(*normative, "n");
    if (!n) return Refuse(Field::NormativeN, Key(Field::NormativeN) + " is needed: the people of the normative sample");
    // n must be from 3 to maxNormativeN. The draws keep their default of 200, because the JSON has
    // no key for them.
    if (!WholeNumberIn(*n, Field::NormativeN, 3, maxNormativeN, choice.n)) return;
    if (const Json* fromSample = Given(*normative, "norms_from_sample")) {
      if (!fromSample->is_boolean())
        return Refuse(Field::NormsFromSample,
                      Key(Field::NormsFromSample) + " must be true or false, not " + Shown(*fromSample));
      choice.normsFromSample = fromSample->get<bool>();
    }
    // The choice is stored only when n and the flag both read, so one bad part leaves normative
    // unset.
    request_.normative = choice;
  }

  void ReadAbility(const Json* ability, std::optional<int> k) {
    if (!ability) return;
    const std::string key = "ability";
    if (!ability->is_object()) {
      Refuse(Field::Ability,
             key + " must be an object of the correlations and the value or band, not " + Shown(*ability));
      return;
    }
    OnlyKeys(*ability, key + ".", {"correlations", "value", "band", "scale"});
    const Json* correlations = Given(*ability, "correlations");
    const Json* value = Given(*ability, "value");
    const Json* band = Given(*ability, "band");
    const Json* scale = Given(*ability, "scale");
    // An object holding none of the four keys leaves the ability unset.
    if (!correlations && !value && !band && !scale) return;
    AbilityRequest& into = request_.ability.emplace();
    if (correlations) {
      into.correlationsGiven = true;
      const std::string name = Key(Field::AbilityCorrelations);
      if (correlations->is_string()) {
        // A text of correlations is read only once k is known, though correlationsGiven is already
        // true.
        if (k)
          if (std::string problem =
                  ReadAbilityCorrelations(correlations->get_ref<const std::string&>(), *k, into.correlations);
              !problem.empty())
            Refuse(Field::AbilityCorrelations, problem, Subject::AbilityCorrelations);
      } else if (correlations->is_array()) {
        for (std::size_t n = 0; n < correlations->size(); ++n) {
          double r = 0;
          // The is_number test comes first, so a numeric text inside the array is refused even
          // though Decimal would read it.
          if ((*correlations)[n].is_number() && Decimal((*correlations)[n], r)) {
            into.correlations.push_back(r);
            continue;
          }
          Refuse(Field::AbilityCorrelations,
                 "the ability correlation of test " + std::to_string(n + 1) + " must be a number, not " +
                     Shown((*correlations)[n]),
                 Subject::AbilityCorrelations);
          // One bad entry drops every correlation read so far, so a partial list is never kept.
          into.correlations.clear();
          break;
        }
      } else {
        Refuse(Field::AbilityCorrelations,
               name + " must be the correlations as a text or an array of numbers, not " + Shown(*correlations));
      }
    }
    if (value) {
      double a = 0;
      if (Decimal(*value, a))
        into.value = a;
      else
        Refuse(Field::Ability, Key(Field::Ability) + " needs a number, not " + Shown(*value));
    }
    if (band) ReadBand(*band, into);
    if (scale) {
      // The comparisons match only the exact texts "z" and "index", so "Z" or a number is refused.
      if (*scale == "z")
        into.scale = AbilityScale::Z;
      else if (*scale == "index")
        into.scale = AbilityScale::Index;
      else
        Refuse(Field::AbilityScale, Key(Field::AbilityScale) + " must be \"z\" or \"index\", not " + Shown(*scale));
    }
  }

  void ReadBand(const Json& band, AbilityRequest& into) {
    if (band.is_string()) {
      std::pair<double, double> read;
      if (std::string problem = ReadAbilityBand(band.get_ref<const std::string&>(), Naming::Path, read);
          !problem.empty())
        Refuse(Field::AbilityBand, problem);
      else
        into.band = read;
      return;
    }
    double lo = 0, hi = 0;
    // Either bound may be a number or a decimal text; their order is not checked here.
    if (band.is_array() && band.size() == 2 && Decimal(band[0], lo) && Decimal(band[1], hi)) {
      into.band = std::make_pair(lo, hi);
      return;
    }
    Refuse(Field::AbilityBand,
           Key(Field::AbilityBand) + " needs [LO, HI] or \"LO:HI\", such as [70, 79], not " + Shown(band));
  }

  // ---- the run

  void ReadRun(const Json& root) {
    if (const Json* trials = Given(root, "trials"))
      WholeNumberIn(*trials, Field::Trials, 1, maxTrialCount, request_.trials);
    if (const Json* threads = Given(root, "threads")) {
      std::int64_t n = 0;
      if (WholeNumberIn(*threads, Field::Threads, 1, maxThreads, n)) request_.threads = static_cast<int>(n);
    }
    if (const Json* seeds = Given(root, "seeds")) {
      std::int64_t first = 0, second = 0;
      // Both seeds must be whole and in range before either is stored; the upper bounds are
      // maxFirstSeed and maxSecondSeed.
      if (seeds->is_array() && seeds->size() == 2 && WholeNumber((*seeds)[0], first) &&
          WholeNumber((*seeds)[1], second) && first >= 1 && first <= maxFirstSeed && second >= 1 &&
          second <= maxSecondSeed)
        request_.seeds = {static_cast<std::int32_t>(first), static_cast<std::int32_t>(second)};
      else
        Refuse(Field::Seeds, Key(Field::Seeds) + " must be two whole numbers, the first from 1 to " +
                                 std::to_string(maxFirstSeed) + " and the second from 1 to " +
                                 std::to_string(maxSecondSeed) + ", not " + Shown(*seeds));
    }
    if (const Json* repair = Given(root, "repair")) {
      // The comparison matches only the texts "offer" and "take"; "offer" sets take back to false.
      if (*repair == "offer" || *repair == "take")
        request_.repair.take = *repair == "take";
      else
        Refuse(Field::Repair, Key(Field::Repair) + " must be \"offer\" or \"take\", not " + Shown(*repair));
    }
    if (const Json* limit = Given(root, "repair_limit")) {
      double value = 0;
      // Any decimal is stored here. limitGiven marks the limit as the user's own rather than the
      // default.
      if (Decimal(*limit, value)) {
        request_.repair.limit = value;
        request_.repair.limitGiven = true;
      } else {
        Refuse(Field::RepairLimit,
               Key(Field::RepairLimit) + " must be a number above 0 and at most 2, not " + Shown(*limit));
      }
    }
  }

  void ReadNotes(const Json* notes) {
    if (!notes) return;
    const std::string key = Key(Field::Notes);
    if (!notes->is_array()) {
      Refuse(Field::Notes, key + " must be an array of lines, not " + Shown(*notes));
      return;
    }
    for (std::size_t n = 0; n < notes->size(); ++n) {
      const Json& line = (*notes)[n];
      if (!line.is_string())
        Refuse(Field::Notes, key + ": line " + std::to_string(n + 1) + " must be a text, not " + Shown(line));
      else if (line.get_ref<const std::string&>().find_first_of("\r\n") != std::string::npos)
        Refuse(Field::Notes, key + ": line " + std::to_string(n + 1) +
                                 " holds a line end; each line of the notes is a text of its own");
      else
        request_.notes.push_back(line.get<std::string>());
    }
  }

  // ---- the profile

  void ReadScores(const Json* scores, std::optional<int> k) {
    if (!scores) return;
    const std::string key = Key(Field::Scores);
    if (!scores->is_object()) {
      Refuse(Field::Scores, key + " must be an object of the scores' text and their scale, not " + Shown(*scores));
      return;
    }
    OnlyKeys(*scores, key + ".", {"text", "scale"});
    // The scores exist from here on, even when their text is then refused or left unread.
    ScoresRequest& into = request_.scores.emplace();
    if (const Json* scale = Given(*scores, "scale")) {
      const std::optional<ScoreScale> read =
          scale->is_string() ? ScaleFromOption(scale->get_ref<const std::string&>()) : std::nullopt;
      if (read) {
        into.scale = *read;
        into.scaleGiven = true;
      } else {
        Refuse(
            Field::Scale,
            Key(Field::Scale) + " must be \"z\", \"T\", \"index\", \"scaled\" or \"percentile\", not " + Shown(*scale));
      }
    }
    const Json* text = Given(*scores, "text");
    if (!text || !text->is_string()) {
      Refuse(Field::Scores,
             key + ".text " + (text ? "must be a text, not " + Shown(*text) : std::string("is missing")) +
                 ": the scores, one test a line or all on one line",
             Subject::Scores);
      return;
    }
    // Without the battery's k the text cannot be split into scores, so only the scale is kept.
    if (!k) return;
    ScoresText read;
    ScoresTextError error;
    // The scores text is checked against k, and its error's line is a line of the user's own text.
    if (!ReadScoresText(text->get_ref<const std::string&>(), *k, read, error)) {
      Refuse(Field::Scores, error.message, Subject::Scores, error.line);
      return;
    }
    into.scores = read.scores;
    into.names = read.names;
    into.scales = read.scales;
    into.lines = read.lines;
  }

  // The caller's request is filled in place. Fields that are missing or refused keep their earlier
  // values.
  Request& request_;
  std::vector<Message> problems_;
};

}  // namespace

// Returns the problems found, and an empty list means every key was read. The request may be
// partly filled even when problems are returned.
std::vector<Message> ReadRequestJson(std::string_view json, Request& request) { return Reader(request).Read(json); }

}  // namespace simulation
