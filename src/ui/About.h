// The About box: product name, release date, the project's address as a link,
// and a button that runs the frame window's Check for Update command.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QUrl>
#include <functional>

class QAction;
class QLabel;
class QPushButton;

// The application's icon (a small layer stack), drawn in code.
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
  QLabel* LinkLabel = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* UpdateButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QUrl link_;
  QAction* updateAction_ = nullptr;
};
