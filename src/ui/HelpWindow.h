// The help window: the user's guide, compiled into the program, rendered from
// its Markdown with a table of contents built from the headings and a search
// field. It never loads anything from outside the program: a link to a web
// address is handed to the desktop's browser through OpenUrl, a link to a
// heading of the guide scrolls there, and every other link is ignored.
#pragma once

#include <QList>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The guide's Markdown text from the program's resources; empty when the
// resource is missing.
QString UserGuideMarkdown();

// The anchor of a heading text, as web hosts of Markdown form it: lower case,
// punctuation dropped, blanks as hyphens ("Check for Update" -> "check-for-update").
QString HeadingAnchor(const QString& heading);

// A text browser that shows only what it was given: images and style sheets
// come from the program's resources or not at all.
class THelpBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override;
};

class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  struct THeading {
    int level = 0;     // 1 for "#", 2 for "##", ...
    QString text;      // as shown
    QString anchor;    // HeadingAnchor(text), made unique with "-1", "-2", ...
    int position = 0;  // of the heading's block in the document
  };

  explicit THelpWindow(QWidget* parent = nullptr);

  // Shows a Markdown text (the constructor shows the user's guide) and
  // rebuilds the table of contents.
  void SetMarkdown(const QString& markdown);
  const QList<THeading>& Headings() const { return headings_; }

  // Scrolls the heading named by its anchor or its text (any letter case) to
  // the top of the view and selects it in the contents; false when no heading
  // has that name, and nothing moves.
  bool ShowSection(const QString& section);

  // Finds the next (or previous) place of text after the current selection,
  // going round at the end, and selects it; false when the text is nowhere.
  bool FindNext(const QString& text, bool backwards = false);

  // Opens web addresses in the desktop's browser; tests replace it. New
  // windows start with DefaultOpenUrl.
  std::function<bool(const QUrl&)> OpenUrl;
  static std::function<bool(const QUrl&)> DefaultOpenUrl;

  THelpBrowser* Browser = nullptr;
  QTreeWidget* Contents = nullptr;
  QLineEdit* SearchEdit = nullptr;
  QToolButton* FindNextButton = nullptr;
  QToolButton* FindPreviousButton = nullptr;
  QLabel* SearchStatus = nullptr;

 private:
  void LinkClicked(const QUrl& url);
  void ContentsClicked(QTreeWidgetItem* item);
  void SearchEdited(const QString& text);
  void ShowSearchResult(bool found);
  void ScrollToHeading(int index);

  QList<THeading> headings_;
};

// Shows the user's guide in the program's one help window, at a section when
// one is named (context help from a dialog passes its section's anchor). The
// window is made on first use and belongs to the window that asked, or to the
// modal dialog that is open, so it can be used beside that dialog.
THelpWindow* ShowUserGuide(QWidget* from, const QString& section = QString());
