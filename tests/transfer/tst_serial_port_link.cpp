// The QSerialPort link: port names, opening, bytes both ways on a pseudo-terminal,
// Delay, and the persisted port.
#include "transfer/radio_protocol.h"
#include "transfer/serial_port_link.h"

#include "support/serial_test_support.h"

#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace qtx;
using qtx::test::PseudoTerminal;

namespace {

// Whatever arrives on the pseudo-terminal's master side within `timeoutMs`,
// up to `count` bytes: what the radio would have heard.
QByteArray ReadMaster(const PseudoTerminal &pty, int count, int timeoutMs)
{
    // The loop ends when `count` bytes have arrived or `timeoutMs` has passed, whichever comes
    // first. Each poll waits at most 50 ms, so the clock is checked again at least that often. One
    // read can take up to 512 bytes, so the result may be longer than `count`.
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < timeoutMs) {
        pollfd fd{pty.master(), POLLIN, 0};
        if (poll(&fd, 1, 50) > 0) {
            char buffer[512];
            // A failed or empty read appends nothing, and the loop goes on polling until the
            // deadline.
            const ssize_t n = ::read(pty.master(), buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, int(n));
        }
    }
    return got;
}

// Returns 256 bytes holding 0x00 to 0xFF in order. `char(v)` for v of 128 and up still stores the
// same bit pattern, so every byte value appears exactly once.
QByteArray AllByteValues()
{
    QByteArray bytes;
    for (int v = 0; v < 256; ++v)
        bytes.append(char(v));
    return bytes;
}

}  // namespace

class TestSerialPortLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceForPort_data();
    void deviceForPort();
    void openFails_data();
    void openFails();
    void permissionAdvice();
    void closedLink();
    void ptyCarriesEveryByte_data();
    void ptyCarriesEveryByte();
    void delayWaitsAtLeast_data();
    void delayWaitsAtLeast();
    void delayKeepsEventsFlowing();
};

void TestSerialPortLink::initTestCase()
{
    // Keep the user's real settings out of reach.
    QStandardPaths::setTestModeEnabled(true);
}

// On this side, a number n from 1 to 8 maps to /dev/ttyS(n-1); for example "8" gives /dev/ttyS7,
// and blanks around the number are trimmed. Full /dev/ paths pass through unchanged. An empty
// expected device means the setting is rejected.
void TestSerialPortLink::deviceForPort_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("device");
#ifdef Q_OS_WIN
    QTest::newRow("1") << "1" << "COM1";
    QTest::newRow("8") << "8" << "COM8";
    QTest::newRow("COM12 as it is") << "COM12" << "COM12";
    QTest::newRow("device path as it is") << "\\\\.\\COM15" << "\\\\.\\COM15";
    QTest::newRow("a unix device") << "/dev/ttyS0" << "";
#else
    QTest::newRow("1") << "1" << "/dev/ttyS0";
    QTest::newRow("8") << "8" << "/dev/ttyS7";
    QTest::newRow("blanks around") << " 3 " << "/dev/ttyS2";
    QTest::newRow("USB cable as it is") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("pseudo-terminal as it is") << "/dev/pts/7" << "/dev/pts/7";
    QTest::newRow("a windows name") << "COM1" << "";
    QTest::newRow("a device without /dev/") << "ttyUSB0" << "";
#endif
    // These rows apply on both platforms: out-of-range numbers, negative numbers, text that is not
    // a number, and an empty setting all map to no device.
    QTest::newRow("0") << "0" << "";
    QTest::newRow("9") << "9" << "";
    QTest::newRow("-1") << "-1" << "";
    QTest::newRow("not a number") << "abc" << "";
    QTest::newRow("empty") << "" << "";
}

void TestSerialPortLink::deviceForPort()
{
    QFETCH(QString, setting);
    QFETCH(QString, device);
    QCOMPARE(SerialPortLink::deviceForPort(setting), device);
}

void TestSerialPortLink::openFails_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("mentioned");
    QTest::newRow("not a port") << "abc" << "abc";
    QTest::newRow("port 9") << "9" << "9";
    QTest::newRow("missing device") << "/dev/qtx-no-such-port" << "/dev/qtx-no-such-port";
}

// A failed open must leave the link closed. Its error text must name what the user typed or the
// device it tried, and that text is printed if the check fails.
void TestSerialPortLink::openFails()
{
    QFETCH(QString, setting);
    QFETCH(QString, mentioned);
    SerialPortLink link;
    QVERIFY(!link.open(setting, kStartupBaud));
    QVERIFY(!link.isOpen());
    QVERIFY2(link.errorDetail().contains(mentioned), qPrintable(link.errorDetail()));
}

// The group-membership advice is checked only outside Windows. On every platform, an error other
// than a permission error must not mention dialout.
void TestSerialPortLink::permissionAdvice()
{
    const QString text = SerialPortLink::describeOpenError(QSerialPort::PermissionError, "/dev/ttyS0",
                                                           "Permission denied");
    QVERIFY2(text.contains("/dev/ttyS0"), qPrintable(text));
#ifndef Q_OS_WIN
    QVERIFY2(text.contains("\"dialout\""), qPrintable(text));
    QVERIFY2(text.contains("sudo usermod -aG dialout $USER"), qPrintable(text));
#endif
    const QString other = SerialPortLink::describeOpenError(QSerialPort::DeviceNotFoundError, "/dev/ttyS9", "x");
    QVERIFY(!other.contains("dialout"));
}

