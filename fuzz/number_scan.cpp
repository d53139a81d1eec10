// The number scan of the input checks (numerics::scan_typed_number, and
// Metrics_Papers::ScanNumber, ReadEntryValue and ReadFieldValue on top of it)
// on any text.
//
// What they promise:
//   - a text is valid exactly when it holds only blanks, digits, at most one
//     decimal separator and, as its very first character, a minus sign;
//   - the value is never NaN, is negative only after a leading minus, and for
//     a valid text is the decimal number it writes, to within the rounding of
//     a digit-by-digit sum;
//   - a text without a comma reads the same whether or not a comma separates
//     decimals;
//   - ReadEntryValue and ReadFieldValue return the scan's value, set
//     InputError exactly for an unusable text and then show one warning (for
//     ReadFieldValue quoting the text), and show nothing otherwise;
//     CheckIntegerAboveOne warns exactly when it refuses.
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/Metrics_Papers.h"
#include "fuzz/check.h"
#include "numerics/number_text.h"
#include "platform/RecordingPlatform.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The grammar, said as a set of allowed characters rather than as a scan.
bool Valid(std::string_view text, bool commaIsSeparator) {
  int separators = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' || (commaIsSeparator && c == ',')) {
      ++separators;
    } else if (!(c == ' ' || IsDigit(c) || (c == '-' && at == 0))) {
      return false;
    }
  }
  return separators <= 1;
}

// The decimal number a valid text writes, correctly rounded; no value when
// it has no digit or lies beyond the doubles.
bool Reference(std::string_view text, bool commaIsSeparator, double& value) {
  std::string number;
  bool digit = false;
  for (const char c : text) {
    if (c == ' ') continue;
    digit = digit || IsDigit(c);
    number += (commaIsSeparator && c == ',') ? '.' : c;
  }
  if (!digit) return false;
  if (number.front() == '-' && number.size() > 1 && number[1] == '.') number.insert(1, "0");
  if (number.front() == '.') number.insert(0, "0");
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  return ec == std::errc() && end == number.data() + number.size();
}

platform::RecordingPlatform& Recorder() {
  static platform::RecordingPlatform recorder;
  static const bool installed = (platform::install(&recorder), true);
  (void)installed;
  return recorder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (const bool comma : {false, true}) {
    const numerics::tNumber_scan scan = numerics::scan_typed_number(text, comma);
    FUZZ_CHECK(!std::isnan(scan.value));
    FUZZ_CHECK(scan.invalid == !Valid(text, comma));
    if (std::signbit(scan.value) && scan.value != 0) FUZZ_CHECK(text.front() == '-');
    if (text.find(',') == std::string_view::npos) {
      const numerics::tNumber_scan other = numerics::scan_typed_number(text, !comma);
      FUZZ_CHECK(other.invalid == scan.invalid);
      FUZZ_CHECK(other.value == scan.value);
    }
    double reference = 0;
    if (!scan.invalid && Reference(text, comma, reference) && std::isfinite(scan.value)) {
      // Each of the n digits rounds once: well within n ulps; a tiny value
      // may lose the digits whose 10^j lies beyond the doubles.
      FUZZ_CHECK(std::abs(scan.value - reference) <= 1e-12 * std::abs(reference) + 1e-300);
    }
  }

  // The input checks see the text as the windows hand it over: UTF-16 from
  // the bytes read as UTF-8.
  platform::RecordingPlatform& recorder = Recorder();
  const QString typed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const std::string handedOver = typed.toStdString();
  const QString label = QStringLiteral("Number of tests in battery:");

  recorder.clear();
  const double entry = Metrics_Papers::ReadEntryValue(typed);
  const numerics::tNumber_scan entryScan = numerics::scan_typed_number(handedOver, true);
  FUZZ_CHECK(entry == entryScan.value || (std::isnan(entry) && std::isnan(entryScan.value)));
  FUZZ_CHECK(Metrics_Papers::InputError == entryScan.invalid);
  FUZZ_CHECK(recorder.calls.size() == (entryScan.invalid ? 1u : 0u));

  recorder.clear();
  const double field = Metrics_Papers::ReadFieldValue(typed, label);
  if (typed.isEmpty()) {
    FUZZ_CHECK(field == 0 && Metrics_Papers::InputError);
    FUZZ_CHECK(recorder.calls.size() == 1);
  } else {
    const numerics::tNumber_scan fieldScan = numerics::scan_typed_number(handedOver, false);
    FUZZ_CHECK(field == fieldScan.value);
    FUZZ_CHECK(Metrics_Papers::InputError == fieldScan.invalid);
    FUZZ_CHECK(recorder.calls.size() == (fieldScan.invalid ? 1u : 0u));
    if (fieldScan.invalid) FUZZ_CHECK(recorder.calls.front().text.contains(typed));
  }

  recorder.clear();
  const bool accepted = Metrics_Papers::CheckIntegerAboveOne(label, field);
  FUZZ_CHECK(accepted == recorder.calls.empty());
  if (accepted) FUZZ_CHECK(field >= 2 && field == std::trunc(field));
  return 0;
}
