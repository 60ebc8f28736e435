/*
 * A window showing one data log, with the graph above and the table below. The table's model owns
 * the content, and Content() reads it back through the model. PlotColumns draws one line per
 * column and run part, and ChartTitle gives the file name and time span. The File menu exports a
 * CSV file or a PNG file, proposed next to the log. The window deletes itself when closed.
 */
#include "ui/DataLogWindow.h"

#include "engine/DataTableCsv.h"
#include "ui/DataLogTableModel.h"
#include "ui/DataOut.h"
#include "ui/widgets/RtGraph2D.h"
#include "ui/widgets/RtPointSeries.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace {

constexpr double LineWidth = 2;

// Distinct on white and in print; repeated when a log has more columns.
const QList<QColor>& ColumnColours()
{
    // Given in order of first appearance; a ninth column reuses the first colour.
    static const QList<QColor> colours = {QColor(0x1f77b4), QColor(0xd62728), QColor(0x2ca02c), QColor(0x9467bd),
                                          QColor(0xff7f0e), QColor(0x8c564b), QColor(0xe377c2), QColor(0x17becf)};
    return colours;
}

} // namespace

TDataLogWindow::TDataLogWindow(const QString& fileName, TDataLogContent content, QWidget* parent)
    : QMainWindow(parent, Qt::Window)
    , fileName(fileName)
{
    setObjectName(QStringLiteral("DataLogWindow"));
    // The window is freed when closed, the Close menu item included.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Data log %1").arg(QFileInfo(fileName).fileName()));

    auto* splitter = new QSplitter(Qt::Vertical, this);
    RtGraph2DDataLog = new TRtGraph2D(splitter);
    RtGraph2DDataLog->setObjectName(QStringLiteral("RtGraph2DDataLog"));
    TableViewDataLog = new QTableView(splitter);
    TableViewDataLog->setObjectName(QStringLiteral("TableViewDataLog"));
    // The model takes the content and is owned by the table view, so both go with the window.
    model = new TDataLogTableModel(std::move(content), TableViewDataLog);
    TableViewDataLog->setModel(model);
    TableViewDataLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableViewDataLog->verticalHeader()->hide();
    TableViewDataLog->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Each row is the font's height plus 4 pixels.
    TableViewDataLog->verticalHeader()->setDefaultSectionSize(TableViewDataLog->fontMetrics().height() + 4);
    setCentralWidget(splitter);

    BuildMenu();
    PlotColumns();
    const QString rows = QStringLiteral("%1 rows").arg(Content().RowCount());
    statusBar()->showMessage(Content().Note.isEmpty() ? rows : rows + QStringLiteral(". ") + Content().Note);
    resize(1000, 700);
    splitter->setSizes({400, 300});
}

TDataLogWindow::~TDataLogWindow() = default;

const TDataLogContent& TDataLogWindow::Content() const
{
    return model->Content();
}

void TDataLogWindow::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("File1"));
    QAction* exportCsv = file->addAction(QStringLiteral("Export data table as CSV..."));
    exportCsv->setObjectName(QStringLiteral("ExportDataTableAsCSV1"));
    QAction* saveChart = file->addAction(QStringLiteral("Save chart as..."));
    saveChart->setObjectName(QStringLiteral("SaveChartAs1"));
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("Close1"));
    connect(exportCsv, &QAction::triggered, this, &TDataLogWindow::ExportDataTableAsCSV1Click);
    connect(saveChart, &QAction::triggered, this, &TDataLogWindow::SaveChartAs1Click);
    connect(close, &QAction::triggered, this, &QWidget::close);
}

