// The port window, the progress window and Receive/Send from the window,
// against a pseudo-terminal and the radio simulator (which keeps the line time
// of the speed the port runs at) in real time.
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/workspace.h"
#include "image/data_file.h"
#include "settings/settings.h"
#include "link/backups.h"
#include "port/com_form.h"
#include "port/progress_form.h"
#include "port/radio_commands.h"
#include "link/serial_port_link.h"

#include "support/scripted_dialog_service.h"
#include "support/serial_test_support.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;
using qtx::test::PseudoTerminal;
using qtx::test::RadioSimProcess;
using qtx::test::ScriptedDialogService;

namespace {

// A test image: the defaults with a name of its own and every byte value
// somewhere in the carried-over bytes.
MemoryImage TestImage()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    const char name[] = "SIMRADIO";
    for (int i = 0; i < 8; ++i)
        image.set(kNameFirstByte + i, uint8_t(name[i]));
    for (int i = 80; i < kImageSize; ++i)
        image.set(i, uint8_t((i * 37) & 0xFF));
    image.set(100, 0x00);
    image.set(101, 0xFF);
    return image;
}

// The images kept in the backup folder whose names match `pattern`, oldest first.
QList<MemoryImage> BackupImages(const QString &pattern)
{
    QList<MemoryImage> images;
    const QDir dir(BackupFolder());
    for (const QString &name : dir.entryList({pattern}, QDir::Files, QDir::Name)) {
        if (const DataFileResult<MemoryImage> image = ReadDataFile(dir.filePath(name).toStdString()))
            images << image.value();
    }
    return images;
}

}  // namespace

class TestTransferWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void portWindowLoads();
    void portWindowOkOpensAt9600();
    void portWindowOkBadPortStaysOpen();
    void portWindowNamesTheCause_data();
    void portWindowNamesTheCause();
    void portWindowCancel();
    void progressWindow();

    void receiveFromRadio();
    void sendToRadio();
    void missingBackupToldOnceWithSuccess_data();
    void missingBackupToldOnceWithSuccess();
    void failureToldOverProgressWindow();
    void radioNotResponding_data();
    void radioNotResponding();
    void cancelledPromptSendsNothing_data();
    void cancelledPromptSendsNothing();
    void closedPortOpensAgainFirst();
    void cablePulledMidTransfer_data();
    void cablePulledMidTransfer();
    void replugWithoutThePortWindow();
    void blankRadio();
    void refusedWhileBusy();

private:
    AppContext ctx() { return AppContext{m_state, m_dialogs, *m_workspace, *m_settings}; }
    void watchProgress();

    // The settings, in a file of the test's own, new for each test.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<Settings> m_settings;
    QTemporaryDir m_homeDir;
    AppState m_state;
    ScriptedDialogService m_dialogs;
    std::unique_ptr<QMainWindow> m_main;
    Workspace *m_workspace = nullptr;
    std::unique_ptr<SerialPortLink> m_link;
    QList<int> m_progress;
    int m_progressOpened = 0;
};

void TestTransferWindows::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    // Backups go to a test folder of their own, never the user's, and not one
    // that another run of this test on the same machine clears meanwhile.
    qputenv("HOME", QFile::encodeName(m_homeDir.path()));
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(BackupFolder().startsWith(m_homeDir.path()));
}

void TestTransferWindows::init()
{
    const QString settingsFile = m_settingsDir.filePath(QStringLiteral("QTX750.conf"));
    m_settings.reset();
    QFile::remove(settingsFile);
    m_settings = std::make_unique<Settings>(settingsFile);
    QDir(BackupFolder()).removeRecursively();
    QFile::remove(BackupFolder());
    m_state = AppState();
    m_dialogs = ScriptedDialogService();
    m_main = std::make_unique<QMainWindow>();
    auto *area = new QMdiArea;
    m_main->setCentralWidget(area);
    m_main->resize(900, 700);
    m_workspace = new Workspace(area, m_main.get());
    m_main->show();
    m_link = std::make_unique<SerialPortLink>();
    m_progress.clear();
    m_progressOpened = 0;
}

void TestTransferWindows::cleanup()
{
    m_link.reset();
    m_main.reset();
}

