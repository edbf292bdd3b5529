// The port window, the progress window and Receive/Send from the window. The
// transfers run against the scripted radio on its virtual clock, so every
// ending of a transfer costs no time; the port window opens real
// pseudo-terminals. tst_transfer_windows_e2e runs a Receive and a Send through
// the real port against the radio simulator.
#include "image/data_file.h"
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/workspace.h"
#include "link/backups.h"
#include "link/port_diagnosis.h"
#include "link/serial_port_link.h"
#include "port/com_form.h"
#include "port/progress_form.h"
#include "port/radio_commands.h"
#include "settings/settings.h"

#include "support/scripted_dialog_service.h"
#include "support/scripted_radio.h"
#include "support/serial_test_support.h"
#include "support/workspace_harness.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace qtx;
using qtx::test::PseudoTerminal;
using qtx::test::RadioScript;
using qtx::test::ScriptedDialogService;
using qtx::test::ScriptedRadio;
using qtx::test::WorkspaceHarness;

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

// A radio holding TestImage() behind a cable that echoes every byte.
RadioScript EchoingRadio()
{
    RadioScript script;
    script.echoCount = 1;
    script.image = TestImage();
    return script;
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

QList<int> FullBar()
{
    QList<int> steps;
    for (int v = 0; v <= kProgressMax; ++v)
        steps << v;
    return steps;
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
    void portWindowKeys_data();
    void portWindowKeys();
    void progressWindow();

    void receiveFromRadio();
    void sendToRadio();
    void missingBackupToldOnceWithSuccess_data();
    void missingBackupToldOnceWithSuccess();
    void failureToldOverProgressWindow();
    void sendFailureSaysWhatTheRadioHolds_data();
    void sendFailureSaysWhatTheRadioHolds();
    void sendRefusedOnASlowLine();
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
    // Receive Data when `receive`, else Send Data, on the scripted radio.
    void transfer(bool receive, const BusyChanged &busyChanged = {});
    void watchProgress();

    QTemporaryDir m_homeDir;
    std::unique_ptr<WorkspaceHarness> m_h;
    // The main window's port, for the port window.
    std::unique_ptr<SerialPortLink> m_link;
    // The radio the transfers talk to; a test makes it with its own script.
    std::unique_ptr<ScriptedRadio> m_radio;
    QStringList m_radioLog;
    QList<int> m_progress;
    int m_progressOpened = 0;
};

void TestTransferWindows::initTestCase()
{
    // Backups go to a test folder of their own, never the user's, and not one
    // that another run of this test on the same machine clears meanwhile.
    qputenv("HOME", QFile::encodeName(m_homeDir.path()));
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(BackupFolder().startsWith(m_homeDir.path()));
}

void TestTransferWindows::init()
{
    QDir(BackupFolder()).removeRecursively();
    QFile::remove(BackupFolder());
    m_h = std::make_unique<WorkspaceHarness>(QSize(900, 700));
    m_link = std::make_unique<SerialPortLink>();
    m_radioLog.clear();
    m_radio = std::make_unique<ScriptedRadio>(EchoingRadio(), &m_radioLog);
    m_progress.clear();
    m_progressOpened = 0;
}

void TestTransferWindows::cleanup()
{
    m_h.reset();
    m_radio.reset();
    m_link.reset();
}

void TestTransferWindows::transfer(bool receive, const BusyChanged &busyChanged)
{
    if (receive)
        ReceiveFromRadio(m_h->ctx, *m_radio, &m_h->main, busyChanged);
    else
        SendToRadio(m_h->ctx, *m_radio, &m_h->main, busyChanged);
}

void TestTransferWindows::watchProgress()
{
    connect(m_h->workspace, &Workspace::opened, this, [this](const QString &key) {
        if (key != keys::ProgressBar)
            return;
        ++m_progressOpened;
        auto *form = m_h->workspace->findAs<ProgressForm>(keys::ProgressBar);
        m_progress << form->bar()->value();
        connect(form->bar(), &QProgressBar::valueChanged, this, [this](int v) { m_progress << v; });
    });
}

void TestTransferWindows::portWindowLoads()
{
    m_h->state.portSetting = QStringLiteral("  3 ");
    auto *form = qobject_cast<ComForm *>(ShowComPort(m_h->ctx, *m_link));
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
    QCOMPARE(ShowComPort(m_h->ctx, *m_link), form);
}

void TestTransferWindows::portWindowOkOpensAt9600()
{
    PseudoTerminal pty;
    QVERIFY(!pty.name().isEmpty());
    auto *form = qobject_cast<ComForm *>(ShowComPort(m_h->ctx, *m_link));
    form->portBox()->setCurrentText(QStringLiteral(" ") + pty.name() + QStringLiteral(" "));
    QTest::mouseClick(form->findChild<QPushButton *>("btnOK"), Qt::LeftButton);

    QVERIFY(m_h->dialogs.shown.empty());
    QVERIFY(m_link->isOpen());
    QCOMPARE(m_link->device(), pty.name());
    QCOMPARE(m_link->baudRate(), 9600);
    QCOMPARE(m_h->state.portSetting, pty.name());
    QCOMPARE(m_h->settings.port(), pty.name());
    QVERIFY(!m_h->workspace->find(keys::Com));
}

void TestTransferWindows::portWindowOkBadPortStaysOpen()
{
    // An open port is closed before the new one is tried, and stays closed.
    PseudoTerminal pty;
    QVERIFY(m_link->open(pty.name(), 300));
    auto *form = qobject_cast<ComForm *>(ShowComPort(m_h->ctx, *m_link));
    form->portBox()->setCurrentText(QStringLiteral("abc"));
    QTest::mouseClick(form->findChild<QPushButton *>("btnOK"), Qt::LeftButton);

    QCOMPARE(m_h->dialogs.shown.size(), size_t(1));
    const auto &box = m_h->dialogs.shown[0];
    QVERIFY2(box.text.startsWith(QStringLiteral("Error Opening Com Port")), qPrintable(box.text));
    QCOMPARE(box.title, QStringLiteral("QTX750"));
    QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(box.icon, DialogService::Icon::None);
    // Stored even though it failed.
    QCOMPARE(m_h->state.portSetting, QStringLiteral("abc"));
    QCOMPARE(m_h->settings.port(), QStringLiteral("abc"));
    QVERIFY(!m_link->isOpen());
    QCOMPARE(m_h->workspace->find(keys::Com), form);
}

void TestTransferWindows::portWindowNamesTheCause_data()
{
    // clang-format off
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("cause");
    QTest::newRow("held by another program") << "held"
                                             << " is in use by another program: ";
    QTest::newRow("no such device") << "/dev/qtx-no-such-port"
                                    << " does not exist";
    // clang-format on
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
    auto *form = qobject_cast<ComForm *>(ShowComPort(m_h->ctx, *m_link));
    form->portBox()->setCurrentText(port);
    QTest::mouseClick(form->findChild<QPushButton *>("btnOK"), Qt::LeftButton);
    QCOMPARE(m_h->dialogs.shown.size(), size_t(1));
    // The first line stays; the cause and its advice follow.
    const QStringList lines = m_h->dialogs.shown[0].text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("Error Opening Com Port"));
    QVERIFY2(lines[1].startsWith(port + cause), qPrintable(lines[1]));
    QVERIFY2(!lines[1].contains("dialout"), qPrintable(lines[1]));
    QVERIFY(!m_link->isOpen());
}

