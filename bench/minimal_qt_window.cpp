// The smallest Qt Widgets program worth comparing the editor's start-up with:
// an empty main window that prints the time from the start of main to its
// first paint and quits. bench/startup_time.sh runs it beside plystack.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

namespace {

class TProbeWindow : public QMainWindow {
 public:
  explicit TProbeWindow(const QElapsedTimer& clock) : clock_(clock) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QMainWindow::paintEvent(event);
    if (done_) return;
    done_ = true;
    QTimer::singleShot(0, qApp, [this] {
      std::printf("first paint after %lld ms\n", static_cast<long long>(clock_.elapsed()));
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  }

 private:
  const QElapsedTimer& clock_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  TProbeWindow window(clock);
  window.setWindowTitle("minimal");
  window.resize(800, 600);
  window.show();
  return app.exec();
}
