// Program Many Radios on scripted radios, each on its own thread and virtual
// clock as the fleet tests run them: every row shows its radio's result and
// cause, the saved report is the fleet report, Stop lets each radio finish
// its block, the compare mode names what differs, and the single transfers
// and the fleet lock each other out.
#include "support/image_bytes.h"
#include "support/scripted_fleet_line.h"
#include "support/scripted_radio.h"
#include "support/workspace_harness.h"

#include "bench/program_many_form.h"
#include "fleet/fleet_report.h"
#include "image/image_text.h"
#include "link/serial_devices.h"
#include "shell/main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

using namespace qtx;
using namespace qtx::test;

namespace {

MemoryImage Image(const char *name)
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(0x11 + i * 3));
    image.set(2, 0x0A);
    for (int i = 0; i < 8; ++i)
        image.set(8 + i, uint8_t(name[i]));
    return image;
}

// Scripted radios by port, and the form's factory that hands each its line.
// `gate` holds every radio at its first wait past `gateAtMs` until opened.
struct Radios
{
    std::map<std::string, std::unique_ptr<ScriptedRadio>> byPort;
    long gateAtMs = -1;
    std::atomic<int> held{0};
    std::atomic<bool> open{false};

    // A check that fails with the radios held must not leave them held: the
    // window waits for its radios as it goes.
    ~Radios() { open = true; }

    void add(const std::string &port, const RadioScript &script)
    {
        byPort[port] = std::make_unique<ScriptedRadio>(script);
    }

    FleetLineFactory factory()
    {
        return [this](const FleetRadio &radio) -> std::unique_ptr<RadioLine> {
            std::function<void(long)> afterWait;
            if (gateAtMs >= 0) {
                afterWait = [this, counted = false](long now) mutable {
                    if (now < gateAtMs || counted)
                        return;
                    counted = true;
                    ++held;
                    while (!open)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                };
            }
            return std::make_unique<ScriptedFleetLine>(*byPort.at(radio.port), afterWait, nullptr);
        };
    }
};

RadioScript Answering(const MemoryImage &holds = MemoryImage())
{
    RadioScript script;
    script.image = holds;
    return script;
}

}  // namespace

class TestProgramManyForm : public QObject
{
    Q_OBJECT

private slots:
    void eightRadiosTwoFaults();
    void savedReportIsTheFleetReport();
    void stopLetsEachRadioFinishItsBlock();
    void compareNamesWhatDiffers();
    void fleetAndSingleTransfersLockEachOther();
    void everyTextShowsWhole();
    void listsTheMachinesDevices();
    void programmersPortPutDownForTheRun_data();
    void programmersPortPutDownForTheRun();

private:
    // Opens the form in `h` with `radios`, ticks every port and starts it.
    ProgramManyForm *startOn(WorkspaceHarness &h, Radios &radios, bool compare = false)
    {
        auto *form = qobject_cast<ProgramManyForm *>(ShowProgramMany(h.ctx, radios.factory(), {}));
        for (const auto &entry : radios.byPort)
            form->addPort(QString::fromStdString(entry.first));
        (compare ? form->compareMode() : form->writeMode())->setChecked(true);
        form->startButton()->click();
        return form;
    }
};