void TestTransferWindows::portWindowCancel()
{
    m_h->state.portSetting = QStringLiteral("2");
    auto *form = qobject_cast<ComForm *>(ShowComPort(m_h->ctx, *m_link));
    form->portBox()->setCurrentText(QStringLiteral("5"));
    QTest::mouseClick(form->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
    QVERIFY(!m_h->workspace->find(keys::Com));
    QCOMPARE(m_h->state.portSetting, QStringLiteral("2"));
    QCOMPARE(m_h->settings.port(), QStringLiteral("1"));  // nothing stored: the default
    QVERIFY(m_h->dialogs.shown.empty());
}

void TestTransferWindows::portWindowKeys_data()
{
    // clang-format off
    QTest::addColumn<QString>("focusOn");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("ok");
    QTest::newRow("Enter in the port box: OK") << "cmbPort" << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter in the port box: OK") << "cmbPort" << int(Qt::Key_Enter) << true;
    QTest::newRow("Enter on OK: OK") << "btnOK" << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on Cancel: Cancel") << "btnCancel" << int(Qt::Key_Return) << false;
    QTest::newRow("Escape in the port box: Cancel") << "cmbPort" << int(Qt::Key_Escape) << false;
    QTest::newRow("Escape on OK: Cancel") << "btnOK" << int(Qt::Key_Escape) << false;
    // clang-format on
}

void TestTransferWindows::portWindowKeys()
{
    QFETCH(QString, focusOn);
    QFETCH(int, key);
    QFETCH(bool, ok);
    PseudoTerminal pty;
    QVERIFY(!pty.name().isEmpty());
    m_h->state.portSetting = QStringLiteral("2");
    m_h->main.activateWindow();
    QApplication::setActiveWindow(&m_h->main);
    QVERIFY(QTest::qWaitForWindowActive(&m_h->main));
    auto *form = qobject_cast<ComForm *>(ShowComPort(m_h->ctx, *m_link));
    QVERIFY(form);
    form->portBox()->setFocus(Qt::MouseFocusReason);
    form->portBox()->lineEdit()->selectAll();
    QTest::keyClicks(form->portBox(), pty.name());
    QCOMPARE(form->portBox()->currentText(), pty.name());
    auto *target = form->findChild<QWidget *>(focusOn);
    target->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, Qt::Key(key));

    QVERIFY(!m_h->workspace->find(keys::Com));
    QVERIFY(m_h->dialogs.shown.empty());
    QCOMPARE(m_link->isOpen(), ok);
    QCOMPARE(m_h->state.portSetting, ok ? pty.name() : QStringLiteral("2"));
    QCOMPARE(m_h->settings.port(), ok ? pty.name() : QStringLiteral("1"));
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
    AppState &state = m_h->state;
    ScriptedDialogService &dialogs = m_h->dialogs;
    const MemoryImage radioImage = TestImage();
    m_h->workspace->show(keys::SysData, [] { return new QWidget; });
    watchProgress();
    QList<bool> busyStates;
    bool busyDuringPrompt = false;
    bool progressOpenAtSuccess = true;
    bool imageInPlaceAtSuccess = false;
    dialogs.onMessage = [&](const ScriptedDialogService::Shown &) {
        if (dialogs.shown.size() == 1)
            busyDuringPrompt = state.transferBusy;
        if (dialogs.shown.size() == 2) {
            progressOpenAtSuccess = m_h->workspace->find(keys::ProgressBar) != nullptr;
            // Everything is in place before success is told, so nothing can fail after it.
            BandContext band;
            imageInPlaceAtSuccess = state.document->image() == radioImage && DeriveBandContext(radioImage, band)
                && state.document->band() == band && !state.document->isSaved();
        }
    };
    transfer(true, [&] { busyStates << state.transferBusy; });

    QCOMPARE(dialogs.shown.size(), size_t(2));
    QCOMPARE(dialogs.shown[0].text,
             QStringLiteral("Make Sure Programming Cable is Connected to Programming Port On QTX-750"));
    QCOMPARE(dialogs.shown[0].title, QStringLiteral("Receive Data"));
    QCOMPARE(dialogs.shown[0].buttons, DialogService::Buttons(DialogService::Ok | DialogService::Cancel));
    QCOMPARE(dialogs.shown[1].text, QStringLiteral("Receive Data Successful"));
    QCOMPARE(dialogs.shown[1].title, QStringLiteral("Receive Data"));
    QCOMPARE(dialogs.shown[1].buttons, DialogService::Buttons(DialogService::Ok));

    QVERIFY(state.document->image() == radioImage);
    BandContext expected;
    QVERIFY(DeriveBandContext(radioImage, expected));
    QVERIFY(state.document->band() == expected);
    QVERIFY(!state.document->isSaved());
    QVERIFY(!m_h->workspace->find(keys::SysData));

    QCOMPARE(m_progressOpened, 1);
    QCOMPARE(m_progress, FullBar());
    QVERIFY(!m_h->workspace->find(keys::ProgressBar));
    QCOMPARE(busyStates, QList<bool>({true, false}));
    QVERIFY(busyDuringPrompt);
    QVERIFY(!progressOpenAtSuccess);
    QVERIFY(imageInPlaceAtSuccess);
    QVERIFY(!state.transferBusy);
    QCOMPARE(BackupImages(QStringLiteral("*_read.QTX")), QList<MemoryImage>({radioImage}));
    QVERIFY(BackupImages(QStringLiteral("*_write.QTX")).isEmpty());
    // An open line is used as it is: the read command went out, nothing was reopened.
    QCOMPARE(m_radio->opens(), 0);
    QCOMPARE(m_radio->sent().front().byte, kReadCommand);
}