void TestTransferWindows::watchProgress()
{
    connect(m_workspace, &Workspace::opened, this, [this](const QString &key) {
        if (key != keys::ProgressBar)
            return;
        ++m_progressOpened;
        auto *form = m_workspace->findAs<ProgressForm>(keys::ProgressBar);
        m_progress << form->bar()->value();
        connect(form->bar(), &QProgressBar::valueChanged, this, [this](int v) { m_progress << v; });
    });
}

void TestTransferWindows::portWindowLoads()
{
    m_state.portSetting = QStringLiteral("  3 ");
    auto c = ctx();
    auto *form = qobject_cast<ComForm *>(ShowComPort(c, *m_link));
    QVERIFY(form);
    QCOMPARE(form->objectName(), QStringLiteral("frmCom"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Com Port"));
    QVERIFY(form->findChild<QGroupBox *>("Frame1"));
    QCOMPARE(form->findChild<QLabel *>("Label1")->text(), QStringLiteral("Select Com Port"));
    QCOMPARE(form->findChild<QPushButton *>("btnOK")->text(), QStringLiteral("Ok"));
    QCOMPARE(form->findChild<QPushButton *>("btnCancel")->text(), QStringLiteral("Cancel"));
    auto *box = form->findChild<QComboBox *>("cmbPort");
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    QCOMPARE(items, QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));
    QCOMPARE(box->currentText(), QStringLiteral("3"));
    QVERIFY(box->isEditable());
    // Shown again, it is only brought forward.
    QCOMPARE(ShowComPort(c, *m_link), form);
}

void TestTransferWindows::portWindowOkOpensAt9600()
{
    PseudoTerminal pty;
    QVERIFY(!pty.name().isEmpty());
    auto c = ctx();
    auto *form = qobject_cast<ComForm *>(ShowComPort(c, *m_link));
    form->portBox()->setCurrentText(QStringLiteral(" ") + pty.name() + QStringLiteral(" "));
    QTest::mouseClick(form->findChild<QPushButton *>("btnOK"), Qt::LeftButton);

    QVERIFY(m_dialogs.shown.empty());
    QVERIFY(m_link->isOpen());
    QCOMPARE(m_link->device(), pty.name());
    QCOMPARE(m_link->baudRate(), 9600);
    QCOMPARE(m_state.portSetting, pty.name());
    QCOMPARE(m_settings->port(), pty.name());
    QVERIFY(!m_workspace->find(keys::Com));
}

void TestTransferWindows::portWindowOkBadPortStaysOpen()
{
    // An open port is closed before the new one is tried, and stays closed.
    PseudoTerminal pty;
    QVERIFY(m_link->open(pty.name(), 300));
    auto c = ctx();
    auto *form = qobject_cast<ComForm *>(ShowComPort(c, *m_link));
    form->portBox()->setCurrentText(QStringLiteral("abc"));
    QTest::mouseClick(form->findChild<QPushButton *>("btnOK"), Qt::LeftButton);

    QCOMPARE(m_dialogs.shown.size(), size_t(1));
    const auto &box = m_dialogs.shown[0];
    QVERIFY2(box.text.startsWith(QStringLiteral("Error Opening Com Port")), qPrintable(box.text));
    QCOMPARE(box.title, QStringLiteral("QTX750"));
    QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(box.icon, DialogService::Icon::None);
    // Stored even though it failed.
    QCOMPARE(m_state.portSetting, QStringLiteral("abc"));
    QCOMPARE(m_settings->port(), QStringLiteral("abc"));
    QVERIFY(!m_link->isOpen());
    QCOMPARE(m_workspace->find(keys::Com), form);
}

void TestTransferWindows::portWindowNamesTheCause_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("cause");
    QTest::newRow("held by another program") << "held" << " is in use by another program: ";
    QTest::newRow("no such device") << "/dev/qtx-no-such-port" << " does not exist";
}

void TestTransferWindows::portWindowNamesTheCause()
{
    QFETCH(QString, port);
    QFETCH(QString, cause);
    PseudoTerminal pty;
    SerialPortLink holder;
    if (port == "held") {
        port = pty.name();
        QVERIFY(holder.open(port, kPortWindowBaud));
    }
    auto c = ctx();
    auto *form = qobject_cast<ComForm *>(ShowComPort(c, *m_link));
    form->portBox()->setCurrentText(port);
    QTest::mouseClick(form->findChild<QPushButton *>("btnOK"), Qt::LeftButton);
    QCOMPARE(m_dialogs.shown.size(), size_t(1));
    // The first line stays; the cause and its advice follow.
    const QStringList lines = m_dialogs.shown[0].text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Error Opening Com Port"));
    QVERIFY2(lines[1].startsWith(port + cause), qPrintable(lines[1]));
    QVERIFY2(!lines[1].contains("dialout"), qPrintable(lines[1]));
    QVERIFY(!m_link->isOpen());
}