void TestSerialPortLink::closedLink()
{
    // A port that failed to open at start-up: a transfer ends in its failure path.
    SerialPortLink link;
    const Result<> sent = link.send(kReadCommand);
    QVERIFY(!sent);
    QCOMPARE(sent.detail(), std::string("the serial port is not open"));
    // With nothing received, take() yields an empty value and the count of waiting bytes is 0.
    QVERIFY(!link.take());
    QCOMPARE(link.waiting(), 0);
    MemoryImage image;
    // Gives byte 2 a non-zero value. The command-line tests below reject an all-zero image as
    // "cannot be used".
    image.set(2, 0x0A);
    TransferObserver quiet;
    // The read stops at its first step. The link's own detail is nested behind the step name and
    // "the line failed: ", as the expected string shows.
    const TransferResult<MemoryImage> read = ReadRadio(link, quiet);
    QVERIFY(!read);
    QCOMPARE(read.kind(), TransferFailure::Broken);
    QCOMPARE(read.detail(), std::string("handshake: the line failed: the serial port is not open"));
    // The write must also end as Broken. Only its kind is checked, not its detail text.
    const TransferResult<> written = WriteRadio(link, image, quiet);
    QVERIFY(!written);
    QCOMPARE(written.kind(), TransferFailure::Broken);
}

void TestSerialPortLink::ptyCarriesEveryByte_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("start-up speed") << kStartupBaud;
    QTest::newRow("port window speed") << kPortWindowBaud;
}

void TestSerialPortLink::ptyCarriesEveryByte()
{
    QFETCH(int, baud);
    // The link opens the slave side; the test plays the radio on the master side.
    PseudoTerminal pty;
    QVERIFY(!pty.name().isEmpty());
    SerialPortLink link;
    // The link takes the slave's name as given, and device() must report that same path back.
    QVERIFY2(link.open(pty.name(), baud), qPrintable(link.errorDetail()));
    QCOMPARE(link.device(), pty.name());

    QByteArray traced;
    // The trace callback sees every byte with a direction character. Only outgoing bytes ('>') are
    // kept, so `traced` must equal the 256 sent bytes in the same order.
    link.setTrace([&traced](char direction, uint8_t byte) {
        if (direction == '>')
            traced.append(char(byte));
    });
    const QByteArray all = AllByteValues();
    for (char c : all)
        QVERIFY(link.send(uint8_t(c)));
    // The master side gets up to 5 seconds to hear all 256 bytes, sent one send() call at a time.
    QCOMPARE(ReadMaster(pty, all.size(), 5000), all);
    QCOMPARE(traced, all);

    // All 256 bytes go out in one write from the master side, and the whole count must be
    // accepted.
    QCOMPARE(::write(pty.master(), all.constData(), size_t(all.size())), ssize_t(all.size()));
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    // When nothing is waiting, Delay(5) runs the event loop (see delayKeepsEventsFlowing), giving
    // the link the chance to take in more bytes before the 5-second deadline.
    while (received.size() < all.size() && clock.elapsed() < 5000) {
        if (const auto byte = link.take())
            received.append(char(*byte));
        else
            Delay(5);
    }
    QCOMPARE(received, all);
    // Once all 256 bytes have been taken, nothing extra may remain.
    QVERIFY(!link.take());

    // Bytes waiting before a transfer are flushed one by one.
    const char stale[] = {0x06, 0x00, 0x17, 0x15, 0x06};
    QCOMPARE(::write(pty.master(), stale, sizeof stale), ssize_t(sizeof stale));
    // The bytes arrive asynchronously, so QTRY_COMPARE retries until all five are counted as
    // waiting.
    QTRY_COMPARE(link.waiting(), int(sizeof stale));
    FlushReceiveBuffer(link);
    QCOMPARE(link.waiting(), 0);
}

void TestSerialPortLink::delayWaitsAtLeast_data()
{
    QTest::addColumn<int>("ms");
    QTest::newRow("1") << 1;
    QTest::newRow("50") << 50;
    QTest::newRow("250") << 250;
}

void TestSerialPortLink::delayWaitsAtLeast()
{
    QFETCH(int, ms);
    QElapsedTimer clock;
    clock.start();
    Delay(ms);
    // The check compares nanoseconds; for example, 250 ms must take at least 250,000,000 ns. The
    // failure message prints the elapsed nanoseconds.
    QVERIFY2(clock.nsecsElapsed() >= qint64(ms) * 1000000, qPrintable(QString::number(clock.nsecsElapsed())));
}

// A 10 ms timer during a 100 ms Delay would ideally fire about ten times. Only three ticks are
// required, which leaves room for slow machines. A Delay that blocked without handling events
// would give zero ticks.
void TestSerialPortLink::delayKeepsEventsFlowing()
{
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    Delay(100);
    ticker.stop();
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
}

// The class is declared in this .cpp file, so the moc include below is required for its Q_OBJECT.
QTEST_GUILESS_MAIN(TestSerialPortLink)
#include "tst_serial_port_link.moc"