void TestTransferWindows::sendToRadio()
{
    AppState &state = m_h->state;
    state.document->replace(TestImage(), false);
    const BandContext bandBefore = state.document->band();
    watchProgress();
    bool progressOpenAtSuccess = true;
    m_h->dialogs.onMessage = [&](const ScriptedDialogService::Shown &box) {
        if (box.text == QStringLiteral("Send Data Successful"))
            progressOpenAtSuccess = m_h->workspace->find(keys::ProgressBar) != nullptr;
    };
    transfer(false);

    QCOMPARE(m_h->dialogs.messageTexts(),
             QStringList(
                 {"Make Sure Programming Cable is Connected to Programming Port On QTX-750", "Send Data Successful"}));
    QCOMPARE(m_h->dialogs.shown[0].title, QStringLiteral("Send Data To QTX-750"));
    QCOMPARE(m_h->dialogs.shown[1].title, QStringLiteral("Send Data"));
    QVERIFY(!progressOpenAtSuccess);

    QCOMPARE(m_progress, FullBar());
    QVERIFY(!m_h->workspace->find(keys::ProgressBar));

    // The radio holds every byte sent.
    QVERIFY(m_radio->stored());
    QVERIFY(*m_radio->stored() == TestImage());
    QVERIFY(state.document->image() == TestImage());
    QVERIFY(state.document->band() == bandBefore);
    QVERIFY(!state.document->isSaved());
    QCOMPARE(BackupImages(QStringLiteral("*_write.QTX")), QList<MemoryImage>({TestImage()}));
    QVERIFY(BackupImages(QStringLiteral("*_read.QTX")).isEmpty());
}

