#pragma once

#include <QAbstractScrollArea>

#include <functional>

class QStaticText;
template <class Key, class T> class QCache;

// The data table, read-only: it reads the lines it shows from where the
// table is kept instead of holding a laid-out copy of a run's every row, and
// draws only the lines in view, so a new line costs the same after a week as
// after a minute. Lines are selected as a range (click, Shift-click, drag,
// Shift with the arrow and page keys, Ctrl+A) and copied as text, one line
// each (Ctrl+C).
class TDataTableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using LineReader = std::function<QString(qsizetype index)>;

    explicit TDataTableView(LineReader reader, QWidget* parent = nullptr);
    ~TDataTableView() override;

    // The table has `count` more lines at its end.
    void LinesAdded(qsizetype count);
    // The table was replaced and now holds `count` lines.
    void LinesReplaced(qsizetype count);
    void scrollToBottom();
    // The whole table as text, a line break between lines.
    QString Text() const;
    // The selected lines as text, in table order.
    QString SelectedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int LineHeight() const;
    int LinesInView() const;
    qsizetype LineAt(int y) const;
    void UpdateScrollBars();
    void SelectTo(qsizetype line, bool extend);
    void EnsureVisible(qsizetype line);
    QString Lines(qsizetype first, qsizetype last) const;
    const QStaticText& LaidOut(qsizetype line) const;

    LineReader reader;
    qsizetype count = 0;
    // The selection runs from the anchor to the current line, both included;
    // no selection while the anchor is -1.
    qsizetype anchor = -1;
    qsizetype current = -1;
    int widestLine = 0;
    // Lines laid out for drawing, by index: a repaint lays out only new ones.
    QCache<qsizetype, QStaticText>* laidOut;
};
