// The Python package's calls into libtessaline's interface (compiled into
// the module with the core, tessaline/tessaline.h): Python values in, plain
// dicts and lists out, which tessaline/__init__.py makes DataFrames and
// exceptions. The interpreter's lock is released while the library reads a
// file or calculates, so other Python threads run meanwhile, and several
// calculations may run at once. No call raises for input that does not
// hold: a refusal comes back as a dict with "ok" False and the library's
// code, field and message.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "request_fields.h"
#include "tessaline/tessaline.h"

namespace py = pybind11;
namespace tb = tessaline::bindings;

namespace {

// A value as tessaline/__init__.py passes it: its kind ("null", "logical",
// "number", "text"), its elements, which are missing, and each element's
// group (a dict's key) or none.
using ValueTuple =
    std::tuple<std::string, std::vector<double>, std::vector<std::string>, std::vector<bool>, std::vector<std::string>>;

// Maps the kind text to the library's kind. Any text but "logical", "number" or "text" gives Null,
// including a misspelt kind, so such a kind is not refused here. The four vectors are copied
// across unchanged, and their lengths are not checked against each other.
tb::Value ValueOf(const ValueTuple& given) {
  const auto& [kind, numbers, texts, missing, labels] = given;
  tb::Value value;
  value.kind = kind == "logical"  ? tb::Value::Kind::Logical
               : kind == "number" ? tb::Value::Kind::Number
               : kind == "text"   ? tb::Value::Kind::Text
                                  : tb::Value::Kind::Null;
  value.numbers = numbers;
  value.texts = texts;
  value.missing = missing;
  value.labels = labels;
  return value;
}

// The refusal dict that tessaline/__init__.py raises from. `line` stays 0 for refusals that do not
// come from reading a file, such as the bad_value refusals of argument errors.
py::dict Refusal(const std::string& code, const std::string& field, const std::string& message, int line = 0) {
  py::dict refusal;
  refusal["ok"] = false;
  refusal["code"] = code;
  refusal["field"] = field;
  refusal["message"] = message;
  refusal["line"] = line;
  return refusal;
}

// Renames the battery's test choice for Python: matrixTests becomes tests_chosen and
// matrixTestCount becomes tests_of. The matrix stays flat, row by row, as a Python list.
py::dict BatteryDict(const tessaline::Battery& battery) {
  py::dict result;
  result["k"] = battery.k;
  result["matrix"] = battery.matrix;
  result["names"] = battery.names;
  result["tests_chosen"] = battery.matrixTests;
  result["tests_of"] = battery.matrixTestCount;
  return result;
}

// `of` is kept only beside a nonempty choice. For example, chosen [] with of 12 gives
// matrixTestCount 0, so a count given without any chosen tests is dropped.
tessaline::Battery BatteryOf(int k, std::vector<double> matrix, std::vector<std::string> names, std::vector<int> chosen,
                             int of) {
  tessaline::Battery battery;
  battery.k = k;
  battery.matrix = std::move(matrix);
  battery.names = std::move(names);
  battery.matrixTests = std::move(chosen);
  battery.matrixTestCount = battery.matrixTests.empty() ? 0 : of;
  return battery;
}

// Each change becomes a positional tuple (row, column, given, repaired), in the order
// RepairChanges returns them.
py::dict RepairDict(const tessaline::Repair& repair, const std::vector<tessaline::Change>& changes) {
  py::dict result;
  result["found"] = repair.found;
  result["smallest_eigenvalue"] = repair.smallestEigenvalue;
  result["repaired_smallest_eigenvalue"] = repair.repairedSmallestEigenvalue;
  result["changed"] = repair.changed;
  result["largest_change"] = repair.largestChange;
  result["row"] = repair.row;
  result["column"] = repair.column;
  result["matrix"] = repair.matrix;
  py::list cells;
  for (const tessaline::Change& change : changes)
    cells.append(py::make_tuple(change.row, change.column, change.given, change.repaired));
  result["changes"] = cells;
  return result;
}

// Each rate is one positional tuple, so the order of its fields is the order of the columns the
// Python side reads. Adding or moving a field shifts every later column there.
py::list RatesList(const std::vector<tessaline::Rate>& rates) {
  py::list rows;
  for (const tessaline::Rate& r : rates)
    rows.append(py::make_tuple(r.criterion, r.level, r.percentile, r.lowCutoff, r.twoTailedCutoff, r.population,
                               r.measure, r.j, r.count, r.percent, r.se, r.ciLow, r.ciHigh, r.normativeLow,
                               r.normativeHigh));
  return rows;
}

// Profile rows and summaries are positional tuples, like the rates. The scores text comes from the
// request, not the outcome.
py::dict ProfileDict(const tessaline::Outcome& outcome, const tessaline::Scores& scores) {
  py::list rows;
  for (const tessaline::ProfileRow& r : outcome.profiles())
    rows.append(py::make_tuple(r.level, r.row, r.test, r.name, r.otherTest, r.otherName, r.z, r.low, r.deviation,
                               r.deviationAbnormal, r.difference, r.differenceAbnormal));
  py::list summaries;
  for (const tessaline::ProfileSummary& s : outcome.profileSummaries())
    summaries.append(py::make_tuple(s.condition, s.level, s.scale, s.lowCount, s.deviationCount, s.differenceCount,
                                    s.lowPercent, s.deviationPercent, s.differencePercent));
  py::dict result;
  result["rows"] = rows;
  result["summaries"] = summaries;
  result["scores"] = scores.scores;
  result["report"] = outcome.profileReport();
  return result;
}

// Each message becomes a tuple (code, field, text).
py::list MessagesList(const std::vector<tessaline::Message>& messages) {
  py::list result;
  for (const tessaline::Message& m : messages) result.append(py::make_tuple(m.code, m.field, m.text));
  return result;
}

// Python values are already converted to C++ values before the lock is released, and no Python
// object is built until it is taken back. If ReadBattery throws, the scoped release takes the lock
// back while the stack unwinds, so the catch blocks may build their dicts.
py::dict ReadBattery(const std::string& path, const ValueTuple& tests, const std::string& sheet) {
  try {
    // TestChoice may throw ArgumentError; that becomes a bad_value refusal.
    const std::vector<std::string> choice = tb::TestChoice(ValueOf(tests));
    // Declared outside the unlocked block so that the battery outlives it.
    std::optional<tessaline::Battery> battery;
    {
      py::gil_scoped_release unlocked;
      battery = tessaline::ReadBattery(path, choice, sheet);
    }
    py::dict result;
    result["ok"] = true;
    // Dereferenced without a check: the optional is either assigned or the block has thrown.
    result["battery"] = BatteryDict(*battery);
    return result;
  } catch (const tessaline::Error& error) {
    return Refusal(error.code(), error.field(), error.what(), error.line());
  } catch (const tb::ArgumentError& error) {
    return Refusal("bad_value", error.field(), error.what());
  }
}

// The calculation of `fields` (every name a field of request_fields.cpp) on
// the battery of k tests whose matrix is `matrix`, row by row.
py::dict Calculate(int k, std::vector<double> matrix, std::vector<std::string> names, std::vector<int> chosen, int of,
                   const std::vector<std::pair<std::string, ValueTuple>>& fields) {
  tessaline::Request request;
  request.battery = BatteryOf(k, std::move(matrix), std::move(names), std::move(chosen), of);
  try {
    // Each SetField call works on the request as the earlier calls left it. The first
    // ArgumentError stops the loop and refuses the whole call, so nothing is calculated.
    for (const auto& [field, value] : fields) tb::SetField(request, field, ValueOf(value));
  } catch (const tb::ArgumentError& error) {
    return Refusal("bad_value", error.field(), error.what());
  }
  std::optional<tessaline::Outcome> calculated;
  {
    py::gil_scoped_release unlocked;
    // The lock is released only for the calculation itself. Failures are read afterwards through
    // completed() and errors().
    calculated = tessaline::Calculate(request);
  }
  const tessaline::Outcome& outcome = *calculated;
  py::dict result;
  result["ok"] = outcome.completed();
  result["errors"] = MessagesList(outcome.errors());
  result["warnings"] = MessagesList(outcome.warnings());
  result["battery"] = BatteryDict(outcome.battery());
  // A repair is reported even when the run did not complete. RepairChanges compares it with the
  // battery as the request gave it.
  if (const std::optional<tessaline::Repair> repair = outcome.repair())
    result["repair"] = RepairDict(*repair, tessaline::RepairChanges(request.battery, *repair));
  // An incomplete run returns only ok, errors, warnings, battery and any repair.
  if (!outcome.completed()) return result;
  result["version"] = outcome.version();
  result["trials"] = outcome.trials();
  result["seeds"] = outcome.seeds();
  result["rates"] = RatesList(outcome.rates());
  // The normative interval's columns only in a run given the sample's size.
  result["normative"] = request.normative.has_value();
  result["report"] = outcome.report();
  // A profile is built only when the request carried scores.
  if (request.scores) result["profile"] = ProfileDict(outcome, *request.scores);
  return result;
}

py::dict Nearest(int k, std::vector<double> matrix, std::vector<std::string> names) {
  // `given` stays as passed, with no test choice, so that RepairChanges measures each change
  // against the caller's own matrix.
  const tessaline::Battery given = BatteryOf(k, std::move(matrix), std::move(names), {}, 0);
  try {
    std::optional<tessaline::NearestCorrelation> nearest;
    {
      py::gil_scoped_release unlocked;
      nearest = tessaline::Nearest(given);
    }
    py::dict result;
    result["ok"] = true;
    result["needed"] = nearest->needed;
    result["repair"] = RepairDict(nearest->repair, tessaline::RepairChanges(given, nearest->repair));
    result["battery"] = BatteryDict(nearest->battery);
    return result;
  } catch (const tessaline::Error& error) {
    // Only the library's Error is caught here. No field is set in this call, so no ArgumentError
    // arises from field values.
    return Refusal(error.code(), error.field(), error.what(), error.line());
  }
}

}  // namespace

// Each def's py::arg names let the Python side pass its arguments by keyword.
PYBIND11_MODULE(_tessaline, module) {
  module.doc() = "libtessaline's calls, as tessaline's functions make them";
  // Bound directly, without releasing the lock.
  module.def("version", &tessaline::Version, "The program's version.");
  module.def("read_battery", &ReadBattery, py::arg("path"), py::arg("tests"), py::arg("sheet"));
  module.def("calculate", &Calculate, py::arg("k"), py::arg("matrix"), py::arg("names"), py::arg("chosen"),
             py::arg("of"), py::arg("fields"));
  module.def("nearest", &Nearest, py::arg("k"), py::arg("matrix"), py::arg("names"));
}
