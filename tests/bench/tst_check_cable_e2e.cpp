// Check Cable through the real serial port against the radio simulator on a
// pseudo-terminal, in real time: an echoing cable before a radio that never
// answers, the one case the window cannot tell from the scripted radio's
// clock alone (every speed opened on a real port, each wait waited). Every
// other case is in tst_check_cable_form, on the virtual clock.
#include "bench/check_cable_form.h"
#include "kit/app_state.h"
#include "kit/workspace.h"
#include "link/serial_port_link.h"
#include "transfer/radio_protocol.h"

#include "support/serial_test_support.h"
#include "support/workspace_harness.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace qtx;
using qtx::test::RadioSimProcess;
using qtx::test::WorkspaceHarness;

class TestCheckCableE2e : public QObject
{
    Q_OBJECT

private slots:
    void echoingCableSilentRadio();
};

void TestCheckCableE2e::echoingCableSilentRadio()
{
    RadioSimProcess sim;
    QVERIFY2(sim.start({"--echo", "--silent"}), "qtx750-radiosim did not start");

    WorkspaceHarness h;
    h.state.portSetting = sim.device();
    SerialPortLink link;
    // The programmer holds the port, as after start-up: the check must take it
    // over, not meet it in use.
    QVERIFY(link.open(sim.device(), kPortWindowBaud));

    auto *form = qobject_cast<CheckCableForm *>(ShowCheckCable(h.ctx, link));
    QVERIFY(form);
    QElapsedTimer clock;
    clock.start();
    form->findChild<QPushButton *>("btnStart")->click();
    qInfo("the check took %lld ms", clock.elapsed());

    QTableWidget *rows = form->findings();
    QVERIFY(rows->rowCount() >= 3);
    QCOMPARE(rows->item(0, 0)->text() + " " + rows->item(0, 1)->text(), QStringLiteral("1. port ok"));
    QCOMPARE(rows->item(1, 0)->text() + " " + rows->item(1, 1)->text(), QStringLiteral("2. cable echo"));
    QCOMPARE(rows->item(1, 2)->text(), QStringLiteral("the read command came back: the cable echoes"));
    QCOMPARE(form->advice()->text(),
             QStringLiteral("the cable works; the radio does not answer: is it switched on, is it a QTX-750?"));
    QVERIFY(!form->findChild<QPushButton *>("btnKeep")->isEnabled());
    // The port given back as it was: open on the same device at 9600.
    QVERIFY(link.isOpen());
    QCOMPARE(link.portSetting(), sim.device());
    QCOMPARE(link.baudRate(), kPortWindowBaud);
    QVERIFY(!h.state.cableCheckBusy);
}

QTEST_MAIN(TestCheckCableE2e)
#include "tst_check_cable_e2e.moc"
