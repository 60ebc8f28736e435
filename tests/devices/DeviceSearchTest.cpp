/*
 * Tests SearchPorts against simulated instruments. A Bench serves virtual MFCs, pumps and scripted
 * instruments on consecutive COM names, and a recording view keeps every logged message and every
 * found device. The parameterised cases pair a bench layout with the devices expected and with the
 * report logged for the first port when nothing was found there. The other tests check the order
 * of the log, that all ports are probed together yet reported in port order, that a stop request
 * ends the search, that a locked port gets nothing sent, that a busy pump is stopped and found,
 * and that AddFoundDevice keeps one registry entry per port.
 */
#include "devices/DeviceSearch.h"

#include "app/Startup.h"
#include "base/MainThreadWait.h"
#include "devices/DeviceRegistry.h"
#include "serial/PortLock.h"
#include "sim/ScriptedInstrument.h"
#include "sim/VirtualMFC.h"
#include "sim/VirtualPump.h"
#include "support/TempFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Keeps each MM message in Lines and each found device in Found, so a test can compare the whole
// log and the whole result list with one expectation.
class RecordingSearchView final : public TDeviceSearchView {
public:
    void MM(const QString& message) override { Lines.append(message); }
    void DeviceFound(const QString& port, const TDeviceInfo& known) override
    {
        // Joins port, type name and NameRole with single spaces, giving strings such as "COM1
        // MFC-A Prototype" as they appear in Cases.
        Found.append(port + QLatin1Char(' ') + DeviceTypeName(known.DevType) + QLatin1Char(' ') + known.NameRole);
    }

    QStringList Lines;
    QStringList Found;
};

// Instruments served on COM1, COM2, ... for one search.
class Bench {
public:
    // Starts the instrument and registers it under the next free COM name, then hands ownership to
    // lines. The returned reference stays usable because the unique_ptr keeps the object at its
    // heap address.
    template <typename Instrument>
    Instrument& Add(std::unique_ptr<Instrument> instrument)
    {
        // The reference is taken before the move, because the unique_ptr is empty after std::move.
        Instrument& added = *instrument;
        EXPECT_TRUE(added.Start());
        // The name uses the size before push_back, so the first instrument gets COM1. With two
        // already added, the next one registers as COM3.
        EXPECT_TRUE(added.Register(QStringLiteral("COM%1").arg(lines.size() + 1)));
        lines.push_back(std::move(instrument));
        return added;
    }

    VirtualMFC& MFC(const QString& serial, LineFault fault = LineFault::None)
    {
        auto mfc = std::make_unique<VirtualMFC>();
        mfc->SetSerialNumber(serial);
        mfc->SetFault(fault);
        return Add(std::move(mfc));
    }

    VirtualPump& Pump(const QString& serial)
    {
        auto pump = std::make_unique<VirtualPump>(serial);
        pump->SetInitDurationMS(200);
        return Add(std::move(pump));
    }

    // A pump that identifies itself but whose stored strings read back as
    // no number at all.
    ScriptedInstrument& PumpWithoutSerial()
    {
        auto pump = std::make_unique<ScriptedInstrument>(VirtualPump::BaudRate);
        pump->SetDefaultReply("/0`\x03\r\n");
        pump->SetReply("/1?22", "/0`255\x03\r\n");
        pump->SetReply("/1?", "/0`xyz\x03\r\n");
        return Add(std::move(pump));
    }

    // Rebuilds the same names Add registered, COM1 to COMn in order. An empty bench gives an empty
    // list.
    QStringList Ports() const
    {
        QStringList ports;
        for (size_t i = 1; i <= lines.size(); ++i)
            ports << QStringLiteral("COM%1").arg(i);
        return ports;
    }

    // Entry i serves COM(i+1). ProbesEveryPortAtOnceAndReportsInPortOrder reads the entries from
    // index 1 to look only at the ports after COM1.
    std::vector<std::unique_ptr<VirtualLine>> lines;
};

