/*
 * Builds the Designer page and keeps its per-device sliders and flow fields in step with the rig's
 * selection and the designer time. MixMakerComponentSetup rebuilds one group per selected device
 * and then calls RtDoubleEditDesignMixTimeValueChanged, which reads each device's programmed
 * percent at the designer time into its slider and field and shows the mixture text. Operator
 * moves arrive through slider valueChanged and through key releases caught by eventFilter; they
 * are recorded in handSetFlows, which the next program read compares against and then clears.
 * While readingPrograms is set, slider moves are not taken as the operator's. Each device's
 * controls are found by an object name made of a prefix and the port.
 */
#include "ui/pages/DesignerSheet.h"

#include "base/TextHelpers.h"
#include "devices/DeviceFluidName.h"
#include "rig/Rig.h"
#include "ui/ContextHelp.h"
#include "ui/Icons.h"
#include "ui/Named.h"
#include "ui/widgets/RtDoubleEdit.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

// Debug messages from ShowNewMix are off by default, because the category's threshold is warnings.
Q_LOGGING_CATEGORY(lcDesigner, "Designer", QtWarningMsg)

namespace {

// DesignerChange takes the port as the second '_'-separated section of a control's name, while
// DesignedFlows and RtDoubleEditDynamicKeyUp take everything after FieldPrefix.
const QString SliderPrefix = QStringLiteral("TrackBarDesignerDynamic_");
const QString FieldPrefix = QStringLiteral("DoubleEditDynamic_");

// Each device group has this fixed height, so FitFlowPanel's height grows by 50 per device.
constexpr int GroupHeight = 50;
constexpr int FieldRightSpace = 15;
constexpr int FieldWidth = 45;
constexpr int PanelBottomSpace = 15;
// This width is given to the vertical scroll bar and taken off the panel's width in FitFlowPanel,
// so the panel fits beside the bar with horizontal scrolling off.
constexpr int ScrollBarWidth = 10;
// A device slider runs in whole percent of the device's full scale.
constexpr int DevicePercentMaximum = 100;
// The time in a message, as far as it tells the operator anything.
constexpr int ShownTimeDigits = 6;

} // namespace

