// The segment program table, the segment list and program files.
#include "ui/GUIF.h"

#include "base/Clock.h"
#include "devices/DeviceRegistry.h"
#include "base/Prompts.h"
#include "segments/SegmentProgramFile.h"
#include "segments/SegmentTable.h"
#include "ui/pages/SegmentSheet.h"
#include "base/TextHelpers.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

const QString SegmentFileFilter = QStringLiteral("Text files (*.txt)|*.TXT");

// The memo takes "\n" as its line break; a "\r" would make an extra line.
QString MemoText(const QString& text)
{
    QString memo = text;
    return memo.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

bool TGUIF::MergedSegmentsInput(QStringList& input) const
{
    // With the menu item unchecked, no input is built and input is left as it was passed in.
    if (!ShowSegmentPrograms1->isChecked())
        return false;
    // The first two entries are the time unit's suffix and factor. Each selected device known to
    // the registry then adds port|type|program.
    input = {TimeUnitSuffix(), FloatToStr(TimeUnitFactor())};
    bool anySelected = false;
    for (int row = 0; row < ListViewDevices->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = ListViewDevices->topLevelItem(row);
        if (!item->isSelected())
            continue;
        anySelected = true;
        TDeviceInfo device;
        if (GetDeviceByPort(item->text(0), device))
            input << device.COMPort + u'|' + DeviceTypeName(device.DevType) + u'|' + device.SegmentProgram;
    }
    // True whenever at least one row is selected, even if none of those ports is in the registry.
    // With none selected, input still holds the two unit entries.
    return anySelected;
}

void TGUIF::MergeSegments()
{
    QStringList input;
    if (!MergedSegmentsInput(input))
        return;
    MemoSegments->setPlainText(MemoText(MergedSegmentsText(input)));
    // Recording the input lets the next MemoSegmentsUpdate see no change and skip rebuilding.
    memoSegmentsInput = input;
}

void TGUIF::MemoSegmentsUpdate()
{
    QStringList input;
    if (!MergedSegmentsInput(input))
        input.clear();
    // The same programs give the same table: built again every tick, a long
    // program's table would hold the window for most of the tick.
    if (input == memoSegmentsInput)
        return; // the operator's view and selection stay untouched
    // The input is recorded before the text check, so an unchanged text still stops the next
    // rebuild.
    memoSegmentsInput = input;
    const QString text = input.isEmpty() ? QString() : MemoText(MergedSegmentsText(input));
    if (text == MemoSegments->toPlainText())
        return;

    // Positions, not a cursor: a cursor would move along with the new text.
    const int anchor = MemoSegments->textCursor().anchor();
    const int position = MemoSegments->textCursor().position();
    const int firstLine = MemoSegments->verticalScrollBar()->value();
    const int firstColumn = MemoSegments->horizontalScrollBar()->value();
    MemoSegments->setPlainText(text);
    QTextCursor after(MemoSegments->document());
    // characterCount counts the closing paragraph mark, so minus one is the last position. A new
    // text of 80 characters gives 80, and an old position of 120 is clamped to it.
    const int end = MemoSegments->document()->characterCount() - 1;
    // The anchor is set first and the position moved with KeepAnchor, so a selection made
    // backwards keeps its direction.
    after.setPosition(qMin(anchor, end));
    after.setPosition(qMin(position, end), QTextCursor::KeepAnchor);
    MemoSegments->setTextCursor(after);
    // The scroll positions are put back after the cursor, since setting the cursor can scroll the
    // view to show it.
    MemoSegments->verticalScrollBar()->setValue(firstLine);
    MemoSegments->horizontalScrollBar()->setValue(firstColumn);
}

void TGUIF::SaveSegmentProgramAs1Click()
{
    TDeviceInfo device;
    if (!GetSelectedDevice(device))
        return;
    const FileDialogRequest request{
        SegmentFileFilter, QStringLiteral("txt"), MadeSegmentProgramFolder(),
        ProposedSegmentProgramFileName(Now(), device.COMPort, DeviceTypeName(device.DevType))};
    QString fileName;
    if (!CurrentPrompts().SaveFileName(request, fileName))
        return;
    QString error;
    if (!SaveSegmentProgramFile(fileName, device.SegmentProgram, error))
        ShowMessage(error);
}

void TGUIF::LoadSegmentProgram2Click()
{
    TDeviceInfo device;
    if (!GetSelectedDevice(device))
        return;
    const FileDialogRequest request{SegmentFileFilter, QString(), MadeSegmentProgramFolder(), QString()};
    QString fileName;
    if (!CurrentPrompts().OpenFileName(request, fileName))
        return;
    QString program;
    QString error;
    // Unreadable and disordered files show the reason and invalid ones only a note. An empty
    // program needs a yes, and only then is the program stored.
    switch (LoadSegmentProgramFile(fileName, program, error)) {
    case sflUnreadable:
        ShowMessage(error);
        return;
    case sflDisordered:
        ShowMessage(error);
        MM(QStringLiteral("Invalid segment program"));
        return;
    case sflInvalid:
        MM(QStringLiteral("Invalid segment program"));
        return;
    case sflEmpty:
        if (!CurrentPrompts().AskYesNo(QStringLiteral("Load an empty program? The device will hold 0 %.")))
            return;
        break;
    case sflLoaded:
        break;
    }
    device.SegmentProgram = program;
    if (StoreDevice(device))
        DeviceDetailsUI(device);
    else
        MM(QStringLiteral("Saving device configuration failed"));
}
