#pragma once
// The application object. Exceptions must not cross Qt's event loop: the
// windows' handlers stop them at their own boundary (platform::guarded,
// platform::runHandler); notify() is the last resort for anything that still
// escapes, shown in the standard error box with its text, and the windows
// stay usable. The program ends only when told to (platform terminate),
// never because no window happens to be visible, nor because a write went
// beyond the process's file size limit (that write fails and is reported).
#include <QApplication>

namespace platform {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