TDesignerSheet::TDesignerSheet(TContextHelp& help, const TRig& rig, QWidget* parent)
    : QWidget(parent)
    , help(help)
    , rig(rig)
{
    connect(&rig, &TRig::TimeUnitChanged, this, &TDesignerSheet::SetTimeUnit);
    // A newly focused device, or a selection the controls do not show, is
    // worked on from the programs as they stand.
    connect(&rig, &TRig::FocusedDeviceChanged, this, [this](const QString& port) {
        // An empty port means no device has focus, and nothing is rebuilt.
        if (!port.isEmpty())
            MixMakerComponentSetup();
    });
    connect(&rig, &TRig::SelectionChanged, this, [this] {
        // The controls are rebuilt only when they were built for another selection, since a
        // rebuild reads the programs again and forgets the flows set by hand.
        if (!this->rig.FocusedPort().isEmpty() && !ShowsSelection())
            MixMakerComponentSetup();
    });
    setObjectName(QStringLiteral("TabSheet1"));

    MixDesignGroupBox = Named(new QGroupBox(QStringLiteral("Time")), "MixDesignGroupBox");
    TrackBarDesignerTime = Named(new QSlider(Qt::Horizontal), "TrackBarDesignerTime");
    // The slider counts tenths of a minute (TrackBarDesignerTimeChange divides by 10), so 0 to 10
    // covers one minute until MixMakerComponentSetup widens it.
    TrackBarDesignerTime->setRange(0, 10);
    TrackBarDesignerTime->setSingleStep(10);
    TrackBarDesignerTime->setPageStep(10);
    RtDoubleEditDesignMixTime = Named(new TRtDoubleEdit, "RtDoubleEditDesignMixTime");
    RtDoubleEditDesignMixTime->setFixedWidth(80);
    // Key releases in the time field reach eventFilter, which passes them to
    // RtDoubleEditDesignMixTimeKeyUp.
    RtDoubleEditDesignMixTime->installEventFilter(this);
    auto* timeLayout = new QHBoxLayout(MixDesignGroupBox);
    timeLayout->addWidget(TrackBarDesignerTime, 1);
    timeLayout->addWidget(RtDoubleEditDesignMixTime);
    LabelDesignerReplaced = Named(new QLabel, "LabelDesignerReplaced");
    LabelDesignerReplaced->setWordWrap(true);

    FlowPanelControls = Named(new QWidget, "FlowPanelControls");
    FlowPanelControls->setBackgroundRole(QPalette::Base);
    auto* panelLayout = new QVBoxLayout(FlowPanelControls);
    panelLayout->setContentsMargins(0, 0, 0, PanelBottomSpace);
    panelLayout->setSpacing(0);
    ScrollBoxFlow = Named(new QScrollArea, "ScrollBoxFlow");
    ScrollBoxFlow->setFrameShape(QFrame::NoFrame);
    ScrollBoxFlow->setBackgroundRole(QPalette::Base);
    ScrollBoxFlow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxFlow->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ScrollBoxFlow->verticalScrollBar()->setFixedWidth(ScrollBarWidth);
    // The panel is as tall as its groups: below it the pointer is over the
    // scroll box itself.
    ScrollBoxFlow->setWidgetResizable(false);
    ScrollBoxFlow->setWidget(FlowPanelControls);
    // Resizes of the scroll box reach eventFilter, which refits the panel's width.
    ScrollBoxFlow->installEventFilter(this);

    // This text stays in the memo until ShowNewMix first finds groups and a selection.
    MemoMixDesigner = Named(new QPlainTextEdit(QStringLiteral("MemoMixResult")), "MemoMixDesigner");
    MemoMixDesigner->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MemoMixDesigner->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoMixDesigner->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    EditNoteDesigner = Named(new QLineEdit, "EditNoteDesigner");
    BitBtnDesignerApply =
        Named(new QPushButton(TarvoIcon(QStringLiteral("checkmark")), QStringLiteral("Apply to device(s)")),
              "BitBtnDesignerApply");
    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(Named(new QLabel(QStringLiteral("Note")), "LabelNoteDesigner"));
    applyRow->addWidget(EditNoteDesigner, 1);
    applyRow->addWidget(BitBtnDesignerApply);

    auto* left = new QVBoxLayout;
    left->addWidget(MixDesignGroupBox);
    left->addWidget(LabelDesignerReplaced);
    left->addWidget(Named(new QLabel(QStringLiteral("Device flows")), "Label10"));
    left->addWidget(ScrollBoxFlow, 1);
    left->addLayout(applyRow);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(MemoMixDesigner, 1);

    connect(TrackBarDesignerTime, &QSlider::valueChanged, this, &TDesignerSheet::TrackBarDesignerTimeChange);
    connect(RtDoubleEditDesignMixTime, &TRtDoubleEdit::ValueChanged, this,
            &TDesignerSheet::RtDoubleEditDesignMixTimeValueChanged);
    connect(BitBtnDesignerApply, &QPushButton::clicked, this, &TDesignerSheet::ApplyClicked);
}

void TDesignerSheet::SetTimeUnit(const QString& suffix, double factor)
{
    // The time is read in minutes with the old factor before the factor changes: 2 shown with
    // factor 60 is 120 minutes, which becomes 120 with factor 1.
    const double minutes = DesignTime();
    timeUnitFactor = factor;
    timeUnitSuffix = suffix;
    MixDesignGroupBox->setTitle(QStringLiteral("Time, ") + suffix);
    // The same time in other words: the programs need not be read again.
    const QSignalBlocker sameTime(RtDoubleEditDesignMixTime);
    RtDoubleEditDesignMixTime->SetValue(minutes / factor);
}

