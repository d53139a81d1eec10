#pragma once
// Saving a file from a window: the results, a matrix, a chart.
#include <QByteArray>
#include <QString>

namespace WholeFile {

// What a window's save dialog offers: FileName is the name offered and,
// after each save, the name last chosen; Filter the dialog's file types.
struct SaveDialogSettings {
  QString FileName;
  QString Filter;
};

// Writes `bytes` to `path` completely or not at all: beside the target first
// and put in its place only when complete (where no file can be made beside
// it, the target is written directly), so a failed save never leaves a
// half-written or emptied file. A failure is shown in the error box, naming
// the file and the reason, and the result is false.
bool Save(const QString& path, const QByteArray& bytes);

}  // namespace WholeFile