class DeviceSearchTest : public ::testing::Test {
protected:
    // Runs before every test. The members, including the port folder, are already constructed by
    // then.
    void SetUp() override { RunStartupSequence(); }

    TempFolder folder; // the port folder of the bench
    Bench bench;
    RecordingSearchView view;
};

// One row of the table: name is the test name and what PrintTo prints, serve lays out the bench,
// found is the expected Found list, and reportLines is compared line by line with the first
// report.
struct SearchCase {
    const char* name;
    std::function<void(Bench&)> serve;
    QStringList found;
    // The report logged for the first port, when nothing was found there.
    QStringList reportLines;
};

// Lets gtest print a failing row by its name instead of its raw bytes.
void PrintTo(const SearchCase& row, std::ostream* os)
{
    *os << row.name;
}

class SearchCases : public DeviceSearchTest, public ::testing::WithParamInterface<SearchCase> {};

// An empty reportLines means no "No valid MFC or Pump on port" line is logged, so FirstReport
// returns an empty list and the size check passes.
const SearchCase Cases[] = {
    {"KnownMFC", [](Bench& b) { b.MFC(QStringLiteral("432389")); }, {QStringLiteral("COM1 MFC-A Prototype")}, {}},
    {"KnownPump", [](Bench& b) { b.Pump(QStringLiteral("2020465")); }, {QStringLiteral("COM1 Pump Prototype")}, {}},
    {"UnknownMFCAndNoPump",
     [](Bench& b) { b.MFC(QStringLiteral("521641")); },
     {},
     {QString(), QStringLiteral("  Details for MFC search"), QStringLiteral("    Query port:COM1"),
      QStringLiteral("    Port COM1 was opened, command sent"),
      QStringLiteral("    Response  : *A  M05 Serial Number 521641*"), QStringLiteral("    Status    : *"),
      QStringLiteral("    => Invalid serial number for MFC"), QString(), QStringLiteral("  Details for Pump search"),
      QStringLiteral("    Query port:COM1"), QStringLiteral("    => No pump on port"), QString()}},
    {"SilentPort",
     [](Bench& b) { b.MFC(QStringLiteral("432389"), LineFault::Silent); },
     {},
     {QString(), QStringLiteral("  Details for MFC search"), QStringLiteral("    Query port:COM1"),
      QStringLiteral("    => Failed to communicate"), QString(), QStringLiteral("  Details for Pump search"),
      QStringLiteral("    Query port:COM1"), QStringLiteral("    => No pump on port"), QString()}},
    // The search goes on past such a pump and finds the controller after it.
    {"PumpWithoutReadableSerial",
     [](Bench& b) {
         // The scripted pump takes COM1, so the MFC lands on COM2, and COM2 is the only port
         // found.
         b.PumpWithoutSerial();
         b.MFC(QStringLiteral("432390"));
     },
     {QStringLiteral("COM2 MFC-B Prototype")},
     {QString(), QStringLiteral("  Details for MFC search"), QStringLiteral("    Query port:COM1"),
      QStringLiteral("    => Failed to communicate"), QString(), QStringLiteral("  Details for Pump search"),
      QStringLiteral("    Query port:COM1"), QStringLiteral("    => Pump found but wrong serial"),
      QStringLiteral("    => Pump serial:unreadable"), QString()}},
    {"PumpWithUnknownSerial",
     [](Bench& b) { b.Pump(QStringLiteral("1234567")); },
     {},
     {QString(), QStringLiteral("  Details for MFC search"), QStringLiteral("    Query port:COM1"),
      QStringLiteral("    => Failed to communicate"), QString(), QStringLiteral("  Details for Pump search"),
      QStringLiteral("    Query port:COM1"), QStringLiteral("    => Pump found but wrong serial"),
      QStringLiteral("    => Pump serial:1234567"), QString()}},
};