double TDesignerSheet::DesignTime() const
{
    // The field's value is converted to minutes with the current time-unit factor.
    return DesignerMinutes(RtDoubleEditDesignMixTime->Value(), timeUnitFactor);
}

QString TDesignerSheet::Note() const
{
    return EditNoteDesigner->text();
}

QList<QGroupBox*> TDesignerSheet::DeviceGroups() const
{
    // Only direct children are returned; the groups qualify because adding them to the panel's
    // layout reparents them to the panel.
    return FlowPanelControls->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
}

QSlider* TDesignerSheet::DeviceSlider(const QString& port) const
{
    return ScrollBoxFlow->findChild<QSlider*>(SliderPrefix + port);
}

TRtDoubleEdit* TDesignerSheet::DeviceField(const QString& port) const
{
    return ScrollBoxFlow->findChild<TRtDoubleEdit*>(FieldPrefix + port);
}

QList<TDesignedFlow> TDesignerSheet::DesignedFlows() const
{
    const QStringList selected = rig.SelectedPorts();
    QList<TDesignedFlow> flows;
    for (QGroupBox* group : DeviceGroups()) {
        auto* field = group->findChild<TRtDoubleEdit*>();
        // A group without a field named by FieldPrefix is skipped.
        if (!field || !field->objectName().startsWith(FieldPrefix))
            continue;
        const QString port = field->objectName().mid(FieldPrefix.size());
        // Flows come in group order, which is build order, and only for ports still selected.
        if (selected.contains(port))
            flows.append({port, field->Value()});
    }
    return flows;
}

void TDesignerSheet::MixMakerComponentSetup()
{
    // Repaints are held back while the groups are deleted and added, then resumed once the panel
    // is refitted.
    ScrollBoxFlow->setUpdatesEnabled(false);
    // Deleted at once: the handlers look the controls up by name right after.
    qDeleteAll(DeviceGroups());
    double longestProgram = 0;
    // ShowsSelection compares the rig's selection against this list.
    builtFor = rig.SelectedPorts();
    for (const QString& port : std::as_const(builtFor)) {
        TDeviceInfo device;
        // A port the rig cannot give a device for gets no group and does not count toward the
        // longest program.
        if (!rig.Device(port, device))
            continue;
        longestProgram = qMax(longestProgram, ProgramEndTime(device.SegmentProgram));
        AddDeviceGroup(device);
    }
    FitFlowPanel();
    ScrollBoxFlow->setUpdatesEnabled(true);
    // With no program time, as when nothing is selected, the slider keeps its maximum and steps.
    if (longestProgram != 0) {
        TrackBarDesignerTime->setMaximum(DesignerTimeSliderMaximum(longestProgram));
        // A single step becomes a tenth of a minute and a page step one minute.
        TrackBarDesignerTime->setSingleStep(1);
        TrackBarDesignerTime->setPageStep(10);
    }
    RtDoubleEditDesignMixTimeValueChanged();
}

bool TDesignerSheet::ShowsSelection() const
{
    return builtFor == rig.SelectedPorts();
}

void TDesignerSheet::AddDeviceGroup(const TDeviceInfo& device)
{
    auto* group = new QGroupBox(device.COMPort + QStringLiteral(" - ") + DeviceFluidName(device) + QStringLiteral(" - ")
                                + device.FlowUnitUser.Name);
    group->setObjectName(QStringLiteral("GroupBoxDesignerDynamic_") + device.COMPort);
    group->setFixedHeight(GroupHeight);

    auto* slider = new QSlider(Qt::Horizontal, group);
    slider->setObjectName(SliderPrefix + device.COMPort);
    slider->setRange(0, DevicePercentMaximum);
    slider->setTickPosition(QSlider::TicksBelow);
    // The slider itself is handed to DesignerChange as Sender, which reads the port from its name.
    connect(slider, &QSlider::valueChanged, this, [this, slider] { DesignerChange(slider); });

    auto* field = new TRtDoubleEdit(group);
    field->setObjectName(FieldPrefix + device.COMPort);
    field->setFixedWidth(FieldWidth);
    field->SetMinValue(0);
    // The field holds a flow up to the device's full scale, while the slider holds the same flow
    // in percent.
    field->SetMaxValue(DesignerFullScale(device));
    field->installEventFilter(this);
    help.Attach(field);

    // The group box keeps the room for its caption above the controls.
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, FieldRightSpace, 0);
    layout->addWidget(slider, 1);
    layout->addWidget(field);

    FlowPanelControls->layout()->addWidget(group);
    // Shown now, not when the event loop gets to it: the panel's height
    // counts only visible groups.
    group->show();
}

