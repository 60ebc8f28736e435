/*
 * Starts the virtual rig on port names and checks what it serves. Names are consecutive from the
 * first port, and each resolves to its device path. All of them are removed again on Stop, or when
 * a start fails partway. The last test runs the startup sequence and the known-device lookup,
 * asking each simulated MFC for its identification over a serial port. This shows that a later
 * device search can match the defaults.
 */
#include "sim/VirtualRig.h"

#include "devices/DeviceRegistry.h"
#include "app/Startup.h"
#include "serial/PortFolder.h"
#include "serial/SerialPort.h"
#include "sim/SimOptions.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Matches the command line's own defaults: first port 6, the prototype instruments and no fault.
SimOptions Prototype(int firstPort = 6)
{
    return SimOptions{firstPort, PrototypeInstruments(), LineFault::None};
}

QStringList PortNames(const VirtualRig& rig)
{
    QStringList names;
    for (const VirtualRig::Served& instrument : rig.Instruments())
        names.append(instrument.portName);
    return names;
}

} // namespace

class VirtualRigTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(VirtualRigTest, ServesTheInstrumentsUnderConsecutiveNamesUntilStopped)
{
    VirtualRig rig;
    QString error;
    // On failure Start fills error, which is printed to show the cause.
    ASSERT_TRUE(rig.Start(Prototype(), error)) << error.toStdString();

    EXPECT_EQ(PortNames(rig), (QStringList{"COM6", "COM7", "COM8"}));
    EXPECT_EQ(VirtualPortNames().size(), 3);
    for (const VirtualRig::Served& instrument : rig.Instruments())
        EXPECT_EQ(ResolvePortName(instrument.portName), instrument.devicePath);

    // Stop removes every virtual name and empties the served list.
    rig.Stop();
    EXPECT_EQ(VirtualPortNames(), QStringList());
    EXPECT_TRUE(rig.Instruments().isEmpty());
}

TEST_F(VirtualRigTest, TakenNameRefusesTheRigAndKeepsTheOwner)
{
    VirtualRig owner;
    QString error;
    ASSERT_TRUE(owner.Start(Prototype(), error));

    // COM4 and COM5 start before COM6 is found taken; they must go again.
    VirtualRig late;
    // First port 4 asks for COM4, COM5 and COM6, and the clash on the third refuses the whole
    // start.
    EXPECT_FALSE(late.Start(Prototype(4), error));
    EXPECT_TRUE(error.contains(QLatin1String("COM6 is already taken"))) << error.toStdString();
    EXPECT_TRUE(late.Instruments().isEmpty());
    // Sorted because order is not the point: only the owner's three names remain, so COM4 and COM5
    // were taken down again.
    QStringList names = VirtualPortNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"COM6", "COM7", "COM8"}));
    // The owner's first name still resolves to its own device after the failed start.
    EXPECT_EQ(ResolvePortName(QStringLiteral("COM6")), owner.Instruments().first().devicePath);
}

// A later device search must find the default instruments in the known-device
// table: an MFC by its identification line, a pump by the number it keeps.
TEST_F(VirtualRigTest, DefaultInstrumentsAreThePrototypeRowsOfTheKnownDevices)
{
    RunStartupSequence();
    VirtualRig rig;
    QString error;
    ASSERT_TRUE(rig.Start(Prototype(), error)) << error.toStdString();

    const QList<SimInstrument> instruments = PrototypeInstruments();
    for (qsizetype i = 0; i < instruments.size(); ++i) {
        const SimInstrument& instrument = instruments.at(i);
        const QString portName = rig.Instruments().at(i).portName;
        SCOPED_TRACE(portName.toStdString());
        QString identification = instrument.serial;
        if (instrument.kind == SimInstrument::Kind::MFC) {
            TSerialPort port;
            port.SetPort(portName);
            port.SetBaudRate(19200);
            // The query goes out at 19200 baud, and the test requires an empty Status; the reply's
            // Response text is then what the table is searched by.
            const TSerialResponse reply = port.Send2("A??M5\r", true);
            ASSERT_EQ(reply.Status, QString());
            identification = reply.Response;
        }
        TDeviceInfo row;
        ASSERT_TRUE(FindKnownDevice(identification, row)) << identification.toStdString();
        EXPECT_EQ(row.NameRole, QStringLiteral("Prototype"));
        EXPECT_EQ(DosesGas(row.DevType), instrument.kind == SimInstrument::Kind::MFC);
        if (instrument.kind == SimInstrument::Kind::MFC) {
            // The table keeps full scale in SCCM, so an MFC given 2.5 slpm must show 2500.
            EXPECT_DOUBLE_EQ(row.FlowUnitDevice.pGasFlowMax, instrument.fullScale_slpm * 1000); // SCCM
        }
    }
}
