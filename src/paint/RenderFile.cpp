#include "paint/RenderFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <QSvgGenerator>
#include <QtGlobal>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "drawing/CrossSection.h"
#include "model/TextFile.h"
#include "paint/PaintScene.h"
#include "prefs/DisplaySettings.h"

namespace {

void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Fonts and images need a QGuiApplication. A command-line run has none, so
// one is made on first use and kept for the rest of the process; without a
// platform chosen it runs offscreen, so no display is needed.
bool EnsureGuiApplication(std::string& error) {
  if (QCoreApplication::instance() != nullptr) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) return true;
    error = "Rendering needs a graphical application object, but a console one exists.";
    return false;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The caller reports failures in its own words; Qt's debug notes and
  // warnings (a missing runtime folder, a file it cannot open) would only
  // repeat or clutter them.
  qInstallMessageHandler(QuietQtMessages);
  static int argc = 1;
  static char name[] = "plystack-cli";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return app != nullptr;
}

bool EndsWithSvg(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".svg";
}

}  // namespace

bool RenderStackupToFile(Tmatl& matl, const TRenderRequest& request, std::string& error) {
  if (request.width <= 0 || request.height <= 0) {
    error = "The picture size must be positive.";
    return false;
  }
  if (request.outPath.empty()) {
    error = "No output file given.";
    return false;
  }
  if (!EnsureGuiApplication(error)) return false;
  SetDisplaySettings(matl, request.prefs);
  matl.SetDependencies();
  // The picture is made in memory and saved like every other file: through
  // a temporary file renamed over the target, so a failed write (a full
  // disk) leaves the old picture whole and is always reported.
  QByteArray bytes;
  if (EndsWithSvg(request.outPath)) {
    const TScene scene = BuildCrossSection(matl, request.width, request.height, request.prefs, {});
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(request.width, request.height));
    generator.setViewBox(QRect(0, 0, request.width, request.height));
    generator.setResolution(96);  // one pixel is one CSS px
    generator.setTitle("Stack-up cross-section");
    QPainter painter;
    if (!painter.begin(&generator)) {
      error = "Cannot draw the picture for " + request.outPath;
      return false;
    }
    PaintScene(painter, scene);
    painter.end();
  } else {
    const QImage image =
        RenderCrossSectionImage(matl, request.prefs, request.width, request.height, {});
    if (image.isNull()) {
      error = "Cannot make a picture of " + std::to_string(request.width) + " x " +
              std::to_string(request.height) + " pixels.";
      return false;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
      error = "Cannot encode the picture for " + request.outPath + ": " +
              writer.errorString().toStdString();
      return false;
    }
  }
  if (bytes.isEmpty()) {
    error = "Cannot draw the picture for " + request.outPath;
    return false;
  }
  try {
    WriteFileAtomic(request.outPath,
                    std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}
