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

// Writes `bytes` to `path` through files::WriteWholeFile: completely or not
// at all, only a regular file (a link's target), never a write-protected
// one, and never in place where no file can be made beside it. A failure is
// shown in the error box, "Cannot create file "NAME". REASON" when nothing
// could be written, "Cannot write file "NAME". REASON" when writing failed,
// and the result is false.
bool Save(const QString& path, const QByteArray& bytes);

}  // namespace WholeFile
