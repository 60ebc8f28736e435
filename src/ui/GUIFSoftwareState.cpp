// "Save software state", "Load software state" and taking up a run the
// program did not end.
#include "ui/GUIF.h"

#include "base/ProgramFolder.h"
#include "base/Prompts.h"
#include "devices/DeviceRegistry.h"
#include "engine/RunState.h"
#include "engine/SoftwareState.h"
#include "ui/widgets/LineView.h"

#include <QAction>
#include <QSplitter>

namespace {

const QString StateFileFilter = QStringLiteral("Software state (*.json)|*.json");

} // namespace

TSoftwareState TGUIF::CurrentSoftwareState() const
{
    TSoftwareState state = CaptureSoftwareState(DevicesLocal);
    // Hour is checked before Day; with neither checked the unit is MINUTE.
    state.TimeUnit = Hour1->isChecked() ? QStringLiteral("HOUR")
                   : Day1->isChecked()  ? QStringLiteral("DAY")
                                        : QStringLiteral("MINUTE");
    // This order must match the list in ApplySoftwareState, which restores the layouts by
    // position.
    for (const QSplitter* splitter : {SplitterTop, SplitterBottom, SplitterVertical})
        state.SplitterLayout.append(splitter->saveState());
    return state;
}

void TGUIF::Savesoftwarestate1Click()
{
    const FileDialogRequest request{StateFileFilter, QStringLiteral("json"), ProgramFolder(), QString()};
    QString fileName;
    if (!CurrentPrompts().SaveFileName(request, fileName))
        return;
    QString error;
    if (!SaveSoftwareStateFile(fileName, CurrentSoftwareState(), error))
        ShowMessage(error);
}

void TGUIF::Loadsoftwarestate1Click()
{
    const FileDialogRequest request{StateFileFilter, QString(), ProgramFolder(), QString()};
    QString fileName;
    if (!CurrentPrompts().OpenFileName(request, fileName))
        return;
    TSoftwareState state;
    QString error;
    if (!ReadSoftwareStateFile(fileName, state, error)) {
        ShowMessage(error);
        return;
    }
    // A state the rig refuses is dropped here without a message.
    ApplySoftwareState(state);
}

bool TGUIF::ApplySoftwareState(const TSoftwareState& state)
{
    // When the rig refuses the state, the splitters and the device details stay as they were.
    if (!rig.ApplySoftwareState(state))
        return false;
    const QList<QSplitter*> splitters{SplitterTop, SplitterBottom, SplitterVertical};
    // Only as many layouts as both lists hold are restored: a file with two restores Top and
    // Bottom and leaves Vertical.
    for (int i = 0; i < splitters.size() && i < state.SplitterLayout.size(); ++i)
        splitters.at(i)->restoreState(state.SplitterLayout.at(i));
    TDeviceInfo device;
    if (GetSelectedDevice(device))
        DeviceDetailsUI(device);
    return true;
}

void TGUIF::OfferResumeOfInterruptedRun()
{
    const TWindowWork work(*this);
    const QString fileName = rig.TakeInterruptedRun();
    // An empty name means there is no interrupted run to offer.
    if (!fileName.isEmpty())
        OfferResume(fileName);
}

void TGUIF::OfferResume(const QString& fileName)
{
    TRunState state;
    // A record that cannot be read is passed over without a question.
    if (!rig.ReadInterruptedRun(fileName, state))
        return;
    const bool resume = CurrentPrompts().AskYesNo(ResumeQuestion(state));
    // The search runs after the answer and before closeAfterWork is checked, whatever the answer
    // was.
    rig.SearchForRun(state); // either way
    if (closeAfterWork)
        return; // closed meanwhile: the record stays for the next start
    if (!resume) {
        rig.DiscardRun(fileName, state);
        return;
    }
    // When the rig calls back with a setup, it goes through ApplySoftwareState, so the splitters
    // and the shown device follow it as they do for a loaded state file.
    rig.ResumeRun(fileName, state, [this](const TSoftwareState& setup) { ApplySoftwareState(setup); });
}

void TGUIF::ShowContinuedDataLog()
{
    // The data memo is set to the data log's line count, and the caption then shows the log file.
    MemoData->LinesReplaced(rig.DataLog().DataLineCount());
    FlowDataLogFileCaption();
}
