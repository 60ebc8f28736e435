#pragma once

#include <QPixmap>
#include <QScrollBar>

// A scroll bar that draws itself again only when what it shows changes. A
// long table grows by a line every few seconds: its range changes each time
// while the handle, a pixel tall, mostly stays where it was, and the style's
// gradients cost more than everything else a new line does.
class TCachedScrollBar : public QScrollBar {
public:
    explicit TCachedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap drawn;
    QByteArray drawnKey;
};
