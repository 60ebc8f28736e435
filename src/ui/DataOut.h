#pragma once

#include <QList>
#include <QString>

class QCPAbstractPlottable;
class QCustomPlot;
struct TDataLogContent;

// Puts `title` above the chart's axes, in place of one put there before;
// an empty title takes it away.
void ShowChartTitle(QCustomPlot& chart, const QString& title);
QString ChartTitleText(const QCustomPlot& chart);

// While it lives, the chart is dressed as its picture is: `title` above the
// axes and a legend of the series that have a name and points to show. The
// chart is as it was once it ends.
class TChartPictureDress {
public:
    TChartPictureDress(QCustomPlot& chart, const QString& title);
    ~TChartPictureDress();
    TChartPictureDress(const TChartPictureDress&) = delete;
    TChartPictureDress& operator=(const TChartPictureDress&) = delete;

private:
    QCustomPlot& chart;
    QString shownTitle;
    bool legendShown;
    QList<QCPAbstractPlottable*> leftOut;
};

// The chart as a picture, dressed with `title` and a legend: for a ".pdf"
// name one A4 page in landscape, for a ".png" one the chart's size on screen
// but at least 960 x 600 pixels, so the title and the legend leave room for
// the curves. Any other name is refused with the reason in `error`.
bool SaveChartPicture(QCustomPlot& chart, const QString& fileName, const QString& title, QString& error);

// The File menu's exports, shared by the main window and the window of a
// reopened log: ask for a file (proposing `proposedFile`), write it, show a
// failure in a message box. True with the file in `fileName` when written.
bool ExportDataTableAsCsv(const TDataLogContent& content, const QString& proposedFile, QString& fileName);
bool SaveChartAs(QCustomPlot& chart, const QString& proposedFile, const QString& title, QString& fileName);
