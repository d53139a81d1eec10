/*
 * Gives window tests a known start. ResetProgramState clears the program-wide variables that the
 * worksheet and matrix windows share, and OpenProgramWindows creates both windows and links them
 * through those globals. WithoutRecordLines strips the lines that differ from run to run before
 * the results text is compared. Calling the reset after opening would null the window pointers
 * that were just set.
 */
#include "tests/support/program_state.h"

#include <QStringList>

#include "forms/Metrics_Papers.h"
#include "forms/TemplateResults.h"
#include "forms/proflimForm.h"
#include "numerics/distrib.h"
#include "outputs/report.h"

namespace test_support {

void ResetProgramState() {
  // Reseeding lets each test draw the same random numbers whatever tests ran before it.
  numerics::reseed_uniform_random();
  proflimForm::StoredMatrix = {};
  proflimForm::PreviousDataLoaded = false;
  proflimForm::GridRows = 3;
  proflimForm::frmTemplate = nullptr;
  TemplateResults::frmTemplateResults = nullptr;
  Metrics_Papers::InputError = false;
  Metrics_Papers::MatrixData = nullptr;
  Metrics_Papers::MatrixDims = {};
  Metrics_Papers::MatrixCancelled = false;
  Metrics_Papers::MatrixForm = nullptr;
  Metrics_Papers::CellIndex = {};
}

void OpenProgramWindows(std::unique_ptr<proflimForm::TfrmTemplate>& worksheet,
                        std::unique_ptr<TemplateResults::TfrmTemplateResults>& results) {
  worksheet = std::make_unique<proflimForm::TfrmTemplate>();
  // The global pointers are raw; the caller's unique_ptrs own the windows, so the windows must
  // outlive any use of those pointers.
  proflimForm::frmTemplate = worksheet.get();
  results = std::make_unique<TemplateResults::TfrmTemplateResults>();
  results->worksheet = worksheet.get();
  TemplateResults::frmTemplateResults = results.get();
  worksheet->show();
}

QString WithoutRecordLines(const QString& memo) {
  QStringList lines = memo.split(QStringLiteral("\r\n"));
  lines.removeIf([](const QString& line) {
    return line.startsWith(QLatin1String(" Run: ")) || line == QLatin1String(simulation::IntervalScopeLine);
  });
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace test_support
