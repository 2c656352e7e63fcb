// The About box: product name, release date, the program's version and build
// date, the project's address as a link, and a button that runs the frame
// window's Check for Update command.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QUrl>
#include <functional>

class QAction;
class QLabel;
class QPushButton;

// The application's icon (a layer stack in cross-section), rendered from the
// same drawing that is installed for the desktop.
QIcon PlystackIcon();

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  // The address the link shows and opens.
  void SetLink(const QUrl& url);
  // The frame window's Check for Update action; the second button runs it.
  void SetUpdateAction(QAction* action);
  // Opens addresses (the desktop's default handler; tests replace it).
  std::function<bool(const QUrl&)> OpenUrl;

  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* BuildLabel = nullptr;  // "Version X.Y.Z, built YYYY-MM-DD"
  QLabel* LinkLabel = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* UpdateButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QUrl link_;
  QAction* updateAction_ = nullptr;
};
