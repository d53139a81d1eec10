#include "request_fields.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace tessaline::bindings {

namespace {

// A value as a message quotes it: in single quotes, at most 40 characters.
std::string Quoted(std::string text) {
  constexpr std::size_t kLongest = 40;
  if (text.size() > kLongest) text = text.substr(0, kLongest - 3) + "...";
  return "'" + text + "'";
}

// Element `n` of `value` as a message shows it.
std::string Shown(const Value& value, std::size_t n) {
  if (value.Missing(n)) return "NA";
  switch (value.kind) {
    case Value::Kind::Null:
      return "NULL";
    case Value::Kind::Logical:
      return value.numbers[n] != 0 ? "TRUE" : "FALSE";
    case Value::Kind::Number:
      return NumberText(value.numbers[n]);
    case Value::Kind::Text:
      return value.texts[n];
  }
  return {};
}

// The whole of `value` as a message shows it: its elements separated by commas.
std::string ShownAll(const Value& value) {
  std::string text;
  for (std::size_t n = 0; n < value.size(); ++n) text += (n ? "," : "") + Shown(value, n);
  return Quoted(text);
}

[[noreturn]] void Refuse(const std::string& field, const std::string& what, const Value& value) {
  throw ArgumentError(field, field + " must be " + what + ", not " + ShownAll(value));
}

void ExpectOne(const std::string& field, const Value& value) {
  if (value.size() != 1) throw ArgumentError(field, field + " must be one value, not " + std::to_string(value.size()));
}

double Number(const std::string& field, const Value& value) {
  ExpectOne(field, value);
  if (value.kind != Value::Kind::Number || value.Missing(0)) Refuse(field, "a number", value);
  return value.numbers[0];
}

// A number that is whole and within the range of std::int64_t.
std::int64_t WholeNumber(const std::string& field, const Value& value, std::size_t n, const char* what) {
  const double x = value.kind == Value::Kind::Number && !value.Missing(n) ? value.numbers[n] : 0.5;
  // 2^63 is the first double beyond the range.
  if (!(std::trunc(x) == x && std::fabs(x) < 9223372036854775808.0)) Refuse(field, what, value);
  return static_cast<std::int64_t>(x);
}

std::int64_t WholeNumber(const std::string& field, const Value& value) {
  ExpectOne(field, value);
  return WholeNumber(field, value, 0, "a whole number");
}

// A whole number that an int holds; beyond it, a value no field takes,
// which the library refuses in its own words.
int IntOf(std::int64_t n) {
  using Limits = std::numeric_limits<int>;
  return n < Limits::min() ? Limits::min() : n > Limits::max() ? Limits::max() : static_cast<int>(n);
}

std::vector<double> Numbers(const std::string& field, const Value& value) {
  if (value.kind != Value::Kind::Number) Refuse(field, "numbers", value);
  for (std::size_t n = 0; n < value.size(); ++n)
    if (value.Missing(n)) Refuse(field, "numbers", value);
  return value.numbers;
}

bool Flag(const std::string& field, const Value& value) {
  ExpectOne(field, value);
  if (value.kind != Value::Kind::Logical || value.Missing(0)) Refuse(field, "TRUE or FALSE", value);
  return value.numbers[0] != 0;
}

std::string Text(const std::string& field, const Value& value) {
  ExpectOne(field, value);
  if (value.kind != Value::Kind::Text || value.Missing(0)) Refuse(field, "a text", value);
  return value.texts[0];
}

std::vector<std::string> Texts(const std::string& field, const Value& value) {
  if (value.kind != Value::Kind::Text) Refuse(field, "texts", value);
  for (std::size_t n = 0; n < value.size(); ++n)
    if (value.Missing(n)) Refuse(field, "texts", value);
  return value.texts;
}

// A criterion in tessaline-cli's grammar: its text, or a number as the
// percentile it gives ("9").
std::string Criterion(const std::string& field, const Value& value) {
  ExpectOne(field, value);
  if (value.kind == Value::Kind::Number && !value.Missing(0)) return NumberText(value.numbers[0]);
  if (value.kind == Value::Kind::Text && !value.Missing(0)) return value.texts[0];
  Refuse(field, "a number or a text", value);
}

// Scores as typed: texts, or numbers as their texts; a missing one empty,
// which the library names as missing.
std::vector<std::string> ScoreTexts(const std::string& field, const Value& value) {
  if (value.kind != Value::Kind::Number && value.kind != Value::Kind::Text) Refuse(field, "numbers or texts", value);
  std::vector<std::string> texts;
  for (std::size_t n = 0; n < value.size(); ++n) {
    const bool missing = value.Missing(n) || (value.kind == Value::Kind::Number && std::isnan(value.numbers[n]));
    texts.push_back(missing                           ? std::string()
                    : value.kind == Value::Kind::Text ? value.texts[n]
                                                      : NumberText(value.numbers[n]));
  }
  return texts;
}

// A test named by its name or its number in the battery ("Coding", "7").
std::string TestText(const std::string& field, const Value& value, std::size_t n, const char* what) {
  if (value.kind == Value::Kind::Text && !value.Missing(n)) return value.texts[n];
  return std::to_string(WholeNumber(field, value, n, what));
}

Ability& AbilityOf(Request& request) { return request.ability ? *request.ability : request.ability.emplace(); }

Scores& ScoresOf(Request& request) { return request.scores ? *request.scores : request.scores.emplace(); }

Normative& NormativeOf(Request& request) {
  return request.normative ? *request.normative : request.normative.emplace();
}

using Setter = std::function<void(Request&, const std::string&, const Value&)>;

// Every field, by the name the library's messages give it. A setter is
// called for a value that is not Null, except "level"'s.
const std::vector<std::pair<std::string, Setter>>& Fields() {
  static const std::vector<std::pair<std::string, Setter>> fields = {
      {"level",
       [](Request& r, const std::string& f, const Value& v) {
         r.allLevels = false;
         if (v.kind == Value::Kind::Null) {
           r.level.reset();
         } else if (v.kind == Value::Kind::Text && v.size() == 1 && !v.Missing(0) && v.texts[0] == "all") {
           r.allLevels = true;
         } else {
           ExpectOne(f, v);
           r.level = IntOf(WholeNumber(f, v, 0, "a whole number from 0 to 9 or all"));
         }
       }},
      {"cutoff", [](Request& r, const std::string& f, const Value& v) { r.cutoff = Criterion(f, v); }},
      {"difference_cutoff",
       [](Request& r, const std::string& f, const Value& v) { r.differenceCutoff = Criterion(f, v); }},
      {"at_or_below", [](Request& r, const std::string& f, const Value& v) { r.atOrBelow = Flag(f, v); }},
      {"weaknesses_only", [](Request& r, const std::string& f, const Value& v) { r.weaknessesOnly = Flag(f, v); }},
      {"rules", [](Request& r, const std::string& f, const Value& v) { r.rules = Texts(f, v); }},
      {"ability", [](Request& r, const std::string& f, const Value& v) { AbilityOf(r).value = Number(f, v); }},
      {"ability_band",
       [](Request& r, const std::string& f, const Value& v) {
         const std::vector<double> band = Numbers(f, v);
         if (band.size() != 2) Refuse(f, "two numbers, LO and HI", v);
         AbilityOf(r).band = std::make_pair(band[0], band[1]);
       }},
      {"ability_correlations",
       [](Request& r, const std::string& f, const Value& v) { AbilityOf(r).correlations = Numbers(f, v); }},
      {"ability_scale",
       [](Request& r, const std::string& f, const Value& v) {
         // The default scale asks for no ability of its own.
         const std::string scale = Text(f, v);
         if (scale != "z" || r.ability) AbilityOf(r).scale = scale;
       }},
      {"domains",
       [](Request& r, const std::string& f, const Value& v) {
         // Each domain's tests, grouped by its name.
         constexpr const char* kWhat = "each domain's tests by name or number, grouped by the domain's name";
         if (v.labels.size() != v.size()) Refuse(f, kWhat, v);
         r.domains.clear();
         for (std::size_t n = 0; n < v.size(); ++n) {
           if (r.domains.empty() || r.domains.back().name != v.labels[n]) r.domains.push_back({v.labels[n], {}});
           r.domains.back().tests.push_back(TestText(f, v, n, kWhat));
         }
       }},
      {"metric", [](Request& r, const std::string& f, const Value& v) { r.metric = Text(f, v); }},
      {"normative_n", [](Request& r, const std::string& f, const Value& v) { NormativeOf(r).n = WholeNumber(f, v); }},
      {"norms_from_sample",
       [](Request& r, const std::string& f, const Value& v) {
         // Asked for, it asks for a normative sample, whose size the library
         // then says is missing where none is given.
         if (Flag(f, v)) NormativeOf(r).normsFromSample = true;
       }},
      {"trials", [](Request& r, const std::string& f, const Value& v) { r.trials = WholeNumber(f, v); }},
      {"threads", [](Request& r, const std::string& f, const Value& v) { r.threads = IntOf(WholeNumber(f, v)); }},
      {"repair", [](Request& r, const std::string& f, const Value& v) { r.repair = Flag(f, v); }},
      {"repair_limit", [](Request& r, const std::string& f, const Value& v) { r.repairLimit = Number(f, v); }},
      {"seeds",
       [](Request& r, const std::string& f, const Value& v) {
         if (v.size() != 2) Refuse(f, "two whole numbers", v);
         const std::int64_t first = WholeNumber(f, v, 0, "two whole numbers");
         const std::int64_t second = WholeNumber(f, v, 1, "two whole numbers");
         using Limits = std::numeric_limits<std::int32_t>;
         auto fits = [](std::int64_t n) { return n >= Limits::min() && n <= Limits::max(); };
         // A seed beyond 32 bits is out of the library's range: 0 has it say so.
         r.seeds = {fits(first) ? static_cast<std::int32_t>(first) : 0,
                    fits(second) ? static_cast<std::int32_t>(second) : 0};
       }},
      {"notes", [](Request& r, const std::string& f, const Value& v) { r.notes = Texts(f, v); }},
      {"scores", [](Request& r, const std::string& f, const Value& v) { ScoresOf(r).scores = ScoreTexts(f, v); }},
      {"scale",
       [](Request& r, const std::string& f, const Value& v) {
         // One scale for every score, or one for each; a missing one takes
         // the default.
         if (v.size() == 1) {
           ScoresOf(r).scale = Text(f, v);
           return;
         }
         if (v.kind != Value::Kind::Text) Refuse(f, "texts", v);
         std::vector<std::string> scales = v.texts;
         for (std::size_t n = 0; n < scales.size(); ++n)
           if (v.Missing(n)) scales[n].clear();
         ScoresOf(r).scales = scales;
       }},
      {"names", [](Request& r, const std::string& f, const Value& v) { ScoresOf(r).names = Texts(f, v); }},
  };
  return fields;
}

}  // namespace

void SetField(Request& request, const std::string& field, const Value& value) {
  for (const auto& [name, set] : Fields())
    if (name == field) {
      if (value.kind != Value::Kind::Null || name == "level") set(request, name, value);
      return;
    }
  throw ArgumentError(field, Quoted(field) + " is no argument of a calculation");
}

std::vector<std::string> TestChoice(const Value& value) {
  const std::string field = "tests";
  if (value.kind == Value::Kind::Null) return {};
  std::vector<std::string> tests;
  for (std::size_t n = 0; n < value.size(); ++n)
    tests.push_back(TestText(field, value, n, "the tests' names or numbers"));
  return tests;
}

std::string NumberText(double value) {
  // The longest fixed text of a double: 309 digits before the point, 17
  // significant ones after up to 324 places, a sign and the point.
  char text[340];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

}  // namespace tessaline::bindings
