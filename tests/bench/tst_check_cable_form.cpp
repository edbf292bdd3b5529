// Transfer > Check Cable... on the scripted radio's virtual clock: what each
// radio and cable shows, row by row as the steps are made, the advice, that
// only the read command goes out, the port given back as it was found, Keep
// This Image, Stop, the locks between the check and the transfers, and the
// keys. tst_check_cable_e2e runs one check through the real port.
#include "bench/check_cable_form.h"
#include "image/data_file.h"
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/text_fit.h"
#include "kit/workspace.h"
#include "link/serial_port_link.h"
#include "port/radio_commands.h"
#include "transfer/radio_protocol.h"

#include "shell/main_window_harness.h"
#include "support/image_bytes.h"
#include "support/scripted_dialog_service.h"
#include "support/scripted_radio.h"
#include "support/workspace_harness.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace qtx;
using qtx::test::FileBytes;
using qtx::test::ImageBytes;
using qtx::test::MainWindowHarness;
using qtx::test::RadioScript;
using qtx::test::ScriptedRadio;
using qtx::test::WorkspaceHarness;

namespace {

const QString kPort = QStringLiteral("/dev/qtx-check");

MemoryImage TestImage()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    const char name[] = "BENCH 01";
    for (int i = 0; i < 8; ++i)
        image.set(kNameFirstByte + i, uint8_t(name[i]));
    for (int i = 80; i < kImageSize; ++i)
        image.set(i, uint8_t((i * 41 + 3) & 0xFF));
    return image;
}

RadioScript Answering(int echoes)
{
    RadioScript script;
    script.echoCount = echoes;
    script.image = TestImage();
    return script;
}

RadioScript Silent(int echoes)
{
    RadioScript script;
    script.echoCount = echoes;
    script.reply = std::nullopt;
    return script;
}

// A radio whose memory was never written: every byte 0, so no band.
RadioScript Blank()
{
    RadioScript script = Answering(1);
    script.image = MemoryImage();
    for (int i = 0; i < kImageSize; ++i)
        script.image.set(i, 0x00);
    return script;
}

// "1. port ok", one a row.
QStringList Steps(const QTableWidget *table)
{
    QStringList steps;
    for (int row = 0; row < table->rowCount(); ++row)
        steps << table->item(row, 0)->text() + QLatin1Char(' ') + table->item(row, 1)->text();
    return steps;
}

const QString kSilentRows[] = {"3. radio FAIL", "3. radio FAIL", "3. radio FAIL",
                               "3. radio FAIL", "3. radio FAIL", "3. radio FAIL"};

QStringList SilentAtEverySpeed(const QString &cable)
{
    QStringList rows{"1. port ok", cable};
    for (const QString &row : kSilentRows)
        rows << row;
    return rows;
}

}  // namespace

class TestCheckCableForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void eachStepAsTheToolSaysIt_data();
    void eachStepAsTheToolSaysIt();
    void rowsAppearAsTheStepsAreMade();
    void portLeftAsFound_data();
    void portLeftAsFound();
    void keepThisImage_data();
    void keepThisImage();
    void keepThisImageAsSaveAsks();
    void stopFinishesTheStep();
    void closeDuringACheckStopsItFirst();
    void textsFitTheirBoxes_data();
    void textsFitTheirBoxes();
    void keys();
    void picture();

    void checkAndTransfersLockEachOther();
    void helpTopicFromTheWindow();
    void quitDuringACheckWaitsForIt();

private:
    // The window on a radio behind `script`; `held`: the programmer holds
    // the port (opened at 9600), as after a start-up that opened it.
    CheckCableForm *open(const RadioScript &script, bool held = true);
    QPushButton *button(const char *name) const { return m_form->findChild<QPushButton *>(name); }

    std::unique_ptr<WorkspaceHarness> m_h;
    std::unique_ptr<ScriptedRadio> m_radio;
    QStringList m_log;
    CheckCableForm *m_form = nullptr;
};

