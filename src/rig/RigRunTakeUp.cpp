// Taking up, or bringing to rest, a run this program did not end.
#include "rig/Rig.h"

#include "base/Clock.h"
#include "base/FileWriter.h"
#include "base/Prompts.h"
#include "engine/RunResume.h"
#include "engine/RunState.h"

#include <QFileInfo>

QString TRig::TakeInterruptedRun()
{
    // The latest run first; an older one left behind is offered at the next
    // start. A run whose log another copy of the program is writing has not
    // been interrupted: it is that copy's, and left alone.
    for (const QString& fileName : FindRunStateFiles(DataLogFolder())) {
        const QString logName = RunStateDataLog(fileName);
        qint64 owner = 0;
        // A lock that cannot be made at all names nobody: the run is offered.
        if (dataLog.TakeLog(logName, owner) || owner == 0)
            return fileName;
        TRunState state;
        QString ignored;
        ReadRunStateFile(fileName, state, ignored);
        state.DataLogFileName = logName;
        const QString owned = RunOwnedElsewhereText(state, owner);
        MM(owned);
        ShowMessage(owned);
    }
    return QString();
}

bool TRig::ReadInterruptedRun(const QString& fileName, TRunState& state)
{
    QString error, ignored;
    if (!ReadRunStateFile(fileName, state, error)) {
        ShowMessage(QStringLiteral("An interrupted run left a record that cannot be read (%1): %2. "
                                   "Check that its instruments are at rest.")
                        .arg(QFileInfo(fileName).fileName(), error));
        CurrentFileWriter().RemoveFile(fileName, ignored);
        return false;
    }
    state.DataLogFileName = RunStateDataLog(fileName); // the log beside it, which this process has taken
    return true;
}

void TRig::SearchForRun(const TRunState& state)
{
    if (!MissingRunningDevices(state).isEmpty() && !searchDone)
        SearchDevices();
}

void TRig::DiscardRun(const QString& fileName, const TRunState& state)
{
    QStringList unreached;
    BringRunToRest(state, runControl, engine, *this, unreached);
    QString ignored;
    CurrentFileWriter().RemoveFile(fileName, ignored);
    MM(QStringLiteral("Interrupted run discarded: ") + QFileInfo(state.DataLogFileName).fileName());
    if (!unreached.isEmpty())
        ShowMessage(QStringLiteral("Not found to bring to rest, check them:\n") + unreached.join(u'\n'));
}

void TRig::ResumeRun(const QString& fileName, const TRunState& state,
                     const std::function<void(const TSoftwareState&)>& applySetup)
{
    // The run goes on before anything waits for the operator: a box held
    // open would hold its gas at rest.
    QStringList boxes;
    {
        const MessageRedirect held([&boxes](const QString& text) { boxes << text; });
        ContinueDataLog(state.DataLogFileName);
        runStateKeeper.Adopt(fileName);
        runControl.TakeOverFlowing(ResumedSetpoints(state, DaysToDateTime(Now())));
        applySetup(state.Setup);
        runControl.TakeOverFlowing({});
        ResumeRunningDevices(state, runControl, DaysToDateTime(Now()));
    }
    // The rows of the interrupted run are in the file again at once.
    dataLog.FlowDataSave(true);
    for (const QString& text : std::as_const(boxes))
        ShowMessage(text);
}

void TRig::ContinueDataLog(const QString& fileName)
{
    dataLog.ContinueLog(fileName, ReadDataLogLines(fileName) << ResumeMarkerRow(Now()));
    MessageFileFollowsDataLog();
    MM(QStringLiteral("Data log file: ") + QFileInfo(fileName).fileName());
    emit DataLogContinued();
}
