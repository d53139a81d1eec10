#pragma once
// What every window test starts from: the program-wide variables as at
// program start, and the program's two main windows as it opens them.
#include <memory>

#include "forms/TemplateResults.h"
#include "forms/proflimForm.h"

namespace test_support {

// Sets every program-wide variable of the program to its value at start:
// the generator's state, the worksheet's stored matrix and flags, the matrix
// window's hand-over variables and the two window pointers.
void ResetProgramState();

// Opens the windows as the program starts: the worksheet, shown, and the
// results window, hidden, each knowing the other and set in the program's
// window pointers. The caller keeps them, and resets the results window
// before the worksheet.
void OpenProgramWindows(std::unique_ptr<proflimForm::TfrmTemplate>& worksheet,
                        std::unique_ptr<TemplateResults::TfrmTemplateResults>& results);

// The results window's text without what only a report for the record
// holds (the run's date and time, the intervals' plain sentence), so that it
// compares with the golden files and with the core's reports as the command
// line writes them.
QString WithoutRecordLines(const QString& memo);

}  // namespace test_support
