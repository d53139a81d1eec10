#pragma once
// What the R and Python packages share: the request of a calculation from
// the named values a dynamic language passes, each field read by one table
// (request_fields.cpp), so that both packages take the same arguments by
// the same names, the names the library's messages give the fields
// ("cutoff", "repair_limit"), and refuse a value of the wrong kind with the
// same words. What a value may be once it has its kind (a percentile's
// range, how many correlations) is the library's to say, in its messages.
// Only the library's public header is used.
//
// A new member of tessaline::Request reaches both packages by one row of
// the table and an argument of the same name in each package's function.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "tessaline/tessaline.h"

namespace tessaline::bindings {

// A value as R or Python gives it: nothing (NULL, None), logical values,
// numbers or texts, as a vector of any length, its elements grouped by name
// where it is a named list or a dict; an element may be missing (R's NA, a
// missing value in pandas).
struct Value {
  enum class Kind { Null, Logical, Number, Text };
  Kind kind = Kind::Null;
  std::vector<double> numbers;     // Logical (0 or 1) and Number
  std::vector<std::string> texts;  // Text
  std::vector<bool> missing;       // one per element; absent: none missing
  // For a value that groups its elements (R's named list, Python's dict):
  // each element's group, by name; absent otherwise.
  std::vector<std::string> labels;
  std::size_t size() const { return kind == Kind::Text ? texts.size() : numbers.size(); }
  bool Missing(std::size_t n) const { return n < missing.size() && missing[n]; }
};

// A value that does not fit its argument: the argument's name and what is
// wrong, in the library's manner ("trials must be a whole number, not
// '1.5'").
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(std::string field, const std::string& message)
      : std::invalid_argument(message), field_(std::move(field)) {}
  const std::string& field() const noexcept { return field_; }

 private:
  std::string field_;
};

// Sets the member `field` of `request` from `value`. Null leaves the
// member at the library's default, except for "level", where it asks for
// no level (the criterion or the rules alone). Throws ArgumentError for a
// name that is no field, or a value of another kind or length than the
// field takes.
void SetField(Request& request, const std::string& field, const Value& value);

// A battery's tests chosen from a larger matrix by name or number, as
// ReadBattery takes them: a number as its text ("3").
std::vector<std::string> TestChoice(const Value& value);

// `value` as the shortest decimal text that reads back as the same double,
// without an exponent: 9 -> "9", 2.28 -> "2.28", 1e-7 -> "0.0000001"; so a
// number passed from R or Python means to the library what its text means
// to tessaline-cli.
std::string NumberText(double value);

}  // namespace tessaline::bindings
