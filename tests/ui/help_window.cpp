// The help window: the guide compiled into the program, its contents, search,
// sections, and that it follows no link out of the guide and loads nothing.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "ui/HelpWindow.h"

namespace {

struct SourceHeading {
  int level;
  QString text;
};

// The headings of a Markdown text, read from its lines (outside code fences).
QList<SourceHeading> HeadingsOf(const QString& markdown) {
  QList<SourceHeading> headings;
  bool inFence = false;
  // One to six '#' characters, whitespace, then the text taken lazily so that trailing spaces and
  // a closing run of '#' are dropped: "## Stack-up 2 ##" gives level 2 and text "Stack-up 2",
  // while "#Top" has no space and is no heading. Static, so it is compiled once.
  static const QRegularExpression heading("^(#{1,6})\\s+(.*?)\\s*#*\\s*$");
  for (const QString& line : markdown.split('\n')) {
    // The toggle comes before the skip, so an opening fence line is skipped with the code it
    // opens; the closing fence line falls through but cannot match the heading pattern.
    if (line.startsWith("```")) inFence = !inFence;
    if (inFence) continue;
    const auto m = heading.match(line);
    if (m.hasMatch()) headings.append({int(m.captured(1).size()), m.captured(2)});
  }
  return headings;
}

QString ReadFile(const QString& path) {
  QFile f(path);
  // A file that cannot be opened yields an empty string, so the comparisons against it fail
  // instead of stopping the run.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The window at a size where the guide must scroll.
struct Shown {
  THelpWindow window;
  QList<QUrl> opened;
  Shown() {
    // Records each URL handed out of the guide instead of opening it, so the tests can count
    // external opens without starting a browser.
    window.OpenUrl = [this](const QUrl& url) {
      opened << url;
      return true;
    };
    // 360 pixels high keeps the guide taller than the view, so jumping to a section has to move
    // the scroll bar.
    window.resize(700, 360);
    window.show();
    // Scroll positions and cursor rectangles are only meaningful once the window is really on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
};

// The top of a heading's block relative to the top of the visible part.
int HeadingOffsetInView(THelpWindow& w, const QString& anchor) {
  for (const auto& h : w.Headings())
    if (h.anchor == anchor) {
      QTextCursor c(w.Browser->document()->findBlock(h.position));
      // cursorRect is in viewport coordinates, so 0 means the heading's block starts exactly at
      // the top of the visible part.
      return w.Browser->cursorRect(c).top();
    }
  // Far outside the two-pixel tolerance the callers allow, so an unknown anchor fails their check.
  return -100000;
}

// Clicks the middle of the first place of text in the browser.
void ClickText(QTextBrowser* browser, const QString& text) {
  QTextCursor found = browser->document()->find(text);
  QVERIFY(!found.isNull());
  QTextCursor middle(browser->document());
  // Clicking mid-match keeps the click off the boundary between a link and the text beside it; a
  // match at 10..18 is clicked at 14.
  middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
  const QPoint at = browser->cursorRect(middle).center();
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

class HelpWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void guideIsCompiledInAndRendered() {
    const QString guide = UserGuideMarkdown();
    // The resource is the guide of the source tree, not an older copy.
    QCOMPARE(guide, ReadFile(PLYSTACK_GUIDE_FILE));
    THelpWindow w;
    const QString shown = w.Browser->toPlainText();
    QVERIFY(shown.contains("Documents and previews"));
    // Rendered, not shown as Markdown source.
    QVERIFY(!shown.contains("## "));
    QVERIFY(!shown.contains("**"));
    QTextCursor bold = w.Browser->document()->find("File > New");
    QVERIFY(!bold.isNull());
    // "File > New" must be bold in the guide; checking its weight proves emphasis became
    // formatting rather than just losing its asterisks.
    QVERIFY(bold.charFormat().fontWeight() >= QFont::Bold);
  }

  void contentsListTheGuidesHeadingsInOrderAndNesting() {
    THelpWindow w;
    const QList<SourceHeading> expected = HeadingsOf(ReadFile(PLYSTACK_GUIDE_FILE));
    // Without this floor, a parse that found no headings on both sides would pass trivially.
    QVERIFY(expected.size() > 5);
    QCOMPARE(w.Headings().size(), expected.size());
    QList<QTreeWidgetItem*> items;
    // The iterator walks the tree depth first in preorder, which is document order, so items line
    // up index for index with the source headings.
    for (QTreeWidgetItemIterator it(w.Contents); *it; ++it) items << *it;
    QCOMPARE(items.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
      QCOMPARE(w.Headings()[i].text, expected[i].text);
      QCOMPARE(w.Headings()[i].level, expected[i].level);
      QCOMPARE(items[i]->text(0), expected[i].text);
    }
  }

  void contentsNestUnderTheNearestHigherHeading() {
    THelpWindow w;
    // Covers a level skipped ("#### Deep" directly under "## Two"), a repeated "## Two", and a
    // return to level 1 that must end up at the root.
    w.SetMarkdown(
        "# Top\n\ntext\n\n## One\n\n### One a\n\n### One b\n\n## Two\n\n#### Deep\n\n"
        "## Two\n\n# Second top\n");
    // clang-format off
    const QList<QPair<QString, QString>> parentOf = {
        {"Top", ""}, {"One", "Top"}, {"One a", "One"}, {"One b", "One"},
        {"Two", "Top"}, {"Deep", "Two"}, {"Two", "Top"}, {"Second top", ""}};
    // clang-format on
    QList<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(w.Contents); *it; ++it) items << *it;
    QCOMPARE(items.size(), parentOf.size());
    for (int i = 0; i < items.size(); ++i) {
      QCOMPARE(items[i]->text(0), parentOf[i].first);
      QCOMPARE(items[i]->parent() ? items[i]->parent()->text(0) : QString(), parentOf[i].second);
    }
    // Repeated headings get anchors of their own.
    QCOMPARE(w.Headings()[4].anchor, QString("two"));
    // The second "Two" is at index 6 and takes a "-1" suffix so both stay reachable.
    QCOMPARE(w.Headings()[6].anchor, QString("two-1"));
  }

  void headingAnchors_data() {
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("words") << "Check for Update"
                           << "check-for-update";
    QTest::newRow("apostrophe") << "User's guide"
                                << "users-guide";
    // Lower case, spaces become hyphens, and '/', '(' and ')' are dropped without leaving a gap:
    // "Import/Export" joins into "importexport".
    QTest::newRow("punctuation") << "Import/Export (ADS 2011)"
                                 << "importexport-ads-2011";
    QTest::newRow("hyphen and digits") << "Stack-up 2"
                                       << "stack-up-2";
  }
  void headingAnchors() {
    QFETCH(QString, heading);
    QFETCH(QString, anchor);
    QCOMPARE(HeadingAnchor(heading), anchor);
  }

  void searchSelectsEachPlaceAndGoesRound() {
    THelpWindow w;
    const QString word = "preview";
    int count = 0;
    // QTextDocument::find without flags ignores case, so the count includes "Preview"; that is why
    // selections are lowered before comparing.
    for (QTextCursor c = w.Browser->document()->find(word); !c.isNull();
         c = w.Browser->document()->find(word, c))
      ++count;
    QVERIFY(count >= 2);
    QList<int> places;
    for (int i = 0; i < count; ++i) {
      QVERIFY(w.FindNext(word));
      QCOMPARE(w.Browser->textCursor().selectedText().toLower(), word);
      places << w.Browser->textCursor().selectionStart();
    }
    // Sorted and all distinct means each call moved forward to a new place rather than
    // re-selecting the current one.
    QVERIFY(std::is_sorted(places.begin(), places.end()));
    QCOMPARE(QSet<int>(places.begin(), places.end()).size(), count);
    // After the last place the search starts again at the top, and backwards
    // from the first it goes to the last.
    QVERIFY(w.FindNext(word));
    QCOMPARE(w.Browser->textCursor().selectionStart(), places.first());
    // The second argument searches backwards; from the first place that wraps round to the last.
    QVERIFY(w.FindNext(word, true));
    QCOMPARE(w.Browser->textCursor().selectionStart(), places.last());
    // A word that is nowhere finds nothing and leaves the selection.
    QVERIFY(!w.FindNext("zqxjv-nowhere"));
    QCOMPARE(w.Browser->textCursor().selectionStart(), places.last());
  }

  void searchFieldFindsAsYouType() {
    Shown s;
    // "preview" is in the guide more than once (see above).
    QTest::keyClicks(s.window.SearchEdit, "previ");
    QCOMPARE(s.window.Browser->textCursor().selectedText().toLower(), QString("previ"));
    const int at = s.window.Browser->textCursor().selectionStart();
    QTest::keyClicks(s.window.SearchEdit, "ew");
    // Typing on extends the same place instead of jumping to the next one.
    QCOMPARE(s.window.Browser->textCursor().selectionStart(), at);
    QVERIFY(s.window.SearchStatus->text().isEmpty());
    QTest::keyClicks(s.window.SearchEdit, "zzz");
    QCOMPARE(s.window.SearchStatus->text(), QString("Not found"));
  }

  void sectionIsScrolledToTheTop_data() {
    QTest::addColumn<QString>("section");
    QTest::newRow("anchor") << "preferences";
    // ShowSection accepts a bare anchor, an anchor with '#', or the heading text in any case.
    QTest::newRow("anchor with #") << "#preferences";
    QTest::newRow("heading text, other case") << "PREFERENCES";
  }
  void sectionIsScrolledToTheTop() {
    QFETCH(QString, section);
    Shown s;
    // Starting at 0 makes the later "> 0" proof that the view actually scrolled.
    QCOMPARE(s.window.Browser->verticalScrollBar()->value(), 0);
    QVERIFY(s.window.ShowSection(section));
    QVERIFY(s.window.Browser->verticalScrollBar()->value() > 0);
    QVERIFY(qAbs(HeadingOffsetInView(s.window, "preferences")) <= 2);
    QCOMPARE(s.window.Contents->currentItem()->text(0), QString("Preferences"));
  }

  void unknownSectionMovesNothing() {
    Shown s;
    // Scrolling elsewhere first makes "nothing moved" distinguishable from a reset to the top.
    QVERIFY(s.window.ShowSection("windows"));
    const int before = s.window.Browser->verticalScrollBar()->value();
    QVERIFY(!s.window.ShowSection("no-such-section"));
    QCOMPARE(s.window.Browser->verticalScrollBar()->value(), before);
  }

  void clickingTheContentsScrollsThere() {
    Shown s;
    QTreeWidgetItem* target = nullptr;
    for (QTreeWidgetItemIterator it(s.window.Contents); *it; ++it)
      if ((*it)->text(0) == "Preferences") target = *it;
    QVERIFY(target);
    const QRect rect = s.window.Contents->visualItemRect(target);
    // Clicking the centre of the item's rectangle reaches the tree the way a user would, not
    // through a direct selection call.
    QTest::mouseClick(s.window.Contents->viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(qAbs(HeadingOffsetInView(s.window, "preferences")) <= 2);
  }

  void linksLeaveTheGuideOnlyForTheBrowser() {
    Shown s;
    // One web link, a relative file, a file: URL and an in-guide anchor; 80 filler paragraphs keep
    // "Far below" out of view so following the anchor must scroll.
    s.window.SetMarkdown(
        "# Links\n\n[web page](https://example.org/page) and [other file](other.md) and "
        "[local file](file:///etc/hostname) and [down below](#far-below)\n\n" +
        QString("filler\n\n").repeated(80) + "## Far below\n\n" + QString("more\n\n").repeated(80));
    const QString text = s.window.Browser->toPlainText();

    ClickText(s.window.Browser, "web page");
    // Only the https link reached OpenUrl, exactly once.
    QCOMPARE(s.opened, QList<QUrl>{QUrl("https://example.org/page")});

    for (const QString& link : {QString("other file"), QString("local file")}) {
      ClickText(s.window.Browser, link);
      // Unchanged text shows the browser did not navigate to the file, and the count staying at 1
      // shows it was not passed out either.
      QCOMPARE(s.window.Browser->toPlainText(), text);
      QCOMPARE(s.opened.size(), 1);
      QVERIFY(s.window.SearchStatus->text().startsWith("Links to files are not followed"));
    }

    ClickText(s.window.Browser, "down below");
    QCOMPARE(s.window.Browser->toPlainText(), text);
    // The anchor link stays inside the guide and scrolls its heading to the top.
    QVERIFY(qAbs(HeadingOffsetInView(s.window, "far-below")) <= 2);
    QCOMPARE(s.opened.size(), 1);
  }

  void picturesFromOutsideTheProgramAreNotLoaded() {
    QTemporaryDir dir;
    const QString picture = dir.filePath("picture.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    // A real image on disk, so a load would produce a non-null picture.
    QVERIFY(image.save(picture));
    const QUrl url = QUrl::fromLocalFile(picture);
    const QString markdown = "# Pictures\n\n![a picture](" + url.toString() + ")\n";

    // A plain text browser would read the file...
    QTextBrowser plain;
    plain.setMarkdown(markdown);
    // The control case: an ordinary QTextBrowser does resolve the file: URL, which proves the path
    // is loadable and makes the null below meaningful.
    QVERIFY(
        !plain.document()->resource(QTextDocument::ImageResource, url).value<QImage>().isNull());
    // ...the help window does not.
    THelpWindow w;
    w.SetMarkdown(markdown);
    QVERIFY(w.Browser->document()
                ->resource(QTextDocument::ImageResource, url)
                .value<QImage>()
                .isNull());
  }

  void oneWindowServesEveryCaller() {
    QWidget frame;
    frame.show();
    // The first call creates the window, parents it to the caller and opens the named section.
    THelpWindow* first = ShowUserGuide(&frame, "updating");
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->parentWidget(), &frame);
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QCOMPARE(first->Contents->currentItem()->text(0), QString("Updating"));

    // Asked from a modal dialog, the same window moves to that dialog so it
    // can be used beside it.
    QDialog dialog(&frame);
    THelpWindow* fromDialog = nullptr;
    // A zero-delay timer runs once exec has started its modal loop, so the call happens while the
    // dialog is modal; accept then ends exec.
    QTimer::singleShot(0, &dialog, [&] {
      fromDialog = ShowUserGuide(&dialog, "preferences");
      dialog.accept();
    });
    dialog.exec();
    QCOMPARE(fromDialog, first);
    // The same window is returned but reparented to the dialog, so the dialog's modality does not
    // block it.
    QCOMPARE(fromDialog->parentWidget(), &dialog);
    QVERIFY(fromDialog->isVisible());
    QCOMPARE(fromDialog->Contents->currentItem()->text(0), QString("Preferences"));
    // Closing it leaves no visible window behind once the test ends.
    fromDialog->close();
  }
};

QTEST_MAIN(HelpWindowTest)
#include "help_window.moc"
