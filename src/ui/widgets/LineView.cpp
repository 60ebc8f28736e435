#include "ui/widgets/LineView.h"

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
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Enough for a tall screen of lines and those scrolled past just now.
constexpr int LaidOutLines = 150;
// Lines that arrive faster than an eye follows are drawn together, at most
// 25 times a second: drawing each batch as it comes would cost more than
// the lines themselves.
constexpr int MinPaintIntervalMS = 40;

} // namespace

TLineView::TLineView(LineReader reader, QWidget* parent)
    : QAbstractScrollArea(parent)
    , reader(std::move(reader))
    , laidOut(new QCache<qsizetype, QStaticText>(LaidOutLines))
    , deferredPaint(new QTimer(this))
{
    deferredPaint->setSingleShot(true);
    connect(deferredPaint, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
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

TLineView::~TLineView()
{
    delete laidOut;
}

void TLineView::LinesAdded(qsizetype added, qsizetype dropped)
{
    if (added <= 0 && dropped <= 0)
        return;
    const qsizetype oldEnd = End();
    first += dropped;
    count += added - dropped;
    if (anchor >= 0 && std::max(anchor, current) < first) {
        anchor = current = -1;
    } else if (anchor >= 0) {
        anchor = std::max(anchor, first);
        current = std::max(current, first);
    }
    UpdateScrollBars();
    // Only where the new lines show, if they do; a line that went before the
    // top of the view has moved it on through the scroll bar.
    const qsizetype top = Top();
    if (added > 0 && oldEnd <= top + LinesInView() && !PaintDeferred())
        viewport()->update(0, int(oldEnd - top) * LineHeight(), viewport()->width(), int(added) * LineHeight());
}

void TLineView::LinesReplaced(qsizetype total)
{
    first = 0;
    count = total;
    anchor = current = -1;
    widestLine = 0;
    laidOut->clear();
    UpdateScrollBars();
    viewport()->update();
}

void TLineView::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString TLineView::Text() const
{
    return count > 0 ? Lines(first, End() - 1) : QString();
}

QString TLineView::SelectedText() const
{
    if (anchor < 0)
        return {};
    return Lines(std::min(anchor, current), std::max(anchor, current));
}

QString TLineView::Lines(qsizetype from, qsizetype to) const
{
    QStringList text;
    text.reserve(to - from + 1);
    for (qsizetype line = from; line <= to; ++line)
        text << reader(line);
    return text.join(QLatin1Char('\n'));
}

qsizetype TLineView::Top() const
{
    return verticalScrollBar()->value();
}

int TLineView::LineHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int TLineView::LinesInView() const
{
    return std::max(1, viewport()->height() / LineHeight());
}

qsizetype TLineView::LineAt(int y) const
{
    const qsizetype line = Top() + std::max(0, y) / LineHeight();
    return std::clamp<qsizetype>(line, first, std::max(End() - 1, first));
}

namespace {

// Setting a step repaints the bar even when it is unchanged.
void SetScrollBar(QScrollBar* bar, qsizetype minimum, qsizetype maximum, int singleStep, int pageStep)
{
    const int lowest = int(std::min<qsizetype>(minimum, INT_MAX));
    bar->setRange(lowest, int(std::clamp<qsizetype>(maximum, lowest, INT_MAX)));
    if (bar->singleStep() != singleStep)
        bar->setSingleStep(singleStep);
    if (bar->pageStep() != pageStep)
        bar->setPageStep(pageStep);
}

} // namespace

void TLineView::UpdateScrollBars()
{
    // The vertical bar's value is the number of the top line.
    const int shown = LinesInView();
    SetScrollBar(verticalScrollBar(), first, End() - shown, 1, shown);
    const int width = viewport()->width();
    SetScrollBar(horizontalScrollBar(), 0, widestLine - width, fontMetrics().averageCharWidth(), width);
}

const QStaticText& TLineView::LaidOut(qsizetype line) const
{
    if (QStaticText* text = laidOut->object(line))
        return *text;
    auto* text = new QStaticText(reader(line));
    text->setTextFormat(Qt::PlainText);
    text->prepare(QTransform(), font());
    laidOut->insert(line, text);
    return *text;
}

bool TLineView::PaintDeferred()
{
    if (deferredPaint->isActive())
        return true; // the whole view is drawn again then
    const qint64 since = sincePaint.isValid() ? sincePaint.elapsed() : MinPaintIntervalMS;
    if (since >= MinPaintIntervalMS)
        return false;
    deferredPaint->start(int(MinPaintIntervalMS - since));
    return true;
}

void TLineView::paintEvent(QPaintEvent* event)
{
    sincePaint.start();
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    painter.setFont(font());
    const int height = LineHeight();
    const qsizetype top = Top();
    // A scroll by a line repaints only the line it brings into view.
    const qsizetype from = std::max(first, top + event->rect().top() / height);
    const qsizetype to = std::min(End() - 1, top + event->rect().bottom() / height);
    const qsizetype selectedFirst = std::min(anchor, current);
    const qsizetype selectedLast = std::max(anchor, current);
    const int x = -horizontalScrollBar()->value();
    int widest = widestLine;
    for (qsizetype line = from; line <= to; ++line) {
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

void TLineView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TLineView::scrollContentsBy(int dx, int dy)
{
    // The vertical bar counts lines, the horizontal one pixels. What is
    // drawn is moved only while it is up to date.
    if (!PaintDeferred())
        viewport()->scroll(dx, dy * LineHeight());
}

void TLineView::SelectTo(qsizetype line, bool extend)
{
    if (count == 0)
        return;
    current = std::clamp<qsizetype>(line, first, End() - 1);
    if (!extend || anchor < 0)
        anchor = current;
    EnsureVisible(current);
    viewport()->update();
}

void TLineView::EnsureVisible(qsizetype line)
{
    QScrollBar* bar = verticalScrollBar();
    if (line < bar->value())
        bar->setValue(int(line));
    else if (line >= bar->value() + LinesInView())
        bar->setValue(int(line - LinesInView() + 1));
}

void TLineView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        QGuiApplication::clipboard()->setText(SelectedText());
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        if (count > 0) {
            anchor = first;
            current = End() - 1;
            viewport()->update();
        }
        event->accept();
        return;
    }
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    const qsizetype from = std::max(current, first);
    switch (event->key()) {
    case Qt::Key_Up: SelectTo(from - 1, extend); break;
    case Qt::Key_Down: SelectTo(from + 1, extend); break;
    case Qt::Key_PageUp: SelectTo(from - LinesInView(), extend); break;
    case Qt::Key_PageDown: SelectTo(from + LinesInView(), extend); break;
    case Qt::Key_Home: SelectTo(first, extend); break;
    case Qt::Key_End: SelectTo(End() - 1, extend); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void TLineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    SelectTo(LineAt(event->position().toPoint().y()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void TLineView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons().testFlag(Qt::LeftButton))
        SelectTo(LineAt(event->position().toPoint().y()), true);
}
