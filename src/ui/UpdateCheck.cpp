#include "ui/UpdateCheck.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

#include "ui/About.h"
#include "ui/BuildInfo.h"

namespace {

// The folder holding the build's CMakeCache.txt: the program's own folder or
// the one above it; empty when neither has one.
QString BuildFolderOf(const QString& programPath) {
  QDir dir = QFileInfo(programPath).absoluteDir();
  for (int up = 0; up < 2; ++up) {
    if (dir.exists(QStringLiteral("CMakeCache.txt"))) return dir.absolutePath();
    if (!dir.cdUp()) break;
  }
  return {};
}

// The source tree a build folder was configured from (CMAKE_HOME_DIRECTORY).
QString SourceTreeOf(const QString& buildFolder) {
  QFile cache(QDir(buildFolder).filePath(QStringLiteral("CMakeCache.txt")));
  if (!cache.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&cache);
  const QString key = QStringLiteral("CMAKE_HOME_DIRECTORY:INTERNAL=");
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.startsWith(key)) return line.mid(key.size());
  }
  return {};
}

QString Code(const QString& text) { return "<code>" + text.toHtmlEscaped() + "</code>"; }

}  // namespace

TInstallKind FindInstallKind(const QString& programPath, const QString& dpkgInfoDir) {
  const QFileInfo program(programPath);
  const QString canonical = program.canonicalFilePath();
  QFile list(QDir(dpkgInfoDir).filePath(QStringLiteral("plystack.list")));
  if (!canonical.isEmpty() && list.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream in(&list);
    while (!in.atEnd()) {
      const QString line = in.readLine().trimmed();
      // The package lists paths as installed (/usr/bin/plystack); the
      // program may run through a link such as /bin.
      if (QFileInfo(line).fileName() == program.fileName() &&
          QFileInfo(line).canonicalFilePath() == canonical)
        return TInstallKind::DebianPackage;
    }
  }
  if (!BuildFolderOf(programPath).isEmpty()) return TInstallKind::SourceBuild;
  return TInstallKind::LocalInstall;
}

QString UpdateCheckText(TInstallKind kind, const QString& programPath) {
  QString text = QStringLiteral("<p>This is Plystack %1, built on %2.</p>")
                     .arg(PlystackVersion().toHtmlEscaped(), PlystackBuildDate().toHtmlEscaped());
  switch (kind) {
    case TInstallKind::DebianPackage:
      text += QStringLiteral(
                  "<p>It was installed from the Debian package %1. Updates come through the "
                  "package manager: install a newer package with %2, or let the system's "
                  "software updater upgrade it when the package comes from a package "
                  "archive.</p>")
                  .arg(Code("plystack"), Code("sudo apt install ./plystack_VERSION_amd64.deb"));
      break;
    case TInstallKind::SourceBuild: {
      const QString build = BuildFolderOf(programPath);
      QString source = SourceTreeOf(build);
      if (source.isEmpty()) source = QStringLiteral("its source tree");
      text += QStringLiteral(
                  "<p>It was built from the source tree %1 into %2. To update it, get the "
                  "newest sources (for example with %3 in the source tree) and build again "
                  "(%4 builds and starts the editor).</p>")
                  .arg(Code(source), Code(build), Code("git pull"), Code("scripts/run"));
      break;
    }
    case TInstallKind::LocalInstall: {
      QDir prefix = QFileInfo(programPath).absoluteDir();
      prefix.cdUp();
      text += QStringLiteral(
                  "<p>It was built from source and installed into %1. To update it, get the "
                  "newest sources, build them and install again with %2.</p>")
                  .arg(Code(prefix.absolutePath()),
                       Code("cmake --install build --prefix " + prefix.absolutePath()));
      break;
    }
  }
  text += QStringLiteral("<p>Plystack does not download or install anything by itself.</p>");
  return text;
}

TUpdateCheckDialog::TUpdateCheckDialog(TInstallKind kind, const QString& programPath,
                                       QWidget* parent)
    : QDialog(parent) {
  setObjectName("UpdateCheckDialog");
  setWindowTitle("Check for Update");
  OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

  auto* icon = new QLabel;
  icon->setPixmap(PlystackIcon().pixmap(48, 48));
  MessageLabel = new QLabel(UpdateCheckText(kind, programPath));
  MessageLabel->setTextFormat(Qt::RichText);
  MessageLabel->setWordWrap(true);
  MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  const QUrl home = PlystackHomepage();
  LinkLabel =
      new QLabel(QStringLiteral("News and releases: <a href=\"%1\">%2</a>")
                     .arg(home.toString().toHtmlEscaped(), home.toString().toHtmlEscaped()));
  LinkLabel->setTextFormat(Qt::RichText);
  LinkLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  LinkLabel->setCursor(Qt::PointingHandCursor);
  // Only the project's own address is opened, whatever the label's text.
  connect(LinkLabel, &QLabel::linkActivated, this, [this, home](const QString&) {
    if (OpenUrl) OpenUrl(home);
  });

  CloseButton = new QPushButton("Close");
  CloseButton->setDefault(true);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(MessageLabel);
  text->addWidget(LinkLabel);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  setMinimumWidth(460);
}

void ShowUpdateCheck(QWidget* parent, const std::function<bool(const QUrl&)>& openUrl) {
  const QString program = QCoreApplication::applicationFilePath();
  TUpdateCheckDialog dialog(FindInstallKind(program), program, parent);
  if (openUrl) dialog.OpenUrl = openUrl;
  dialog.exec();
}
