/*
 * GUI tests for writing segment programs from the main window's Design segments and Mixtures
 * pages. Before each test the fixture gives COMX a one-line program, focuses it and switches the
 * window to hours. Typed times are therefore in hours and stored in minutes. Each test types into
 * the real widgets with QTest, then checks the stored program, the graph series and the messages
 * or log lines that follow.
 */
#include "WindowFixture.h"

#include "ui/widgets/LineView.h"
#include "ui/widgets/RtDoubleEdit.h"
#include "ui/widgets/RtPointSeries.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Writing programs from the window's pages: the Design segments page and
// the Mixtures page, with COMX given nitrogen and COMX and COMY selected.
class AuthoringTest : public WindowFixture {
protected:
    // Runs before the window is built, so the window starts with COMX's gas already set.
    void BeforeWindow() override { DevicesLocal[0].FluidID = 8; }

    void SetUp() override
    {
        WindowFixture::SetUp();
        SetProgram(QStringLiteral("COMX"), QStringLiteral("0 0 Step"));
        Focus(QStringLiteral("COMX"));
        // Switches the time unit to hours, which is why the time labels below end in "h".
        window->Hour1Click();
    }

    // Selects the whole field first so the typed keys replace its text, then Return commits it.
    // Any field that is not a QLineEdit is cast to QPlainTextEdit.
    void Type(QWidget* field, const QString& text) const
    {
        field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        else
            static_cast<QPlainTextEdit*>(field)->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // The segment table as text, for checking the rows the Design page writes.
    QString Table() const { return Find<QPlainTextEdit>("MemoSegments")->toPlainText(); }
};

TEST_F(AuthoringTest, DesignPageWritesTheFocusedDevicesProgram)
{
    Find<QTabWidget>("PageControl1")->setCurrentWidget(Find<QWidget>("TabSheetSegment"));
    EXPECT_EQ(Find<QLabel>("LabelSegmentStartTime")->text(), QStringLiteral("Start time, h"));
    Type(Find<TRtDoubleEdit>("RtDoubleEditSegmentTime"), QStringLiteral("1.5"));
    Type(Find<TRtDoubleEdit>("RtDoubleEditSegmentFlow"), QStringLiteral("40"));
    QTest::mouseClick(Find<QPushButton>("BitBtn3"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("BitBtn4"), Qt::LeftButton);

    // 1.5 h is stored as 90 minutes, appended after the existing line as a Ramp with CRLF between
    // the lines.
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, QStringLiteral("0 0 Step\r\n90 40 Ramp"));
    // The graph and the segment table follow.
    EXPECT_TRUE(window->SegmentSeries(QStringLiteral("COMX"))->XValues().contains(90));
    EXPECT_TRUE(Table().contains(QStringLiteral("   1.500 |          1h 30m |       40  Ramp"))) << Table().toStdString();

    // A negative time is refused with a message naming the character, and the program stays as it
    // was.
    Type(Find<TRtDoubleEdit>("RtDoubleEditSegmentTime"), QStringLiteral("-1"));
    QTest::mouseClick(Find<QPushButton>("BitBtn4"), Qt::LeftButton);
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Invalid character: -")});
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, QStringLiteral("0 0 Step\r\n90 40 Ramp"));
}

TEST_F(AuthoringTest, MixturesPageAddsTheRecipeAtTheTimeInItsUnit)
{
    Find<QTabWidget>("PageControl1")->setCurrentWidget(Find<QWidget>("TabSheetMixtures"));
    EXPECT_EQ(Find<QLabel>("LabelMixSegmentsTime")->text(), QStringLiteral("Time, h"));
    auto* recipe = Find<QPlainTextEdit>("MemoMixRecipe");
    recipe->setFocus();
    recipe->selectAll();
    // The recipe names the device in lower case and still reaches COMX.
    QTest::keyClicks(recipe, QStringLiteral("comx 40 R"));
    // As labelled: 2.5 hours, fractions kept.
    Type(Find<TRtDoubleEdit>("RtDoubleEditMixSegmentsAddTime"), QStringLiteral("2.5"));
    QTest::mouseClick(Find<QPushButton>("ButtonMixSegmentsAdd"), Qt::LeftButton);

    // 2.5 h becomes 150 minutes. This path ends the program with a trailing CRLF, unlike the
    // Design page's.
    EXPECT_EQ(Device(QStringLiteral("COMX")).SegmentProgram, QStringLiteral("0 0 Step\r\n150 40 Ramp\r\n"));
    EXPECT_TRUE(window->SegmentSeries(QStringLiteral("COMX"))->XValues().contains(150));
    QCoreApplication::processEvents(); // lines are shown once the event loop turns
    EXPECT_TRUE(Find<TLineView>("MemoMain")->Text().contains(
        QStringLiteral("Segment Program Modify for Device: COMX")));
    // No message boxes appeared: the joined list is printed if any did.
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'|').toStdString();
}

} // namespace