// Lines of the first port's report as logged. An expected line ending in "*"
// is the start of the logged one.
QStringList FirstReport(const QStringList& logged)
{
    // The report is the message logged right after the marker line, held as one string with CRLF
    // line breaks. Because every expected list begins and ends with an empty string, the report
    // begins and ends with "\r\n". indexOf returns the first match, which is the first port
    // without a device.
    const int at = int(logged.indexOf(QStringLiteral("No valid MFC or Pump on port")));
    return at < 0 ? QStringList() : logged.at(at + 1).split(QStringLiteral("\r\n"));
}

TEST_P(SearchCases, ReportsEachPortAsDescribed)
{
    GetParam().serve(bench);
    // SearchPorts has returned by the next line, so both Found and Lines are complete when they
    // are checked.
    SearchPorts(bench.Ports(), view);

    EXPECT_EQ(view.Found, GetParam().found);
    const QStringList report = FirstReport(view.Lines);
    // The size is asserted first so the loop below never indexes past either list. On failure the
    // whole log is printed.
    ASSERT_EQ(report.size(), GetParam().reportLines.size()) << view.Lines.join('\n').toStdString();
    for (int i = 0; i < report.size(); ++i) {
        const QString& expected = GetParam().reportLines.at(i);
        // An expected line ending in '*' is a prefix test. For example, "    Status    : *"
        // matches any status text, since chopped(1) drops the '*'.
        const bool matches = expected.endsWith(QLatin1Char('*')) ? report.at(i).startsWith(expected.chopped(1))
                                                                 : report.at(i) == expected;
        EXPECT_TRUE(matches) << i << ": " << report.at(i).toStdString();
    }
}

// The generator names each instance after its row, for example Ports/SearchCases.KnownMFC.
INSTANTIATE_TEST_SUITE_P(Ports, SearchCases, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSearchTest, LogsEachPortInOrder)
{
    bench.MFC(QStringLiteral("432389"));
    SearchPorts(bench.Ports(), view);
    // With a valid MFC on the only port, the log is exactly these four lines: no pump probe is
    // logged and no report.
    EXPECT_EQ(view.Lines, (QStringList{QStringLiteral("Found ports: COM1"), QStringLiteral("Scanning port: COM1"),
                                       QStringLiteral("...for MFC"), QStringLiteral("Valid MFC found!!!")}));
}

// Lines of the log from each port's "Scanning port:" line to the next one's.
QList<QStringList> LinesByPort(const QStringList& logged)
{
    // Lines before the first "Scanning port: " line, such as "Found ports: ...", are dropped
    // because ports is still empty at that point.
    QList<QStringList> ports;
    for (const QString& line : logged) {
        if (line.startsWith(QStringLiteral("Scanning port: ")))
            ports.append(QStringList());
        if (!ports.isEmpty())
            ports.last().append(line);
    }
    return ports;
}