void TestProgramManyForm::eightRadiosTwoFaults()
{
    WorkspaceHarness h;
    h.state.document->replace(Image("PROGRAM1"), true);
    Radios radios;
    for (int i = 0; i < 8; ++i)
        radios.add("ttyQ" + std::to_string(i), Answering());
    RadioScript silent;
    silent.reply.reset();
    radios.add("ttyQ2", silent);
    RadioScript dropsBlock;
    dropsBlock.blocksAcknowledged = 3;
    radios.add("ttyQ5", dropsBlock);

    ProgramManyForm *form = startOn(h, radios);
    QVERIFY(form->running());
    QVERIFY(h.state.fleetBusy);
    QTRY_VERIFY_WITH_TIMEOUT(!form->running(), 10000);
    QVERIFY(!h.state.fleetBusy);

    for (int i = 0; i < 8; ++i) {
        const QString port = QStringLiteral("ttyQ%1").arg(i);
        const bool faulty = i == 2 || i == 5;
        QCOMPARE(form->cellText(port, ProgramManyForm::kColumnResult), faulty ? "FAILED" : "ok");
        QProgressBar *bar = form->progressOf(port);
        QCOMPARE(bar->value() == bar->maximum(), !faulty);
        if (!faulty) {
            QCOMPARE(form->cellText(port, ProgramManyForm::kColumnCause), QString());
            const std::optional<MemoryImage> &stored = radios.byPort.at(port.toStdString())->stored();
            QVERIFY(stored);
            QCOMPARE(ImageBytes(*stored), ImageBytes(Image("PROGRAM1")));
        }
    }
    QVERIFY2(form->cellText("ttyQ2", ProgramManyForm::kColumnCause).startsWith("QTX-750 Not Responding!"),
             qPrintable(form->cellText("ttyQ2", ProgramManyForm::kColumnCause)));
    QCOMPARE(form->cellText("ttyQ2", ProgramManyForm::kColumnHolds), "The radio keeps its old image.");
    const QString dropped = form->cellText("ttyQ5", ProgramManyForm::kColumnCause);
    QVERIFY2(dropped.contains("block 4"), qPrintable(dropped));
    QVERIFY2(form->cellText("ttyQ5", ProgramManyForm::kColumnHolds).startsWith("Blocks 1 to 3 of 8"),
             qPrintable(form->cellText("ttyQ5", ProgramManyForm::kColumnHolds)));
    QCOMPARE(form->findChild<QLabel *>("lblSummary")->text(), "6 of 8 radios written and verified; 2 failed.");
}

void TestProgramManyForm::savedReportIsTheFleetReport()
{
    WorkspaceHarness h;
    h.state.document->replace(Image("PROGRAM1"), true);
    Radios radios;
    radios.add("ttyQ0", Answering());
    RadioScript silent;
    silent.reply.reset();
    radios.add("ttyQ1", silent);
    ProgramManyForm *form = startOn(h, radios);
    QVERIFY(!form->saveButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!form->running(), 10000);
    QVERIFY(form->saveButton()->isEnabled());

    const QString path = h.dir.filePath("report.csv");
    h.dialogs.files.push_back(path);
    form->saveButton()->click();
    const QByteArray saved = FileBytes(path);
    QCOMPARE(saved.toStdString(), FleetCsv(form->lastRadios(), form->lastStatuses(), FleetAction::Write));
    const QList<QByteArray> lines = saved.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[1].startsWith("ttyQ0,,(the image in the program),ok,128,"), lines[1].constData());
    QVERIFY2(lines[2].startsWith("ttyQ1,,(the image in the program),FAILED,0,"), lines[2].constData());

    // Printed: the tool's table on paper, through the print dialog.
    const QString pdf = h.dir.filePath("report.pdf");
    h.dialogs.configurePrinter = [&pdf](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    form->printButton()->click();
    QCOMPARE(h.dialogs.shown.back().kind, ScriptedDialogService::Shown::Print);
    QVERIFY(FileBytes(pdf).startsWith("%PDF"));

    // A report never goes over a radio's image.
    const QString dataFile = h.dir.filePath("SITE.QTX");
    {
        QFile file(dataFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ImageBytes(Image("PROGRAM1")));
    }
    h.dialogs.files.push_back(dataFile);
    form->saveButton()->click();
    QCOMPARE(FileBytes(dataFile), ImageBytes(Image("PROGRAM1")));
    QVERIFY(h.dialogs.messageTexts().last().contains("holds a radio's image"));
}