void TestCheckCableForm::init()
{
    m_h = std::make_unique<WorkspaceHarness>(QSize(900, 700));
    m_h->state.portSetting = kPort;
    m_log.clear();
}

void TestCheckCableForm::cleanup()
{
    m_form = nullptr;
    m_h.reset();
    m_radio.reset();
}

CheckCableForm *TestCheckCableForm::open(const RadioScript &script, bool held)
{
    m_radio = std::make_unique<ScriptedRadio>(script, &m_log);
    if (held)
        m_radio->open(kPort, kPortWindowBaud);
    else
        m_radio->close();
    m_log.clear();
    m_form = qobject_cast<CheckCableForm *>(ShowCheckCable(m_h->ctx, *m_radio));
    return m_form;
}

void TestCheckCableForm::eachStepAsTheToolSaysIt_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<bool>("keep");
    QTest::newRow("a radio that answers, echoing cable")
        << Answering(1)
        << QStringList{"1. port ok", "2. cable echo", "3. radio ok", "4. image ok", "5. write ok"}
        << "none: the radio answers at 9600 baud, as BaudRate is set, and sends its image in time" << true;
    QTest::newRow("a radio that answers, no echo")
        << Answering(0)
        << QStringList{"1. port ok", "2. cable no echo", "3. radio ok", "4. image ok", "5. write ok"}
        << "none: the radio answers at 9600 baud, as BaudRate is set, and sends its image in time" << true;
    QTest::newRow("a cable that echoes, a silent radio")
        << Silent(1) << SilentAtEverySpeed("2. cable echo")
        << "the cable works; the radio does not answer: is it switched on, is it a QTX-750?" << false;
    QTest::newRow("nothing comes back")
        << Silent(0) << SilentAtEverySpeed("2. cable no echo")
        << "check that the cable is plugged into the radio's programming jack and the radio is switched on" << false;
    QTest::newRow("a blank radio")
        << Blank() << QStringList{"1. port ok", "2. cable echo", "3. radio ok", "4. image blank", "5. write ok"}
        << "the cable and the radio work, but the radio's memory is blank: send it an image before reading it"
        << true;
    // Keep This Image only for exactly 128 bytes: one short, or more than 128.
    RadioScript broken = Answering(1);
    broken.imageBytesSent = kImageSize - 1;
    QTest::newRow("an image one byte short")
        << broken << QStringList{"1. port ok", "2. cable echo", "3. radio ok", "4. image FAIL"}
        << "a poor cable or adapter" << false;
    RadioScript surplus = Answering(1);
    surplus.surplusBytes = 1;
    QTest::newRow("an image with a byte more")
        << surplus << QStringList{"1. port ok", "2. cable echo", "3. radio ok", "4. image FAIL"}
        << "the radio sent more than its image: a faulty adapter, or a radio that is not a QTX-750" << false;
    RadioScript refusing = Answering(1);
    refusing.openFails = OpenFailure{OpenFailureKind::Other, "no such device", "choose another port"};
    QTest::newRow("a port that will not open")
        << refusing << QStringList{"1. port FAIL"} << "choose another port" << false;
    // clang-format on
}

void TestCheckCableForm::eachStepAsTheToolSaysIt()
{
    QFETCH(RadioScript, script);
    QFETCH(QStringList, steps);
    QFETCH(QString, advice);
    QFETCH(bool, keep);
    QVERIFY(open(script));
    QVERIFY(!button("btnKeep")->isEnabled());
    button("btnStart")->click();

    QVERIFY(!m_form->running());
    QVERIFY(m_form->report());
    const ProbeReport &report = *m_form->report();
    QCOMPARE(Steps(m_form->findings()), steps);
    // What was seen: the tool's own sentence for each step, whole.
    for (int row = 0; row < m_form->findings()->rowCount(); ++row)
        QCOMPARE(m_form->findings()->item(row, 2)->text(), QString::fromStdString(report.findings.at(row).text));
    QCOMPARE(m_form->advice()->text(), advice);
    QCOMPARE(button("btnKeep")->isEnabled(), keep);
    QVERIFY(button("btnStart")->isEnabled());
    QVERIFY(!button("btnStop")->isEnabled());
    QVERIFY(!m_h->state.cableCheckBusy);

    // Only the read command ever goes out: one at each speed tried.
    const int speeds = int(steps.filter(QRegularExpression("^3\\. radio")).size());
    QCOMPARE(int(m_radio->sent().size()), speeds);
    for (const ScriptedRadio::Sent &sent : m_radio->sent())
        QCOMPARE(int(sent.byte), int(kReadCommand));
    // Nothing of what was read reaches the program's image.
    QVERIFY(m_h->state.document->isSaved());
    QVERIFY(!(m_h->state.document->image() == script.image));
}