void TestTransferWindows::missingBackupToldOnceWithSuccess_data()
{
    // clang-format off
    QTest::addColumn<bool>("receive");
    QTest::newRow("receive") << true;
    QTest::newRow("send") << false;
    // clang-format on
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

    transfer(receive);

    const QStringList texts = m_h->dialogs.messageTexts();
    QCOMPARE(texts.size(), 2);
    const QString success = receive ? QStringLiteral("Receive Data Successful")
                                    : QStringLiteral("Send Data Successful");
    QVERIFY2(
        texts[1].startsWith(success + QStringLiteral("\n\nNo backup copy could be kept: cannot create the folder ")),
        qPrintable(texts[1]));
    QVERIFY(texts[1].contains(QDir::toNativeSeparators(BackupFolder())));
    QCOMPARE(m_h->dialogs.shown[1].title, receive ? QStringLiteral("Receive Data") : QStringLiteral("Send Data"));
    QVERIFY(QFileInfo(BackupFolder()).isFile());
    // The transfer itself went through.
    if (receive)
        QVERIFY(m_h->state.document->image() == TestImage());
    else
        QVERIFY(m_radio->stored() && *m_radio->stored() == m_h->state.document->image());
}

void TestTransferWindows::failureToldOverProgressWindow()
{
    // The radio takes the write command but never a block: the first block goes
    // out in full and the write fails.
    RadioScript script;
    script.blocksAcknowledged = 0;
    m_radio = std::make_unique<ScriptedRadio>(script);
    const MemoryImage before = m_h->state.document->image();
    watchProgress();
    int barAtError = -1;
    m_h->dialogs.onMessage = [&](const ScriptedDialogService::Shown &box) {
        if (!box.text.startsWith(QStringLiteral("Error Sending Data To QTX-750!\n")))
            return;
        if (auto *form = m_h->workspace->findAs<ProgressForm>(keys::ProgressBar))
            barAtError = form->bar()->value();
    };
    transfer(false);

    QCOMPARE(m_h->dialogs.messageTexts().value(1).section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Error Sending Data To QTX-750!"));
    QCOMPARE(m_h->dialogs.shown[1].title, QStringLiteral("QTX750"));
    QCOMPARE(m_h->dialogs.shown.size(), size_t(2));
    // The box stands over the window as the user last saw it: block 0 sent.
    QCOMPARE(barAtError, 2);
    QVERIFY(!m_h->workspace->find(keys::ProgressBar));
    QCOMPARE(m_progress, QList<int>({0, 1, 2}));
    QVERIFY(m_h->state.document->image() == before);
    QVERIFY(!m_h->state.transferBusy);
    // The command and one block went out, and no later block.
    QCOMPARE(m_radio->sent().size(), size_t(1 + kBlockSize));
    QVERIFY(!m_radio->stored());
    // The radio answered the command, so the image it was about to get is kept.
    QCOMPARE(BackupImages(QStringLiteral("*_write.QTX")), QList<MemoryImage>({before}));
}

void TestTransferWindows::sendFailureSaysWhatTheRadioHolds_data()
{
    // clang-format off
    QTest::addColumn<int>("blocksAcknowledged");
    QTest::addColumn<int>("failAtSend");
    QTest::addColumn<QString>("holds");
    QTest::newRow("block 1 not acknowledged")
        << 0 << -1
        << "Block 1 of 8 of the new image went out but was not acknowledged, so the radio may or may not have "
           "stored it; the rest is its old data: write it again before use.";
    QTest::newRow("block 5 not acknowledged")
        << 4 << -1
        << "Blocks 1 to 4 of 8 of the new image are in the radio; block 5 went out but was not acknowledged, so "
           "the radio may or may not have stored it; the rest is its old data: write it again before use.";
    QTest::newRow("last block not acknowledged")
        << kBlockCount - 1 << -1
        << "Blocks 1 to 7 of 8 of the new image are in the radio; block 8 went out but was not acknowledged, so "
           "the radio may or may not have stored it: write it again before use.";
    QTest::newRow("cable pulled at byte 70")
        << kBlockCount << 1 + 70
        << "The first 70 bytes of the new image went out before the line was lost: blocks 1 to 4 of 8 of the new "
           "image are in the radio; block 5 was cut short after 6 of its 16 bytes and may hold some of them; the "
           "rest is its old data: write it again before use.";
    // clang-format on
}

// The error box keeps its first line and says under it what the radio holds,
// as the session words it.
void TestTransferWindows::sendFailureSaysWhatTheRadioHolds()
{
    QFETCH(int, blocksAcknowledged);
    QFETCH(int, failAtSend);
    QFETCH(QString, holds);
    RadioScript script = EchoingRadio();
    script.blocksAcknowledged = blocksAcknowledged;
    script.failAtSend = failAtSend;
    m_radio = std::make_unique<ScriptedRadio>(script);
    transfer(false);

    QCOMPARE(m_h->dialogs.messageTexts().size(), 2);
    QCOMPARE(m_h->dialogs.messageTexts().value(1), QStringLiteral("Error Sending Data To QTX-750!\n") + holds);
    QVERIFY(!m_h->state.transferBusy);
}

void TestTransferWindows::radioNotResponding_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<bool>("receive");
    QTest::addColumn<QString>("cause");
    RadioScript silent;
    silent.reply = std::nullopt;
    QTest::newRow("nothing at all, receive")
        << silent << true
        << "Nothing came back: the cable may not be in the radio's programming jack, or the radio is switched off. "
           "For more, choose Transfer > Check Cable...";
    RadioScript echoOnly = silent;
    echoOnly.echoCount = 1;
    QTest::newRow("only the echo, send")
        << echoOnly << false
        << "Only our own command came back: the cable works, but the radio did not answer. "
           "For more, choose Transfer > Check Cable...";
    RadioScript refusing;
    refusing.echoCount = 1;
    refusing.reply = uint8_t(0x15);
    QTest::newRow("an unexpected byte after the echo, receive")
        << refusing << true
        << "An unexpected byte 0x15 came instead of the acknowledge: the radio may run at another line speed, or "
           "the adapter is faulty. For more, choose Transfer > Check Cable...";
    // Only one echo is skipped: the second copy of the command is the wrong reply.
    RadioScript doubleEcho;
    doubleEcho.echoCount = 2;
    QTest::newRow("a second echo, send")
        << doubleEcho << false
        << "An unexpected byte 0x02 came instead of the acknowledge: the radio may run at another line speed, or "
           "the adapter is faulty. For more, choose Transfer > Check Cable...";
    // clang-format on
}

