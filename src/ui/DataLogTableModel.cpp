/*
 * A read-only table model over a parsed data log. The constructor flattens the blocks into lines
 * of (block, row), with a header line (row == HeaderLine) before every block but the first, whose
 * header is the view's horizontal header. Column 0 is the time and the others are the block's
 * columns; the width is the widest block's plus one, and narrower blocks show blanks. data returns
 * text and alignment, and shows header lines bold on grey.
 */
#include "ui/DataLogTableModel.h"

#include "base/TextHelpers.h"
#include "engine/DataTableCsv.h"

#include <QBrush>
#include <QFont>

TDataLogTableModel::TDataLogTableModel(TDataLogContent content, QObject* parent)
    : QAbstractTableModel(parent)
    , content(std::move(content))
{
    for (int b = 0; b < this->content.Blocks.size(); ++b) {
        const TDataLogBlock& block = this->content.Blocks.at(b);
        // One more than the block's columns, for the time column; blocks of 3 and 5 columns give
        // 6.
        columns = qMax(columns, int(block.Columns.size()) + 1);
        // The first block's names appear in the horizontal header, so only later blocks get a
        // header line.
        if (b > 0)
            lines.append({b, HeaderLine});
        for (int r = 0; r < block.Rows.size(); ++r)
            lines.append({b, r});
    }
}

int TDataLogTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no item has children.
    return parent.isValid() ? 0 : int(lines.size());
}

int TDataLogTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

bool TDataLogTableModel::IsHeaderRow(int row) const
{
    // Rows outside the table are not header rows.
    return row >= 0 && row < lines.size() && lines.at(row).row == HeaderLine;
}

QString TDataLogTableModel::HeaderText(int block, int column) const
{
    if (column == 0) {
        // Where an interrupted run was taken up again, the row says so.
        const QDateTime& resumed = content.Blocks.at(block).Resumed;
        return resumed.isValid() ? QStringLiteral("Resumed ") + resumed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                 : QStringLiteral("Time");
    }
    const QList<TDataLogColumn>& names = content.Blocks.at(block).Columns;
    // Beyond this block's columns the header is blank: column 5 of a 3-column block gives an empty
    // string.
    return column <= names.size() ? DataLogColumnName(names.at(column - 1)) : QString();
}

QString TDataLogTableModel::CellText(const Line& line, int column) const
{
    if (line.row == HeaderLine)
        return HeaderText(line.block, column);
    const TDataLogRow& row = content.Blocks.at(line.block).Rows.at(line.row);
    if (column == 0)
        return row.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A row with fewer values than the table's columns shows blanks for the rest.
    if (column > row.Values.size())
        return QString();
    const std::optional<double>& value = row.Values.at(column - 1);
    // A missing value shows as "?".
    return value ? FormatFloatDecimals(*value, 1, 6) : QStringLiteral("?"); // as the log shows it
}

QVariant TDataLogTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= lines.size())
        return {};
    const Line& line = lines.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return CellText(line, index.column());
    case Qt::TextAlignmentRole:
        // Header lines and the time column are left-aligned, values right-aligned.
        return line.row == HeaderLine || index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                                              : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
        if (line.row == HeaderLine) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::BackgroundRole:
        return line.row == HeaderLine ? QVariant(QBrush(Qt::lightGray)) : QVariant();
    default:
        return {};
    }
}

QVariant TDataLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // Column names come from the first block; an empty log has none.
    return content.Blocks.isEmpty() ? QVariant() : QVariant(HeaderText(0, section));
}
