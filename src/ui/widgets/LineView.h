#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>

#include <functional>

class QStaticText;
class QTimer;
template <class Key, class T> class QCache;

// Read-only lines (the data table, the message log): the view reads the
// lines it shows from where they are kept instead of holding a laid-out copy
// of them all, and draws only the lines in view, so a new line costs the
// same after a week as after a minute; lines that come in a burst are drawn
// together, at most 25 times a second. Lines are numbered from the first one
// ever kept; a store that keeps only the newest lines drops lines at the
// start. Lines are selected as a range (click, Shift-click, drag, Shift with
// the arrow and page keys, Ctrl+A) and copied as text, one line each
// (Ctrl+C).
class TLineView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using LineReader = std::function<QString(qsizetype number)>;

    explicit TLineView(LineReader reader, QWidget* parent = nullptr);
    ~TLineView() override;

    // The store has `added` more lines at its end and `dropped` fewer at its start.
    void LinesAdded(qsizetype added, qsizetype dropped = 0);
    // The store was replaced and now holds lines 0 to `count` - 1.
    void LinesReplaced(qsizetype count);
    qsizetype LineCount() const { return count; }
    void scrollToBottom();
    // The lines kept, a line break between lines.
    QString Text() const;
    // The selected lines as text, in order.
    QString SelectedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    qsizetype End() const { return first + count; }
    qsizetype Top() const;
    int LineHeight() const;
    int LinesInView() const;
    qsizetype LineAt(int y) const;
    void UpdateScrollBars();
    void SelectTo(qsizetype line, bool extend);
    void EnsureVisible(qsizetype line);
    QString Lines(qsizetype from, qsizetype to) const;
    const QStaticText& LaidOut(qsizetype line) const;
    // Whether drawing waits for a whole repaint that is due soon.
    bool PaintDeferred();

    LineReader reader;
    qsizetype first = 0;
    qsizetype count = 0;
    // The selection runs from the anchor to the current line, both included;
    // no selection while the anchor is -1.
    qsizetype anchor = -1;
    qsizetype current = -1;
    int widestLine = 0;
    // Lines laid out for drawing, by number: a repaint lays out only new ones.
    QCache<qsizetype, QStaticText>* laidOut;
    QTimer* deferredPaint;
    QElapsedTimer sincePaint;
};
