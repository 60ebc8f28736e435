/*
 * Reads a saved data log back into blocks of timed rows. ReadDataLogFile opens the file, limits
 * its size, decodes it and refuses binary text, then ParseDataLogLines runs a Parser over its
 * lines. The Parser walks the lines once, handing each to HeaderBlock, ResumeMarker or Row by how
 * the line begins. Each handler returns how many lines it took, or Refused or CutOff. Widths and
 * prefixes come from Layout, which measures strings produced by DataLog's writer functions. An
 * incomplete last line is dropped with a Note; any other mismatch fails the whole parse and leaves
 * the content empty.
 */
#include "engine/DataLogFile.h"

#include "base/TextEncoding.h"
#include "base/TextHelpers.h"
#include "engine/DataLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The layout is taken from the writer itself, so the two cannot drift apart.
struct Layout {
    QStringList headerPrefixes; // rule, device, unit, gas, rule
    QString ruleCell;
    int firstColumn;
    int cell;

    // With no devices, DataTableColumns gives the five bare prefixes. With one default device, the
    // rule line's remainder is exactly one rule cell. Given the writer's widths of 20 and 15,
    // firstColumn is 23 and cell is 18.
    Layout()
        : headerPrefixes(DataTableColumns({}))
        , ruleCell(DataTableColumns({TDeviceInfo()}).first().mid(headerPrefixes.first().size()))
        , firstColumn(int(DataRowTimeColumn(0).size()))
        , cell(int(DataRowValueColumn(0).size()))
    {
    }

    // For example, two device columns make 23 + 2 × 18 = 59 characters.
    int LineLength(int columns) const { return firstColumn + cell * columns; }
};

const Layout& TableLayout()
{
    static const Layout layout;
    return layout;
}

const QString CellEnd = QStringLiteral(" | ");

