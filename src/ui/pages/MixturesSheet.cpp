/*
 * Builds the Mixtures page, where a recipe memo and a mixture name are evaluated on every edit
 * into a read-only result memo, and an "Add segments" group turns the recipe into segments at a
 * given time with a note. The member recipeValid is handed to the engine both when evaluating and
 * when adding. Observe connects the sheet to the rig's time unit; until then times are in minutes,
 * with factor 1. Adding does nothing while recipeView is null.
 */
#include "ui/pages/MixturesSheet.h"

#include "engine/MixtureRecipe.h"
#include "rig/Rig.h"
#include "ui/Named.h"
#include "ui/widgets/RtDoubleEdit.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// A fixed-pitch font without wrapping keeps the memo's columns aligned.
QPlainTextEdit* FixedPitchMemo(const char* name)
{
    auto* memo = Named(new QPlainTextEdit, name);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return memo;
}

} // namespace

TMixturesSheet::TMixturesSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetMixtures"));
    MemoMixRecipe = FixedPitchMemo("MemoMixRecipe");
    // This sample recipe is set before textChanged is connected, so the result memo stays empty
    // until the recipe or the name is first edited.
    MemoMixRecipe->setPlainText(QStringLiteral("COM6 50"));
    EditMixtureName = Named(new QLineEdit(QStringLiteral("Name")), "EditMixtureName");
    MemoMixResult = FixedPitchMemo("MemoMixResult");
    MemoMixResult->setReadOnly(true);
    LabelMixSegmentsTime = Named(new QLabel, "LabelMixSegmentsTime");
    // The label must already exist, because SetTimeUnit writes its caption.
    SetTimeUnit(QStringLiteral("m"), 1);
    RtDoubleEditMixSegmentsAddTime = Named(new TRtDoubleEdit, "RtDoubleEditMixSegmentsAddTime");
    EditNoteMixture = Named(new QLineEdit, "EditNoteMixture");
    ButtonMixSegmentsAdd = Named(new QPushButton(QStringLiteral("Add")), "ButtonMixSegmentsAdd");

    auto* addGroup = Named(new QGroupBox(QStringLiteral("Add segments")), "GroupBoxMixSegmentsAdd");
    auto* addLayout = new QGridLayout(addGroup);
    addLayout->addWidget(LabelMixSegmentsTime, 0, 0);
    addLayout->addWidget(RtDoubleEditMixSegmentsAddTime, 0, 1);
    addLayout->addWidget(Named(new QLabel(QStringLiteral("Note")), "LabelNoteMixture"), 1, 0);
    addLayout->addWidget(EditNoteMixture, 1, 1);
    addLayout->addWidget(ButtonMixSegmentsAdd, 2, 1);

    auto* recipe = new QVBoxLayout;
    recipe->addWidget(EditMixtureName);
    recipe->addWidget(MemoMixRecipe, 1);
    recipe->addWidget(addGroup);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(recipe, 1);
    layout->addWidget(MemoMixResult, 3);

    connect(MemoMixRecipe, &QPlainTextEdit::textChanged, this, &TMixturesSheet::MemoMixRecipeChange);
    // Renaming the mixture re-evaluates the recipe as well.
    connect(EditMixtureName, &QLineEdit::textChanged, this, &TMixturesSheet::MemoMixRecipeChange);
    connect(ButtonMixSegmentsAdd, &QPushButton::clicked, this, &TMixturesSheet::ButtonMixSegmentsAddClick);
}

void TMixturesSheet::Observe(const TRig& rig)
{
    connect(&rig, &TRig::TimeUnitChanged, this, &TMixturesSheet::SetTimeUnit);
}

void TMixturesSheet::SetTimeUnit(const QString& suffix, double factor)
{
    LabelMixSegmentsTime->setText(QStringLiteral("Time, ") + suffix);
    // The factor converts the added time to minutes: 2 with factor 60 gives 120.
    timeUnitFactor = factor;
}

void TMixturesSheet::MemoMixRecipeChange()
{
    QString result = EvaluateRecipe(MemoMixRecipe->toPlainText(), EditMixtureName->text(), recipeValid);
    // The memo breaks lines at "\n" alone; a "\r" would show as an extra break.
    MemoMixResult->setPlainText(result.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void TMixturesSheet::ButtonMixSegmentsAddClick()
{
    // Without a recipe view the button does nothing.
    if (recipeView)
        AddRecipeSegments(MemoMixRecipe->toPlainText(), recipeValid,
                          RtDoubleEditMixSegmentsAddTime->Value() * timeUnitFactor, EditNoteMixture->text(),
                          *recipeView);
}
