// The application object and the handlers' boundary: an exception that a
// handler lets out ends in the error box, and the program goes on. The
// windows' handlers stop it at their own boundary (platform::guarded); the
// application's notify() is the last resort for anything else.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>

#include "modal_player.h"
#include "platform/Application.h"
#include "platform/QtPlatform.h"
#include "platform/RecordingPlatform.h"
#include "tests/support/scripted_platform.h"

namespace {

using platform::RecordedCall;

class Thrower : public QObject {
 public:
  int handled = 0;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ++handled;
    if (handled == 1) throw std::runtime_error("Invalid floating point operation");
    if (handled == 2) throw 42;
    return true;
  }
};

TEST(ApplicationNotify, UncaughtErrorsReachTheErrorBox) {
  test_support::ScriptedPlatform fake;
  Thrower thrower;
  QEvent sent(QEvent::User);
  EXPECT_NO_THROW(QCoreApplication::sendEvent(&thrower, &sent));
  // Posted events are delivered by the event loop, where nothing may escape.
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  EXPECT_EQ(thrower.handled, 3) << "later events still arrive";
  EXPECT_EQ(fake->calls, (std::vector<RecordedCall>{{"error", "", "Invalid floating point operation"},
                                                    {"error", "", "Unknown error"}}));
}

// A handler connected as the windows connect theirs: what it throws ends at
// its own boundary, in the error box, and never unwinds through Qt's
// dispatch of the mouse click.
TEST(HandlerBoundary, AButtonWhoseHandlerFailedStillWorks) {
  test_support::ScriptedPlatform fake;
  QPushButton button(QStringLiteral("Compute"));
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, platform::guarded([&] {
    if (++clicks == 1) throw std::runtime_error("I/O error 103");
  }));
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(fake->texts(QStringLiteral("error")), QStringList{QStringLiteral("I/O error 103")});
}

// While the matrix window is open the worksheet is hidden; a message box
// closed then left no visible main window, and the program ended under the
// user's hands.
TEST(ApplicationLifetime, AMessageBoxClosedWhileTheMainWindowIsHiddenDoesNotEndTheProgram) {
  platform::QtPlatform qtPlatform;
  platform::install(&qtPlatform);
  QWidget worksheet;
  worksheet.show();
  bool windowStillOpenAfterTheBox = false;
  testing_support::ModalPlayer player({
      [](QWidget*) {},  // the matrix window: the user answers a question first
      [](QWidget* box) { QTest::keyClick(box, Qt::Key_N); },
  });
  QTimer::singleShot(0, [&] {
    worksheet.hide();
    QDialog matrixWindow(&worksheet);
    QTimer::singleShot(50, &matrixWindow, [&] {
      platform::current().messageBox(platform::MessageKind::Confirmation, QStringLiteral("Go on?"));
      // Let a quit request, if any, reach the loops.
      QTimer::singleShot(100, &matrixWindow, [&] {
        windowStillOpenAfterTheBox = matrixWindow.isVisible();
        matrixWindow.done(QDialog::Accepted);
      });
    });
    platform::current().execModal(matrixWindow);
    worksheet.show();
    QTimer::singleShot(50, [] { QCoreApplication::exit(42); });
  });
  EXPECT_EQ(QCoreApplication::exec(), 42);
  EXPECT_TRUE(windowStillOpenAfterTheBox);
  EXPECT_TRUE(player.done());
  platform::install(nullptr);
}

// Under a file size limit a write beyond it fails and is reported by whoever
// writes (the results, the matrix, the chart, the state file), and the
// program goes on: the limit's signal does not end it, losing the results.
TEST(ApplicationLimits, AWriteBeyondTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
  QTemporaryDir folder;
  const auto write = [&] {
    rlimit tight{};
    ::getrlimit(RLIMIT_FSIZE, &tight);
    tight.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    QFile file(folder.filePath(QStringLiteral("results.txt")));
    if (!file.open(QIODevice::WriteOnly)) return 2;
    const QByteArray text(4096, 'x');
    const bool written = file.write(text) == text.size() && file.flush();
    return written ? 1 : 0;
  };
  EXPECT_EXIT(::_exit(write()), ::testing::ExitedWithCode(0), "");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::Application app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
