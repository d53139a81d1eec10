#include "forms/Metrics_Papers.h"

#include <cmath>

#include "model/correlation.h"
#include "numerics/format.h"
#include "numerics/number_text.h"
#include "platform/Platform.h"

namespace Metrics_Papers {

bool InputError = false;
EntryMatrix* MatrixData = nullptr;
MatrixDimensions MatrixDims;
bool MatrixCancelled = false;

namespace {

void warn(const QString& text) { platform::showMessage(platform::MessageKind::Warning, text); }

char decimalSeparator() { return platform::CoreDecimalSeparator(); }

}  // namespace

NumberScan ScanNumber(const QString& text, bool commaIsSeparator) {
  // A character outside ASCII becomes bytes the scan refuses, as it refuses
  // the character itself.
  return numerics::scan_typed_number(text.toStdString(), commaIsSeparator);
}

double ReadEntryValue(const QString& text) {
  InputError = false;
  const NumberScan scan = ScanNumber(text, true);
  if (scan.invalid) {
    InputError = true;
    warn(QStringLiteral(
        "There is an invalid data entry, which will be highlighted once you click 'OK', please re-enter."));
  }
  return scan.value;
}

double ReadFieldValue(const QString& text, const QString& label) {
  if (text.isEmpty()) {
    InputError = true;
    warn(QStringLiteral("INPUT ERROR\r\r(  ") + label +
         QStringLiteral("  )\r\rData have not been entered in this field."));
    return 0;
  }
  InputError = false;
  const NumberScan scan = ScanNumber(text, false);
  if (scan.invalid) {
    InputError = true;
    warn(QStringLiteral("INPUT ERROR\r(  ") + label + QStringLiteral("  ") + text +
         QStringLiteral("  )\r\rEnter numeric data only."));
  }
  return scan.value;
}

bool MatrixValueInRange(double value, bool onDiagonal) {
  if (onDiagonal) return value > -1;
  return simulation::CorrelationAccepted(value);
}

bool CheckIntegerAboveOne(const QString& label, double x) {
  // x equals its truncation and the truncation, as a signed 64-bit integer,
  // exceeds 1. A value too large for that integer (or infinite) has no such
  // truncation and is refused like any other bad value.
  constexpr double int64Limit = 9223372036854775808.0;  // 2^63
  if (x == std::trunc(x) && x > 1 && x < int64Limit) return true;
  warn(QStringLiteral("INPUT ERROR\r(  ") + label + QStringLiteral("  ") +
       QString::fromStdString(numerics::format_fixed(x, 3, 3, decimalSeparator())) +
       QStringLiteral("  )\rValue must be an integer greater than 1."));
  return false;
}

QChar FilterNumericKey(QChar c) {
  if (c == QLatin1Char(',')) return QLatin1Char('.');
  const ushort code = c.unicode();
  if (code == 8 || code == 9 || code == 13 || c == QLatin1Char('-') || c == QLatin1Char('.') ||
      (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
    return c;
  platform::current().beep();
  warn(QStringLiteral("INPUT ERROR\r\rEnter numeric data only."));
  return QChar(0);
}

QString TruncateInput(const QString& text) {
  platform::current().beep();
  warn(QStringLiteral("Maximum length of input is 6 characters."));
  return text.left(6);
}

QString ProgramFolderOf(const QString& programPath) {
  int latestSeparator = -1;
  for (int i = 0; i < programPath.size(); ++i) {
    const QChar c = programPath.at(i);
    if (c == QLatin1Char('\\') || c == QLatin1Char('/')) {
      latestSeparator = i;
    } else if (c == QLatin1Char('.') &&
               programPath.mid(i + 1, 3).compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0) {
      return latestSeparator < 0 ? QString() : programPath.left(latestSeparator);
    }
  }
  // No ".exe" anywhere: a program file on this platform, so its folder is
  // everything before the last separator (never the root of the file system
  // by accident of an empty result).
  return latestSeparator < 0 ? QString() : programPath.left(latestSeparator);
}

QString GetProgramFolder() { return ProgramFolderOf(platform::current().programFilePath()); }

}  // namespace Metrics_Papers