void TestCheckCableForm::rowsAppearAsTheStepsAreMade()
{
    QVERIFY(open(Silent(1)));
    // The rows there as each speed's command goes out.
    QList<int> rowsAtSend;
    m_radio->onSend([this, &rowsAtSend](int) { rowsAtSend << m_form->findings()->rowCount(); });
    button("btnStart")->click();
    // 9600: the port has opened; 300: the cable and 9600 are in; then one more a speed.
    QCOMPARE(rowsAtSend, QList<int>({1, 3, 4, 5, 6, 7}));
    QCOMPARE(m_form->findings()->rowCount(), 8);
    QVERIFY(m_form->findings()->item(2, 2)->text().startsWith("9600 baud: "));
    QVERIFY(m_form->findings()->item(3, 2)->text().startsWith("300 baud: "));
}

void TestCheckCableForm::portLeftAsFound_data()
{
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<int>("heldBaud");  // 0: the port was closed
    QTest::addColumn<QString>("last");
    QTest::newRow("open at 9600, a radio that answers") << Answering(1) << 9600 << "open /dev/qtx-check at 9600";
    QTest::newRow("open at 19200, a silent radio") << Silent(1) << 19200 << "open /dev/qtx-check at 19200";
    QTest::newRow("closed, a radio that answers") << Answering(1) << 0 << "close";
    RadioScript refusing = Answering(1);
    refusing.openFails = OpenFailure{OpenFailureKind::Other, "no such device", QString()};
    QTest::newRow("closed: it would not open") << refusing << 0 << "close";
}

void TestCheckCableForm::portLeftAsFound()
{
    QFETCH(RadioScript, script);
    QFETCH(int, heldBaud);
    QFETCH(QString, last);
    QVERIFY(open(script, heldBaud != 0));
    if (heldBaud)
        m_radio->open(kPort, heldBaud);
    m_log.clear();
    button("btnStart")->click();

    // The programmer's port is closed first, then the check opens it itself
    // at each speed, then it is given back as it was.
    QCOMPARE(m_log.value(0), QStringLiteral("close"));
    QCOMPARE(m_log.value(1), QStringLiteral("open /dev/qtx-check at 9600"));
    QCOMPARE(m_log.filter(QRegularExpression("^(open|close)")).constLast(), last);
    QCOMPARE(m_radio->isOpen(), heldBaud != 0);
    if (heldBaud)
        QCOMPARE(m_radio->baudRate(), heldBaud);
}

void TestCheckCableForm::keepThisImage_data()
{
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("a radio that answers") << Answering(1) << "BENCH 01.QTX"
                                          << "The image is kept in %1.";
    QTest::newRow("a blank radio") << Blank() << "BLANK.QTX"
                                   << "The blank radio's 128 bytes are kept in %1.";
}

