// "Save software state", "Load software state" and taking up a run the
// program did not end.
#include "ui/GUIF.h"

#include "base/Clock.h"
#include "base/FileWriter.h"
#include "base/ProgramFolder.h"
#include "base/Prompts.h"
#include "devices/DeviceRegistry.h"
#include "engine/RunResume.h"
#include "engine/RunState.h"
#include "engine/SoftwareState.h"
#include "ui/widgets/LineView.h"

#include <QAction>
#include <QFileInfo>
#include <QSplitter>

namespace {

const QString StateFileFilter = QStringLiteral("Software state (*.json)|*.json");

} // namespace

TSoftwareState TGUIF::CurrentSoftwareState() const
{
    TSoftwareState state = CaptureSoftwareState(DevicesLocal);
    state.TimeUnit = Hour1->isChecked() ? QStringLiteral("HOUR")
                   : Day1->isChecked()  ? QStringLiteral("DAY")
                                        : QStringLiteral("MINUTE");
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
    ApplySoftwareState(state);
}

bool TGUIF::ApplySoftwareState(const TSoftwareState& state)
{
    QStringList unplaced;
    if (!LoadSoftwareState(state, rig.RunControl(), rig.Engine(), rig, unplaced)) {
        ShowMessage(QStringLiteral("Stop all running devices before loading a software state."));
        return false;
    }
    SetTimeUnit(state.TimeUnit);
    const QList<QSplitter*> splitters{SplitterTop, SplitterBottom, SplitterVertical};
    for (int i = 0; i < splitters.size() && i < state.SplitterLayout.size(); ++i)
        splitters.at(i)->restoreState(state.SplitterLayout.at(i));
    TDeviceInfo device;
    if (GetSelectedDevice(device))
        DeviceDetailsUI(device);
    if (!unplaced.isEmpty())
        ShowMessage(QStringLiteral("Not placed on this rig:\n") + unplaced.join(u'\n'));
    return true;
}

void TGUIF::OfferResumeOfInterruptedRun()
{
    const TWindowWork work(*this);
    // The latest run first; an older one left behind is offered at the next
    // start. A run whose log another copy of the program is writing has not
    // been interrupted: it is that copy's, and left alone.
    for (const QString& fileName : FindRunStateFiles(DataLogFolder())) {
        const QString logName = RunStateDataLog(fileName);
        qint64 owner = 0;
        // A lock that cannot be made at all names nobody: the run is offered.
        if (rig.DataLog().TakeLog(logName, owner) || owner == 0) {
            OfferResume(fileName);
            return;
        }
        TRunState state;
        QString ignored;
        ReadRunStateFile(fileName, state, ignored);
        state.DataLogFileName = logName;
        const QString owned = RunOwnedElsewhereText(state, owner);
        MM(owned);
        ShowMessage(owned);
    }
}

void TGUIF::OfferResume(const QString& fileName)
{
    TRunState state;
    QString error, ignored;
    if (!ReadRunStateFile(fileName, state, error)) {
        ShowMessage(QStringLiteral("An interrupted run left a record that cannot be read (%1): %2. "
                                   "Check that its instruments are at rest.")
                        .arg(QFileInfo(fileName).fileName(), error));
        CurrentFileWriter().RemoveFile(fileName, ignored);
        return;
    }
    state.DataLogFileName = RunStateDataLog(fileName); // the log beside it, which this process has taken
    const bool resume = CurrentPrompts().AskYesNo(ResumeQuestion(state));
    // Either way its instruments must be found before they can be reached.
    if (!MissingRunningDevices(state).isEmpty() && !rig.SearchDone())
        rig.SearchDevices();
    if (closeAfterWork)
        return; // closed meanwhile: the record stays for the next start
    if (!resume) {
        QStringList unreached;
        BringRunToRest(state, rig.RunControl(), rig.Engine(), rig, unreached);
        CurrentFileWriter().RemoveFile(fileName, ignored);
        MM(QStringLiteral("Interrupted run discarded: ") + QFileInfo(state.DataLogFileName).fileName());
        if (!unreached.isEmpty())
            ShowMessage(QStringLiteral("Not found to bring to rest, check them:\n") + unreached.join(u'\n'));
        return;
    }
    // The run goes on before anything waits for the operator: a box held
    // open would hold its gas at rest.
    QStringList boxes;
    {
        const MessageRedirect held([&boxes](const QString& text) { boxes << text; });
        ContinueDataLog(state.DataLogFileName);
        rig.RunStateKeeper().Adopt(fileName);
        rig.RunControl().TakeOverFlowing(ResumedSetpoints(state, DaysToDateTime(Now())));
        ApplySoftwareState(state.Setup);
        rig.RunControl().TakeOverFlowing({});
        ResumeRunningDevices(state, rig.RunControl(), DaysToDateTime(Now()));
    }
    // The rows of the interrupted run are in the file again at once.
    FlowDataSave(true);
    for (const QString& text : std::as_const(boxes))
        ShowMessage(text);
}

void TGUIF::ContinueDataLog(const QString& fileName)
{
    rig.DataLog().ContinueLog(fileName, ReadDataLogLines(fileName) << ResumeMarkerRow(Now()));
    MemoData->LinesReplaced(rig.DataLog().DataLineCount());
    rig.MessageFileFollowsDataLog();
    MM(QStringLiteral("Data log file: ") + QFileInfo(fileName).fileName());
    FlowDataLogFileCaption();
}
