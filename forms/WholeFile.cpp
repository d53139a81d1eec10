/*
 * Writes a window's bytes through files::WriteWholeFile, with the path spelled as the system
 * spells it, and turns any failure into one error box whose heading tells whether anything was
 * written.
 */
#include "forms/WholeFile.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <optional>
#include <string_view>

#include "files/whole_file.h"
#include "platform/Platform.h"

namespace WholeFile {

namespace {

// The name as the system spells it: wide characters on Windows, the local
// 8-bit encoding elsewhere.
std::filesystem::path SystemPath(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

}  // namespace

bool Save(const QString& path, const QByteArray& bytes) {
  // The view covers all `bytes.size()` bytes, zero bytes included, so nothing is cut short at a
  // null.
  const std::optional<files::Failure> failure = files::WriteWholeFile(
      SystemPath(path), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!failure) return true;
  // Only these three failure kinds count as nothing written; every other kind is reported as
  // "Cannot write file".
  const bool nothingWritten = failure->kind == files::FailureKind::NotRegularFile ||
                              failure->kind == files::FailureKind::WriteProtected ||
                              failure->kind == files::FailureKind::CannotCreate;
  const QString heading = nothingWritten ? QStringLiteral("Cannot create file") : QStringLiteral("Cannot write file");
  // The name is shown with the platform's separators, so on Windows the user sees backslashes.
  platform::current().errorBox(
      QStringLiteral("%1 \"%2\". %3")
          .arg(heading, QDir::toNativeSeparators(path), QString::fromLocal8Bit(files::Reason(*failure))));
  return false;
}

}  // namespace WholeFile