void TestProgramManyForm::stopLetsEachRadioFinishItsBlock()
{
    WorkspaceHarness h;
    h.state.document->replace(Image("PROGRAM1"), true);
    Radios radios;
    // Past the first block's acknowledge (500 ms of handshake, then 550 a block).
    radios.gateAtMs = 1200;
    for (int i = 0; i < 8; ++i)
        radios.add("ttyQ" + std::to_string(i), Answering());
    ProgramManyForm *form = startOn(h, radios);
    QTRY_COMPARE_WITH_TIMEOUT(radios.held.load(), 8, 10000);
    // The rows follow the radios while they run.
    form->refresh();
    QVERIFY2(form->cellText("ttyQ0", ProgramManyForm::kColumnResult).startsWith("writing block"),
             qPrintable(form->cellText("ttyQ0", ProgramManyForm::kColumnResult)));
    QVERIFY(form->stopButton()->isEnabled());
    // Escape while the radios run stops them; the window stays open until they have.
    QTest::keyClick(form, Qt::Key_Escape);
    QVERIFY(!form->stopButton()->isEnabled());
    QVERIFY(h.workspace->find(keys::ProgramMany));
    radios.open = true;
    QTRY_VERIFY_WITH_TIMEOUT(!form->running(), 10000);
    for (int i = 0; i < 8; ++i) {
        const QString port = QStringLiteral("ttyQ%1").arg(i);
        QCOMPARE(form->cellText(port, ProgramManyForm::kColumnResult), "stopped");
        QVERIFY2(form->cellText(port, ProgramManyForm::kColumnCause).startsWith("stopped after block 2 of 8"),
                 qPrintable(form->cellText(port, ProgramManyForm::kColumnCause)));
        QVERIFY(!form->cellText(port, ProgramManyForm::kColumnHolds).isEmpty());
    }
}

void TestProgramManyForm::compareNamesWhatDiffers()
{
    WorkspaceHarness h;
    const MemoryImage program = Image("PROGRAM1");
    const MemoryImage other = Image("OTHER--2");
    h.state.document->replace(program, true);
    Radios radios;
    radios.add("ttyQ0", Answering(program));
    radios.add("ttyQ1", Answering(other));
    radios.add("ttyQ2", Answering(program));
    ProgramManyForm *form = startOn(h, radios, true);
    QTRY_VERIFY_WITH_TIMEOUT(!form->running(), 10000);
    QCOMPARE(form->cellText("ttyQ0", ProgramManyForm::kColumnResult), "ok");
    QCOMPARE(form->cellText("ttyQ1", ProgramManyForm::kColumnResult), "DIFFERS");
    QCOMPARE(form->cellText("ttyQ2", ProgramManyForm::kColumnResult), "ok");
    // Nothing was written: a compare only reads.
    QVERIFY(!radios.byPort.at("ttyQ1")->stored());
    const QString shown = form->findChild<QPlainTextEdit *>("txtDifferences")->toPlainText();
    QCOMPARE(shown,
             QStringLiteral("ttyQ1 differs from (the image in the program):\n"
                            "name: \"PROGRAM1\" -> \"OTHER--2\"\n"));
    QCOMPARE(form->findChild<QLabel *>("lblSummary")->text(), "2 of 3 radios read; 1 differ from the reference.");

    QTest::keyClick(form, Qt::Key_F1);
    QCOMPARE(h.state.helpTopic, "~PROGRAM MANY RADIOS");
    // Escape with nothing running closes the window.
    QTest::keyClick(form, Qt::Key_Escape);
    QTRY_VERIFY(!h.workspace->find(keys::ProgramMany));
}

