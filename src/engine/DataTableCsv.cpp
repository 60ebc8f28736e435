/*
 * Turns parsed data-table content into CSV bytes and writes them to a file. Each block gives a
 * header line of "Time" plus one name per column, then one line per row with its time text and
 * values. Lines end in CRLF and the text is encoded as UTF-8. LiveDataTableContent parses the live
 * table and then adds each column's port and name from the log's header block.
 */
#include "engine/DataTableCsv.h"

#include "base/FileWriter.h"
#include "base/TextHelpers.h"
#include "engine/DataLog.h"

#include <QLocale>
#include <QStringList>

namespace {

QString CsvField(const QString& text)
{
    // Quoting is needed only for a comma, quote or line break; a"b becomes "a""b" by doubling each
    // quote inside.
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// The shortest text that reads back as the same number; always ".".
QString CsvNumber(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

QString DataLogColumnName(const TDataLogColumn& column)
{
    QString name = QStringLiteral("%1 (%2, %3)").arg(column.Device, column.Unit, column.Gas);
    // An empty port or name adds nothing, so file columns carry no trailing spaces.
    for (const QString& part : {column.Port, column.Name}) {
        if (!part.isEmpty())
            name += u' ' + part;
    }
    return name;
}

QByteArray DataTableCsv(const TDataLogContent& content)
{
    QString text;
    const auto addLine = [&text](const QStringList& fields) { text += fields.join(u',') + QStringLiteral("\r\n"); };
    for (const TDataLogBlock& block : content.Blocks) {
        QStringList header{QStringLiteral("Time")};
        for (const TDataLogColumn& column : block.Columns)
            header << CsvField(DataLogColumnName(column));
        addLine(header);
        for (const TDataLogRow& row : block.Rows) {
            QStringList fields{IsoLocalTime(row.Time)};
            for (const std::optional<double>& value : row.Values)
                fields << (value ? CsvNumber(*value) : QString());
            addLine(fields);
        }
    }
    return text.toUtf8();
}

bool WriteDataTableCsv(const QString& path, const TDataLogContent& content, QString& error)
{
    FileWriter& writer = CurrentFileWriter();
    if (writer.WriteFile(path, DataTableCsv(content), error))
        return true;
    QString ignored;
    // A failed write removes what reached the path, so no half-written CSV is left behind.
    writer.RemoveFile(path, ignored);
    return false;
}

bool LiveDataTableContent(const TDataLog& log, TDataLogContent& content, QString& error)
{
    if (!ParseDataLogLines(log.DataTable(), content, error))
        return false;
    for (TDataLogBlock& block : content.Blocks) {
        const QList<TDataColumnDevice> devices = log.HeaderBlockDevices(block.FirstLine);
        // When the device count differs from the parsed columns, the block's columns keep an empty
        // port and name.
        if (devices.size() != block.Columns.size())
            continue;
        for (qsizetype i = 0; i < devices.size(); ++i) {
            block.Columns[i].Port = devices.at(i).Port;
            block.Columns[i].Name = devices.at(i).Name;
        }
    }
    return true;
}
