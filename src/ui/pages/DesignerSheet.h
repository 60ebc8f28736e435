#pragma once

#include "engine/FlowDesigner.h"

#include <QMap>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class TContextHelp;
class TRtDoubleEdit;
class TRig;

// The Designer page: at a time of the programs, one slider and one flow
// field per selected device, and the mixture the devices would deliver
// together. Moving the time reads the programs into the controls; moving a
// slider or typing a flow changes only the design, never a device.
//
// A device's controls are named after its port ("TrackBarDesignerDynamic_"
// and "DoubleEditDynamic_" followed by the COM port); the handlers find them
// and their device by these names.
class TDesignerSheet : public QWidget {
    Q_OBJECT
public:
    // Works on the rig's selected devices, in order; follows its selection,
    // focus and time unit.
    TDesignerSheet(TContextHelp& help, const TRig& rig, QWidget* parent = nullptr);

    // The time field shows the designer time in the time unit ("h":
    // `factor` 60 minutes); the time itself stays where it is.
    void SetTimeUnit(const QString& suffix, double factor);
    // The designer time, in minutes.
    double DesignTime() const;
    QString Note() const;
    // The designed flow of every device group of a selected device, in order.
    QList<TDesignedFlow> DesignedFlows() const;

    // Rebuilds the per-device controls for the selected devices and widens
    // the time slider to the longest program; then reads the programs into
    // the controls.
    void MixMakerComponentSetup();
    // Whether the controls are those of the selected devices.
    bool ShowsSelection() const;
    // Reads every device's programmed flow at the designer time into its
    // controls, then shows the mixture. Flows set by hand that this replaces
    // are named on the page.
    void RtDoubleEditDesignMixTimeValueChanged();
    // `Caller` names the trigger, for the trace.
    void ShowNewMix(const QString& Caller);

signals:
    // The designer time, in minutes, for the graph's highlight.
    void DesignTimeChanged(double minutes);
    void ApplyClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TrackBarDesignerTimeChange();
    void RtDoubleEditDesignMixTimeKeyUp();
    // A flow the operator set on a slider or in a field.
    void FlowSetByHand(const QString& port, double flow);
    void ShowReplacedFlows(const QStringList& ports, double minutes);
    void DesignerChange(QObject* Sender);
    void RtDoubleEditDynamicKeyUp(TRtDoubleEdit* Sender);
    void AddDeviceGroup(const TDeviceInfo& device);
    void FitFlowPanel();
    QSlider* DeviceSlider(const QString& port) const;
    TRtDoubleEdit* DeviceField(const QString& port) const;
    QList<QGroupBox*> DeviceGroups() const;

    TContextHelp& help;
    const TRig& rig;
    // The selection the controls were built for.
    QStringList builtFor;
    double timeUnitFactor = 1;
    QString timeUnitSuffix = QStringLiteral("m");
    // By port: flows set by hand since the programs were last read.
    QMap<QString, double> handSetFlows;
    // The programs are being read into the controls: their moves are no
    // operator's, and the mixture is shown once at the end.
    bool readingPrograms = false;

    QGroupBox* MixDesignGroupBox = nullptr;
    QSlider* TrackBarDesignerTime = nullptr;
    TRtDoubleEdit* RtDoubleEditDesignMixTime = nullptr;
    QLabel* LabelDesignerReplaced = nullptr;
    QScrollArea* ScrollBoxFlow = nullptr;
    QWidget* FlowPanelControls = nullptr;
    QPlainTextEdit* MemoMixDesigner = nullptr;
    QLineEdit* EditNoteDesigner = nullptr;
    QPushButton* BitBtnDesignerApply = nullptr;
};
