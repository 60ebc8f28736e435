#include "base/RecentLines.h"
#include "ui/WindowPrompts.h"
#include "ui/widgets/CachedScrollBar.h"
#include "ui/widgets/LineView.h"
#include "ui/widgets/RtDoubleEdit.h"
#include "ui/widgets/hhALed.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(RtDoubleEdit, ClampsOnlyWhenTheLimitsFormARange)
{
    struct Case {
        double min, max, given, kept;
    };
    const Case cases[] = {
        {0, 100, 150, 100}, {0, 100, -5, 0}, {0, 100, 42.5, 42.5},
        {0, 0, -1e6, -1e6},               // both 0: no limit
        {-273.15, 2000, -300, -273.15},
        {12.5, 12.5, 1, 1},               // min not below max: no limit
    };
    for (const Case& c : cases) {
        TRtDoubleEdit edit;
        edit.SetMinValue(c.min);
        edit.SetMaxValue(c.max);
        edit.SetValue(c.given);
        EXPECT_EQ(edit.Value(), c.kept) << c.min << ".." << c.max << " " << c.given;
    }
}

TEST(RtDoubleEdit, SignalsEverySetAndReadsDotOrCommaDecimals)
{
    TRtDoubleEdit edit;
    QSignalSpy changed(&edit, &TRtDoubleEdit::ValueChanged);
    edit.SetValue(2.5);
    edit.SetValue(2.5); // unchanged, still signalled
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(edit.text(), QStringLiteral("2.5"));

    // A keyboard of the operator's language may type "," for the decimal
    // point; the field shows the number with ".", as the program writes it.
    struct Case { const char* typed; double value; const char* shown; };
    const Case cases[] = {
        {"12.75", 12.75, "12.75"},
        {"3,5", 3.5, "3.5"},
        {"-0,25", -0.25, "-0.25"},
        {"1,5,1", 7, "7"},   // not a number: the value stays and is shown again
        {"1.5,1", 7, "7"},
        {"abc", 7, "7"},
    };
    for (const Case& c : cases) {
        edit.SetValue(7);
        edit.clear();
        QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(edit.Value(), c.value) << c.typed;
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown)) << c.typed;
    }

    // Taken at every key, as the designer's fields are.
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("0,4"));
    edit.TakeTypedValue();
    EXPECT_EQ(edit.Value(), 0.4);
    EXPECT_EQ(edit.text(), QStringLiteral("0,4")) << "the text stays as typed";
}

TEST(hhALed, ShowsTrueColorWhileOnAndFalseColorOtherwise)
{
    ThhALed led;
    led.SetTrueColor(Qt::green);
    led.SetFalseColor(Qt::darkMagenta);
    EXPECT_EQ(led.ShownColor(), QColor(Qt::darkMagenta));
    led.SetValue(true);
    EXPECT_EQ(led.ShownColor(), QColor(Qt::green));

    led.SetBlink(true);
    EXPECT_TRUE(led.Blink());
    // The dark half of a flash.
    ASSERT_TRUE(QTest::qWaitFor([&] { return led.ShownColor() == QColor(Qt::darkMagenta); }))
        << led.ShownColor().name().toStdString();
    led.SetBlink(false);
    EXPECT_EQ(led.ShownColor(), QColor(Qt::green));
}

// The bar that keeps its picture looks exactly like the plain one, empty,
// partly scrolled and at its end.
TEST(CachedScrollBar, LooksLikeAPlainScrollBar)
{
    struct Case { int maximum; int value; };
    for (const Case c : {Case{0, 0}, Case{100, 30}, Case{100, 100}}) {
        QWidget holder;
        TCachedScrollBar cached(Qt::Vertical, &holder);
        QScrollBar plain(Qt::Vertical, &holder);
        for (QScrollBar* bar : {static_cast<QScrollBar*>(&cached), &plain}) {
            bar->setRange(0, c.maximum);
            bar->setPageStep(10);
            bar->setValue(c.value);
            bar->resize(16, 200);
        }
        holder.show();
        EXPECT_EQ(cached.grab().toImage(), plain.grab().toImage()) << c.maximum << " " << c.value;
    }
}

// An operator reading back in the message log keeps the lines in view while
// the oldest lines make way for new ones; a selection keeps what is left of it.
TEST(LineView, LinesDroppedAtTheStartLeaveTheViewOnTheSameLines)
{
    TRecentLines store(50);
    TLineView view([&store](qsizetype number) { return store.Line(number); });
    view.resize(300, 200);
    view.show();
    const auto append = [&](int from, int to) {
        QStringList lines;
        for (int i = from; i < to; ++i)
            lines << QStringLiteral("line %1").arg(i);
        const TRecentLines::Change change = store.Append(lines);
        view.LinesAdded(change.added, change.dropped);
    };
    append(0, 40);
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(12);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 1)); // line 12
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      QPoint(5, 3 * view.fontMetrics().lineSpacing() + 1)); // to line 15
    EXPECT_EQ(view.SelectedText(), QStringLiteral("line 12\nline 13\nline 14\nline 15"));

    append(40, 63); // lines 0 to 12 make way
    EXPECT_EQ(view.LineCount(), 50);
    EXPECT_EQ(bar->value(), 13) << "the top line is the first one kept";
    EXPECT_EQ(view.SelectedText(), QStringLiteral("line 13\nline 14\nline 15"));
    EXPECT_TRUE(view.Text().startsWith(QStringLiteral("line 13\nline 14\n")));
    EXPECT_TRUE(view.Text().endsWith(QStringLiteral("\nline 62")));

    append(63, 200); // more than the store keeps, in one batch
    EXPECT_EQ(view.LineCount(), 50);
    EXPECT_EQ(view.SelectedText(), QString());
    view.scrollToBottom();
    EXPECT_EQ(bar->value() + bar->pageStep(), 200);
    EXPECT_TRUE(view.Text().startsWith(QStringLiteral("line 150\n")));
}

TEST(QtFileDialogFilter, OffersBothLetterCasesInQtsForm)
{
    EXPECT_EQ(QtFileDialogFilter(QStringLiteral("Text files (*.txt)|*.TXT")), QStringLiteral("Text files (*.txt *.TXT)"));
    EXPECT_EQ(QtFileDialogFilter(QStringLiteral("Logs|*.txt;*.bak1|All files|*")),
              QStringLiteral("Logs (*.txt *.TXT *.bak1 *.BAK1);;All files (*)"));
}

} // namespace
