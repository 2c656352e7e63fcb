// Check for Update: tells the running version and how this copy of Plystack
// is brought up to date. It never downloads or starts anything; the project's
// address is a link the user may follow in the desktop's browser.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;

enum class TInstallKind {
  DebianPackage,  // the package manager installed it
  SourceBuild,    // it runs from a build folder of a source tree
  LocalInstall,   // a source build installed by hand (cmake --install)
};

// How the program at programPath came to be there: it is a file of the Debian
// package "plystack" (listed in dpkgInfoDir/plystack.list), it lies in a build
// folder (CMakeCache.txt beside it), or else it was installed by hand.
TInstallKind FindInstallKind(const QString& programPath,
                             const QString& dpkgInfoDir = QStringLiteral("/var/lib/dpkg/info"));

// The dialog's message as rich text: the version and build date, how this
// kind of installation is updated, and that Plystack fetches nothing itself.
QString UpdateCheckText(TInstallKind kind, const QString& programPath);

class TUpdateCheckDialog : public QDialog {
  Q_OBJECT
 public:
  TUpdateCheckDialog(TInstallKind kind, const QString& programPath, QWidget* parent = nullptr);

  // Opens the project's address when its link is clicked (the desktop's
  // browser; tests replace it).
  std::function<bool(const QUrl&)> OpenUrl;

  QLabel* MessageLabel = nullptr;
  QLabel* LinkLabel = nullptr;
  QPushButton* CloseButton = nullptr;
};

// Shows the dialog for the running program, modally.
void ShowUpdateCheck(QWidget* parent, const std::function<bool(const QUrl&)>& openUrl);