void TestProgramManyForm::fleetAndSingleTransfersLockEachOther()
{
    AppState state;
    ScriptedDialogService dialogs;
    QTemporaryDir settingsDir;
    Settings settings(settingsDir.filePath(QStringLiteral("QTX750.conf")));
    ScriptedRadio single(RadioScript{});
    MainWindow main(state, dialogs, settings, single);
    Radios radios;
    radios.gateAtMs = 1200;
    radios.add("ttyQ0", Answering());
    main.setFleetLines(radios.factory());
    main.show();
    state.document->replace(Image("PROGRAM1"), true);

    QVERIFY(MainWindow::lockedInTransfer("mnuProgramMany"));
    QVERIFY(MainWindow::lockedInFleet("mnuDownload"));
    QVERIFY(MainWindow::lockedInFleet("mnuUpload"));
    // A single transfer running: the window does not open, and an open one does not start.
    state.transferBusy = true;
    main.runCommand("mnuProgramMany");
    QVERIFY(!main.context().workspace.find(keys::ProgramMany));
    state.transferBusy = false;
    main.runCommand("mnuProgramMany");
    auto *form = main.context().workspace.findAs<ProgramManyForm>(keys::ProgramMany);
    QVERIFY(form);
    form->addPort("ttyQ0");
    state.transferBusy = true;
    form->transferBusyChanged();
    QVERIFY(!form->startButton()->isEnabled());
    form->start();
    QVERIFY(!form->running());
    state.transferBusy = false;
    form->transferBusyChanged();

    form->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(radios.held.load(), 1, 10000);
    auto *send = main.findChild<QAction *>("mnuDownload");
    auto *receive = main.findChild<QAction *>("mnuUpload");
    QVERIFY(!send->isEnabled());
    QVERIFY(!receive->isEnabled());
    // The cable check would take the programmer's port, which may be one of
    // the fleet's, and the port window's OK would open it again.
    QVERIFY(!main.findChild<QAction *>("mnuCheckCable")->isEnabled());
    QVERIFY(!main.findChild<QAction *>("mnuCommport")->isEnabled());
    QVERIFY(main.findChild<QAction *>("mnuOpen")->isEnabled());
    const std::size_t sentBefore = single.sent().size();
    main.runCommand("mnuDownload");
    main.runCommand("mnuUpload");
    QCOMPARE(single.sent().size(), sentBefore);
    radios.open = true;
    QTRY_VERIFY_WITH_TIMEOUT(!form->running(), 10000);
    QVERIFY(send->isEnabled());
    QVERIFY(receive->isEnabled());
    QVERIFY(main.findChild<QAction *>("mnuCheckCable")->isEnabled());
    QVERIFY(main.findChild<QAction *>("mnuCommport")->isEnabled());

    // Quitting while the radios run: each finishes its block, the window
    // closes, and then the program asks its questions and quits.
    radios.open = false;
    form->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(radios.held.load(), 2, 10000);
    dialogs.shown.clear();
    main.close();
    QVERIFY(main.isVisible());
    QVERIFY(dialogs.shown.empty());
    QVERIFY(!form->stopButton()->isEnabled());
    radios.open = true;
    QTRY_VERIFY_WITH_TIMEOUT(!main.isVisible(), 10000);
    QVERIFY(!main.context().workspace.find(keys::ProgramMany));
    QCOMPARE(dialogs.messageTexts().size(), 1);  // "Are you sure you want to Quit?"
}

void TestProgramManyForm::programmersPortPutDownForTheRun_data()
{
    QTest::addColumn<QString>("programmersPort");
    QTest::addColumn<bool>("putDown");
    QTest::newRow("one of the radios' ports") << "ttyQ1" << true;
    QTest::newRow("another port") << "ttyQ7" << false;
}

