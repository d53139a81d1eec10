#pragma once
// Plays the user on real modal windows: a polling timer waits for each new
// modal widget in turn and hands it to the next step. The step runs queued,
// so a step that opens a further modal loop (a click that shows a message
// box) never blocks the polling itself.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace testing_support {

class ModalPlayer {
 public:
  using Step = std::function<void(QWidget*)>;

  explicit ModalPlayer(std::deque<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
  }

  bool done() const { return steps_.empty(); }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last_ || steps_.empty() || !modal->isVisible()) return;
    last_ = modal;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    QTimer::singleShot(0, modal, [step, modal] { step(modal); });
  }

  std::deque<Step> steps_;
  QPointer<QWidget> last_;
  QTimer timer_;
};

}  // namespace testing_support