// Only trailing blanks are removed: the leading padding fixes where each cell starts.
QString RightTrimmed(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

// The texts of the `columns` cells after the first column, or nothing when a
// cell lacks its " | " or text follows the last one. An editor may have
// dropped the blank that ends the line.
std::optional<QStringList> Cells(const QString& line, int columns)
{
    const Layout& layout = TableLayout();
    const QString trimmed = RightTrimmed(line);
    // Accepts the full length or one character less, the trimmed blank after the last "|". For two
    // columns that means 58 or 59 characters; anything longer has text after the last cell.
    if (trimmed.size() > layout.LineLength(columns) || trimmed.size() < layout.LineLength(columns) - 1)
        return std::nullopt;
    // Padding back to the full length lets every cell be cut at its fixed place, including the one
    // whose closing blank was trimmed.
    const QString full = trimmed.leftJustified(layout.LineLength(columns));
    QStringList cells;
    for (int i = 0; i < columns; ++i) {
        const QString text = full.mid(layout.firstColumn + i * layout.cell, layout.cell);
        if (!text.endsWith(CellEnd))
            return std::nullopt;
        cells << text.chopped(CellEnd.size()).trimmed();
    }
    return cells;
}

// Columns of a rule line: "---...+-" followed by one rule cell per device.
std::optional<int> RuleColumns(const QString& line)
{
    const Layout& layout = TableLayout();
    const QString rule = RightTrimmed(line);
    if (!rule.startsWith(layout.headerPrefixes.first()))
        return std::nullopt;
    const QString cells = rule.mid(layout.headerPrefixes.first().size());
    // The remainder must be whole rule cells and nothing else. A bare prefix leaves an empty
    // remainder and counts as a rule with 0 columns.
    if (cells.size() % layout.cell != 0 || cells != layout.ruleCell.repeated(cells.size() / layout.cell))
        return std::nullopt;
    return int(cells.size() / layout.cell);
}

// A local time as the data rows print it. An hour that the clock repeats
// when daylight saving ends reads the same twice; rows only move forwards,
// so the earliest reading at or after the previous row is the one meant.
QDateTime LocalRowTime(const QDate& date, const QTime& time, const QDateTime& previous)
{
    const QDateTime moment(date, time);
    QList<QDateTime> readings;
    // The shifts are in ascending order, so the first matching reading is the earliest. Two
    // readings match only when the hour repeats, because then moments an hour apart show the same
    // wall time.
    for (int shift : {-3600, 0, 3600}) {
        const QDateTime reading = moment.addSecs(shift);
        if (reading.date() == date && reading.time() == time)
            readings << reading;
    }
    for (const QDateTime& reading : std::as_const(readings)) {
        if (!previous.isValid() || reading >= previous)
            return reading;
    }
    // No reading matches when the wall time falls in the hour skipped as daylight saving begins;
    // the constructed moment is used then.
    return readings.isEmpty() ? moment : readings.first(); // the clock was set back
}

class Parser {
public:
    Parser(const QStringList& lines, TDataLogContent& content) : lines(lines), content(content) {}

    bool Run(QString& error)
    {
        // Trailing blank lines are ignored, so a line is "last" for the cut-off checks only if
        // nothing but blanks follows it.
        lastLine = int(lines.size()) - 1;
        while (lastLine >= 0 && TrimControl(lines.at(lastLine)).isEmpty())
            --lastLine;
        for (int i = 0; i <= lastLine; ++i) {
            if (TrimControl(lines.at(i)).isEmpty())
                continue;
            // Rule lines are tested first, then the Resumed prefix. Any other non-blank line must
            // be a data row.
            const int taken = RuleColumns(lines.at(i))           ? HeaderBlock(i)
                            : lines.at(i).startsWith(ResumedPrefix()) ? ResumeMarker(i)
                                                                      : Row(i);
            if (taken == CutOff) {
                content.Note = QStringLiteral("The last line is incomplete and was left out.");
                break;
            }
            if (taken == Refused) {
                error = problem;
                return false;
            }
            // Together with the loop's ++i, this skips exactly the taken lines, e.g. the five
            // lines of a header block.
            i += taken - 1;
        }
        if (!headerSeen) {
            error = QStringLiteral("it holds no header block of a data table");
            return false;
        }
        return true;
    }

private:
    // What HeaderBlock and Row return instead of the number of lines taken.
    static constexpr int Refused = 0;
    // Neither value can be a count, since every handler that accepts takes at least one line.
    static constexpr int CutOff = -1;

    int HeaderBlock(int first)
    {
        const Layout& layout = TableLayout();
        // Run only calls this after RuleColumns matched, so the dereference holds.
        const int columns = *RuleColumns(lines.at(first));
        const int count = int(layout.headerPrefixes.size());
        // A block that runs past the last non-blank line is treated as a save cut short, not as
        // damage.
        if (first + count - 1 > lastLine)
            return CutOff;
        // Set before the checks, so each Refused below carries this message.
        problem = QStringLiteral("line %1 begins a header block that is not whole").arg(first + 1);
        // The closing rule must have the same column count as the opening one.
        if (RuleColumns(lines.at(first + count - 1)) != columns)
            return Refused;
        QList<QStringList> names; // device, unit and gas lines
        for (int k = 1; k < count - 1; ++k) {
            const QString& line = lines.at(first + k);
            const std::optional<QStringList> cells = Cells(line, columns);
            // Each middle line must begin with its own prefix (device, unit, gas) and have exactly
            // `columns` cells.
            if (!line.startsWith(layout.headerPrefixes.at(k)) || !cells)
                return Refused;
            names << *cells;
        }
        // A run taken up again usually names its devices anew at once: the
        // header belongs to the block the "Resumed" row began.
        const bool resumedWithoutRows = !content.Blocks.isEmpty() && content.Blocks.last().Resumed.isValid()
                                     && content.Blocks.last().Rows.isEmpty();
        if (!resumedWithoutRows)
            content.Blocks.append(TDataLogBlock());
        headerSeen = true;
        TDataLogBlock& block = content.Blocks.last();
        block.FirstLine = first;
        block.Columns.clear();
        for (int c = 0; c < columns; ++c)
            block.Columns.append({names.at(0).at(c), names.at(1).at(c), names.at(2).at(c), {}, {}});
        return count;
    }

    // "-            Resumed | 2026-10-16 09:30:00": the rows after it go on
    // in the columns of the block before, as a block of their own.
    int ResumeMarker(int index)
    {
        static const QRegularExpression marker(QStringLiteral(R"(^(\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d)$)"));
        const QRegularExpressionMatch time = marker.match(RightTrimmed(lines.at(index)).mid(ResumedPrefix().size()));
        problem = QStringLiteral("line %1 is a \"Resumed\" row without its time").arg(index + 1);
        if (!time.hasMatch())
            return index == lastLine ? CutOff : Refused;
        const QDate date = QDate::fromString(time.captured(1), QStringLiteral("yyyy-MM-dd"));
        const QTime clock = QTime::fromString(time.captured(2), QStringLiteral("HH:mm:ss"));
        if (!date.isValid() || !clock.isValid())
            return Refused;
        TDataLogBlock block;
        if (!content.Blocks.isEmpty()) {
            // The resumed block keeps the previous block's columns and header line, since its rows
            // go on in them. Before any block, its columns are empty.
            block.FirstLine = content.Blocks.last().FirstLine;
            block.Columns = content.Blocks.last().Columns;
        }
        // Only rows advance previousTime; the marker's time is read against the last row before
        // it.
        block.Resumed = LocalRowTime(date, clock, previousTime);
        content.Blocks.append(block);
        return 1;
    }

    static const QString& ResumedPrefix()
    {
        // The first 23 characters of a marker row: "-", "Resumed" padded to 19, and " | ".
        static const QString prefix = ResumeMarkerRow(0).left(TableLayout().firstColumn);
        return prefix;
    }

    int Row(int index)
    {
        static const QRegularExpression timeColumn(QStringLiteral(R"(^ *(\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d) \| )"));
        const QString& line = lines.at(index);
        // Before the first header block there are 0 columns, so such a line is refused later by
        // the headerSeen check.
        const int columns = content.Blocks.isEmpty() ? 0 : int(content.Blocks.last().Columns.size());
        // The file ended while its last line was being written.
        if (index == lastLine && RightTrimmed(line).size() < TableLayout().LineLength(columns) - 1)
            return CutOff;
        problem = QStringLiteral("line %1 is neither part of a header block nor a data row").arg(index + 1);
        const QRegularExpressionMatch time = timeColumn.match(line);
        // The match must be exactly the writer's 23-character first column, so a time padded
        // differently is refused.
        if (!time.hasMatch() || time.capturedLength() != TableLayout().firstColumn)
            return Refused;
        // The writer's own format, whatever the locale.
        const QDate date = QDate::fromString(time.captured(1), QStringLiteral("yyyy-MM-dd"));
        const QTime clock = QTime::fromString(time.captured(2), QStringLiteral("HH:mm:ss"));
        if (!date.isValid() || !clock.isValid())
            return Refused;
        // Checked after the time, so only a line that really looks like a row gets this more
        // specific message.
        if (!headerSeen) {
            problem = QStringLiteral("line %1 is a data row before the first header block").arg(index + 1);
            return Refused;
        }
        const std::optional<QStringList> cells = Cells(line, columns);
        if (!cells) {
            problem = QStringLiteral("line %1 does not have the %2 columns of its header block").arg(index + 1).arg(columns);
            return Refused;
        }
        TDataLogRow row;
        row.Time = LocalRowTime(date, clock, previousTime);
        for (const QString& cell : *cells) {
            double value = 0;
            // "?" is the writer's no-reading cell and becomes an empty value. Every other cell
            // must parse with a dot as the decimal sign.
            if (cell == QStringLiteral("?")) {
                row.Values.append(std::nullopt);
            } else if (TryStrToFloatDot(cell, value)) {
                row.Values.append(value);
            } else {
                problem = QStringLiteral("line %1 holds \"%2\" where a number or \"?\" belongs").arg(index + 1).arg(cell);
                return Refused;
            }
        }
        previousTime = row.Time;
        content.Blocks.last().Rows.append(row);
        return 1;
    }

    const QStringList& lines;
    TDataLogContent& content;
    int lastLine = -1;
    bool headerSeen = false;
    QString problem;
    QDateTime previousTime;
};

// Text files hold no control characters but tabs and line breaks.
bool LooksBinary(const QString& text)
{
    // DEL and every C0 control character except tab, CR and LF count as binary.
    return std::any_of(text.cbegin(), text.cend(), [](QChar ch) {
        return (ch.unicode() < 0x20 && ch != u'\t' && ch != u'\r' && ch != u'\n') || ch.unicode() == 0x7F;
    });
}

} // namespace

