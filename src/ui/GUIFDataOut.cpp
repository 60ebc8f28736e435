// The data taken out of the window: the live table as CSV, the chart as a
// picture, and a logged run reopened in a window of its own.
#include "ui/GUIF.h"

#include "base/Clock.h"
#include "base/ProgramFolder.h"
#include "base/Prompts.h"
#include "engine/DataLogFile.h"
#include "engine/DataTableCsv.h"
#include "ui/DataLogWindow.h"
#include "ui/DataOut.h"
#include "ui/widgets/RtGraph2D.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

// The proposed file sits beside the data log, with the log's name and the new extension. For
// example, "runs/day1.txt" with ".csv" gives "runs/day1.csv". completeBaseName drops only the last
// suffix, so "a.bak.txt" gives "a.bak.csv". With no log chosen, the file is "Logs/data" plus the
// extension, under the program folder.
QString TGUIF::ProposedDataOutFile(const QString& extension) const
{
    const QFileInfo log(rig.DataLog().DataLogFileName());
    if (rig.DataLog().DataLogFileName().isEmpty())
        return QDir(ProgramFolder()).filePath(QStringLiteral("Logs/data") + extension);
    return QDir(log.path()).filePath(log.completeBaseName() + extension);
}

void TGUIF::OpenDataLog1Click()
{
    // The dialog opens in the Logs folder under the program folder.
    const FileDialogRequest request{QStringLiteral("Data logs (*.txt, *.bak1, *.bak2)|*.txt;*.bak1;*.bak2"), QString(),
                                    QDir(ProgramFolder()).filePath(QStringLiteral("Logs")), QString()};
    QString fileName;
    if (!CurrentPrompts().OpenFileName(request, fileName))
        return;
    TDataLogContent content;
    QString error;
    // The wait cursor is removed before any message box appears, so the box never shows under a
    // busy cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool read = ReadDataLogFile(fileName, content, error);
    QApplication::restoreOverrideCursor();
    if (!read) {
        ShowMessage(error);
        return;
    }
    (new TDataLogWindow(fileName, std::move(content), this))->show();
}

void TGUIF::ExportDataTableAsCSV1Click()
{
    // With no rows there is nothing to export, and the file dialog is never opened.
    if (rig.DataLog().DataLineCount() == 0) {
        ShowMessage(QStringLiteral("The data table holds no rows yet."));
        return;
    }
    TDataLogContent content;
    QString error;
    if (!LiveDataTableContent(rig.DataLog(), content, error)) {
        ShowMessage(QStringLiteral("Exporting the data table failed: ") + error);
        return;
    }
    QString written;
    // Only a completed export is reported. written holds the path finally chosen, which may differ
    // from the proposed one.
    if (ExportDataTableAsCsv(content, ProposedDataOutFile(QStringLiteral(".csv")), written))
        MM(QStringLiteral("Data table exported: ") + QDir::toNativeSeparators(written));
}

void TGUIF::SaveChartAs1Click()
{
    // The picture says which log its curves belong to, and when it was taken.
    const QString log = rig.DataLog().DataLogFileName().isEmpty() ? QStringLiteral("No data log chosen")
                                                             : QFileInfo(rig.DataLog().DataLogFileName()).fileName();
    // The title is the log's file name followed by the current time as year-month-day
    // hours:minutes.
    const QString title = log + QStringLiteral(", ") + DaysToDateTime(Now()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QString written;
    if (SaveChartAs(*RtGraph2DMain, ProposedDataOutFile(QStringLiteral(".png")), title, written))
        MM(QStringLiteral("Chart saved: ") + QDir::toNativeSeparators(written));
}