// Every port is probed at once: by the time the first port's report is in,
// every port after it has been asked already, and yet the log tells port by
// port, in port order, each port's lines together.
TEST_F(DeviceSearchTest, ProbesEveryPortAtOnceAndReportsInPortOrder)
{
    // The layout is COM1 silent, COM2 a working MFC, COM3 slow, COM4 silent and COM5 a pump, so
    // only COM2 and COM5 can be found.
    bench.MFC(QStringLiteral("432389"), LineFault::Silent);
    bench.MFC(QStringLiteral("432389"));
    bench.MFC(QStringLiteral("432389"), LineFault::Slow);
    bench.MFC(QStringLiteral("432389"), LineFault::Silent);
    bench.Pump(QStringLiteral("2020465"));
    class OverlapView final : public TDeviceSearchView {
    public:
        explicit OverlapView(RecordingSearchView& recorded, const Bench& bench)
            : recorded(recorded)
            , bench(bench)
        {
        }
        void MM(const QString& message) override
        {
            // This is recorded only once, at the first report, which belongs to COM1. It counts
            // how many of the lines after COM1 have already received something.
            if (message == QStringLiteral("No valid MFC or Pump on port") && askedWhenFirstReported < 0) {
                // Starting at begin() + 1 skips COM1. All four later ports having been asked gives
                // the 4 expected below.
                askedWhenFirstReported = int(std::count_if(bench.lines.cbegin() + 1, bench.lines.cend(),
                                                           [](const auto& line) { return !line->ReceivedLines().isEmpty(); }));
            }
            recorded.MM(message);
        }
        void DeviceFound(const QString& port, const TDeviceInfo& known) override { recorded.DeviceFound(port, known); }

        int askedWhenFirstReported = -1;

    private:
        RecordingSearchView& recorded;
        const Bench& bench;
    } overlap(view, bench);

    // The return value is the number of devices found: COM2 and COM5.
    EXPECT_EQ(SearchPorts(bench.Ports(), overlap), 2);
    EXPECT_EQ(overlap.askedWhenFirstReported, 4) << "the ports after COM1 were asked while COM1 was probed";
    EXPECT_EQ(view.Found, (QStringList{QStringLiteral("COM2 MFC-A Prototype"), QStringLiteral("COM5 Pump Prototype")}));
    const QList<QStringList> ports = LinesByPort(view.Lines);
    ASSERT_EQ(ports.size(), 5) << view.Lines.join('\n').toStdString();
    const QStringList nothing{QStringLiteral("...for MFC"), QStringLiteral("...for Pump"),
                              QStringLiteral("No valid MFC or Pump on port")};
    const QList<QStringList> expected{
        nothing,
        {QStringLiteral("...for MFC"), QStringLiteral("Valid MFC found!!!")},
        nothing,
        nothing,
        {QStringLiteral("...for MFC"), QStringLiteral("...for Pump"), QStringLiteral("Pump found!!!")},
    };
    for (int i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ports.at(i).first(), QStringLiteral("Scanning port: COM%1").arg(i + 1));
        // A port where nothing was found ends with its report, a section per probe.
        const QStringList said = ports.at(i).mid(1, expected.at(i).size());
        EXPECT_EQ(said, expected.at(i));
        if (expected.at(i) == nothing) {
            // A port with nothing found has its "Scanning port:" line, the three expected lines
            // and the report message: 3 + 2 = 5.
            ASSERT_EQ(ports.at(i).size(), nothing.size() + 2);
            // The report has one section for the MFC probe and one for the pump probe, and each
            // names the port once, so the query line appears twice.
            EXPECT_EQ(ports.at(i).last().count(QStringLiteral("    Query port:COM%1\r\n").arg(i + 1)), 2);
        } else {
            // A port with a device has no report, only its "Scanning port:" line plus the expected
            // lines.
            EXPECT_EQ(ports.at(i).size(), expected.at(i).size() + 1);
        }
    }
}

// A search told to stop ends before the next port, and the probes running
// meanwhile take no further step: a pump is not initialised after the stop.
TEST_F(DeviceSearchTest, AStopLeavesThePortsAfterItAlone)
{
    bench.MFC(QStringLiteral("432389"));
    VirtualPump& pump = bench.Pump(QStringLiteral("2020465"));
    class StoppingView final : public TDeviceSearchView {
    public:
        explicit StoppingView(RecordingSearchView& recorded)
            : recorded(recorded)
        {
        }
        // Becomes true as soon as COM1's MFC is logged as found, so the check made before COM2
        // stops the search.
        bool StopRequested() const override { return recorded.Lines.contains(QStringLiteral("Valid MFC found!!!")); }
        void MM(const QString& message) override { recorded.MM(message); }
        void DeviceFound(const QString& port, const TDeviceInfo& known) override { recorded.DeviceFound(port, known); }

    private:
        RecordingSearchView& recorded;
    } stopping(view);

    // One device, the MFC on COM1, was found before the stop.
    EXPECT_EQ(SearchPorts(bench.Ports(), stopping), 1);
    EXPECT_EQ(view.Lines.last(), QStringLiteral("Search stopped before port COM2"));
    EXPECT_EQ(view.Found, QStringList{QStringLiteral("COM1 MFC-A Prototype")});
    // Every pump command in these tests begins with '/', so any such line would mean the pump was
    // driven after the stop.
    for (const QByteArray& line : pump.ReceivedLines())
        EXPECT_FALSE(line.startsWith('/')) << "a pump command after the stop: " << line.toStdString();
}