void TestCheckCableForm::keepThisImage()
{
    QFETCH(RadioScript, script);
    QFETCH(QString, proposed);
    QFETCH(QString, kept);
    QVERIFY(open(script));
    button("btnStart")->click();
    QVERIFY(button("btnKeep")->isEnabled());
    const MemoryImage before = m_h->state.document->image();

    const QString path = m_h->dir.filePath("kept.QTX");
    m_h->dialogs.files = {path};
    button("btnKeep")->click();

    // Save's dialog, proposing the image's own name.
    QCOMPARE(m_h->dialogs.shown.size(), size_t(1));
    QCOMPARE(m_h->dialogs.shown[0].kind, qtx::test::ScriptedDialogService::Shown::SaveFile);
    QVERIFY2(m_h->dialogs.shown[0].text.endsWith("/" + proposed), qPrintable(m_h->dialogs.shown[0].text));
    // The exact 128 bytes that came, whatever they set.
    QCOMPARE(FileBytes(path), ImageBytes(script.image));
    QCOMPARE(m_form->findChild<QLabel *>("lblKept")->text(), kept.arg(path));
    // Kept, never loaded: the program's image and its saved flag stay.
    QVERIFY(m_h->state.document->image() == before);
    QVERIFY(m_h->state.document->isSaved());
}

void TestCheckCableForm::keepThisImageAsSaveAsks()
{
    QVERIFY(open(Answering(1)));
    button("btnStart")->click();
    const QString taken = m_h->dir.filePath("taken.QTX");
    const QString other = m_h->dir.filePath("other.QTX");
    QVERIFY(WriteDataFile(taken.toStdString(), MemoryImage()));
    const QByteArray old = FileBytes(taken);
    QCOMPARE(old.size(), kImageSize);
    // No to the overwrite asks for another name, as Save does.
    m_h->dialogs.files = {taken, other};
    m_h->dialogs.answers = {DialogService::No};
    button("btnKeep")->click();
    QCOMPARE(m_h->dialogs.messageTexts(), QStringList({"File Exists...Overwrite it?"}));
    QCOMPARE(FileBytes(taken), old);
    QCOMPARE(FileBytes(other), ImageBytes(TestImage()));

    // A file that cannot be written is told, as Save tells it.
    m_h->dialogs.files = {m_h->dir.filePath("no-such-folder/x.QTX")};
    button("btnKeep")->click();
    QVERIFY(m_h->dialogs.messageTexts().constLast().startsWith("Could not save "));
}

void TestCheckCableForm::stopFinishesTheStep()
{
    QVERIFY(open(Silent(1)));
    // Stop pressed while the radio is asked at 9600.
    m_radio->onSend([this](int sentBefore) {
        if (sentBefore == 0) {
            QVERIFY(button("btnStop")->isEnabled());
            button("btnStop")->click();
        }
    });
    button("btnStart")->click();
    // The step in progress finished; no command at another speed went out.
    QCOMPARE(Steps(m_form->findings()), QStringList({"1. port ok", "2. cable echo", "3. radio FAIL"}));
    QCOMPARE(m_radio->sent().size(), size_t(1));
    QCOMPARE(m_form->report()->outcome, ProbeOutcome::Stopped);
    QCOMPARE(m_form->advice()->text(),
             QStringLiteral("stopped before the check was done: start it again to finish it"));
    QCOMPARE(m_log.filter(QRegularExpression("^(open|close)")).constLast(),
             QStringLiteral("open /dev/qtx-check at 9600"));

    // Started again, it runs whole.
    m_radio->onSend({});
    button("btnStart")->click();
    QCOMPARE(m_form->findings()->rowCount(), 8);
}

void TestCheckCableForm::closeDuringACheckStopsItFirst()
{
    QVERIFY(open(Silent(1)));
    m_radio->onSend([this](int sentBefore) {
        if (sentBefore == 0)
            button("btnClose")->click();
    });
    button("btnStart")->click();
    // Still there when the check came back: it stopped after its step, gave
    // the port back, and only then went.
    QCOMPARE(m_radio->sent().size(), size_t(1));
    QCOMPARE(m_log.filter(QRegularExpression("^(open|close)")).constLast(),
             QStringLiteral("open /dev/qtx-check at 9600"));
    QVERIFY(!m_h->state.cableCheckBusy);
    QTRY_VERIFY(!m_h->workspace->find(keys::CheckCable));
}

void TestCheckCableForm::textsFitTheirBoxes_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("96 dpi") << 1.0;
    QTest::newRow("192 dpi") << 2.0;
}

