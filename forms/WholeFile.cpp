#include "forms/WholeFile.h"

#include <QDir>
#include <QSaveFile>

#include "platform/Platform.h"

namespace WholeFile {

bool Save(const QString& path, const QByteArray& bytes) {
  const QString shownName = QDir::toNativeSeparators(path);
  QSaveFile file(path);
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) {
    platform::current().errorBox(QStringLiteral("Cannot create file \"%1\". %2").arg(shownName, file.errorString()));
    return false;
  }
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    platform::current().errorBox(QStringLiteral("Cannot write file \"%1\". %2").arg(shownName, reason));
    return false;
  }
  return true;
}

}  // namespace WholeFile
