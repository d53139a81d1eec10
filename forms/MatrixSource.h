#pragma once
// MatrixSource: where the bytes of a file or the clipboard become a matrix
// for the windows, and where a battery is chosen from a larger one.
//
// The worksheet ("Load Matrix...", "Paste Matrix") and the matrix window
// read through here, so both take the same layouts, labels and checks, and
// a new kind of file (a spreadsheet) is wired in one place: FromFile.
// Up to simulation::maxReadableTests tests are read; a battery of at most
// numerics::max_tests is then chosen with ChooseTests.
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/matrix_text.h"

class QWidget;

namespace MatrixSource {

// The file filter the windows' open and save dialogs offer for matrices.
extern const QString FileFilter;

// The name messages give the clipboard.
extern const QString Clipboard;

// The reader's fault as one message, the source's name and line in front.
QString Describe(const simulation::MatrixTextError& error, const QString& source);

// The matrix in the file at `path`, or nullopt after a warning that names
// the file (by its name, without its folder) and what is wrong with it.
std::optional<simulation::MatrixText> FromFile(const QString& path);

// The matrix in `text`, or nullopt after a warning that names `source`.
std::optional<simulation::MatrixText> FromText(const std::string& text, const QString& source);

// The battery chosen from `matrix` in the checklist of its tests (a modal
// dialog through the platform): exactly `count` tests when `count` is
// given, else 2 to numerics::max_tests. The chosen tests keep the order of
// the matrix; their correlations keep their bits and their names travel
// with them. nullopt when the user cancels.
std::optional<simulation::MatrixText> ChooseTests(QWidget* owner, const simulation::MatrixText& matrix,
                                                  std::optional<int> count);

// The tests' captions in the checklist: "3 Coding", or "Test 3" when the
// matrix names none.
QString TestCaption(const simulation::MatrixText& matrix, int test);

}  // namespace MatrixSource
