// Program Many Radios against eight qtx750-radiosim processes on
// pseudo-terminals, in real time, while `qtx750-cli fleet write` writes four
// more like four of them: the window's report is the tool's for the columns
// that carry no time or backup name. The run's wall time and the window's
// share of a core are printed; bench/fleet holds them to their limits.
#include "support/image_bytes.h"
#include "support/serial_test_support.h"
#include "support/workspace_harness.h"

#include "bench/program_many_form.h"
#include "image/data_file.h"
#include "link/serial_port_link.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

using namespace qtx;
using namespace qtx::test;

namespace {

// The processor time of the calling thread, in seconds: the window's thread.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A report's rows without the columns that differ from run to run (seconds,
// backup), the device of each row replaced by the radio's place in `devices`.
QStringList Comparable(const QByteArray &csv, const QStringList &devices)
{
    QStringList rows;
    for (const QByteArray &line : csv.trimmed().split('\n')) {
        // The causes here hold no commas of their own but may be quoted.
        QStringList fields = QString::fromUtf8(line).split(',');
        if (fields.size() < 8)
            return {QStringLiteral("bad row: ") + QString::fromUtf8(line)};
        const QString backup = fields.takeLast();
        Q_UNUSED(backup);
        fields.removeAt(5);  // seconds
        QString row = fields.join(',');
        // Longest first: /dev/pts/1 is the start of /dev/pts/12.
        std::vector<int> order(std::size_t(devices.size()));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return devices[a].size() > devices[b].size(); });
        for (int i : order)
            row.replace(devices[i], QStringLiteral("radio%1").arg(i));
        rows << row;
    }
    return rows;
}

}  // namespace

class TestProgramManyFormEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void eightRadiosAsTheToolWritesThem();
};

void TestProgramManyFormEndToEnd::eightRadiosAsTheToolWritesThem()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(1 + i * 7));
    image.set(2, 0x0A);
    image.set(3, 0x00);
    const QString file = dir.filePath("site.QTX");
    QVERIFY(WriteDataFile(file.toStdString(), image));

    // Eight radios for the window, the third silent, the sixth acknowledging
    // no block; for the tool, radios alike to four of them (both faults among
    // them): sixteen simulators beside the other real-time tests were more than
    // two cores keep on the protocol's timing.
    const auto cable = [](int i) {
        return i == 2 ? QStringList{"--silent"} : i == 5 ? QStringList{"--no-block-ack"} : QStringList{"--echo"};
    };
    std::vector<std::unique_ptr<RadioSimProcess>> windowSims;
    std::vector<std::unique_ptr<RadioSimProcess>> toolSims;
    QStringList windowDevices;
    QStringList toolDevices;
    const std::vector<int> alsoForTheTool{0, 2, 5, 7};
    QStringList pickedDevices;  // the window's radios the tool has the like of
    for (int i = 0; i < 8; ++i) {
        windowSims.push_back(std::make_unique<RadioSimProcess>(
            cable(i) + QStringList{"--save", dir.filePath(QString("window-%1.QTX").arg(i))}));
        QVERIFY(!windowSims.back()->device().isEmpty());
        windowDevices << windowSims.back()->device();
        if (std::find(alsoForTheTool.begin(), alsoForTheTool.end(), i) == alsoForTheTool.end())
            continue;
        toolSims.push_back(std::make_unique<RadioSimProcess>(cable(i)));
        QVERIFY(!toolSims.back()->device().isEmpty());
        toolDevices << toolSims.back()->device();
        pickedDevices << windowDevices.back();
    }

    QStringList args{"fleet", "write", "--same", file, "--report", dir.filePath("tool.csv")};
    for (const QString &device : toolDevices)
        args << "--port" << device;
    QProcess tool;
    tool.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli", args);
    QVERIFY(tool.waitForStarted(5000));

    WorkspaceHarness h;
    auto *form = qobject_cast<ProgramManyForm *>(ShowProgramMany(
        h.ctx, [](const FleetRadio &) -> std::unique_ptr<RadioLine> { return std::make_unique<SerialPortLink>(); },
        {}));
    h.dialogs.files.push_back(file);
    form->chooseFile();
    QVERIFY(form->fileImage()->isChecked());
    for (const QString &device : windowDevices)
        form->addPort(device);

    const double cpuBefore = ThreadSeconds();
    QElapsedTimer wall;
    wall.start();
    form->startButton()->click();
    QVERIFY(form->running());
    QTRY_VERIFY_WITH_TIMEOUT(!form->running(), 30000);
    const double seconds = wall.elapsed() / 1000.0;
    const double share = (ThreadSeconds() - cpuBefore) / seconds;
    // The figures bench/fleet holds to their limits; a test on a busy machine cannot.
    qInfo("eight radios from the window: %.2f s wall, the window's thread %.1f %% of a core", seconds, 100 * share);
    for (std::size_t i = 0; i < form->lastStatuses().size(); ++i)
        qInfo("  radio %zu: %s after %.1f s %s", i, FleetResultWord(form->lastStatuses()[i].result),
              form->lastStatuses()[i].seconds, form->lastStatuses()[i].cause.c_str());

    for (int i = 0; i < 8; ++i) {
        const bool faulty = i == 2 || i == 5;
        QCOMPARE(form->cellText(windowDevices[i], ProgramManyForm::kColumnResult), faulty ? "FAILED" : "ok");
        if (!faulty)
            QCOMPARE(FileBytes(dir.filePath(QString("window-%1.QTX").arg(i))), ImageBytes(image));
    }

    const QString report = dir.filePath("window.csv");
    h.dialogs.files.push_back(report);
    form->saveButton()->click();
    // The window's waits turned the event loop: the tool may have been seen to end already.
    if (tool.state() != QProcess::NotRunning)
        QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 1);
    // The window's rows of the radios the tool had the like of, the header first.
    QStringList fromWindow;
    for (const QString &row : Comparable(FileBytes(report), pickedDevices)) {
        if (!row.contains(QStringLiteral("/dev/")))
            fromWindow << row;
    }
    const QStringList fromTool = Comparable(FileBytes(dir.filePath("tool.csv")), toolDevices);
    QCOMPARE(fromWindow.size(), 5);
    QCOMPARE(fromWindow, fromTool);
}

QTEST_MAIN(TestProgramManyFormEndToEnd)
#include "tst_program_many_form_e2e.moc"
