/*
 * Saves charts as pictures and exports the data table for the File menu, putting a title above a
 * chart as it goes. The title is a text element in a row inserted above the axis rectangle;
 * ShowChartTitle adds, changes or removes it, and ChartTitleText reads it back. TChartPictureDress
 * records the chart's title and legend, dresses the chart for a picture, and restores both when it
 * ends. SaveChartPicture saves the chart inside such a dress. ExportDataTableAsCsv and SaveChartAs
 * first ask for a file name, then write the file and show any failure in a message box.
 */
#include "ui/DataOut.h"

#include "base/Prompts.h"
#include "engine/DataTableCsv.h"

#include <qcustomplot.h>

#include <QDir>
#include <QFileInfo>

namespace {

// An A4 page in landscape, in points.
constexpr int PdfPageWidth = 842;
constexpr int PdfPageHeight = 595;
constexpr int MinPictureWidth = 960;
constexpr int MinPictureHeight = 600;
constexpr int TitlePointSize = 12;

bool AskSaveFileName(const QString& filter, const QString& defaultExt, const QString& proposedFile, QString& fileName)
{
    // The proposal is split for the prompt, so "Logs/run.csv" opens the folder "Logs" with
    // "run.csv" filled in.
    const QFileInfo proposed(proposedFile);
    return CurrentPrompts().SaveFileName({filter, defaultExt, proposed.path(), proposed.fileName()}, fileName);
}

// The title sits in a row of its own above the axis rectangle.
QCPTextElement* TitleElement(const QCustomPlot& chart)
{
    const QCPLayoutGrid* layout = chart.plotLayout();
    // With a single row, cell (0,0) is the axis rectangle, so there is no title.
    return layout->rowCount() > 1 ? qobject_cast<QCPTextElement*>(layout->element(0, 0)) : nullptr;
}

} // namespace

void ShowChartTitle(QCustomPlot& chart, const QString& title)
{
    QCPTextElement* element = TitleElement(chart);
    if (title.isEmpty()) {
        if (element) {
            chart.plotLayout()->remove(element);
            // Simplify drops the emptied row, so the axes fill the space again and the row count
            // is back to 1.
            chart.plotLayout()->simplify();
        }
        return;
    }
    if (!element) {
        // The axis rectangle moves down to row 1, which is the layout TitleElement expects.
        chart.plotLayout()->insertRow(0);
        QFont font = chart.font();
        font.setBold(true);
        font.setPointSize(TitlePointSize);
        element = new QCPTextElement(&chart, QString(), font);
        chart.plotLayout()->addElement(0, 0, element);
    }
    element->setText(title);
    chart.replot(QCustomPlot::rpQueuedReplot);
}

QString ChartTitleText(const QCustomPlot& chart)
{
    const QCPTextElement* element = TitleElement(chart);
    return element ? element->text() : QString();
}

TChartPictureDress::TChartPictureDress(QCustomPlot& chart, const QString& title)
    : chart(chart)
    , shownTitle(ChartTitleText(chart))
    , legendShown(chart.legend->visible())
{
    // An empty title keeps whatever title the chart already shows.
    if (!title.isEmpty())
        ShowChartTitle(chart, title);
    // The series hand the chart their points as it is drawn.
    chart.replot();
    for (int i = 0; i < chart.plottableCount(); ++i) {
        QCPAbstractPlottable* plottable = chart.plottable(i);
        // A series stays in the legend only if it is named, visible and has at least one point.
        const bool shows = !plottable->name().isEmpty() && plottable->visible() && plottable->interface1D()
                        && plottable->interface1D()->dataCount() > 0;
        if (!shows && chart.legend->hasItemWithPlottable(plottable)) {
            plottable->removeFromLegend();
            // Only the series taken out here are recorded, so the destructor puts back exactly
            // these.
            leftOut << plottable;
        }
    }
    chart.legend->setVisible(chart.legend->itemCount() > 0);
}

TChartPictureDress::~TChartPictureDress()
{
    // The legend's visibility is restored after the series are re-added; an empty shownTitle
    // removes a title the dress added.
    for (QCPAbstractPlottable* plottable : std::as_const(leftOut))
        plottable->addToLegend();
    chart.legend->setVisible(legendShown);
    ShowChartTitle(chart, shownTitle);
}

bool SaveChartPicture(QCustomPlot& chart, const QString& fileName, const QString& title, QString& error)
{
    // The suffix is lowercased, so "Run.PNG" is accepted as a PNG.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension != QStringLiteral("pdf") && extension != QStringLiteral("png")) {
        error = QStringLiteral("A chart is saved as a PNG or a PDF file: name it .png or .pdf.");
        return false;
    }
    // The dress lasts until the function returns, so the file is written dressed and the chart is
    // restored afterwards.
    const TChartPictureDress dress(chart, title);
    const bool saved = extension == QStringLiteral("pdf")
                         ? chart.savePdf(fileName, PdfPageWidth, PdfPageHeight)
                         : chart.savePng(fileName, qMax(chart.width(), MinPictureWidth),
                                         qMax(chart.height(), MinPictureHeight));
    if (!saved)
        error = QStringLiteral("Cannot write file \"%1\".").arg(QDir::toNativeSeparators(fileName));
    return saved;
}

bool ExportDataTableAsCsv(const TDataLogContent& content, const QString& proposedFile, QString& fileName)
{
    if (!AskSaveFileName(QStringLiteral("CSV file (*.csv)|*.csv"), QStringLiteral("csv"), proposedFile, fileName))
        return false;
    QString error;
    if (WriteDataTableCsv(fileName, content, error))
        return true;
    ShowMessage(QStringLiteral("Exporting the data table failed: ") + error);
    return false;
}

bool SaveChartAs(QCustomPlot& chart, const QString& proposedFile, const QString& title, QString& fileName)
{
    if (!AskSaveFileName(QStringLiteral("PNG picture (*.png)|*.png|PDF document (*.pdf)|*.pdf"), QStringLiteral("png"),
                         proposedFile, fileName))
        return false;
    QString error;
    if (SaveChartPicture(chart, fileName, title, error))
        return true;
    ShowMessage(QStringLiteral("Saving the chart failed: ") + error);
    return false;
}