// Every caption shows whole: drawn at the screen's scale in its control made
// wider, its ink ends inside the control as it is (a button's inside its
// bevel). The port, the advice and what was kept hold the longest texts they
// show while the window is open.
void TestCheckCableForm::textsFitTheirBoxes()
{
    QFETCH(qreal, scale);
    m_h->state.portSetting = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3QX7-if00-port0");
    QVERIFY(open(Answering(1)));
    button("btnStart")->click();
    QStringList cut;
    for (QWidget *control : m_form->findChildren<QWidget *>()) {
        auto *label = qobject_cast<QLabel *>(control);
        auto *push = qobject_cast<QPushButton *>(control);
        if ((!label && !push) || (label && label->wordWrap()))
            continue;
        const QSize size = control->size();
        const int inset = push ? 4 : 0;
        control->resize(size.width() + 300, size.height());
        QImage image(control->size() * scale, QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        control->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        control->resize(size);
        int right = -1;
        // Inside the bevel of the widened control.
        for (int x = int(inset * scale); x < image.width() - int(inset * scale); ++x) {
            for (int y = int(inset * scale); y < image.height() - int(inset * scale); ++y) {
                if (qGray(image.pixel(x, y)) < 140) {
                    right = x;
                    break;
                }
            }
        }
        // A button's caption is centred: past the bevel on the right only
        // when wider than the room inside it.
        const double end = (push ? size.width() + 150 - inset : size.width()) * scale;
        if (right >= end)
            cut << control->objectName();
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
}

void TestCheckCableForm::keys()
{
    m_h->main.activateWindow();
    QApplication::setActiveWindow(&m_h->main);
    QVERIFY(QTest::qWaitForWindowActive(&m_h->main));
    QVERIFY(open(Answering(1)));
    // Enter starts the check.
    QTest::keyClick(m_form, Qt::Key_Return);
    QCOMPARE(m_form->findings()->rowCount(), 5);
    // Tab goes through the buttons in the order shown (Stop is off while
    // nothing runs), then to the findings.
    button("btnStart")->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), button("btnStart"));
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"btnStart", "btnKeep", "btnClose", "tblFindings"}));
    // Escape closes the window.
    QTest::keyClick(m_form, Qt::Key_Escape);
    QTRY_VERIFY(!m_h->workspace->find(keys::CheckCable));
}

// The README's picture: the window after a check of a radio that answers,
// drawn offscreen into the artifacts folder (docs/check-cable.png is a copy).
void TestCheckCableForm::picture()
{
    m_h->state.portSetting = QStringLiteral("/dev/ttyUSB0");
    QVERIFY(open(Answering(1)));
    button("btnStart")->click();
    const QString folder = qEnvironmentVariable("QTX_ARTIFACTS", QDir::tempPath());
    QVERIFY(QDir().mkpath(folder));
    QWidget *frame = m_form->parentWidget();
    QVERIFY(frame);
    const QImage image = frame->grab().toImage();
    QVERIFY(image.save(folder + QStringLiteral("/check-cable.png")));
    // Something is drawn: text and frames, not one flat colour.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 4);
}

