#include "ui/widgets/CachedScrollBar.h"

#include <QCursor>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

TCachedScrollBar::TCachedScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

void TCachedScrollBar::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // As QScrollBar draws itself: every part, the one under the pointer lit,
    // sunken while pressed.
    option.subControls = QStyle::SC_All;
    if (isSliderDown()) {
        option.activeSubControls = QStyle::SC_ScrollBarSlider;
        option.state |= QStyle::State_Sunken;
    } else if (underMouse()) {
        option.activeSubControls =
            style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, mapFromGlobal(QCursor::pos()), this);
        if (QGuiApplication::mouseButtons().testFlag(Qt::LeftButton))
            option.state |= QStyle::State_Sunken;
    }
    // Everything the style draws from: the handle's place and size, which
    // ends can still move, the state and the colours.
    QByteArray key;
    QDataStream stream(&key, QIODevice::WriteOnly);
    stream << option.rect << style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this)
           << int(option.state) << int(option.activeSubControls) << int(option.subControls)
           << (value() == minimum()) << (value() == maximum()) << palette().cacheKey() << devicePixelRatioF();
    if (key != drawnKey) {
        drawn = QPixmap(size() * devicePixelRatioF());
        drawn.setDevicePixelRatio(devicePixelRatioF());
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        drawnKey = key;
    }
    QPainter(this).drawPixmap(0, 0, drawn);
}
