// The R package's calls into libtessaline's interface (compiled into the
// package with the core, tessaline/tessaline.h): R values in, plain lists
// out, which R/tessaline.R makes data frames, matrices and conditions.
//
// Every export is declared rng = false: Rcpp then adds no RNGScope, so a
// call neither reads nor writes R's random state (.Random.seed); the
// calculation draws from the generator of its own that its seeds start.
// No call throws into R: a refusal comes back as a list with `ok` FALSE and
// the library's code, field and message, for R to raise as a condition.
#include <Rcpp.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "request_fields.h"
#include "tessaline/tessaline.h"

namespace {

namespace tb = tessaline::bindings;
using Rcpp::List;
using Rcpp::Named;

// An R value as the fields take it: NULL, logical, integer and double
// numbers, texts (a factor's labels); NA marked as missing.
tb::Value ValueOf(const std::string& field, SEXP x) {
  // R's vector types are converted one by one. For example, c(TRUE, NA, FALSE) gives the numbers
  // 1, 0, 0 with only the second marked missing: a missing logical also counts as 0, so the
  // missing flag is what tells it apart.
  tb::Value value;
  const R_xlen_t n = Rf_xlength(x);
  switch (TYPEOF(x)) {
    case NILSXP:
      // NULL returns the value as first built. A named list relies on this to skip NULL elements,
      // which is checked by kind.
      return value;
    case LGLSXP:
      value.kind = tb::Value::Kind::Logical;
      for (R_xlen_t i = 0; i < n; ++i) {
        value.numbers.push_back(LOGICAL(x)[i] == TRUE ? 1 : 0);
        value.missing.push_back(LOGICAL(x)[i] == NA_LOGICAL);
      }
      return value;
    case INTSXP:
      // A factor's integer codes index its levels from 1, hence code - 1. For example,
      // factor(c("b","a")) has levels "a","b" and codes 2,1, which give the texts "b","a". A
      // missing code gives an empty text marked missing.
      if (Rf_isFactor(x)) {
        const SEXP labels = Rf_getAttrib(x, R_LevelsSymbol);
        value.kind = tb::Value::Kind::Text;
        for (R_xlen_t i = 0; i < n; ++i) {
          const int code = INTEGER(x)[i];
          value.texts.push_back(code == NA_INTEGER ? "" : Rf_translateCharUTF8(STRING_ELT(labels, code - 1)));
          value.missing.push_back(code == NA_INTEGER);
        }
        return value;
      }
      value.kind = tb::Value::Kind::Number;
      for (R_xlen_t i = 0; i < n; ++i) {
        // An integer NA is R's own integer marker value, not a number. It becomes NaN, with the
        // missing flag set.
        value.numbers.push_back(INTEGER(x)[i] == NA_INTEGER ? NAN : INTEGER(x)[i]);
        value.missing.push_back(INTEGER(x)[i] == NA_INTEGER);
      }
      return value;
    case REALSXP:
      value.kind = tb::Value::Kind::Number;
      for (R_xlen_t i = 0; i < n; ++i) {
        value.numbers.push_back(REAL(x)[i]);
        // R_IsNA is true only for NA, not for NaN, so a NaN passes as a number that is not marked
        // missing.
        value.missing.push_back(R_IsNA(REAL(x)[i]) != 0);
      }
      return value;
    case STRSXP:
      value.kind = tb::Value::Kind::Text;
      for (R_xlen_t i = 0; i < n; ++i) {
        const SEXP s = STRING_ELT(x, i);
        // Texts are passed on in UTF-8, whatever encoding R held them in. NA becomes an empty text
        // marked missing.
        value.texts.push_back(s == NA_STRING ? "" : Rf_translateCharUTF8(s));
        value.missing.push_back(s == NA_STRING);
      }
      return value;
    case VECSXP: {
      // A named list: its elements, each a vector, grouped by their names.
      const SEXP names = Rf_getAttrib(x, R_NamesSymbol);
      // A list with no names at all is refused. Names that are merely empty are accepted as
      // labels.
      if (names == R_NilValue)
        throw tb::ArgumentError(field, field + " must be a vector of numbers, texts or logical values, or a list of " +
                                           "them by name, not a list without names");
      for (R_xlen_t i = 0; i < n; ++i) {
        const tb::Value part = ValueOf(field, VECTOR_ELT(x, i));
        // NULL elements are skipped. The first element that is not NULL sets the kind.
        if (part.kind == tb::Value::Kind::Null) continue;
        // Integer and double elements are both Number and may be mixed. list(a = 1, b = TRUE)
        // mixes Number with Logical and is refused.
        if (value.kind != tb::Value::Kind::Null && part.kind != value.kind)
          throw tb::ArgumentError(field, field + " must hold one kind of values, not a mixture of them");
        value.kind = part.kind;
        value.numbers.insert(value.numbers.end(), part.numbers.begin(), part.numbers.end());
        value.texts.insert(value.texts.end(), part.texts.begin(), part.texts.end());
        for (std::size_t m = 0; m < part.size(); ++m) {
          value.missing.push_back(part.Missing(m));
          value.labels.emplace_back(Rf_translateCharUTF8(STRING_ELT(names, i)));
        }
      }
      return value;
    }
    default:
      // Any other R type, such as a function or an environment, is refused, and the message names
      // the type.
      throw tb::ArgumentError(
          field, field + " must be a vector of numbers, texts or logical values, not a " + Rf_type2char(TYPEOF(x)));
  }
}

// Anything but a character vector, NULL included, gives no texts. NA becomes an empty text.
std::vector<std::string> TextsOf(SEXP x) {
  std::vector<std::string> texts;
  if (TYPEOF(x) != STRSXP) return texts;
  for (R_xlen_t i = 0; i < Rf_xlength(x); ++i)
    texts.push_back(STRING_ELT(x, i) == NA_STRING ? "" : Rf_translateCharUTF8(STRING_ELT(x, i)));
  return texts;
}

// Each text is marked as UTF-8, so R does not read its bytes in the session's native encoding.
Rcpp::CharacterVector Utf8(const std::vector<std::string>& texts) {
  Rcpp::CharacterVector result(texts.size());
  for (std::size_t n = 0; n < texts.size(); ++n) result[n] = Rcpp::String(texts[n], CE_UTF8);
  return result;
}

Rcpp::String Utf8(const std::string& text) { return Rcpp::String(text, CE_UTF8); }

// Only the message is marked UTF-8; code and field are passed as plain strings.
List Refusal(const std::string& code, const std::string& field, const std::string& message, int line = 0) {
  return List::create(Named("ok") = false, Named("code") = code, Named("field") = field,
                      Named("message") = Utf8(message), Named("line") = line);
}

// Numbers with R's NA where the library has none.
template <class T>
Rcpp::NumericVector OrNA(const std::vector<std::optional<T>>& values) {
  Rcpp::NumericVector result(values.size());
  for (std::size_t n = 0; n < values.size(); ++n) result[n] = values[n] ? static_cast<double>(*values[n]) : NA_REAL;
  return result;
}

// Three states: TRUE, FALSE, or NA when the library has no value.
Rcpp::LogicalVector LogicalOrNA(const std::vector<std::optional<bool>>& values) {
  Rcpp::LogicalVector result(values.size());
  for (std::size_t n = 0; n < values.size(); ++n) result[n] = values[n] ? (*values[n] ? TRUE : FALSE) : NA_LOGICAL;
  return result;
}

// Mirrors the Python dict's names: tests_chosen and tests_of. The matrix stays flat, row by row,
// for R/tessaline.R to shape.
List BatteryList(const tessaline::Battery& battery) {
  return List::create(Named("k") = battery.k, Named("matrix") = Rcpp::wrap(battery.matrix),
                      Named("names") = Utf8(battery.names), Named("tests_chosen") = Rcpp::wrap(battery.matrixTests),
                      Named("tests_of") = battery.matrixTestCount);
}

// A test choice is taken only from an integer or double vector. Anything else, NULL included,
// leaves matrixTests empty and matrixTestCount at the Battery's own value, ignoring `of`. An empty
// numeric vector, such as integer(0) with of 12, keeps the 12.
tessaline::Battery BatteryOf(int k, const std::vector<double>& matrix, SEXP names, SEXP chosen, int of) {
  tessaline::Battery battery;
  battery.k = k;
  battery.matrix = matrix;
  battery.names = TextsOf(names);
  if (TYPEOF(chosen) == INTSXP || TYPEOF(chosen) == REALSXP) {
    battery.matrixTests = Rcpp::as<std::vector<int>>(chosen);
    battery.matrixTestCount = of;
  }
  return battery;
}

// The changes are turned into four parallel vectors, one entry per change, so R can make a data
// frame of them directly.
List RepairList(const tessaline::Repair& repair, const std::vector<tessaline::Change>& changes) {
  std::vector<int> rows, columns;
  std::vector<double> given, repaired;
  for (const tessaline::Change& change : changes) {
    rows.push_back(change.row);
    columns.push_back(change.column);
    given.push_back(change.given);
    repaired.push_back(change.repaired);
  }
  return List::create(Named("found") = repair.found, Named("smallest_eigenvalue") = repair.smallestEigenvalue,
                      Named("repaired_smallest_eigenvalue") = repair.repairedSmallestEigenvalue,
                      Named("changed") = repair.changed, Named("largest_change") = repair.largestChange,
                      Named("row") = repair.row, Named("column") = repair.column,
                      Named("matrix") = Rcpp::wrap(repair.matrix),
                      Named("changes") = List::create(Named("row") = rows, Named("column") = columns,
                                                      Named("given") = given, Named("repaired") = repaired));
}

// Transposes the rates into one vector per field, all n long, giving a column-wise list that R can
// make a data frame of.
List RatesList(const std::vector<tessaline::Rate>& rates) {
  const std::size_t n = rates.size();
  std::vector<std::string> criterion(n), population(n), measure(n);
  std::vector<std::optional<int>> level(n), j(n);
  std::vector<std::optional<double>> percentile(n), lowCutoff(n), twoTailed(n);
  std::vector<double> count(n), percent(n), se(n), ciLow(n), ciHigh(n);
  std::vector<std::optional<double>> normativeLow(n), normativeHigh(n);
  for (std::size_t i = 0; i < n; ++i) {
    const tessaline::Rate& r = rates[i];
    criterion[i] = r.criterion;
    level[i] = r.level;
    percentile[i] = r.percentile;
    lowCutoff[i] = r.lowCutoff;
    twoTailed[i] = r.twoTailedCutoff;
    population[i] = r.population;
    measure[i] = r.measure;
    j[i] = r.j;
    // Counts up to 10^12: a double holds every one exactly.
    count[i] = static_cast<double>(r.count);
    percent[i] = r.percent;
    se[i] = r.se;
    ciLow[i] = r.ciLow;
    ciHigh[i] = r.ciHigh;
    normativeLow[i] = r.normativeLow;
    normativeHigh[i] = r.normativeHigh;
  }
  // OrNA turns each absent optional value into NA, so a rate without a level or a cutoff keeps its
  // row.
  return List::create(Named("criterion") = criterion, Named("level") = OrNA(level),
                      Named("percentile") = OrNA(percentile), Named("low_cutoff") = OrNA(lowCutoff),
                      Named("two_tailed_cutoff") = OrNA(twoTailed), Named("population") = population,
                      Named("measure") = measure, Named("j") = OrNA(j), Named("count") = count,
                      Named("percent") = percent, Named("se") = se, Named("ci_low") = ciLow, Named("ci_high") = ciHigh,
                      Named("normative_low") = OrNA(normativeLow), Named("normative_high") = OrNA(normativeHigh));
}

// Profile rows and summaries are transposed column-wise like the rates. Optional tests, z values
// and deviations become NA when absent, and the optional flags become logical NA.
List ProfileList(const tessaline::Outcome& outcome, const tessaline::Scores& scores) {
  const std::vector<tessaline::ProfileRow> rows = outcome.profiles();
  const std::size_t n = rows.size();
  std::vector<int> level(n), test(n);
  std::vector<std::string> row(n), name(n), otherName(n);
  std::vector<std::optional<int>> otherTest(n);
  std::vector<std::optional<double>> z(n), deviation(n), difference(n);
  std::vector<std::optional<bool>> low(n), deviationAbnormal(n), differenceAbnormal(n);
  for (std::size_t i = 0; i < n; ++i) {
    const tessaline::ProfileRow& r = rows[i];
    level[i] = r.level;
    row[i] = r.row;
    test[i] = r.test;
    name[i] = r.name;
    otherTest[i] = r.otherTest;
    otherName[i] = r.otherName;
    z[i] = r.z;
    low[i] = r.low;
    deviation[i] = r.deviation;
    deviationAbnormal[i] = r.deviationAbnormal;
    difference[i] = r.difference;
    differenceAbnormal[i] = r.differenceAbnormal;
  }
  // Summaries are gathered by push_back into vectors that start empty, while the rows above are
  // written into vectors sized in advance. Both ways give columns of equal length.
  const std::vector<tessaline::ProfileSummary> summaries = outcome.profileSummaries();
  std::vector<std::optional<int>> sLevel;
  std::vector<int> lowCount, deviationCount, differenceCount;
  std::vector<double> lowPercent, deviationPercent, differencePercent;
  std::vector<std::string> condition, scale;
  for (const tessaline::ProfileSummary& s : summaries) {
    condition.push_back(s.condition);
    sLevel.push_back(s.level);
    scale.push_back(s.scale);
    lowCount.push_back(s.lowCount);
    deviationCount.push_back(s.deviationCount);
    differenceCount.push_back(s.differenceCount);
    lowPercent.push_back(s.lowPercent);
    deviationPercent.push_back(s.deviationPercent);
    differencePercent.push_back(s.differencePercent);
  }
  return List::create(
      Named("rows") = List::create(
          Named("level") = level, Named("row") = row, Named("test") = test, Named("name") = Utf8(name),
          Named("other_test") = OrNA(otherTest), Named("other_name") = Utf8(otherName), Named("z") = OrNA(z),
          Named("low") = LogicalOrNA(low), Named("deviation") = OrNA(deviation),
          Named("deviation_abnormal") = LogicalOrNA(deviationAbnormal), Named("difference") = OrNA(difference),
          Named("difference_abnormal") = LogicalOrNA(differenceAbnormal)),
      Named("summaries") =
          List::create(Named("condition") = condition, Named("level") = OrNA(sLevel), Named("scale") = scale,
                       Named("low_count") = lowCount, Named("deviation_count") = deviationCount,
                       Named("difference_count") = differenceCount, Named("low_percent") = lowPercent,
                       Named("deviation_percent") = deviationPercent, Named("difference_percent") = differencePercent),
      Named("scores") = Utf8(scores.scores), Named("report") = Utf8(outcome.profileReport()));
}

// Three parallel columns. Only the message text is marked UTF-8.
List MessagesList(const std::vector<tessaline::Message>& messages) {
  std::vector<std::string> code, field, text;
  for (const tessaline::Message& m : messages) {
    code.push_back(m.code);
    field.push_back(m.field);
    text.push_back(m.text);
  }
  return List::create(Named("code") = code, Named("field") = field, Named("message") = Utf8(text));
}

}  // namespace