void TestTransferWindows::portWindowCancel()
{
    m_state.portSetting = QStringLiteral("2");
    auto c = ctx();
    auto *form = qobject_cast<ComForm *>(ShowComPort(c, *m_link));
    form->portBox()->setCurrentText(QStringLiteral("5"));
    QTest::mouseClick(form->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
    QVERIFY(!m_workspace->find(keys::Com));
    QCOMPARE(m_state.portSetting, QStringLiteral("2"));
    QCOMPARE(m_settings->port(), QStringLiteral("1"));  // nothing stored: the default
    QVERIFY(m_dialogs.shown.empty());
}

void TestTransferWindows::progressWindow()
{
    ProgressForm form;
    QCOMPARE(form.objectName(), QStringLiteral("frmProgressBar"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Tranfer Progress"));
    QCOMPARE(form.findChild<QLabel *>("Label1")->text(), QStringLiteral("0%"));
    QCOMPARE(form.findChild<QLabel *>("Label2")->text(), QStringLiteral("100%"));
    auto *bar = form.findChild<QProgressBar *>("ProgressBar1");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 16);
    // The labels stand above the bar, at its two ends.
    QVERIFY(form.findChild<QLabel *>("Label1")->geometry().bottom() < bar->geometry().top());
    QVERIFY(form.findChild<QLabel *>("Label2")->geometry().right() >= bar->geometry().right() - 1);
}

void TestTransferWindows::receiveFromRadio()
{
    QTemporaryDir dir;
    const MemoryImage radioImage = TestImage();
    const QString imageFile = dir.filePath("radio.QTX");
    QVERIFY(WriteDataFile(imageFile.toStdString(), radioImage));
    RadioSimProcess sim;
    QVERIFY2(sim.start({"--echo", "--image", imageFile}), "qtx750-radiosim did not start");
    QVERIFY(m_link->open(sim.device(), kPortWindowBaud));

    m_workspace->show(keys::SysData, [] { return new QWidget; });
    watchProgress();
    QList<bool> busyStates;
    bool busyDuringPrompt = false;
    bool progressOpenAtSuccess = true;
    bool imageInPlaceAtSuccess = false;
    m_dialogs.onMessage = [&](const ScriptedDialogService::Shown &) {
        if (m_dialogs.shown.size() == 1)
            busyDuringPrompt = m_state.transferBusy;
        if (m_dialogs.shown.size() == 2) {
            progressOpenAtSuccess = m_workspace->find(keys::ProgressBar) != nullptr;
            // Everything is in place before success is told, so nothing can fail after it.
            BandContext band;
            imageInPlaceAtSuccess = m_state.document->image() == radioImage && DeriveBandContext(radioImage, band)
                && m_state.document->band() == band && !m_state.document->isSaved();
        }
    };
    auto c = ctx();
    ReceiveFromRadio(c, *m_link, m_main.get(), [&] { busyStates << m_state.transferBusy; });

    QCOMPARE(m_dialogs.shown.size(), size_t(2));
    QCOMPARE(m_dialogs.shown[0].text,
             QStringLiteral("Make Sure Programming Cable is Connected to Programming Port On QTX-750"));
    QCOMPARE(m_dialogs.shown[0].title, QStringLiteral("Receive Data"));
    QCOMPARE(m_dialogs.shown[0].buttons, DialogService::Buttons(DialogService::Ok | DialogService::Cancel));
    QCOMPARE(m_dialogs.shown[1].text, QStringLiteral("Receive Data Successful"));
    QCOMPARE(m_dialogs.shown[1].title, QStringLiteral("Receive Data"));
    QCOMPARE(m_dialogs.shown[1].buttons, DialogService::Buttons(DialogService::Ok));

    QVERIFY(m_state.document->image() == radioImage);
    BandContext expected;
    QVERIFY(DeriveBandContext(radioImage, expected));
    QVERIFY(m_state.document->band() == expected);
    QVERIFY(!m_state.document->isSaved());
    QVERIFY(!m_workspace->find(keys::SysData));

    QCOMPARE(m_progressOpened, 1);
    QList<int> steps;
    for (int v = 0; v <= 16; ++v)
        steps << v;
    QCOMPARE(m_progress, steps);
    QVERIFY(!m_workspace->find(keys::ProgressBar));
    QCOMPARE(busyStates, QList<bool>({true, false}));
    QVERIFY(busyDuringPrompt);
    QVERIFY(!progressOpenAtSuccess);
    QVERIFY(imageInPlaceAtSuccess);
    QVERIFY(!m_state.transferBusy);
    QCOMPARE(BackupImages(QStringLiteral("*_read.QTX")), QList<MemoryImage>({radioImage}));
    QVERIFY(BackupImages(QStringLiteral("*_write.QTX")).isEmpty());
}

void TestTransferWindows::sendToRadio()
{
    QTemporaryDir dir;
    const QString saved = dir.filePath("written.QTX");
    RadioSimProcess sim;
    QVERIFY2(sim.start({"--echo", "--save", saved}), "qtx750-radiosim did not start");
    QVERIFY(m_link->open(sim.device(), kPortWindowBaud));
    m_state.document->replace(TestImage(), false);
    const BandContext bandBefore = m_state.document->band();
    watchProgress();
    bool progressOpenAtSuccess = true;
    m_dialogs.onMessage = [&](const ScriptedDialogService::Shown &box) {
        if (box.text == QStringLiteral("Send Data Successful"))
            progressOpenAtSuccess = m_workspace->find(keys::ProgressBar) != nullptr;
    };
    auto c = ctx();
    SendToRadio(c, *m_link, m_main.get());

    QCOMPARE(m_dialogs.messageTexts(),
             QStringList({"Make Sure Programming Cable is Connected to Programming Port On QTX-750",
                          "Send Data Successful"}));
    QCOMPARE(m_dialogs.shown[0].title, QStringLiteral("Send Data To QTX-750"));
    QCOMPARE(m_dialogs.shown[1].title, QStringLiteral("Send Data"));
    QVERIFY(!progressOpenAtSuccess);

    QList<int> steps;
    for (int v = 0; v <= 16; ++v)
        steps << v;
    QCOMPARE(m_progress, steps);
    QVERIFY(!m_workspace->find(keys::ProgressBar));

    QTRY_VERIFY_WITH_TIMEOUT(ReadDataFile(saved.toStdString()).ok(), 5000);
    QVERIFY(ReadDataFile(saved.toStdString()).value() == TestImage());
    QVERIFY(m_state.document->image() == TestImage());
    QVERIFY(m_state.document->band() == bandBefore);
    QVERIFY(!m_state.document->isSaved());
    QCOMPARE(BackupImages(QStringLiteral("*_write.QTX")), QList<MemoryImage>({TestImage()}));
    QVERIFY(BackupImages(QStringLiteral("*_read.QTX")).isEmpty());
}

void TestTransferWindows::missingBackupToldOnceWithSuccess_data()
{
    QTest::addColumn<bool>("receive");
    QTest::newRow("receive") << true;
    QTest::newRow("send") << false;
}

void TestTransferWindows::missingBackupToldOnceWithSuccess()
{
    // A file where the backup folder should be: no copy can be kept, the
    // transfer goes on, and the success message says so, once.
    QFETCH(bool, receive);
    QVERIFY(QDir().mkpath(QFileInfo(BackupFolder()).absolutePath()));
    QFile blocker(BackupFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    RadioSimProcess sim;
    QVERIFY2(sim.start({"--echo"}), "qtx750-radiosim did not start");
    QVERIFY(m_link->open(sim.device(), kPortWindowBaud));
    auto c = ctx();
    if (receive)
        ReceiveFromRadio(c, *m_link, m_main.get());
    else
        SendToRadio(c, *m_link, m_main.get());

    const QStringList texts = m_dialogs.messageTexts();
    QCOMPARE(texts.size(), 2);
    const QString success = receive ? QStringLiteral("Receive Data Successful") : QStringLiteral("Send Data Successful");
    QVERIFY2(texts[1].startsWith(success + QStringLiteral("\n\nNo backup copy could be kept: cannot create the folder ")),
             qPrintable(texts[1]));
    QVERIFY(texts[1].contains(QDir::toNativeSeparators(BackupFolder())));
    QCOMPARE(m_dialogs.shown[1].title, receive ? QStringLiteral("Receive Data") : QStringLiteral("Send Data"));
    QVERIFY(QFileInfo(BackupFolder()).isFile());
}

void TestTransferWindows::failureToldOverProgressWindow()
{
    // The radio takes the write command but never a block: the first block goes
    // out in full and the write fails.
    RadioSimProcess sim;
    QVERIFY(sim.start({"--no-block-ack"}));
    QVERIFY(m_link->open(sim.device(), kPortWindowBaud));
    const MemoryImage before = m_state.document->image();
    watchProgress();
    int barAtError = -1;
    m_dialogs.onMessage = [&](const ScriptedDialogService::Shown &box) {
        if (box.text != QStringLiteral("Error Sending Data To QTX-750!"))
            return;
        if (auto *form = m_workspace->findAs<ProgressForm>(keys::ProgressBar))
            barAtError = form->bar()->value();
    };
    auto c = ctx();
    SendToRadio(c, *m_link, m_main.get());

    QCOMPARE(m_dialogs.messageTexts().value(1), QStringLiteral("Error Sending Data To QTX-750!"));
    QCOMPARE(m_dialogs.shown[1].title, QStringLiteral("QTX750"));
    QCOMPARE(m_dialogs.shown.size(), size_t(2));
    // The box stands over the window as the user last saw it: block 0 sent.
    QCOMPARE(barAtError, 2);
    QVERIFY(!m_workspace->find(keys::ProgressBar));
    QCOMPARE(m_progress, QList<int>({0, 1, 2}));
    QVERIFY(m_state.document->image() == before);
    QVERIFY(!m_state.transferBusy);
    // The radio answered the command, so the image it was about to get is kept.
    QCOMPARE(BackupImages(QStringLiteral("*_write.QTX")), QList<MemoryImage>({before}));
}

void TestTransferWindows::radioNotResponding_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("receive");
    QTest::addColumn<QString>("cause");
    QTest::newRow("nothing at all, receive")
        << QStringList{"--silent"} << true
        << "Nothing came back: the cable may not be in the radio's programming jack, or the radio is switched off. "
           "For more, run \"qtx750-cli probe\".";
    QTest::newRow("only the echo, send")
        << QStringList{"--silent", "--echo"} << false
        << "Only our own command came back: the cable works, but the radio did not answer. "
           "For more, run \"qtx750-cli probe\".";
    QTest::newRow("an unexpected byte after the echo, receive")
        << QStringList{"--nak", "--echo"} << true
        << "An unexpected byte 0x15 came instead of the acknowledge: the radio may run at another line speed, or "
           "the adapter is faulty. For more, run \"qtx750-cli probe\".";
    // Only one echo is skipped: the second copy of the command is the wrong reply.
    QTest::newRow("a second echo, send")
        << QStringList{"--double-echo"} << false
        << "An unexpected byte 0x02 came instead of the acknowledge: the radio may run at another line speed, or "
           "the adapter is faulty. For more, run \"qtx750-cli probe\".";
}

void TestTransferWindows::radioNotResponding()
{
    QFETCH(QStringList, simArgs);
    QFETCH(bool, receive);
    QFETCH(QString, cause);
    RadioSimProcess sim;
    QVERIFY(sim.start(simArgs));
    QVERIFY(m_link->open(sim.device(), kPortWindowBaud));
    const MemoryImage before = m_state.document->image();
    watchProgress();
    auto c = ctx();
    if (receive)
        ReceiveFromRadio(c, *m_link, m_main.get());
    else
        SendToRadio(c, *m_link, m_main.get());
    // The text the user knows stays the first line; the likely cause follows.
    QCOMPARE(m_dialogs.messageTexts().size(), 2);
    QCOMPARE(m_dialogs.messageTexts().value(1), QStringLiteral("QTX-750 Not Responding!\n") + cause);
    QCOMPARE(m_dialogs.shown[1].title, QStringLiteral("QTX750"));
    QCOMPARE(m_dialogs.shown[1].buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(m_dialogs.shown[1].icon, DialogService::Icon::None);
    QCOMPARE(m_progressOpened, 0);
    QVERIFY(m_state.document->image() == before);
    QVERIFY(m_state.document->isSaved());
    if (receive)
        QVERIFY(BackupImages(QStringLiteral("*.QTX")).isEmpty());
}

void TestTransferWindows::cancelledPromptSendsNothing_data()
{
    QTest::addColumn<bool>("receive");
    QTest::newRow("receive") << true;
    QTest::newRow("send") << false;
}

void TestTransferWindows::cancelledPromptSendsNothing()
{
    QFETCH(bool, receive);
    PseudoTerminal pty;
    QVERIFY(m_link->open(pty.name(), kPortWindowBaud));
    m_workspace->show(keys::ChanData, [] { return new QWidget; });
    m_dialogs.answers = {DialogService::Cancel};
    auto c = ctx();
    if (receive)
        ReceiveFromRadio(c, *m_link, m_main.get());
    else
        SendToRadio(c, *m_link, m_main.get());
    QCOMPARE(m_dialogs.shown.size(), size_t(1));
    QCOMPARE(m_dialogs.shown[0].title, receive ? QStringLiteral("Receive Data") : QStringLiteral("Send Data To QTX-750"));
    // The child windows closed before the prompt stay closed.
    QVERIFY(!m_workspace->find(keys::ChanData));
    QVERIFY(!m_state.transferBusy);
}

void TestTransferWindows::closedPortOpensAgainFirst()
{
    // The port never opened (no cable at start-up) and still will not: each
    // transfer tries it after the prompt and tells why it failed; nothing is sent.
    m_state.portSetting = QStringLiteral("/dev/qtx-no-such-port");
    watchProgress();
    auto c = ctx();
    ReceiveFromRadio(c, *m_link, m_main.get());
    SendToRadio(c, *m_link, m_main.get());
    const QStringList texts = m_dialogs.messageTexts();
    QCOMPARE(texts.size(), 4);
    for (int i : {1, 3}) {
        QVERIFY2(texts[i].startsWith("Error Opening Com Port\n/dev/qtx-no-such-port does not exist"),
                 qPrintable(texts[i]));
        QCOMPARE(m_dialogs.shown[size_t(i)].title, QStringLiteral("QTX750"));
    }
    QCOMPARE(m_progressOpened, 0);
    QVERIFY(m_state.document->isSaved());
    QVERIFY(BackupImages(QStringLiteral("*.QTX")).isEmpty());
}

void TestTransferWindows::cablePulledMidTransfer_data()
{
    QTest::addColumn<bool>("receive");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("pullAtBar");  // the radio is switched off when the bar shows this; -1: never
    QTest::addColumn<QString>("message");
    // The pseudo-terminal closes under the port at once.
    QTest::newRow("read, radio gone at byte 32") << true << QStringList{"--echo"} << 5
                                                 << "Error Receiving Data From QTX-750!";
    QTest::newRow("read, cable pulled before the acknowledge") << true << QStringList{"--vanish-after", "1"} << -1
                                                               << "Error Receiving Data From QTX-750!";
    // The write command and two and a half blocks reach the radio.
    QTest::newRow("write, cable pulled in block 2") << false << QStringList{"--echo", "--vanish-after", "41"} << -1
                                                    << "Error Sending Data To QTX-750!";
}

void TestTransferWindows::cablePulledMidTransfer()
{
    QFETCH(bool, receive);
    QFETCH(QStringList, simArgs);
    QFETCH(int, pullAtBar);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString saved = dir.filePath("radio.QTX");
    RadioSimProcess sim;
    QVERIFY(sim.start(simArgs + QStringList{"--save", saved}));
    QVERIFY(m_link->open(sim.device(), kPortWindowBaud));
    m_state.document->replace(TestImage(), true);
    watchProgress();
    if (pullAtBar >= 0) {
        connect(m_workspace, &Workspace::opened, this, [&](const QString &key) {
            if (key != keys::ProgressBar)
                return;
            connect(m_workspace->findAs<ProgressForm>(keys::ProgressBar)->bar(), &QProgressBar::valueChanged, this,
                    [&](int value) {
                        if (value == pullAtBar)
                            sim.kill();
                    });
        });
    }
    auto c = ctx();
    if (receive)
        ReceiveFromRadio(c, *m_link, m_main.get());
    else
        SendToRadio(c, *m_link, m_main.get());

    QCOMPARE(m_dialogs.messageTexts().value(1), message);
    QCOMPARE(m_dialogs.shown.size(), size_t(2));
    QVERIFY(!m_workspace->find(keys::ProgressBar));
    QVERIFY(!m_link->isOpen());
    QVERIFY(!m_link->lostReason().isEmpty());
    // Nothing changed: not the program's image, not the radio's.
    QVERIFY(m_state.document->image() == TestImage());
    QVERIFY(m_state.document->isSaved());
    QVERIFY(BackupImages(QStringLiteral("*_read*.QTX")).isEmpty());
    QVERIFY(!QFile::exists(saved));
    QVERIFY(!m_state.transferBusy);
}

void TestTransferWindows::replugWithoutThePortWindow()
{
    // The cable comes out during a read and goes back in: the next Receive
    // opens the same device again, at the same speed, without the port window.
    QTemporaryDir dir;
    const QString link = dir.filePath("cable");
    const QString imageFile = dir.filePath("radio.QTX");
    QVERIFY(WriteDataFile(imageFile.toStdString(), TestImage()));
    RadioSimProcess sim;
    QVERIFY(sim.start({"--echo", "--image", imageFile, "--vanish-after", "1", "--replug-after", "200", "--link", link}));
    m_state.portSetting = link;
    QVERIFY(m_link->open(link, 19200));
    auto c = ctx();
    ReceiveFromRadio(c, *m_link, m_main.get());
    QCOMPARE(m_dialogs.messageTexts().value(1), QStringLiteral("Error Receiving Data From QTX-750!"));
    QVERIFY(!m_link->isOpen());

    QVERIFY2(!sim.nextDevice(5000).isEmpty(), "the simulator did not plug the cable back in");
    ReceiveFromRadio(c, *m_link, m_main.get());
    QCOMPARE(m_dialogs.messageTexts().mid(2),
             QStringList({"Make Sure Programming Cable is Connected to Programming Port On QTX-750",
                          "Receive Data Successful"}));
    QVERIFY(m_state.document->image() == TestImage());
    QVERIFY(m_link->isOpen());
    QCOMPARE(m_link->device(), link);
    QCOMPARE(m_link->baudRate(), 19200);
    QVERIFY(!m_workspace->find(keys::Com));
}

void TestTransferWindows::blankRadio()
{
    RadioSimProcess sim;
    QVERIFY(sim.start({"--blank"}));
    QVERIFY(m_link->open(sim.device(), kPortWindowBaud));
    const MemoryImage before = m_state.document->image();
    const BandContext bandBefore = m_state.document->band();
    auto c = ctx();
    ReceiveFromRadio(c, *m_link, m_main.get());

    QCOMPARE(m_dialogs.shown.size(), size_t(2));
    const QStringList lines = m_dialogs.shown[1].text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("The QTX-750 answered, but its data has no band set, so nothing was replaced."));
    QCOMPARE(m_dialogs.shown[1].title, QStringLiteral("QTX750"));
    QCOMPARE(m_dialogs.shown[1].buttons, DialogService::Buttons(DialogService::Ok));
    // Nothing loaded, nothing to save.
    QVERIFY(m_state.document->image() == before);
    QVERIFY(m_state.document->band() == bandBefore);
    QVERIFY(m_state.document->isSaved());
    QVERIFY(!m_workspace->find(keys::ProgressBar));
    // The bytes as they came, where the message says.
    const QStringList kept = QDir(BackupFolder()).entryList({"*.QTX"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept[0].endsWith("_read-unusable.QTX"), qPrintable(kept[0]));
    const QString path = QDir(BackupFolder()).filePath(kept[0]);
    QCOMPARE(lines[1], QStringLiteral("The 128 bytes received are kept in %1.").arg(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(kImageSize, '\0'));
}

void TestTransferWindows::refusedWhileBusy()
{
    m_state.transferBusy = true;
    m_workspace->show(keys::SysData, [] { return new QWidget; });
    auto c = ctx();
    ReceiveFromRadio(c, *m_link, m_main.get());
    SendToRadio(c, *m_link, m_main.get());
    QVERIFY(m_dialogs.shown.empty());
    QVERIFY(m_workspace->find(keys::SysData));
    QVERIFY(m_state.transferBusy);
}

QTEST_MAIN(TestTransferWindows)
#include "tst_transfer_windows.moc"
