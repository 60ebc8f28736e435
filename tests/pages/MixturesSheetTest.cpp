/*
 * Drives the mixtures sheet by typing recipes into its memo and pressing its add button, then
 * checks the result text, RecipeValid, the prompts raised and the segment program written into the
 * global device list. RecordingRecipeWindow is the recipe view here, keeping each logged message
 * and each refreshed port so a test can see what an addition touched.
 */
#include "FindControl.h"

#include "devices/DeviceRegistry.h"
#include "engine/MixtureRecipe.h"
#include "gas/GasList.h"
#include "support/RecordingPrompts.h"
#include "ui/pages/MixturesSheet.h"
#include "ui/widgets/RtDoubleEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records instead of showing: MM appends to log, RefreshDevice appends the device's port.
class RecordingRecipeWindow final : public TMixtureRecipeView {
public:
    void MM(const QString& message) override { log << message; }
    void RefreshDevice(TDeviceInfo& device) override { refreshed << device.COMPort; }
    QStringList log;
    QStringList refreshed;
};

// The demonstration devices, COMX given nitrogen; the page on its own.
class MixturesSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitializeGasList();
        InitializeStandardFlowUnits();
        DevicesLocal.clear();
        AddDemonstrationDevices();
        // COMX is first in the list; its program starts as one step at 0, so an added segment
        // follows that line.
        DevicesLocal[0].FluidID = 8;
        DevicesLocal[0].SegmentProgram = QStringLiteral("0 0 Step");
        sheet.SetRecipeView(&window);
        sheet.show();
    }
    void TearDown() override { DevicesLocal.clear(); }

    template <typename Control>
    Control* Find(const char* name) const
    {
        return FindControl<Control>(sheet, name);
    }

    // Types over the recipe, key by key.
    void TypeRecipe(const QString& recipe) const
    {
        auto* memo = Find<QPlainTextEdit>("MemoMixRecipe");
        memo->setFocus();
        // Selecting everything first makes the typing replace the recipe; keyClicks sends one key
        // at a time, so each prefix of the text is checked as it appears.
        memo->selectAll();
        QTest::keyClicks(memo, recipe);
    }

    QString Result() const { return Find<QPlainTextEdit>("MemoMixResult")->toPlainText(); }

    // Declared before the sheet, so it is built first and destroyed last.
    RecordingPrompts prompts;
    RecordingRecipeWindow window;
    TMixturesSheet sheet;
};

TEST_F(MixturesSheetTest, StartsWithAnUncheckedRecipe)
{
    EXPECT_EQ(Find<QPlainTextEdit>("MemoMixRecipe")->toPlainText(), QStringLiteral("COM6 50"));
    EXPECT_EQ(Find<QLineEdit>("EditMixtureName")->text(), QStringLiteral("Name"));
    EXPECT_EQ(Find<QLabel>("LabelMixSegmentsTime")->text(), QStringLiteral("Time, m"));
    EXPECT_FALSE(sheet.RecipeValid());
    // The starting recipe is not valid, so adding it only raises a prompt.
    QTest::mouseClick(Find<QPushButton>("ButtonMixSegmentsAdd"), Qt::LeftButton);
    EXPECT_EQ(prompts.Messages, QStringList{QStringLiteral("Cannot add invalid recipe")});

    // Changing the name checks the recipe again, and COM6 is not among the demonstration devices.
    Find<QLineEdit>("EditMixtureName")->setText(QStringLiteral("Dry"));
    EXPECT_EQ(Result(), QStringLiteral("No device on port: COM6\n"));
    EXPECT_FALSE(sheet.RecipeValid());
}