void TDesignerSheet::FitFlowPanel()
{
    // The height comes from the layout's size hint: with spacing 0, three groups and the bottom
    // margin make about 3 × 50 + 15 = 165.
    FlowPanelControls->resize(ScrollBoxFlow->width() - ScrollBarWidth, FlowPanelControls->layout()->sizeHint().height());
}

bool TDesignerSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ScrollBoxFlow && event->type() == QEvent::Resize)
        FitFlowPanel();
    if (event->type() == QEvent::KeyRelease) {
        // The time field is also a TRtDoubleEdit, so it must be tested first or it would be
        // handled as a device field.
        if (watched == RtDoubleEditDesignMixTime)
            RtDoubleEditDesignMixTimeKeyUp();
        else if (auto* field = qobject_cast<TRtDoubleEdit*>(watched))
            RtDoubleEditDynamicKeyUp(field);
    }
    // The base class's result is returned, so no watched event is swallowed here.
    return QWidget::eventFilter(watched, event);
}

void TDesignerSheet::TrackBarDesignerTimeChange()
{
    // While the time field has focus, slider moves do not overwrite what is typed; slider position
    // 25 with factor 60 shows 2.5 / 60 ≈ 0.0417.
    if (!RtDoubleEditDesignMixTime->hasFocus())
        RtDoubleEditDesignMixTime->SetValue(TrackBarDesignerTime->value() / 10.0 / timeUnitFactor);
}

void TDesignerSheet::RtDoubleEditDesignMixTimeKeyUp()
{
    RtDoubleEditDesignMixTime->TakeTypedValue();
    const double minutes = DesignTime();
    // The slider maximum is in tenths of a minute, so a typed time beyond it widens the slider
    // first.
    if (minutes > TrackBarDesignerTime->maximum() / 10.0)
        TrackBarDesignerTime->setMaximum(DesignerTimeSliderMaximum(minutes));
    TrackBarDesignerTime->setValue(DesignerTimeSliderPosition(minutes));
}

void TDesignerSheet::RtDoubleEditDesignMixTimeValueChanged()
{
    const double minutes = DesignTime();
    emit DesignTimeChanged(minutes);
    QStringList replaced;
    // Slider moves made below reach DesignerChange, which returns early while this is set, leaving
    // hand-set flows and the mixture alone.
    readingPrograms = true;
    for (const QString& port : rig.SelectedPorts()) {
        TDeviceInfo device;
        QSlider* slider = DeviceSlider(port);
        TRtDoubleEdit* field = DeviceField(port);
        // Ports selected since the controls were built have no slider or field and are skipped.
        if (!rig.Device(port, device) || !slider || !field)
            continue;
        const double percent = DesignerProgrammedPercent(device, minutes);
        // The slider gets the percent rounded half to even: 12.5 gives 12, 13.5 gives 14.
        slider->setValue(int(RoundHalfEven(percent)));
        // The field gets that percent of full scale: 40 percent of 50 gives 20.
        field->SetValue(percent / 100 * DesignerFullScale(device));
        // A flow set by hand is named as replaced only when the field now holds a different value,
        // compared exactly.
        if (handSetFlows.contains(port) && handSetFlows.value(port) != field->Value())
            replaced << port;
    }
    readingPrograms = false;
    // The map is cleared on every read, so only flows set since the last read are ever compared.
    handSetFlows.clear();
    ShowReplacedFlows(replaced, minutes);
    ShowNewMix(QStringLiteral("RtDoubleEditDesignMixTimeValueChanged"));
}