void TestTransferWindows::radioNotResponding()
{
    QFETCH(RadioScript, script);
    QFETCH(bool, receive);
    QFETCH(QString, cause);
    m_radio = std::make_unique<ScriptedRadio>(script);
    const MemoryImage before = m_h->state.document->image();
    watchProgress();
    transfer(receive);
    // The text the user knows stays the first line; the likely cause follows.
    QCOMPARE(m_h->dialogs.messageTexts().size(), 2);
    QCOMPARE(m_h->dialogs.messageTexts().value(1), QStringLiteral("QTX-750 Not Responding!\n") + cause);
    QCOMPARE(m_h->dialogs.shown[1].title, QStringLiteral("QTX750"));
    QCOMPARE(m_h->dialogs.shown[1].buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(m_h->dialogs.shown[1].icon, DialogService::Icon::None);
    QCOMPARE(m_progressOpened, 0);
    QVERIFY(m_h->state.document->image() == before);
    QVERIFY(m_h->state.document->isSaved());
    // Only the command went out; a radio that never acknowledged leaves no copy either way.
    QCOMPARE(m_radio->sent().size(), size_t(1));
    QVERIFY(BackupImages(QStringLiteral("*.QTX")).isEmpty());
}

void TestTransferWindows::cancelledPromptSendsNothing_data()
{
    // clang-format off
    QTest::addColumn<bool>("receive");
    QTest::newRow("receive") << true;
    QTest::newRow("send") << false;
    // clang-format on
}

void TestTransferWindows::cancelledPromptSendsNothing()
{
    QFETCH(bool, receive);
    m_h->workspace->show(keys::ChanData, [] { return new QWidget; });
    m_h->dialogs.answers = {DialogService::Cancel};
    transfer(receive);
    QCOMPARE(m_h->dialogs.shown.size(), size_t(1));
    QCOMPARE(m_h->dialogs.shown[0].title,
             receive ? QStringLiteral("Receive Data") : QStringLiteral("Send Data To QTX-750"));
    // The child windows closed before the prompt stay closed.
    QVERIFY(!m_h->workspace->find(keys::ChanData));
    QVERIFY(!m_h->state.transferBusy);
    QVERIFY(m_radio->sent().empty());
    QCOMPARE(m_radio->opens(), 0);
}

void TestTransferWindows::sendRefusedOnASlowLine()
{
    // BaudRate=300: no block can be acknowledged in time at that speed, so the
    // radio gets the write command and not one image byte, and keeps its data.
    m_radio->close();
    m_radioLog.clear();
    m_h->state.portSetting = QStringLiteral("/dev/ttyQ0");
    m_h->settings.setBaudRate(300);
    const MemoryImage before = m_h->state.document->image();
    watchProgress();
    transfer(false);

    QCOMPARE(m_radioLog.first(), QStringLiteral("open /dev/ttyQ0 at 300"));
    // Why, and what the radio holds, under the fixed first line.
    QCOMPARE(m_h->dialogs.messageTexts().value(1),
             QStringLiteral("Error Sending Data To QTX-750!\nAt 300 baud a block takes 533 ms on the line and the "
                            "radio's acknowledge 33 ms more, later than the programmer reads it (550 ms after the "
                            "block began): use 9600 baud. The radio keeps its old image."));
    QCOMPARE(m_h->dialogs.shown.size(), size_t(2));
    QCOMPARE(m_radio->sent().size(), size_t(1));
    QCOMPARE(m_radio->sent().front().byte, kWriteCommand);
    QVERIFY(!m_radio->stored());
    QCOMPARE(m_progressOpened, 0);
    QVERIFY(!m_h->workspace->find(keys::ProgressBar));
    QVERIFY(m_h->state.document->image() == before);
    QVERIFY(!m_h->state.transferBusy);
}

void TestTransferWindows::closedPortOpensAgainFirst()
{
    // The port never opened (no cable at start-up) and still will not: each
    // transfer tries the stored port at the stored speed after the prompt, and
    // tells why it failed; nothing is sent.
    const QString port = QStringLiteral("/dev/qtx-no-such-port");
    PortFacts facts;
    facts.available = QStringList{QStringLiteral("/dev/ttyS0")};
    RadioScript script;
    script.openFails = ExplainOpenFailure(port, port, QSerialPort::DeviceNotFoundError,
                                          QStringLiteral("No such file or directory"), facts);
    m_radio = std::make_unique<ScriptedRadio>(script, &m_radioLog);
    m_radio->close();
    m_radioLog.clear();
    m_h->state.portSetting = port;
    m_h->settings.setBaudRate(19200);
    watchProgress();
    transfer(true);
    transfer(false);

    const QStringList texts = m_h->dialogs.messageTexts();
    QCOMPARE(texts.size(), 4);
    for (int i : {1, 3}) {
        QCOMPARE(texts[i], QStringLiteral("Error Opening Com Port\n") + script.openFails->detail());
        QVERIFY2(texts[i].startsWith("Error Opening Com Port\n/dev/qtx-no-such-port does not exist"),
                 qPrintable(texts[i]));
        QCOMPARE(m_h->dialogs.shown[size_t(i)].title, QStringLiteral("QTX750"));
        QCOMPARE(m_h->dialogs.shown[size_t(i)].buttons, DialogService::Buttons(DialogService::Ok));
    }
    // A line that never opened is tried at the stored speed.
    QCOMPARE(m_radioLog, QStringList({"open /dev/qtx-no-such-port at 19200", "open /dev/qtx-no-such-port at 19200"}));
    QVERIFY(m_radio->sent().empty());
    QCOMPARE(m_progressOpened, 0);
    QVERIFY(m_h->state.document->isSaved());
    QVERIFY(BackupImages(QStringLiteral("*.QTX")).isEmpty());
    QVERIFY(!m_h->state.transferBusy);
}

void TestTransferWindows::cablePulledMidTransfer_data()
{
    // clang-format off
    QTest::addColumn<bool>("receive");
    QTest::addColumn<long>("lostAtMs");  // the device goes away then; -1: see pullAtBar
    QTest::addColumn<int>("pullAtBar");  // the device goes away as the bar shows this; -1: never
    QTest::addColumn<int>("bytesSent");  // what reached the radio
    QTest::addColumn<QString>("message");
    QTest::newRow("read, radio gone at byte 32") << true << -1L << 5 << 1 << "Error Receiving Data From QTX-750!";
    // The read command goes out at 0 ms; its acknowledge is due at 20 ms.
    QTest::newRow("read, cable pulled before the acknowledge")
        << true << 1L << -1 << 1 << "Error Receiving Data From QTX-750!";
    // The bar shows 6 when the second half of block 2 is due: the write command
    // and two and a half blocks reached the radio.
    QTest::newRow("write, cable pulled in block 2")
        << false << -1L << 6 << 1 + 2 * kBlockSize + kBlockSize / 2
        << "Error Sending Data To QTX-750!\nThe first 40 bytes of the new image went out before the line was lost: "
           "blocks 1 and 2 of 8 of the new image are in the radio; block 3 was cut short after 8 of its 16 bytes and "
           "may hold some of them; the rest is its old data: write it again before use.";
    // clang-format on
}

void TestTransferWindows::cablePulledMidTransfer()
{
    QFETCH(bool, receive);
    QFETCH(long, lostAtMs);
    QFETCH(int, pullAtBar);
    QFETCH(int, bytesSent);
    QFETCH(QString, message);
    RadioScript script = EchoingRadio();
    script.lostAtMs = lostAtMs;
    // The radio holds something else, so a read that loaded anything would show.
    script.image.set(kNameFirstByte, 'X');
    m_radio = std::make_unique<ScriptedRadio>(script);
    m_h->state.document->replace(TestImage(), true);
    watchProgress();
    if (pullAtBar >= 0) {
        connect(m_h->workspace, &Workspace::opened, this, [&](const QString &key) {
            if (key != keys::ProgressBar)
                return;
            connect(m_h->workspace->findAs<ProgressForm>(keys::ProgressBar)->bar(), &QProgressBar::valueChanged, this,
                    [&](int value) {
                        if (value == pullAtBar)
                            m_radio->close();
                    });
        });
    }
    transfer(receive);

    QCOMPARE(m_h->dialogs.messageTexts().value(1), message);
    QCOMPARE(m_h->dialogs.shown.size(), size_t(2));
    QVERIFY(!m_h->workspace->find(keys::ProgressBar));
    QVERIFY(!m_radio->isOpen());
    QCOMPARE(m_radio->sent().size(), size_t(bytesSent));
    // Nothing changed: not the program's image, not the radio's.
    QVERIFY(m_h->state.document->image() == TestImage());
    QVERIFY(m_h->state.document->isSaved());
    QVERIFY(BackupImages(QStringLiteral("*_read*.QTX")).isEmpty());
    QVERIFY(!m_radio->stored());
    QVERIFY(!m_h->state.transferBusy);
}

void TestTransferWindows::replugWithoutThePortWindow()
{
    // The cable comes out during a read and goes back in: the next Receive
    // opens the same device again, at the same speed, without the port window.
    const QString cable = QStringLiteral("/dev/serial/by-id/qtx-cable");
    RadioScript script = EchoingRadio();
    script.lostAtMs = 1;
    m_radio = std::make_unique<ScriptedRadio>(script, &m_radioLog);
    m_h->state.portSetting = cable;
    QVERIFY(m_radio->open(cable, 19200));
    m_radioLog.clear();
    transfer(true);
    QCOMPARE(m_h->dialogs.messageTexts().value(1), QStringLiteral("Error Receiving Data From QTX-750!"));
    QVERIFY(!m_radio->isOpen());

    // A second passes before the cable is back in.
    m_radio->wait(1000);
    transfer(true);
    QCOMPARE(m_h->dialogs.messageTexts().mid(2),
             QStringList({"Make Sure Programming Cable is Connected to Programming Port On QTX-750",
                          "Receive Data Successful"}));
    QVERIFY(m_h->state.document->image() == TestImage());
    QVERIFY(m_radio->isOpen());
    QCOMPARE(m_radioLog.filter(QStringLiteral("open ")), QStringList({QStringLiteral("open %1 at 19200").arg(cable)}));
    QCOMPARE(m_radio->device(), cable);
    QCOMPARE(m_radio->baudRate(), 19200);
    QVERIFY(!m_h->workspace->find(keys::Com));
}

void TestTransferWindows::blankRadio()
{
    RadioScript script;
    script.image = MemoryImage();  // all 128 bytes 0: no band
    m_radio = std::make_unique<ScriptedRadio>(script);
    const MemoryImage before = m_h->state.document->image();
    const BandContext bandBefore = m_h->state.document->band();
    transfer(true);

    QCOMPARE(m_h->dialogs.shown.size(), size_t(2));
    const QStringList lines = m_h->dialogs.shown[1].text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("The QTX-750 answered, but its data has no band set, so nothing was replaced."));
    QCOMPARE(m_h->dialogs.shown[1].title, QStringLiteral("QTX750"));
    QCOMPARE(m_h->dialogs.shown[1].buttons, DialogService::Buttons(DialogService::Ok));
    // Nothing loaded, nothing to save.
    QVERIFY(m_h->state.document->image() == before);
    QVERIFY(m_h->state.document->band() == bandBefore);
    QVERIFY(m_h->state.document->isSaved());
    QVERIFY(!m_h->workspace->find(keys::ProgressBar));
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
    m_h->state.transferBusy = true;
    m_h->workspace->show(keys::SysData, [] { return new QWidget; });
    transfer(true);
    transfer(false);
    QVERIFY(m_h->dialogs.shown.empty());
    QVERIFY(m_h->workspace->find(keys::SysData));
    QVERIFY(m_h->state.transferBusy);
    QVERIFY(m_radio->sent().empty());
}

QTEST_MAIN(TestTransferWindows)
#include "tst_transfer_windows.moc"
