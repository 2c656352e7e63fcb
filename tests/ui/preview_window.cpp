// The preview window: zoom, wheel scrolling, selection shared with the
// document's tables, copy to the clipboard, view-mode commands, closing and
// the window place; and painting labels through the layout cache.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "drawing/CrossSection.h"
#include "paint/PaintScene.h"
#include "prefs/Preferences.h"
#include "ui/MatlForm.h"
#include "ui/PreviewForm.h"
#include "ui/Prompts.h"

namespace {

QString DataFile(const QString& name) { return QString(PLYSTACK_TEST_DATA) + "/ui/" + name; }

struct Pair {
  ScriptedPrompts prompts;
  Preferences prefs;
  std::unique_ptr<TMatlForm> form;
  std::unique_ptr<TPreviewForm> preview;
  explicit Pair(bool show = true) {
    form = std::make_unique<TMatlForm>(prompts, prefs);
    preview = std::make_unique<TPreviewForm>(prompts, prefs);
    form->LinkPreview(preview.get());
    form->LoadFile(DataFile("example.matl"));
    if (show) {
      preview->show();
      QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
    }
  }
  ~Pair() {
    form.reset();
    preview.reset();
  }
  // Makes the scroll area's client area exactly h pixels high.
  void SetClientHeight(int h) {
    const int extra = preview->height() - preview->ScrollBox1->viewport()->height();
    preview->resize(preview->width(), h + extra);
    QApplication::processEvents();
  }
};

// A mouse click in the middle of a table cell.
void ClickCell(QTableView* grid, int row, int column) {
  grid->scrollTo(grid->model()->index(row, column));
  const QRect r = grid->visualRect(grid->model()->index(row, column));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

// The hit rectangle of an object in the last drawing.
std::optional<TDrawingItem> ItemOf(const TScene& scene, const TDrawnObject& object) {
  for (const auto& it : scene.items)
    if (it.theObject == object) return it;
  return std::nullopt;
}

// Labels drawn one by one with QPainter::drawText, as painting did before
// label layouts were cached: the reference the cache must match pixel for
// pixel.
QImage LabelsWithDrawText(const TScene& scene, qreal dpr = 1) {
  QImage image(QSize(scene.width, scene.height) * dpr, QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(CrossSectionFont());
  for (const TSceneElement& e : scene.elements) {
    const auto& l = std::get<TSceneLabel>(e);
    int flags = Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine;
    flags |= l.align == TTextAlign::Right    ? Qt::AlignRight
             : l.align == TTextAlign::Center ? Qt::AlignHCenter
                                             : Qt::AlignLeft;
    p.setBackgroundMode(l.opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    p.setBackground(QColor(l.background.r, l.background.g, l.background.b));
    p.setPen(QColor(l.textColor.r, l.textColor.g, l.textColor.b));
    p.drawText(QRectF(l.x, l.y, 0, 0), flags, QString::fromStdString(l.text));
  }
  return image;
}

int DarkPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

}  // namespace

class TestPreviewWindow : public QObject {
  Q_OBJECT
 private slots:
  void zoomStepsByThirtyPercent() {
    Pair p;
    p.SetClientHeight(600);
    QCOMPARE(p.preview->ScrollBox1->viewport()->height(), 600);
    p.preview->acZoomallExecute();
    QCOMPARE(p.preview->SurfaceHeight(), 600);
    QCOMPARE(p.preview->Drawing->height(), 600);
    p.preview->acZoominExecute();
    QCOMPARE(p.preview->SurfaceHeight(), 780);
    p.preview->acZoominExecute();
    QCOMPARE(p.preview->SurfaceHeight(), 1014);
    QCOMPARE(p.preview->Drawing->height(), 1014);
    // The surface is as wide as the client area, scrolled or not.
    QCOMPARE(p.preview->Drawing->width(), p.preview->ScrollBox1->viewport()->width());
    p.preview->acZoomoutExecute();
    QCOMPARE(p.preview->SurfaceHeight(), 780);
    p.preview->acZoomoutExecute();  // 600 is not above 600: zoom all
    QCOMPARE(p.preview->SurfaceHeight(), 600);
    p.preview->acZoomoutExecute();  // already fitting: stays
    QCOMPARE(p.preview->SurfaceHeight(), 600);
    // A narrow window scrolls sideways instead of cutting the picture.
    p.preview->resize(500, p.preview->height());
    QApplication::processEvents();
    QCOMPARE(p.preview->Drawing->width(), TPreviewForm::kMinSurfaceWidth);
    QVERIFY(p.preview->ScrollBox1->horizontalScrollBar()->maximum() > 0);
  }

  void zoomInStopsAtTheLargestSurface() {
    Pair p;
    for (int i = 0; i < 120; ++i) p.preview->acZoominExecute();
    QVERIFY(p.preview->SurfaceHeight() <= TPreviewForm::kMaxHeight);
    QVERIFY(p.preview->SurfaceHeight() > TPreviewForm::kMaxHeight / 1.3 - 1);
    QCOMPARE(p.preview->Drawing->height(), p.preview->SurfaceHeight());
    // The picture still maps the stack-up onto the whole height.
    QCOMPARE(p.preview->Scene().height, p.preview->SurfaceHeight());
  }

  void showingFitsTheWindow() {
    Pair p(false);
    QCOMPARE(p.preview->SurfaceHeight(), TPreviewForm::kInitialHeight);
    p.preview->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.preview.get()));
    QCOMPARE(p.preview->SurfaceHeight(), p.preview->ScrollBox1->viewport()->height());
  }

  void clickSelectsTheTopmostObjectAndItsRow() {
    Pair p;
    Tmatl& m = *p.form->aMatl();
    TMetal* metal = m.MetalList[0].get();
    TVia* via = m.ViaList[0].get();
    TDielectric* silicon = m.DielectricList[2].get();
    const auto metalItem = ItemOf(p.preview->Scene(), metal);
    const auto viaItem = ItemOf(p.preview->Scene(), via);
    const auto siliconItem = ItemOf(p.preview->Scene(), silicon);
    QVERIFY(metalItem && viaItem && siliconItem);

    // A metal, clicked exactly on its left edge.
    QTest::mouseClick(p.preview->Drawing, Qt::LeftButton, {},
                      QPoint(metalItem->xmin, (metalItem->ymin + metalItem->ymax) / 2));
    QCOMPARE(p.preview->selectedObject, TDrawnObject(metal));
    QCOMPARE(p.form->PageControl1->currentWidget(), p.form->MetalsSheet);
    QCOMPARE(p.form->MetalGrid->currentIndex().row(), 1);
    // The selected metal has the red outline.
    const QImage shot = p.preview->Drawing->grab().toImage();
    QCOMPARE(shot.pixelColor(metalItem->xmin, (metalItem->ymin + metalItem->ymax) / 2),
             QColor(255, 0, 0));

    // The silicon band away from the via: the dielectric and its row.
    const int y = (siliconItem->ymin + siliconItem->ymax) / 2;
    QTest::mouseClick(p.preview->Drawing, Qt::LeftButton, {}, QPoint(100, y));
    QCOMPARE(p.preview->selectedObject, TDrawnObject(silicon));
    QCOMPARE(p.form->PageControl1->currentWidget(), p.form->DielectricsSheet);
    QCOMPARE(p.form->DielectricGrid->currentIndex().row(), 3);

    // The via in the same band wins over the band behind it.
    QTest::mouseClick(p.preview->Drawing, Qt::LeftButton, {},
                      QPoint((viaItem->xmin + viaItem->xmax) / 2, viaItem->ymax));
    QCOMPARE(p.preview->selectedObject, TDrawnObject(via));
    QCOMPARE(p.form->PageControl1->currentWidget(), p.form->ViasSheet);
    QCOMPARE(p.form->ViaGrid->currentIndex().row(), 1);

    // Empty space clears the selection; the table keeps its row.
    QTest::mouseClick(p.preview->Drawing, Qt::LeftButton, {}, QPoint(10, 2));
    QVERIFY(IsNoObject(p.preview->selectedObject));
    QCOMPARE(p.form->ViaGrid->currentIndex().row(), 1);
  }

  void doubleClickSelectsThenHandsOverTheObject() {
    Pair p;
    QList<TDrawnObject> edited;
    QObject::connect(p.preview.get(), &TPreviewForm::objectDoubleClicked,
                     [&edited](const TDrawnObject& o) { edited << o; });
    TMetal* metal = p.form->aMatl()->MetalList[0].get();
    const auto item = ItemOf(p.preview->Scene(), metal);
    QVERIFY(item.has_value());
    QTest::mouseDClick(p.preview->Drawing, Qt::LeftButton, {},
                       QPoint(item->xmax, (item->ymin + item->ymax) / 2));
    QCOMPARE(edited.size(), 1);
    QCOMPARE(edited.value(0), TDrawnObject(metal));
    QCOMPARE(p.form->PageControl1->currentWidget(), p.form->MetalsSheet);
    // Nothing under the mouse: nothing to edit.
    QTest::mouseDClick(p.preview->Drawing, Qt::LeftButton, {}, QPoint(10, 2));
    QCOMPARE(edited.size(), 1);
  }

  void tableSelectionOutlinesInThePreview() {
    Pair p;
    p.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.form.get()));
    p.form->PageControl1->setCurrentWidget(p.form->MetalsSheet);
    ClickCell(p.form->MetalGrid, 2, 3);
    QCOMPARE(p.preview->selectedObject, TDrawnObject(p.form->aMatl()->MetalList[1].get()));
    p.form->PageControl1->setCurrentWidget(p.form->DielectricsSheet);
    // Row 1 is already the selected row: the click still selects its object.
    QCOMPARE(p.form->DielectricGrid->currentIndex().row(), 1);
    ClickCell(p.form->DielectricGrid, 1, 2);
    QCOMPARE(p.preview->selectedObject, TDrawnObject(p.form->aMatl()->DielectricList[0].get()));
    // So does a click on the index column, which takes no selection itself.
    ClickCell(p.form->DielectricGrid, 2, 0);
    QCOMPARE(p.preview->selectedObject, TDrawnObject(p.form->aMatl()->DielectricList[1].get()));
    QCOMPARE(p.form->SelectedRow(p.form->DielectricGrid), 2);
    // An empty row selects nothing.
    p.form->DielectricGrid->setCurrentIndex(p.form->DielectricGrid->model()->index(10, 2));
    QVERIFY(IsNoObject(p.preview->selectedObject));
  }

  void removedObjectIsNoLongerSelected() {
    // The delete command clears the selection itself; the preview never
    // compares its selection with the objects that are left.
    Pair p;
    p.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.form.get()));
    p.form->PageControl1->setCurrentWidget(p.form->MetalsSheet);
    ClickCell(p.form->MetalGrid, 1, 2);
    QVERIFY(!IsNoObject(p.preview->selectedObject));
    p.form->Delete1->trigger();
    QCOMPARE(p.form->aMatl()->MetalCount(), 1);
    QVERIFY(IsNoObject(p.preview->selectedObject));
  }

  void restoringFromMinimizedKeepsTheZoom() {
    ScriptedPrompts prompts;
    Preferences prefs;
    QMdiArea area;
    area.resize(1000, 800);
    auto* form = new TMatlForm(prompts, prefs);
    auto* preview = new TPreviewForm(prompts, prefs);
    form->LinkPreview(preview);
    area.addSubWindow(form);
    QMdiSubWindow* previewWindow = area.addSubWindow(preview);
    form->LoadFile(DataFile("example.matl"));
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    previewWindow->show();
    QCoreApplication::processEvents();
    const int fitted = preview->SurfaceHeight();
    preview->acZoominExecute();
    preview->acZoominExecute();
    const int zoomed = preview->SurfaceHeight();
    QVERIFY(zoomed > fitted);
    previewWindow->showMinimized();
    QCoreApplication::processEvents();
    QVERIFY(!preview->isVisible());
    previewWindow->showNormal();
    QCoreApplication::processEvents();
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->SurfaceHeight(), zoomed);
  }

  void copyPutsTheVisiblePartOnTheClipboard() {
    Pair p;
    p.SetClientHeight(400);
    p.preview->acZoominExecute();
    p.preview->acZoominExecute();
    p.preview->ScrollBox1->verticalScrollBar()->setValue(100);
    const QSize client = p.preview->ScrollBox1->viewport()->size();
    const QImage copied = p.preview->CopyClip1Execute();
    QCOMPARE(copied.size(), client + QSize(1, 1));
    QCOMPARE(QApplication::clipboard()->image().size(), copied.size());
    // Pixel for pixel the part of the surface that is in view.
    const QImage surface = p.preview->Drawing->grab().toImage().convertToFormat(copied.format());
    QCOMPARE(copied.copy(0, 0, client.width(), client.height()),
             surface.copy(0, 100, client.width(), client.height()));
  }

  void cachedLabelsDrawWhatDrawTextDraws() {
    // Every alignment, opaque and transparent, texts repeated (a via label
    // once per metal position), blanks at either end, a tab and a line feed
    // (drawn as blanks), a micro sign, an empty text and one with U+009C
    // (which drawText treats as a separator of length variants).
    TScene scene;
    scene.width = 300;
    scene.height = 260;
    const TSceneColor black = SceneColors::Black, yellow = SceneColors::Yellow;
    const struct {
      int x, y;
      TTextAlign align;
      bool opaque;
      TSceneColor background;
      const char* text;
    } cases[] = {
        {150, 0, TTextAlign::Left, false, black, "V12"},
        {150, 20, TTextAlign::Right, false, black, "V12"},
        {150, 40, TTextAlign::Center, false, black, "V12"},
        {151, 60, TTextAlign::Center, true, yellow, " W"},
        {150, 80, TTextAlign::Center, true, yellow, " W"},
        {40, 100, TTextAlign::Left, true, SceneColors::White, " M1 "},
        {290, 100, TTextAlign::Right, true, SceneColors::White, " Lossless "},
        {200, 120, TTextAlign::Right, false, black, "1.2\xC2\xB5m"},
        {10, 140, TTextAlign::Left, true, yellow, "  Cu\t1\n "},
        {10, 160, TTextAlign::Left, true, yellow, ""},
        {150, 180, TTextAlign::Center, false, black, "long\xC2\x9Cshort"},
        {149, 200, TTextAlign::Center, false, black, "er=4.00 "},
        {149, 220, TTextAlign::Center, false, black, "er=4.00 "},
    };
    for (const auto& c : cases)
      scene.elements.emplace_back(
          TSceneLabel{c.x, c.y, c.align, c.opaque, c.background, black, c.text});
    const QImage expected = LabelsWithDrawText(scene);
    QVERIFY(DarkPixels(expected) > 200);

    TLabelLayoutCache cache;
    for (int round = 0; round < 2; ++round) {  // laying out, then from the cache
      QImage image(scene.width, scene.height, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter p(&image);
      PaintScene(p, scene, QRect(), &cache);
      p.end();
      QCOMPARE(image, expected);
      // Each distinct text once; the empty one is never laid out.
      QCOMPARE(cache.size(), size_t{8});
    }
    // On a high-resolution surface (the copy to the clipboard paints at the
    // screen's pixel ratio) too.
    {
      const QImage expected2 = LabelsWithDrawText(scene, 2);
      QImage image(QSize(scene.width, scene.height) * 2, QImage::Format_RGB32);
      image.setDevicePixelRatio(2);
      image.fill(Qt::white);
      QPainter p(&image);
      PaintScene(p, scene, QRect(), &cache);
      p.end();
      QCOMPARE(image, expected2);
    }
    // A kept cache lets the texts of a larger picture go once the picture
    // it paints has far fewer elements.
    TScene large;
    large.width = large.height = 50;
    for (int i = 0; i < 300; ++i)
      large.elements.emplace_back(
          TSceneLabel{0, 0, TTextAlign::Left, false, black, black, "L" + std::to_string(i)});
    for (const TScene* s : {&large, &scene}) {
      QImage image(s->width, s->height, QImage::Format_RGB32);
      QPainter p(&image);
      PaintScene(p, *s, QRect(), &cache);
    }
    QCOMPARE(cache.size(), size_t{0});
    {
      QImage image(scene.width, scene.height, QImage::Format_RGB32);
      QPainter p(&image);
      PaintScene(p, scene, QRect(), &cache);
    }
    QCOMPARE(cache.size(), size_t{8});
    // Another resolution starts the cache over.
    QImage other(10, 10, QImage::Format_RGB32);
    other.setDotsPerMeterX(other.dotsPerMeterX() * 2);
    other.setDotsPerMeterY(other.dotsPerMeterY() * 2);
    QPainter p(&other);
    p.setFont(CrossSectionFont());
    cache.Prepare(p);
    QCOMPARE(cache.size(), size_t{0});
  }

  void paintedSurfaceIsTheRenderedPicture() {
    // The window keeps its scene and label layouts between paints and builds
    // the scene again when the surface changes size; what it shows is the
    // picture rendered from scratch, also where only a part is painted.
    Pair p;
    Tmatl& m = *p.form->aMatl();
    p.preview->SetSelectedObject(m.MetalList[0].get());
    p.preview->acZoominExecute();
    // A wider window widens the surface without a new drawing of the stack-up.
    p.preview->resize(p.preview->width() + 150, p.preview->height());
    QApplication::processEvents();
    const QSize size = p.preview->Drawing->size();
    const QImage shot = p.preview->Drawing->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(p.preview->Scene().width, size.width());
    QCOMPARE(p.preview->Scene().height, size.height());
    const QImage rendered =
        RenderCrossSectionImage(m, p.prefs, size.width(), size.height(), m.MetalList[0].get());
    QCOMPARE(shot, rendered);
    const QRect part(0, size.height() / 3, size.width(), 200);
    QCOMPARE(p.preview->RenderRegion(part, 1.0).copy(0, 0, part.width(), part.height()),
             rendered.copy(part));
  }

  // What the window shows on screen, painted the way a user gets it (first
  // the whole view, then after Zoom in and a scroll only the rows that come
  // into view), is the renderer's picture of the same surface, for every
  // drawing fixture and each display mode.
  void windowShowsTheRenderedPictureInEveryMode_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("mode");
    const QDir dir(QString(PLYSTACK_TEST_DATA) + "/drawing");
    for (const QString& name : dir.entryList({"*.matl"}, QDir::Files, QDir::Name))
      for (const auto& [text, mode] : {std::pair{"fixed", TDisplayMode::Fixed},
                                       std::pair{"proportional", TDisplayMode::Proportional},
                                       std::pair{"semi", TDisplayMode::SemiProportional}})
        QTest::newRow(qPrintable(name + " " + text))
            << dir.filePath(name) << static_cast<int>(mode);
  }
  void windowShowsTheRenderedPictureInEveryMode() {
    QFETCH(QString, file);
    QFETCH(int, mode);
    ScriptedPrompts prompts;
    Preferences prefs;
    prefs.DisplayMode = static_cast<TDisplayMode>(mode);
    TMatlForm form(prompts, prefs);
    TPreviewForm preview(prompts, prefs);
    form.LinkPreview(&preview);
    form.LoadFile(file);
    preview.resize(420, 360);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    QApplication::processEvents();
    Tmatl& m = *form.aMatl();
    // The pixels on screen in the scroll area's view, against the rendered
    // surface at the scroll position.
    auto compare = [&](const char* when) {
      QApplication::processEvents();
      QWidget* view = preview.ScrollBox1->viewport();
      const QPoint origin = view->mapTo(&preview, QPoint(0, 0));
      const QImage screen =
          preview.screen()
              ->grabWindow(preview.winId(), origin.x(), origin.y(), view->width(), view->height())
              .toImage()
              .convertToFormat(QImage::Format_RGB32);
      const QSize size = preview.Drawing->size();
      const QImage rendered = RenderCrossSectionImage(m, prefs, size.width(), size.height());
      const QRect shown(preview.ScrollBox1->horizontalScrollBar()->value(),
                        preview.ScrollBox1->verticalScrollBar()->value(), view->width(),
                        view->height());
      const QRect part = shown & QRect(QPoint(0, 0), size);
      QVERIFY2(!part.isEmpty(), when);
      const QImage onScreen = screen.copy(0, 0, part.width(), part.height());
      if (onScreen != rendered.copy(part)) {
        const QString base = QDir::temp().filePath(QFileInfo(file).baseName() + "_" +
                                                   QString::number(mode) + "_" + when);
        onScreen.save(base + "_window.png");
        rendered.copy(part).save(base + "_rendered.png");
        QFAIL(qPrintable(
            QString("%1: the window differs from the renderer (%2_*.png)").arg(when, base)));
      }
    };
    compare("fitted");
    if (QTest::currentTestFailed()) return;
    preview.acZoominExecute();
    preview.acZoominExecute();
    compare("zoomed");
    if (QTest::currentTestFailed()) return;
    QScrollBar* bar = preview.ScrollBox1->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    for (int step = 0; step < 4; ++step) {
      bar->setValue(bar->value() + bar->maximum() / 5 + 7);
      QApplication::processEvents();
    }
    compare("scrolled");
  }

  void wheelScrollsOnePixelPerUnit() {
    Pair p;
    p.preview->acZoominExecute();
    p.preview->acZoominExecute();
    QScrollBar* bar = p.preview->ScrollBox1->verticalScrollBar();
    bar->setValue(0);
    QWheelEvent down(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p.preview->Drawing, &down);
    QCOMPARE(bar->value(), 120);
    QWheelEvent up(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p.preview.get(), &up);  // over the toolbar, passed up
    QCOMPARE(bar->value(), 0);
  }

  void viewModeCommandsCallTheFrame() {
    Pair p;
    QList<int> modes;
    p.preview->onViewMode = [&modes](int mode) { modes << mode; };
    p.prefs.DisplayMode = TDisplayMode::SemiProportional;
    p.preview->SetDisplaySettings();
    QVERIFY(!p.preview->setFixedThickness->isChecked());
    QVERIFY(p.preview->setSemiProportionalThickness->isChecked());
    p.preview->setFixedThickness->trigger();
    p.preview->setSemiProportionalThickness->trigger();
    QCOMPARE(modes, (QList<int>{1, 3}));
    p.prefs.DisplayMode = TDisplayMode::Fixed;
    p.preview->SetDisplaySettings();
    QVERIFY(p.preview->setFixedThickness->isChecked());
    QCOMPARE(p.form->aMatl()->DisplayMode, TDisplayMode::Fixed);
  }

  void documentGoingAwayLeavesNoDanglingStackup() {
    Pair p;
    p.form.reset();
    QVERIFY(p.preview->aMatl == nullptr);
    QVERIFY(p.preview->MatlForm == nullptr);
    p.preview->DrawStackup();
    QVERIFY(p.preview->Scene().items.empty());
    p.preview->mousex = 100;
    p.preview->mousey = 300;
    p.preview->DrawingClick();
    QVERIFY(IsNoObject(p.preview->selectedObject));
  }

  void previewOnlyMinimizesUntilItsDocumentCloses() {
    {
      QSettings s("Varnholt", "plyfile");
      s.beginGroup("Window");
      s.setValue("matl_xpos", 20);
      s.setValue("matl_ypos", 30);
      s.setValue("matl_ysize", 300);
      s.setValue("matl_xsize", 400);
    }
    ScriptedPrompts prompts;
    Preferences prefs;
    QMdiArea area;
    area.resize(1200, 900);
    auto* form = new TMatlForm(prompts, prefs);
    auto* preview = new TPreviewForm(prompts, prefs);
    form->LinkPreview(preview);
    QPointer<QMdiSubWindow> docWindow = area.addSubWindow(form);
    QPointer<QMdiSubWindow> previewWindow = area.addSubWindow(preview);
    form->LoadFile(DataFile("example.matl"));
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    docWindow->show();
    previewWindow->show();
    QCoreApplication::processEvents();
    // The document's sub-window takes the stored place.
    QCOMPARE(docWindow->geometry(), QRect(20, 30, 400, 300));

    QVERIFY(!previewWindow->close());
    QVERIFY(previewWindow);
    QVERIFY(previewWindow->isMinimized());

    QVERIFY(docWindow->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!docWindow);
    QVERIFY(!previewWindow);
  }

  void windowPlaceKeptUnlessMaximized() {
    {
      QSettings s("Varnholt", "plyfile");
      s.beginGroup("Window");
      s.setValue("preview_xpos", 15);
      s.setValue("preview_ypos", 25);
      s.setValue("preview_ysize", 500);
      s.setValue("preview_xsize", 700);
    }
    {
      Pair p;
      QCOMPARE(p.preview->pos(), QPoint(15, 25));
      QCOMPARE(p.preview->size(), QSize(700, 500));
      p.preview->showMaximized();
      QCoreApplication::processEvents();
      p.preview->close();  // minimizes; a maximized window keeps the stored place
    }
    QSettings s("Varnholt", "plyfile");
    s.beginGroup("Window");
    QCOMPARE(s.value("preview_xsize").toInt(), 700);
    QCOMPARE(s.value("preview_ysize").toInt(), 500);
  }
};

int main(int argc, char** argv) {
  // Settings go to a temporary folder, never to the user's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TestPreviewWindow test;
  return QTest::qExec(&test, argc, argv);
}

#include "preview_window.moc"