void TestCheckCableForm::checkAndTransfersLockEachOther()
{
    MainWindowHarness h;
    h.main->show();
    h.state.portSetting = kPort;
    h.radio = ScriptedRadio(Silent(1));
    QAction *send = h.main->findChild<QAction *>("mnuDownload");
    QAction *receive = h.main->findChild<QAction *>("mnuUpload");
    QAction *check = h.main->findChild<QAction *>("mnuCheckCable");
    QAction *open = h.main->findChild<QAction *>("mnuOpen");
    QAction *port = h.main->findChild<QAction *>("mnuCommport");
    auto *readButton = h.main->findChild<QToolButton *>("tbUpload");
    QVERIFY(send && receive && check && open && port && readButton);
    QCOMPARE(check->text(), QStringLiteral("C&heck Cable..."));
    // After the Transfer menu's own items, with a letter none of them has.
    auto *transfer = h.main->findChild<QMenu *>("mnuTransfer");
    QVERIFY(transfer);
    QStringList order;
    for (QAction *item : transfer->actions())
        order << item->objectName();
    QCOMPARE(order, QStringList({"mnuDownload", "mnuUpload", "mnuCommport", "mnuCheckCable", "mnuProgramMany"}));

    h.main->runCommand("mnuCheckCable");
    auto *form = h.main->context().workspace.findAs<CheckCableForm>(keys::CheckCable);
    QVERIFY(form);
    bool looked = false;
    h.radio.onSend([&](int sentBefore) {
        if (sentBefore != 0)
            return;
        looked = true;
        QVERIFY(h.state.cableCheckBusy);
        QVERIFY(!send->isEnabled() && !receive->isEnabled() && !readButton->isEnabled());
        // The port window's OK would reopen the line under the check, and
        // the fleet might take the same port.
        QVERIFY(!port->isEnabled());
        QVERIFY(!h.main->findChild<QAction *>("mnuProgramMany")->isEnabled());
        QVERIFY(open->isEnabled());
        // Asked all the same (its shortcut), Receive does nothing: no box, no byte.
        const size_t boxes = h.dialogs.shown.size();
        h.main->runCommand("mnuUpload");
        QCOMPARE(h.dialogs.shown.size(), boxes);
    });
    form->findChild<QPushButton *>("btnStart")->click();
    QVERIFY(looked);
    QCOMPARE(h.radio.sent().size(), size_t(6));
    QVERIFY(send->isEnabled() && receive->isEnabled() && readButton->isEnabled() && port->isEnabled());
    QVERIFY(h.main->findChild<QAction *>("mnuProgramMany")->isEnabled());

    // While a transfer runs, the check waits: its menu item and its Start.
    h.radio.onSend([&](int sentBefore) {
        if (sentBefore != 0)
            return;
        QVERIFY(!check->isEnabled());
        QVERIFY(!form->findChild<QPushButton *>("btnStart")->isEnabled());
        form->start();
    });
    h.dialogs.answers = {DialogService::Ok, DialogService::Ok};
    h.main->runCommand("mnuUpload");
    QCOMPARE(h.radio.sent().size(), size_t(7));
    QVERIFY(check->isEnabled());
    QVERIFY(form->findChild<QPushButton *>("btnStart")->isEnabled());
    // The box the silent radio brought points to the check.
    QVERIFY(h.dialogs.messageTexts().constLast().endsWith("For more, choose Transfer > Check Cable..."));
}

void TestCheckCableForm::helpTopicFromTheWindow()
{
    MainWindowHarness h(true);
    h.main->show();
    h.main->runCommand("mnuCheckCable");
    QWidget *form = h.main->context().workspace.find(keys::CheckCable);
    QVERIFY(form);
    QTest::keyClick(form->findChild<QPushButton *>("btnStart"), Qt::Key_F1);
    QCOMPARE(h.state.helpTopic, QStringLiteral("~CHECK CABLE"));
    QVERIFY(h.main->context().workspace.find(keys::Help));
}

void TestCheckCableForm::quitDuringACheckWaitsForIt()
{
    MainWindowHarness h;
    h.main->show();
    h.state.portSetting = kPort;
    h.radio = ScriptedRadio(Silent(1));
    h.main->runCommand("mnuCheckCable");
    auto *form = h.main->context().workspace.findAs<CheckCableForm>(keys::CheckCable);
    QVERIFY(form);
    h.radio.onSend([&](int sentBefore) {
        if (sentBefore == 0) {
            h.dialogs.answers = {DialogService::Yes};
            h.main->close();
            // Not now: the check has the port.
            QVERIFY(h.main->isVisible());
        }
    });
    const size_t boxes = h.dialogs.shown.size();
    form->findChild<QPushButton *>("btnStart")->click();
    // The check ran its course; then the quit asked for meanwhile asked its question.
    QCOMPARE(h.radio.sent().size(), size_t(6));
    QTRY_VERIFY(!h.main->isVisible());
    QCOMPARE(h.dialogs.shown.size(), boxes + 1);
}

QTEST_MAIN(TestCheckCableForm)
#include "tst_check_cable_form.moc"