int TDataLogContent::RowCount() const
{
    int rows = 0;
    // Counts the rows of every block, including resumed blocks.
    for (const TDataLogBlock& block : Blocks)
        rows += int(block.Rows.size());
    return rows;
}

bool ParseDataLogLines(const QStringList& lines, TDataLogContent& content, QString& error)
{
    // The content is cleared both before and after a failed run, so a caller never sees a partly
    // parsed log.
    content = {};
    Parser parser(lines, content);
    if (parser.Run(error))
        return true;
    content = {};
    return false;
}

bool ReadDataLogFile(const QString& path, TDataLogContent& content, QString& error)
{
    const QString shownName = QDir::toNativeSeparators(path);
    const auto refuse = [&](const QString& reason) {
        error = QStringLiteral("Cannot open \"%1\" as a data log: %2.").arg(shownName, reason);
        content = {};
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // Checked before readAll, so an oversized file is never loaded. The limit is shown in whole MB
    // by integer division.
    if (file.size() > MaxDataLogFileBytes)
        return refuse(QStringLiteral("it is larger than %1 MB").arg(MaxDataLogFileBytes / (1024 * 1024)));
    const QByteArray bytes = file.readAll();
    // A read that fails partway is refused rather than parsed as a shorter log.
    if (file.error() != QFileDevice::NoError)
        return refuse(file.errorString());
    const QString text = DecodeTextFileBytes(bytes);
    if (LooksBinary(text))
        return refuse(QStringLiteral("it holds binary data, not text"));
    QString reason;
    if (!ParseDataLogLines(SplitLines(text), content, reason))
        return refuse(reason);
    return true;
}