void TestProgramManyForm::programmersPortPutDownForTheRun()
{
    // The programmer holds its port open; a radio on that port could not be
    // opened by its own line while it does.
    QFETCH(QString, programmersPort);
    QFETCH(bool, putDown);
    WorkspaceHarness h;
    h.state.document->replace(Image("PROGRAM1"), true);
    ScriptedRadio programmer{RadioScript()};
    QVERIFY(programmer.open(programmersPort, 300));
    Radios radios;
    radios.gateAtMs = 1200;
    radios.add("ttyQ0", Answering());
    radios.add("ttyQ1", Answering());
    auto *form = qobject_cast<ProgramManyForm *>(ShowProgramMany(h.ctx, radios.factory(), {}, &programmer));
    form->addPort("ttyQ0");
    form->addPort("ttyQ1");
    form->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(radios.held.load(), 2, 10000);
    QCOMPARE(programmer.isOpen(), !putDown);
    radios.open = true;
    QTRY_VERIFY_WITH_TIMEOUT(!form->running(), 10000);
    // Given back as it was: the same port, at the same speed.
    QVERIFY(programmer.isOpen());
    QCOMPARE(programmer.portSetting(), programmersPort);
    QCOMPARE(programmer.baudRate(), 300);
    for (const FleetStatus &status : form->lastStatuses())
        QCOMPARE(status.result, FleetResult::Ok);
}

void TestProgramManyForm::everyTextShowsWhole()
{
    // At the first size the window opens at, every caption has the room its
    // text asks for (run with QT_FONT_DPI=192 for a 192-dpi screen).
    WorkspaceHarness h;
    Radios radios;
    radios.add("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", Answering());
    auto *form = qobject_cast<ProgramManyForm *>(ShowProgramMany(h.ctx, radios.factory(), {}));
    form->addPort("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    QCoreApplication::processEvents();
    QStringList cut;
    for (QWidget *control : form->findChildren<QWidget *>()) {
        const bool captioned = qobject_cast<QLabel *>(control) || qobject_cast<QAbstractButton *>(control);
        if (captioned && control->isVisibleTo(form) && control->width() < control->sizeHint().width()
            && !form->table()->isAncestorOf(control))
            cut << QStringLiteral("%1 (%2 < %3)")
                       .arg(control->objectName())
                       .arg(control->width())
                       .arg(control->sizeHint().width());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    // The window fits in the main window's workspace as it opens.
    QVERIFY(form->parentWidget()->width() <= h.area->width());
}

void TestProgramManyForm::listsTheMachinesDevices()
{
    struct Devices : SerialDeviceSource
    {
        QList<SerialDevice> list;
        QList<SerialDevice> devices() override { return list; }
    } devices;
    SerialDevice usb;
    usb.path = "/dev/ttyUSB0";
    usb.stablePath = "/dev/serial/by-id/usb-FTDI-A50285BI";
    usb.description = "FT232R USB UART";
    SerialDevice plain;
    plain.path = "/dev/ttyS0";
    devices.list = {usb, plain};
    WorkspaceHarness h;
    h.ctx.devices = &devices;
    Radios radios;
    auto *form = qobject_cast<ProgramManyForm *>(ShowProgramMany(h.ctx, radios.factory(), {}));
    // By the name that stays the same whichever socket the cable is in; none ticked.
    QCOMPARE(form->ports(), QStringList({"/dev/serial/by-id/usb-FTDI-A50285BI", "/dev/ttyS0"}));
    QVERIFY(!form->findChild<QCheckBox *>("chkPort0")->isChecked());
    QVERIFY(form->findChild<QCheckBox *>("chkPort0")->toolTip().contains("FT232R USB UART"));
    // A cable plugged in since shows on Look Again; a ticked one added by hand stays.
    form->addPort("/dev/pts/7");
    SerialDevice added;
    added.path = "/dev/ttyACM0";
    devices.list << added;
    form->findChild<QPushButton *>("btnLookAgain")->click();
    QCOMPARE(form->ports(),
             QStringList({"/dev/serial/by-id/usb-FTDI-A50285BI", "/dev/ttyS0", "/dev/pts/7", "/dev/ttyACM0"}));
    QVERIFY(form->findChild<QCheckBox *>("chkPort2")->isChecked());
}

QTEST_MAIN(TestProgramManyForm)
#include "tst_program_many_form.moc"