TEST_F(DeviceSearchTest, APortHeldByAnotherUserIsNotTouched)
{
    VirtualMFC& mfc = bench.MFC(QStringLiteral("432389"));
    // The lock is held by the test process itself, so the report names this process's id as the
    // holder.
    TPortLock otherUser;
    QString refusal;
    ASSERT_TRUE(otherUser.Acquire(QStringLiteral("COM1"), refusal));

    SearchPorts(bench.Ports(), view);
    EXPECT_TRUE(view.Found.isEmpty());
    const QString report = FirstReport(view.Lines).join(QStringLiteral("\r\n"));
    const QString holder = QStringLiteral("    Port COM1 is in use by Tarvo (process %1).\r\n")
                               .arg(QCoreApplication::applicationPid());
    // The MFC probe gives up right after saying who holds the port, and the pump probe still
    // reports no pump.
    EXPECT_TRUE(report.contains(holder + QStringLiteral("    => Failed to communicate\r\n")))
        << "says who holds it: " << report.toStdString();
    EXPECT_TRUE(report.endsWith(QStringLiteral("    => No pump on port\r\n"))) << report.toStdString();
    // Nothing at all was written to the locked port.
    EXPECT_TRUE(mfc.ReceivedLines().isEmpty());
}

// A pump left dispensing by a program that ended without stopping it
// answers busy: it is a pump, stopped so that its serial can be read, and the
// log says it was stopped.
TEST_F(DeviceSearchTest, APumpLeftRunningIsStoppedFoundAndSaidSo)
{
    VirtualPump& pump = bench.Pump(QStringLiteral("2020465"));
    // Both commands are answered at once. Waiting up to 5000 ms for the first to finish means the
    // second starts on an idle pump and leaves it busy when the search begins.
    ASSERT_TRUE(pump.Command("ZN1R").startsWith("/0@"));
    ASSERT_TRUE(WaitProcessingEvents([&] { return !pump.IsBusy(); }, 5000));
    ASSERT_TRUE(pump.Command("gIV6000A24000OV8A0GR").startsWith("/0@"));
    ASSERT_TRUE(pump.IsBusy());

    SearchPorts(bench.Ports(), view);
    EXPECT_EQ(view.Found, QStringList{QStringLiteral("COM1 Pump Prototype")});
    // The stop is logged exactly once.
    EXPECT_EQ(view.Lines.filter(QStringLiteral("    => Pump was busy running a command: stopped it (T)\r\n")).size(), 1)
        << view.Lines.join('\n').toStdString();
    // The search leaves the pump idle.
    EXPECT_FALSE(pump.IsBusy());
}

TEST_F(DeviceSearchTest, AFoundDeviceJoinsTheRegistryOncePerPort)
{
    // The registry is emptied so that the size of 1 checked below counts only this test's entries.
    DevicesLocal.clear();
    TDeviceInfo known;
    ASSERT_TRUE(FindKnownDevice(QStringLiteral("432390"), known));
    const TDeviceInfo added = AddFoundDevice(QStringLiteral("COM7"), known);
    EXPECT_EQ(added.COMPort, QStringLiteral("COM7"));
    EXPECT_EQ(added.DevType, dtMFCB);

    TDeviceInfo other;
    ASSERT_TRUE(FindKnownDevice(QStringLiteral("432389"), other));
    // A second device on the same port does not replace the first: the entry returned is the first
    // one, still dtMFCB, and the registry keeps one entry.
    EXPECT_EQ(AddFoundDevice(QStringLiteral("COM7"), other).DevType, dtMFCB);
    EXPECT_EQ(DevicesLocal.size(), 1);
}

} // namespace
