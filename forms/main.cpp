// Program start: the worksheet first, so it is the main window, then the
// results window, then the message loop until "Exit" is confirmed or the
// worksheet is closed. A file named on the command line (a desktop's "Open
// With") is loaded as "Load Matrix..." loads it, once the worksheet shows.
#include <QStringList>
#include <QTimer>

#include "forms/TemplateResults.h"
#include "forms/proflimForm.h"
#include "platform/Application.h"
#include "platform/Platform.h"
#include "platform/QtPlatform.h"

int main(int argc, char** argv) {
  platform::Application application(argc, argv);
  platform::QtPlatform qtPlatform;
  platform::install(&qtPlatform);

  // Its creation reads the state file; the results window does not exist yet.
  proflimForm::frmTemplate = new proflimForm::TfrmTemplate;

  TemplateResults::frmTemplateResults = new TemplateResults::TfrmTemplateResults;
  TemplateResults::frmTemplateResults->worksheet = proflimForm::frmTemplate;

  proflimForm::frmTemplate->show();
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1) {
    const QString path = arguments.at(1);
    QTimer::singleShot(0, proflimForm::frmTemplate, [path] { proflimForm::frmTemplate->LoadMatrixFile(path); });
  }
  const int result = application.exec();

  delete TemplateResults::frmTemplateResults;
  TemplateResults::frmTemplateResults = nullptr;
  delete proflimForm::frmTemplate;
  proflimForm::frmTemplate = nullptr;
  platform::install(nullptr);
  return result;
}
