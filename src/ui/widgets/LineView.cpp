#include "ui/DataTableView.h"

#include "ui/widgets/CachedScrollBar.h"

#include <QCache>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Enough for a tall screen of lines and those scrolled past just now.
constexpr int LaidOutLines = 150;

} // namespace

TDataTableView::TDataTableView(LineReader reader, QWidget* parent)
    : QAbstractScrollArea(parent)
    , reader(std::move(reader))
    , laidOut(new QCache<qsizetype, QStaticText>(LaidOutLines))
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setVerticalScrollBar(new TCachedScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new TCachedScrollBar(Qt::Horizontal, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    // It paints every pixel itself, so a scroll moves what is drawn.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    UpdateScrollBars();
}

TDataTableView::~TDataTableView()
{
    delete laidOut;
}

void TDataTableView::LinesAdded(qsizetype added)
{
    if (added <= 0)
        return;
    const qsizetype first = count;
    count += added;
    UpdateScrollBars();
    // Only where the new lines show, if they do.
    const qsizetype top = verticalScrollBar()->value();
    if (first <= top + LinesInView())
        viewport()->update(0, int(first - top) * LineHeight(), viewport()->width(), int(added) * LineHeight());
}

void TDataTableView::LinesReplaced(qsizetype total)
{
    count = total;
    anchor = current = -1;
    widestLine = 0;
    laidOut->clear();
    UpdateScrollBars();
    viewport()->update();
}

void TDataTableView::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString TDataTableView::Text() const
{
    return count > 0 ? Lines(0, count - 1) : QString();
}

QString TDataTableView::SelectedText() const
{
    if (anchor < 0)
        return {};
    return Lines(std::min(anchor, current), std::max(anchor, current));
}

QString TDataTableView::Lines(qsizetype first, qsizetype last) const
{
    QStringList text;
    text.reserve(last - first + 1);
    for (qsizetype line = first; line <= last; ++line)
        text << reader(line);
    return text.join(QLatin1Char('\n'));
}

int TDataTableView::LineHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int TDataTableView::LinesInView() const
{
    return std::max(1, viewport()->height() / LineHeight());
}

qsizetype TDataTableView::LineAt(int y) const
{
    const qsizetype line = verticalScrollBar()->value() + std::max(0, y) / LineHeight();
    return std::clamp<qsizetype>(line, 0, std::max<qsizetype>(count - 1, 0));
}

namespace {

// Setting a step repaints the bar even when it is unchanged.
void SetScrollBar(QScrollBar* bar, int maximum, int singleStep, int pageStep)
{
    bar->setRange(0, std::max(maximum, 0));
    if (bar->singleStep() != singleStep)
        bar->setSingleStep(singleStep);
    if (bar->pageStep() != pageStep)
        bar->setPageStep(pageStep);
}

} // namespace

void TDataTableView::UpdateScrollBars()
{
    const int shown = LinesInView();
    SetScrollBar(verticalScrollBar(), int(std::min<qsizetype>(count - shown, INT_MAX)), 1, shown);
    const int width = viewport()->width();
    SetScrollBar(horizontalScrollBar(), widestLine - width, fontMetrics().averageCharWidth(), width);
}

const QStaticText& TDataTableView::LaidOut(qsizetype line) const
{
    if (QStaticText* text = laidOut->object(line))
        return *text;
    auto* text = new QStaticText(reader(line));
    text->setTextFormat(Qt::PlainText);
    text->prepare(QTransform(), font());
    laidOut->insert(line, text);
    return *text;
}

void TDataTableView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    painter.setFont(font());
    const int height = LineHeight();
    const qsizetype top = verticalScrollBar()->value();
    // A scroll by a line repaints only the line it brings into view.
    const qsizetype first = top + event->rect().top() / height;
    const qsizetype last = std::min<qsizetype>(count - 1, top + event->rect().bottom() / height);
    const qsizetype selectedFirst = std::min(anchor, current);
    const qsizetype selectedLast = std::max(anchor, current);
    const int x = -horizontalScrollBar()->value();
    int widest = widestLine;
    for (qsizetype line = first; line <= last; ++line) {
        const int y = int(line - top) * height;
        const bool selected = anchor >= 0 && line >= selectedFirst && line <= selectedLast;
        if (selected)
            painter.fillRect(0, y, viewport()->width(), height, palette().highlight());
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QStaticText& text = LaidOut(line);
        painter.drawStaticText(x, y, text);
        widest = std::max(widest, int(std::ceil(text.size().width())));
    }
    if (widest != widestLine) {
        // Lines are as wide as their columns: the widest seen sets the scroll range.
        widestLine = widest;
        UpdateScrollBars();
    }
}

void TDataTableView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TDataTableView::scrollContentsBy(int dx, int dy)
{
    // The vertical bar counts lines, the horizontal one pixels.
    viewport()->scroll(dx, dy * LineHeight());
}

void TDataTableView::SelectTo(qsizetype line, bool extend)
{
    if (count == 0)
        return;
    current = std::clamp<qsizetype>(line, 0, count - 1);
    if (!extend || anchor < 0)
        anchor = current;
    EnsureVisible(current);
    viewport()->update();
}

void TDataTableView::EnsureVisible(qsizetype line)
{
    QScrollBar* bar = verticalScrollBar();
    if (line < bar->value())
        bar->setValue(int(line));
    else if (line >= bar->value() + LinesInView())
        bar->setValue(int(line - LinesInView() + 1));
}

void TDataTableView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        QGuiApplication::clipboard()->setText(SelectedText());
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        if (count > 0) {
            anchor = 0;
            current = count - 1;
            viewport()->update();
        }
        event->accept();
        return;
    }
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    const qsizetype from = std::max<qsizetype>(current, 0);
    switch (event->key()) {
    case Qt::Key_Up: SelectTo(from - 1, extend); break;
    case Qt::Key_Down: SelectTo(from + 1, extend); break;
    case Qt::Key_PageUp: SelectTo(from - LinesInView(), extend); break;
    case Qt::Key_PageDown: SelectTo(from + LinesInView(), extend); break;
    case Qt::Key_Home: SelectTo(0, extend); break;
    case Qt::Key_End: SelectTo(count - 1, extend); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void TDataTableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    SelectTo(LineAt(event->position().toPoint().y()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void TDataTableView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons().testFlag(Qt::LeftButton))
        SelectTo(LineAt(event->position().toPoint().y()), true);
}