// One line per column, over minutes since the log's first row. A column
// keeps its line from block to block while its name stays (the n-th column
// of a name continues the n-th line of that name); a row without a value
// leaves a gap. A run taken up again draws lines of its own in the same
// colours, named once in the legend: its rows do not continue the line
// across the break, and their time may go back.
void TDataLogWindow::PlotColumns()
{
    const TDataLogContent& content = Content();
    RtGraph2DDataLog->YAxis1().SetCaption(QStringLiteral("Flow"));
    // The time of the first row of the first non-empty block; every x value is minutes since then.
    QDateTime first;
    for (const TDataLogBlock& block : content.Blocks) {
        if (!block.Rows.isEmpty()) {
            first = block.Rows.first().Time;
            break;
        }
    }
    using Column = std::pair<QString, int>;       // name, and which of that name
    using Line = std::tuple<QString, int, int>;  // the column, and which part of the run
    std::map<Line, QList<QPointF>> points;
    QList<Line> order;
    int part = 0;
    for (const TDataLogBlock& block : content.Blocks) {
        // Each resumed block starts a new part, so blocks A, B (resumed), C give parts 0, 1, 1.
        if (block.Resumed.isValid())
            ++part;
        // Counts repeats of a name within the block: two "Flow" columns give keys (Flow, 0) and
        // (Flow, 1).
        QMap<QString, int> seen;
        for (int c = 0; c < block.Columns.size(); ++c) {
            const QString name = DataLogColumnName(block.Columns.at(c));
            const Line key(name, seen[name]++, part);
            // The map sorts its keys, so this list keeps the order of first appearance for drawing
            // and colouring.
            if (!points.count(key))
                order << key;
            QList<QPointF>& line = points[key];
            for (const TDataLogRow& row : block.Rows) {
                // 90000 ms after the first row gives x = 1.5.
                const double minutes = first.msecsTo(row.Time) / 60000.0;
                // A NaN value leaves a gap in the line.
                line.append({minutes, row.Values.at(c).value_or(std::numeric_limits<double>::quiet_NaN())});
            }
        }
    }
    std::map<Column, QColor> colours;
    for (const Line& key : std::as_const(order)) {
        const QList<QPointF>& line = points.at(key);
        // A column without a single value (a device never configured) has nothing to show.
        if (std::all_of(line.cbegin(), line.cend(), [](const QPointF& point) { return std::isnan(point.y()); }))
            continue;
        const Column column(std::get<0>(key), std::get<1>(key));
        // A colour belongs to the column whatever the part; only the column's first drawn part
        // gets a legend entry.
        const bool named = !colours.count(column);
        if (named)
            colours[column] = ColumnColours().at(int(colours.size()) % ColumnColours().size());
        auto* series = new TRtPointSeries(RtGraph2DDataLog);
        series->SetLineWidth(LineWidth);
        series->SetLineColor(colours.at(column));
        series->Plottable()->setName(column.first);
        if (!named)
            series->Plottable()->removeFromLegend();
        series->SetPoints(line);
    }
    // The legend is hidden when no line was drawn.
    RtGraph2DDataLog->legend->setVisible(!colours.empty());
    RtGraph2DDataLog->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    ShowChartTitle(*RtGraph2DDataLog, ChartTitle());
}

QString TDataLogWindow::ChartTitle() const
{
    const QString name = QFileInfo(fileName).fileName();
    QDateTime from, to;
    for (const TDataLogBlock& block : Content().Blocks) {
        for (const TDataLogRow& row : block.Rows) {
            // Every row is scanned, because a resumed run's times may go back, so the first and
            // last rows need not be the bounds.
            if (!from.isValid() || row.Time < from)
                from = row.Time;
            if (!to.isValid() || row.Time > to)
                to = row.Time;
        }
    }
    // A log without rows is titled by its file name alone.
    if (!from.isValid())
        return name;
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    return QStringLiteral("%1, %2 to %3").arg(name, from.toString(format), to.toString(format));
}

QString TDataLogWindow::ProposedFile(const QString& extension) const
{
    const QFileInfo log(fileName);
    // "run.txt" gives "run.csv" in the same folder; only the last extension is replaced.
    return QDir(log.path()).filePath(log.completeBaseName() + extension);
}

void TDataLogWindow::ExportDataTableAsCSV1Click()
{
    QString written;
    // The status bar changes only when a file was written.
    if (ExportDataTableAsCsv(Content(), ProposedFile(QStringLiteral(".csv")), written))
        statusBar()->showMessage(QStringLiteral("Data table exported to %1").arg(QDir::toNativeSeparators(written)));
}

void TDataLogWindow::SaveChartAs1Click()
{
    QString written;
    if (SaveChartAs(*RtGraph2DDataLog, ProposedFile(QStringLiteral(".png")), ChartTitle(), written))
        statusBar()->showMessage(QStringLiteral("Chart saved to %1").arg(QDir::toNativeSeparators(written)));
}