TEST_F(MixturesSheetTest, TypedRecipeIsShownAndAdded)
{
    // A leading blank and a lower-case port, as operators type them.
    TypeRecipe(QStringLiteral("comx 40 R"));
    QTest::keyClick(Find<QPlainTextEdit>("MemoMixRecipe"), Qt::Key_Home);
    QTest::keyClick(Find<QPlainTextEdit>("MemoMixRecipe"), Qt::Key_Space);
    EXPECT_EQ(Find<QPlainTextEdit>("MemoMixRecipe")->toPlainText(), QStringLiteral(" comx 40 R"));
    EXPECT_TRUE(sheet.RecipeValid());
    EXPECT_TRUE(Result().startsWith(QStringLiteral("Mixture: 'Name'\n\n  Inputs:\n    N2 "))) << Result().toStdString();
    EXPECT_TRUE(Result().contains(QStringLiteral("  Volumetric flows, ml/min:\n")));

    Find<TRtDoubleEdit>("RtDoubleEditMixSegmentsAddTime")->SetValue(2.5);
    Find<QLineEdit>("EditNoteMixture")->setText(QStringLiteral("dry run"));
    QTest::mouseClick(Find<QPushButton>("ButtonMixSegmentsAdd"), Qt::LeftButton);
    // 2.5 minutes, 40 and R become a Ramp line after the existing step, and the note "dry run" is
    // written with an underscore.
    EXPECT_EQ(DevicesLocal.at(0).SegmentProgram, QStringLiteral("0 0 Step\r\n2.5 40 Ramp dry_run\r\n"));
    EXPECT_EQ(window.refreshed, QStringList{QStringLiteral("COMX")});
    EXPECT_EQ(window.log.first(), QStringLiteral("Segment Program Modify for Device: COMX"));
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'|').toStdString();

    TypeRecipe(QStringLiteral("COMX 50,5"));
    // A decimal comma is refused, naming the character and the line.
    EXPECT_EQ(Result(), QStringLiteral("Illegal character ',' on line: 1\n"));
    EXPECT_FALSE(sheet.RecipeValid());
}

TEST_F(MixturesSheetTest, TimeIsTypedInTheTimeUnit)
{
    sheet.SetTimeUnit(QStringLiteral("h"), 60);
    EXPECT_EQ(Find<QLabel>("LabelMixSegmentsTime")->text(), QStringLiteral("Time, h"));
    TypeRecipe(QStringLiteral("COMX 40"));
    Find<TRtDoubleEdit>("RtDoubleEditMixSegmentsAddTime")->SetValue(2.5);
    QTest::mouseClick(Find<QPushButton>("ButtonMixSegmentsAdd"), Qt::LeftButton);
    // 2.5 hours at 60 minutes each is 150 minutes; without R the segment is a Step.
    EXPECT_EQ(DevicesLocal.at(0).SegmentProgram, QStringLiteral("0 0 Step\r\n150 40 Step\r\n"));
}

TEST_F(MixturesSheetTest, TypingThroughARecipeWithoutFlowRaisesNoBox)
{
    // "COMX 0.5" passes through "COMX 0" and "COMX 0.": no flow at all.
    TypeRecipe(QStringLiteral("COMX 0"));
    // COMX 0 is a valid prefix with no flow; it is reported in the result and raises no box.
    EXPECT_TRUE(Result().contains(QStringLiteral("No flow at all"))) << Result().toStdString();
    QTest::keyClicks(Find<QPlainTextEdit>("MemoMixRecipe"), QStringLiteral(".5"));
    EXPECT_TRUE(Result().startsWith(QStringLiteral("Mixture: 'Name'\n\n  Inputs:\n"))) << Result().toStdString();

    Find<QPlainTextEdit>("MemoMixRecipe")->selectAll();
    QTest::keyClick(Find<QPlainTextEdit>("MemoMixRecipe"), Qt::Key_Delete);
    // Deleting everything leaves the empty-recipe message, and no prompt was raised on the way.
    EXPECT_TRUE(Result().startsWith(QStringLiteral("Empty recipe"))) << Result().toStdString();
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join(u'|').toStdString();
}

} // namespace
