#include "paint/RenderFile.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QSvgGenerator>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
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

std::string LowerTail(const std::string& path, size_t n) {
  if (path.size() < n) return {};
  std::string tail = path.substr(path.size() - n);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail;
}

bool SaveBytes(const QByteArray& bytes, const std::string& path, std::string& error) {
  if (bytes.isEmpty()) {
    error = "Cannot draw the picture for " + path;
    return false;
  }
  try {
    WriteFileAtomic(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

// The summary's tables are black with white cells, spaced by the border, which
// a browser shows as grid lines. Qt paints the table's own background in
// whole blocks, so a row broken over a page shows a black band; the tables get
// black border lines over no background instead.
void DrawTableBordersAsLines(QTextFrame* frame) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child)) {
      QTextTableFormat format = table->format();
      if (format.background().style() != Qt::NoBrush) {
        format.setBorderBrush(format.background());
        format.clearBackground();
      }
      format.setBorderCollapse(true);
      table->setFormat(format);
    }
    DrawTableBordersAsLines(child);
  }
}

}  // namespace

TPictureFormat PictureFormatFromPath(const std::string& path) {
  const std::string tail = LowerTail(path, 4);
  if (tail == ".svg") return TPictureFormat::Svg;
  if (tail == ".pdf") return TPictureFormat::Pdf;
  return TPictureFormat::Png;
}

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
  const TPictureFormat format = request.format == TPictureFormat::FromPath
                                    ? PictureFormatFromPath(request.outPath)
                                    : request.format;
  QByteArray bytes;
  if (format == TPictureFormat::Svg) {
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
  } else if (format == TPictureFormat::Pdf) {
    const TScene scene = BuildCrossSection(matl, request.width, request.height, request.prefs, {});
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // One page exactly the picture's size: at 72 dots per inch one picture
    // pixel is one PDF point, so the page needs no margins and no scaling.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(request.width, request.height),
                                               QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
    writer.setTitle("Stack-up cross-section");
    writer.setCreator("Plystack");
    QPainter painter;
    if (!painter.begin(&writer)) {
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
  return SaveBytes(bytes, request.outPath, error);
}

bool WriteHtmlAsPdf(const std::string& html, const std::string& title, const std::string& outPath,
                    std::string& error) {
  if (outPath.empty()) {
    error = "No output file given.";
    return false;
  }
  if (!EnsureGuiApplication(error)) return false;
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setTitle(QString::fromStdString(title));
    writer.setCreator("Plystack");
    QTextDocument document;
    // Text is measured on the PDF device, so line breaks and column widths
    // are those of the printed page, not of the screen.
    document.documentLayout()->setPaintDevice(&writer);
    document.setHtml(QString::fromStdString(html));
    DrawTableBordersAsLines(document.rootFrame());
    document.print(&writer);
  }
  if (bytes.isEmpty()) {
    error = "Cannot lay out the page for " + outPath;
    return false;
  }
  return SaveBytes(bytes, outPath, error);
}