void TDesignerSheet::FlowSetByHand(const QString& port, double flow)
{
    // A later flow for the same port replaces the earlier one.
    handSetFlows.insert(port, flow);
    LabelDesignerReplaced->clear();
}

void TDesignerSheet::ShowReplacedFlows(const QStringList& ports, double minutes)
{
    if (ports.isEmpty()) {
        LabelDesignerReplaced->clear();
        return;
    }
    // The time is shown in the current unit, rounded to six significant digits.
    LabelDesignerReplaced->setText(QStringLiteral("Flows set by hand replaced by the programmed flows at %1 %2: %3")
                                       .arg(FloatToStr(RoundSignificant(minutes / timeUnitFactor, ShownTimeDigits)),
                                            timeUnitSuffix, ports.join(QStringLiteral(", "))));
}

void TDesignerSheet::DesignerChange(QObject* Sender)
{
    if (!Sender)
        return;
    const QString port = Sender->objectName().section(QLatin1Char('_'), 1, 1);
    TDeviceInfo device;
    if (port.isEmpty() || !rig.Device(port, device))
        return;
    const double fullScale = DesignerFullScale(device);
    if (auto* slider = qobject_cast<QSlider*>(Sender)) {
        TRtDoubleEdit* field = DeviceField(port);
        // The field follows the slider unless the field has focus and the slider does not, so a
        // slider move caused by typing leaves the typed flow alone.
        if (field && (slider->hasFocus() || !field->hasFocus()))
            field->SetValue(DesignedFlowFromSlider(fullScale, slider->value(), slider->maximum()));
        // Slider moves made by reading the programs are summed up once at
        // the end of it.
        if (readingPrograms)
            return;
        // Any slider move outside a program read records the field's flow as set by hand, even
        // when the move came from typing in the field.
        if (field)
            FlowSetByHand(port, field->Value());
        ShowNewMix(QStringLiteral("DesignerChange"));
    } else if (auto* field = qobject_cast<TRtDoubleEdit*>(Sender)) {
        QSlider* slider = DeviceSlider(port);
        // The slider follows the field only while the field has focus and the full scale is
        // positive.
        if (slider && field->hasFocus() && fullScale > 0)
            slider->setValue(DesignerSliderFromFlow(field->Value(), fullScale, slider->maximum()));
    }
}

void TDesignerSheet::RtDoubleEditDynamicKeyUp(TRtDoubleEdit* Sender)
{
    const double before = Sender->Value();
    Sender->TakeTypedValue();
    const double flow = Sender->Value();
    // The field takes the snapped flow only when snapping changed it.
    const double snapped = SnappedDesignedFlow(flow, Sender->MaxValue());
    if (snapped != flow)
        Sender->SetValue(snapped);
    // A key that changes nothing (Tab into the field) sets no flow.
    if (Sender->Value() != before)
        FlowSetByHand(Sender->objectName().mid(FieldPrefix.size()), Sender->Value());
    // Moving the slider here fires its own handler, which also records the flow and shows the
    // mixture.
    DesignerChange(Sender);
    ShowNewMix(QStringLiteral("RtDoubleEditDynamicKeyUp"));
}

void TDesignerSheet::ShowNewMix(const QString& Caller)
{
    qCDebug(lcDesigner).noquote() << "ShowNewMix from" << Caller;
    // With no groups or no selection the memo keeps its previous text.
    if (DeviceGroups().isEmpty() || rig.SelectedPorts().isEmpty())
        return;
    MemoMixDesigner->setPlainText(DesignedMixtureText(DesignedFlows()));
}