// [[Rcpp::export(rng = false)]]
List tessaline_read_battery(const std::string& path, SEXP tests, const std::string& sheet) {
  // ValueOf and TestChoice throw ArgumentError for an unusable `tests`; ReadBattery throws
  // tessaline::Error. Both are turned into refusals here.
  try {
    return List::create(Named("ok") = true, Named("battery") = BatteryList(tessaline::ReadBattery(
                                                path, tb::TestChoice(ValueOf("tests", tests)), sheet)));
  } catch (const tessaline::Error& error) {
    return Refusal(error.code(), error.field(), error.what(), error.line());
  } catch (const tb::ArgumentError& error) {
    return Refusal("bad_value", error.field(), error.what());
  }
}

// The calculation of `fields` (a named list, every name a field of
// request_fields.cpp) on the battery of k tests whose matrix is `matrix`,
// row by row.
// [[Rcpp::export(rng = false)]]
List tessaline_calculate(int k, const std::vector<double>& matrix, SEXP names, SEXP chosen, int of, List fields) {
  // The battery is built before the fields are read. BatteryOf throws no ArgumentError.
  tessaline::Request request;
  request.battery = BatteryOf(k, matrix, names, chosen, of);
  try {
    // Names are paired with elements by position: the n-th name is the n-th element's field.
    const Rcpp::CharacterVector fieldNames = fields.names();
    for (R_xlen_t n = 0; n < fields.size(); ++n) {
      const std::string field = Rcpp::as<std::string>(fieldNames[n]);
      // ValueOf is given the field's name so that its refusal message names that field. The first
      // refusal stops the loop, and nothing is calculated.
      tb::SetField(request, field, ValueOf(field, fields[n]));
    }
  } catch (const tb::ArgumentError& error) {
    return Refusal("bad_value", error.field(), error.what());
  }
  // Runs on R's own thread, with no lock to release, unlike the Python module.
  const tessaline::Outcome outcome = tessaline::Calculate(request);
  // The entries every outcome has come first. The others are appended by name below, in the same
  // order as the Python dict's keys.
  List result = List::create(Named("ok") = outcome.completed(), Named("errors") = MessagesList(outcome.errors()),
                             Named("warnings") = MessagesList(outcome.warnings()),
                             Named("battery") = BatteryList(outcome.battery()));
  if (const std::optional<tessaline::Repair> repair = outcome.repair())
    result.push_back(RepairList(*repair, tessaline::RepairChanges(request.battery, *repair)), "repair");
  if (!outcome.completed()) return result;
  // The two seeds become an integer vector of length 2.
  const std::pair<std::int32_t, std::int32_t> seeds = outcome.seeds();
  result.push_back(outcome.version(), "version");
  // R has no 64-bit integer type, so the count of trials travels as a double.
  result.push_back(static_cast<double>(outcome.trials()), "trials");
  result.push_back(Rcpp::IntegerVector::create(seeds.first, seeds.second), "seeds");
  result.push_back(RatesList(outcome.rates()), "rates");
  // The normative interval's columns only in a run given the sample's size.
  result.push_back(request.normative.has_value(), "normative");
  result.push_back(Utf8(outcome.report()), "report");
  // A profile is built only when the request carried scores.
  if (request.scores) result.push_back(ProfileList(outcome, *request.scores), "profile");
  return result;
}

// [[Rcpp::export(rng = false)]]
List tessaline_nearest(int k, const std::vector<double>& matrix, SEXP names) {
  try {
    // Here the battery is built inside the try. R_NilValue as the choice leaves the battery with
    // no chosen tests.
    const tessaline::Battery given = BatteryOf(k, matrix, names, R_NilValue, 0);
    const tessaline::NearestCorrelation nearest = tessaline::Nearest(given);
    return List::create(Named("ok") = true, Named("needed") = nearest.needed,
                        Named("repair") = RepairList(nearest.repair, tessaline::RepairChanges(given, nearest.repair)),
                        Named("battery") = BatteryList(nearest.battery));
  } catch (const tessaline::Error& error) {
    return Refusal(error.code(), error.field(), error.what(), error.line());
  }
}
