// The QSerialPort link: port names, opening and why it fails, bytes both ways on
// a pseudo-terminal, a device that hangs up, and Delay.
#include "link/serial_port_link.h"
#include "transfer/radio_protocol.h"

#include "support/serial_test_support.h"

#include <QStandardPaths>
#include <QtTest>

#include <QSocketNotifier>

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

Q_DECLARE_METATYPE(qtx::PortFacts)
Q_DECLARE_METATYPE(qtx::OpenFailureKind)

using namespace qtx;
using qtx::test::PseudoTerminal;

namespace {

// Whatever arrives on the pseudo-terminal's master side within `timeoutMs`,
// up to `count` bytes: what the radio would have heard.
QByteArray ReadMaster(const PseudoTerminal &pty, int count, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < timeoutMs) {
        pollfd fd{pty.master(), POLLIN, 0};
        if (poll(&fd, 1, 50) > 0) {
            char buffer[512];
            const ssize_t n = ::read(pty.master(), buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, int(n));
        }
    }
    return got;
}

qint64 ProcessCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QString ThisProcess()
{
    return QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid());
}

// The lock file serial programs leave for the pseudo-terminal `device`
// (/dev/pts/3 -> /var/lock/LCK..pts_3).
QString LockFilePath(const QString &device)
{
    QString name = device.mid(5);
    name.replace('/', '_');
    return "/var/lock/LCK.." + name;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The number of a process that has ended (and been reaped).
qint64 EndedProcess()
{
    QProcess done;
    done.start("true", {});
    if (!done.waitForStarted(5000))
        return 0;
    const qint64 pid = done.processId();
    done.waitForFinished(5000);
    return pid;
}

// The ways another program can hold a port, and lock files left by ones that
// no longer do.
enum class Holder {
    Nobody,
    OpenInAnotherProcess,   // a process with the device open, no lock at all
    FlockInAnotherProcess,  // flock(1) holding a flock on it
    FlockInThisProcess,     // a flock on a descriptor of its own, seen only by trying one
    LockFile,               // a lock file in the form of the row, naming the row's process
};

enum class LockPid { Live, Ended, Ours };

QByteArray LockContents(const QString &form, qint64 pid)
{
    if (form == "text")
        return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
    if (form == "qlockfile")
        return QByteArray::number(pid) + "\nsleep\n" + QSysInfo::machineHostName().toLocal8Bit() + '\n';
    if (form == "binary") {
        const int number = int(pid);
        return QByteArray(reinterpret_cast<const char *>(&number), sizeof number);
    }
    return "garbage";
}

QByteArray AllByteValues()
{
    QByteArray bytes;
    for (int v = 0; v < 256; ++v)
        bytes.append(char(v));
    return bytes;
}

}  // namespace

Q_DECLARE_METATYPE(Holder)
Q_DECLARE_METATYPE(LockPid)

class TestSerialPortLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceForPort_data();
    void deviceForPort();
    void openFails_data();
    void openFails();
    void inUseNamesTheHolder();
    void portHolder();
    void portHoldersOfManyDevices();
    void holdersRefuseTheOpen_data();
    void holdersRefuseTheOpen();
    void heldPortRefusesOthers();
    void simulatorsOwnSideIsNoHolder();
    void explainOpenFailure_data();
    void explainOpenFailure();
    void standardBaudRates();
    void closedLink();
    void hangUpClosesThePortAtOnce();
    void emptyReadIsNoHangUp();
    void ptyCarriesEveryByte_data();
    void ptyCarriesEveryByte();
    void delayWaitsAtLeast_data();
    void delayWaitsAtLeast();
    void delayKeepsEventsFlowing();
    void workerThreadWaitsAndSeesAHangUp();
};

void TestSerialPortLink::initTestCase()
{
    // Keep the user's real settings out of reach.
    QStandardPaths::setTestModeEnabled(true);
}

void TestSerialPortLink::deviceForPort_data()
{
    // clang-format off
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
    QTest::newRow("a link outside /dev") << "/tmp/radio" << "/tmp/radio";
#endif
    QTest::newRow("0") << "0" << "";
    QTest::newRow("9") << "9" << "";
    QTest::newRow("-1") << "-1" << "";
    QTest::newRow("not a number") << "abc" << "";
    QTest::newRow("empty") << "" << "";
    // clang-format on
}

void TestSerialPortLink::deviceForPort()
{
    QFETCH(QString, setting);
    QFETCH(QString, device);
    QCOMPARE(SerialPortLink::deviceForPort(setting), device);
}

void TestSerialPortLink::openFails_data()
{
    // clang-format off
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("baud");
    QTest::addColumn<OpenFailureKind>("kind");
    QTest::addColumn<QString>("mentioned");
    QTest::newRow("not a port") << "abc" << 9600 << OpenFailureKind::NotAPort << "\"abc\" names no serial port";
    QTest::newRow("port 9") << "9" << 9600 << OpenFailureKind::NotAPort << "\"9\"";
    QTest::newRow("missing device") << "/dev/qtx-no-such-port" << 9600 << OpenFailureKind::NoSuchDevice
                                    << "/dev/qtx-no-such-port does not exist";
    QTest::newRow("a link to nothing") << "/tmp/qtx-no-such-link" << 9600 << OpenFailureKind::NoSuchDevice
                                       << "/tmp/qtx-no-such-link does not exist";
    // A pseudo-terminal takes any number and stays at speed 0: refused first.
    QTest::newRow("speed 12345") << "pty" << 12345 << OpenFailureKind::BadSpeed << "12345 baud";
    QTest::newRow("speed 0") << "pty" << 0 << OpenFailureKind::BadSpeed << "0 baud";
    // clang-format on
}

void TestSerialPortLink::openFails()
{
    QFETCH(QString, setting);
    QFETCH(int, baud);
    QFETCH(OpenFailureKind, kind);
    QFETCH(QString, mentioned);
    PseudoTerminal pty;
    if (setting == "pty")
        setting = pty.name();
    SerialPortLink link;
    QVERIFY(!link.open(setting, baud));
    QVERIFY(!link.isOpen());
    QCOMPARE(link.openFailure().kind, kind);
    QVERIFY2(link.errorDetail().contains(mentioned), qPrintable(link.errorDetail()));
    QVERIFY(!link.openFailure().advice.isEmpty());
    // Kept for the next transfer, which opens the port again.
    QCOMPARE(link.portSetting(), setting);
    QCOMPARE(link.baudRate(), baud);
}

void TestSerialPortLink::inUseNamesTheHolder()
{
    // The first link takes the port's lock file; the second finds it taken. This
    // is no permission problem, even for root.
    PseudoTerminal pty;
    SerialPortLink first;
    QVERIFY2(first.open(pty.name(), kPortWindowBaud), qPrintable(first.errorDetail()));
    SerialPortLink second;
    QVERIFY(!second.open(pty.name(), kPortWindowBaud));
    QCOMPARE(second.openFailure().kind, OpenFailureKind::InUse);
    const QString detail = second.errorDetail();
    QVERIFY2(detail.contains(pty.name() + " is in use by another program"), qPrintable(detail));
    QVERIFY2(detail.contains(ThisProcess()), qPrintable(detail));
    QVERIFY2(!detail.contains("permission", Qt::CaseInsensitive) && !detail.contains("dialout"), qPrintable(detail));
    // Once the holder lets go, the port opens.
    first.close();
    QVERIFY2(second.open(pty.name(), kPortWindowBaud), qPrintable(second.errorDetail()));
}

void TestSerialPortLink::portHolder()
{
    PseudoTerminal pty;
    // No lock file: found among the open files (the test holds the slave side).
    QVERIFY2(PortHolder(pty.name()).contains(ThisProcess()), qPrintable(PortHolder(pty.name())));
    QVERIFY(PortHolder("/dev/qtx-no-such-port").isEmpty());
    // A lock file names its holder first.
    SerialPortLink link;
    QVERIFY(link.open(pty.name(), kPortWindowBaud));
    QCOMPARE(PortHolder(pty.name()).count("(process "), 1);
    QVERIFY(PortHolder(pty.name()).contains(ThisProcess()));
}

void TestSerialPortLink::portHoldersOfManyDevices()
{
    // One terminal held through its lock file, one only by its open slave
    // side (the test's own), and a device that is not there.
    PseudoTerminal locked;
    PseudoTerminal open;
    SerialPortLink link;
    QVERIFY(link.open(locked.name(), kPortWindowBaud));
    const QStringList devices{locked.name(), open.name(), QStringLiteral("/dev/qtx-no-such-port")};

    const QMap<QString, QString> holders = PortHolders(devices);
    QStringList heldOnes{locked.name(), open.name()};
    heldOnes.sort();
    QCOMPARE(holders.keys(), heldOnes);
    // Each named as PortHolder names it alone.
    for (const QString &device : devices)
        QCOMPARE(holders.value(device), PortHolder(device));
    QCOMPARE(holders.value(locked.name()).count("(process "), 1);
    QVERIFY(holders.value(locked.name()).contains(ThisProcess()));
    QVERIFY(holders.value(open.name()).contains(ThisProcess()));
    QVERIFY(PortHolders({}).isEmpty());
}

void TestSerialPortLink::holdersRefuseTheOpen_data()
{
    // clang-format off
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<QString>("form");
    QTest::addColumn<LockPid>("pid");
    QTest::addColumn<bool>("opens");
    QTest::newRow("nobody") << Holder::Nobody << "" << LockPid::Live << true;
    QTest::newRow("open in another process") << Holder::OpenInAnotherProcess << "" << LockPid::Live << false;
    QTest::newRow("flock by another process") << Holder::FlockInAnotherProcess << "" << LockPid::Live << false;
    QTest::newRow("flock on another descriptor of ours") << Holder::FlockInThisProcess << "" << LockPid::Ours << false;
    for (const char *form : {"text", "qlockfile", "binary"}) {
        QTest::addRow("%s lock file, live process", form) << Holder::LockFile << form << LockPid::Live << false;
        QTest::addRow("%s lock file, ended process", form) << Holder::LockFile << form << LockPid::Ended << true;
        QTest::addRow("%s lock file, this process", form) << Holder::LockFile << form << LockPid::Ours << true;
    }
    QTest::newRow("lock file naming no process") << Holder::LockFile << "garbage" << LockPid::Live << false;
    // clang-format on
}

void TestSerialPortLink::holdersRefuseTheOpen()
{
    QFETCH(Holder, holder);
    QFETCH(QString, form);
    QFETCH(LockPid, pid);
    QFETCH(bool, opens);
    PseudoTerminal pty;
    const QString lockPath = LockFilePath(pty.name());
    QFile::remove(lockPath);
    auto cleanUp = qScopeGuard([&lockPath] { QFile::remove(lockPath); });

    // The other program: a process that only waits, holding the device (or
    // named by a lock file) while it does.
    QProcess other;
    int ownFd = -1;
    auto closeOwn = qScopeGuard([&ownFd] {
        if (ownFd >= 0)
            ::close(ownFd);
    });
    qint64 holderPid = QCoreApplication::applicationPid();
    switch (holder) {
    case Holder::Nobody:
        break;
    case Holder::OpenInAnotherProcess:
        other.setStandardInputFile(pty.name());
        other.start("sleep", {"30"});
        break;
    case Holder::FlockInAnotherProcess:
        other.start("flock", {pty.name(), "sleep", "30"});
        break;
    case Holder::FlockInThisProcess:
        // As another copy of the program holds it: flock and exclusive mode.
        ownFd = ::open(qPrintable(pty.name()), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(ownFd >= 0 && ::flock(ownFd, LOCK_EX | LOCK_NB) == 0);
        QVERIFY(::ioctl(ownFd, TIOCEXCL) == 0);
        break;
    case Holder::LockFile:
        if (pid == LockPid::Live)
            other.start("sleep", {"30"});
        break;
    }
    if (other.state() != QProcess::NotRunning || holder == Holder::OpenInAnotherProcess
        || holder == Holder::FlockInAnotherProcess) {
        QVERIFY(other.waitForStarted(5000));
        holderPid = other.processId();
    }
    auto stopOther = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished(5000);
    });
    if (holder == Holder::OpenInAnotherProcess || holder == Holder::FlockInAnotherProcess)
        QTRY_VERIFY(PortHolder(pty.name()).contains(QStringLiteral("(process %1)").arg(holderPid)));
    if (holder == Holder::FlockInAnotherProcess)
        QTRY_VERIFY(!FlockHolder(pty.name()).isEmpty());
    QByteArray lock;
    if (holder == Holder::LockFile) {
        if (pid == LockPid::Ended)
            holderPid = EndedProcess();
        lock = LockContents(form, holderPid);
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(lock) == lock.size());
        // Left long ago: an old lock of a live program still counts (QSerialPort
        // takes any lock file older than half a minute for one left behind).
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    }

    SerialPortLink link;
    const bool opened = link.open(pty.name(), kPortWindowBaud);
    const QString detail = link.errorDetail();
    if (opens) {
        QVERIFY2(opened, qPrintable(detail));
        // QSerialPort's own lock file took the place of any that was there.
        QCOMPARE(ReadFile(lockPath).split('\n').value(0).trimmed(),
                 QByteArray::number(QCoreApplication::applicationPid()));
        return;
    }
    QVERIFY2(!opened, "the port opened although another program holds it");
    QCOMPARE(link.openFailure().kind, OpenFailureKind::InUse);
    QVERIFY2(detail.startsWith(pty.name() + " is in use by another program: "), qPrintable(detail));
    if (form == "garbage")
        QVERIFY2(detail.contains("the lock file " + lockPath), qPrintable(detail));
    else
        QVERIFY2(detail.contains(QStringLiteral(" (process %1)").arg(holderPid)), qPrintable(detail));
    // A live program's lock file is never removed, nor rewritten.
    if (holder == Holder::LockFile)
        QCOMPARE(ReadFile(lockPath), lock);
    // Refused before the port was touched: opening and closing it would have
    // taken the holder's exclusive mode away (root may open it regardless).
    if (holder == Holder::FlockInThisProcess) {
        int exclusive = 0;
        QVERIFY(::ioctl(ownFd, TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 1);
    }
}

void TestSerialPortLink::heldPortRefusesOthers()
{
    PseudoTerminal pty;
    SerialPortLink link;
    QVERIFY2(link.open(pty.name(), kPortWindowBaud), qPrintable(link.errorDetail()));
    // Another program asking for a flock is refused: for root too, whom the
    // exclusive mode lets in. flock(1) exits with 42 when the lock is taken (and
    // an ordinary user is refused the open itself).
    const auto tryFlock = [&pty] { return QProcess::execute("flock", {"-n", "-E", "42", pty.name(), "true"}); };
    if (::geteuid() == 0)
        QCOMPARE(tryFlock(), 42);
    else
        QVERIFY(tryFlock() != 0);
    int exclusive = 0;
    QVERIFY(::ioctl(pty.slave(), TIOCGEXCL, &exclusive) == 0);
    QCOMPARE(exclusive, 1);
    // A second link, as a second copy of the program would open it.
    SerialPortLink second;
    QVERIFY(!second.open(pty.name(), kPortWindowBaud));
    QCOMPARE(second.openFailure().kind, OpenFailureKind::InUse);
    QVERIFY2(second.errorDetail().contains(ThisProcess()), qPrintable(second.errorDetail()));

    // Closed, the port is anybody's again.
    link.close();
    QCOMPARE(tryFlock(), 0);
    QVERIFY(::ioctl(pty.slave(), TIOCGEXCL, &exclusive) == 0);
    QCOMPARE(exclusive, 0);
}

void TestSerialPortLink::simulatorsOwnSideIsNoHolder()
{
    // A process holding a pseudo-terminal's master side is the radio's end of
    // the line, even when it keeps the port's side open too, as
    // qtx750-radiosim does: it is no other program on the port. One holding
    // only the port's side is.
    PseudoTerminal pty;
    QProcess simulator;
    simulator.setStandardInputFile(pty.name());
    // The child gets the master on its stdout through a copy made for it.
    const int master = ::dup(pty.master());
    QVERIFY(master >= 0);
    simulator.setChildProcessModifier([master] { ::dup2(master, 1); });
    simulator.start("sleep", {"30"});
    QVERIFY(simulator.waitForStarted(5000));
    ::close(master);
    auto stop = qScopeGuard([&simulator] {
        simulator.kill();
        simulator.waitForFinished(5000);
    });
    const QString name = QStringLiteral("(process %1)").arg(simulator.processId());
    QTRY_VERIFY(PortHolder(pty.name()).contains(name));
    QCOMPARE(OtherHolder(pty.name()), QString());
    SerialPortLink link;
    QVERIFY2(link.open(pty.name(), kPortWindowBaud), qPrintable(link.errorDetail()));
}

void TestSerialPortLink::explainOpenFailure_data()
{
    // clang-format off
    QTest::addColumn<PortFacts>("facts");
    QTest::addColumn<int>("error");
    QTest::addColumn<OpenFailureKind>("kind");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("never");

    const auto P = QSerialPort::PermissionError;
    PortFacts present;
    present.exists = true;
    present.accessible = true;
    present.group = "dialout";
    present.groupCanUse = true;

    PortFacts f = present;
    f.holder = "minicom (process 4711)";
    QTest::newRow("in use, holder known") << f << int(P) << OpenFailureKind::InUse
                                          << QStringList{"/dev/ttyUSB0 is in use by another program: minicom (process 4711).",
                                                         "Close that program"}
                                          << QStringList{"permission", "dialout"};
    f.holder.clear();
    f.root = true;
    QTest::newRow("in use, holder unknown, root") << f << int(P) << OpenFailureKind::InUse
                                                  << QStringList{"in use by another program.", "Close the program"}
                                                  << QStringList{"permission", "dialout"};

    f = present;
    f.accessible = false;
    QTest::newRow("no permission, not in the group")
        << f << int(P) << OpenFailureKind::NoPermission
        << QStringList{"No permission to open /dev/ttyUSB0 (system words).", "\"dialout\"",
                       "sudo usermod -aG dialout $USER", "log out and in again"}
        << QStringList{"in use"};
    f.inGroupListed = true;
    QTest::newRow("no permission, added to the group since logging in")
        << f << int(P) << OpenFailureKind::NoPermission << QStringList{"log out and in again"}
        << QStringList{"usermod"};
    f.inGroupNow = true;
    QTest::newRow("no permission, in the group already")
        << f << int(P) << OpenFailureKind::NoPermission << QStringList{"ls -l /dev/ttyUSB0"}
        << QStringList{"usermod", "log out"};
    f = present;
    f.accessible = false;
    f.root = true;
    QTest::newRow("no permission for root: never the group advice")
        << f << int(P) << OpenFailureKind::NoPermission << QStringList{"ls -l /dev/ttyUSB0"}
        << QStringList{"dialout", "usermod"};
    f = present;
    f.accessible = false;
    f.group = "root";
    f.groupCanUse = false;
    QTest::newRow("no permission, the device lets no group in")
        << f << int(P) << OpenFailureKind::NoPermission << QStringList{"administrator"}
        << QStringList{"usermod"};

    PortFacts missing;
    missing.available = QStringList{"/dev/ttyS0", "/dev/ttyUSB1"};
    QTest::newRow("no such device: the ones there are listed")
        << missing << int(QSerialPort::DeviceNotFoundError) << OpenFailureKind::NoSuchDevice
        << QStringList{"/dev/ttyUSB0 does not exist (system words).",
                       "Serial devices on this machine: /dev/ttyS0, /dev/ttyUSB1."}
        << QStringList{"dialout", "in use"};
    missing.available.clear();
    QTest::newRow("no such device, none at all")
        << missing << int(QSerialPort::DeviceNotFoundError) << OpenFailureKind::NoSuchDevice
        << QStringList{"No serial device is attached", "plugged in"} << QStringList{};
    f = present;
    QTest::newRow("present but failing otherwise") << f << int(QSerialPort::ResourceError) << OpenFailureKind::Other
                                                   << QStringList{"/dev/ttyUSB0 could not be opened (system words)."}
                                                   << QStringList{"dialout", "in use"};
    // clang-format on
}

void TestSerialPortLink::explainOpenFailure()
{
    QFETCH(PortFacts, facts);
    QFETCH(int, error);
    QFETCH(OpenFailureKind, kind);
    QFETCH(QStringList, says);
    QFETCH(QStringList, never);
    const OpenFailure failure =
        ExplainOpenFailure("/dev/ttyUSB0", "/dev/ttyUSB0", QSerialPort::SerialPortError(error), "system words", facts);
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.detail(), failure.text + " " + failure.advice);
    for (const QString &text : says)
        QVERIFY2(failure.detail().contains(text), qPrintable(failure.detail() + " lacks " + text));
    for (const QString &text : never)
        QVERIFY2(!failure.detail().contains(text, Qt::CaseInsensitive), qPrintable(failure.detail() + " has " + text));
}

void TestSerialPortLink::standardBaudRates()
{
    for (int baud : {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        QVERIFY2(IsStandardBaudRate(baud), qPrintable(QString::number(baud)));
    for (int baud : {0, -9600, 50, 299, 301, 12345, 14400, 230400})
        QVERIFY2(!IsStandardBaudRate(baud), qPrintable(QString::number(baud)));
    QCOMPARE(StandardBaudRatesText(), std::string("300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200"));
}

void TestSerialPortLink::closedLink()
{
    // A port that failed to open at start-up: a transfer ends in its failure path.
    SerialPortLink link;
    const Result<> sent = link.send(kReadCommand);
    QVERIFY(!sent);
    QCOMPARE(sent.detail(), std::string("the serial port is not open"));
    QVERIFY(!link.take());
    QCOMPARE(link.waiting(), 0);
    QCOMPARE(link.health().detail(), std::string("the serial port is not open"));
    MemoryImage image;
    image.set(2, 0x0A);
    TransferObserver quiet;
    const TransferResult<MemoryImage> read = ReadRadio(link, quiet);
    QVERIFY(!read);
    QCOMPARE(read.kind(), TransferFailure::Broken);
    QCOMPARE(read.detail(), std::string("handshake: the line failed: the serial port is not open"));
    const TransferResult<> written = WriteRadio(link, image, kProgrammerBaud, quiet);
    QVERIFY(!written);
    QCOMPARE(written.kind(), TransferFailure::Broken);
}

void TestSerialPortLink::hangUpClosesThePortAtOnce()
{
    // The far side closes (a USB cable pulled out). The system then reports the
    // port readable, and failing, every time it is polled: a link that kept it
    // open would spend a whole core on it. A fault check, not a timing test: the
    // processor time is this process's own, whatever else the machine does.
    PseudoTerminal pty;
    SerialPortLink link;
    QVERIFY(link.open(pty.name(), kPortWindowBaud));
    pty.hangUp();

    QElapsedTimer wall;
    wall.start();
    const qint64 cpuBefore = ProcessCpuNs();
    Delay(2000);
    const qint64 cpu = ProcessCpuNs() - cpuBefore;
    const qint64 elapsed = wall.nsecsElapsed();
    QVERIFY2(
        cpu * 100 < elapsed * 5,
        qPrintable(QStringLiteral("%1 ms of processor time in %2 ms idle").arg(cpu / 1000000).arg(elapsed / 1000000)));
    QVERIFY(!link.isOpen());
    // The system's words for the read that failed, not those of some earlier call.
    QCOMPARE(link.lostReason(), pty.name() + " went away (Input/output error)");
    // A transfer now fails at once, as any failed serial operation does.
    QVERIFY2(!link.health() && link.health().detail() == link.lostReason().toStdString(),
             link.health().detail().c_str());
    QVERIFY(!link.send(kReadCommand));
    TransferObserver quiet;
    const TransferResult<MemoryImage> read = ReadRadio(link, quiet);
    QCOMPARE(read.kind(), TransferFailure::Broken);
    QCOMPARE(read.detail(), "handshake: the line failed: " + link.lostReason().toStdString());
}

void TestSerialPortLink::emptyReadIsNoHangUp()
{
    // Another reader on the line takes the bytes between the system saying they
    // are there and the link reading them, so the link's read finds nothing.
    // The other reader here is a descriptor of the test's own, watched for
    // bytes before the link opens: the event loop then hands it each byte just
    // ahead of the link, every time. That is no hang-up: the line stays open and
    // carries what comes once the other reader has gone.
    PseudoTerminal pty;
    int taken = 0;
    auto thief = std::make_unique<QSocketNotifier>(pty.slave(), QSocketNotifier::Read);
    connect(thief.get(), &QSocketNotifier::activated, this, [&pty, &taken] {
        char buffer[64];
        const ssize_t n = ::read(pty.slave(), buffer, sizeof buffer);
        taken += int(std::max<ssize_t>(n, 0));
    });
    SerialPortLink link;
    QVERIFY2(link.open(pty.name(), kPortWindowBaud), qPrintable(link.errorDetail()));
    for (int i = 0; i < 5; ++i) {
        const char byte = char(i);
        QCOMPARE(::write(pty.master(), &byte, 1), ssize_t(1));
        Delay(20);
    }
    QVERIFY2(link.health(), link.health().detail().c_str());
    QVERIFY(link.isOpen());
    QVERIFY(link.lostReason().isEmpty());
    QCOMPARE(taken, 5);

    thief.reset();
    const char answer = char(kAcknowledge);
    QCOMPARE(::write(pty.master(), &answer, 1), ssize_t(1));
    QTRY_VERIFY(link.waiting() > 0);
    QCOMPARE(link.take(), std::optional<uint8_t>(kAcknowledge));
    QVERIFY(link.send(kReadCommand));
    QCOMPARE(ReadMaster(pty, 1, 1000), QByteArray(1, char(kReadCommand)));
}

void TestSerialPortLink::ptyCarriesEveryByte_data()
{
    // clang-format off
    QTest::addColumn<int>("baud");
    QTest::newRow("300 baud") << 300;
    QTest::newRow("9600 baud") << kPortWindowBaud;
    QTest::newRow("115200 baud") << 115200;
    // clang-format on
}

void TestSerialPortLink::ptyCarriesEveryByte()
{
    QFETCH(int, baud);
    // The link opens the slave side; the test plays the radio on the master side.
    PseudoTerminal pty;
    QVERIFY(!pty.name().isEmpty());
    SerialPortLink link;
    QVERIFY2(link.open(pty.name(), baud), qPrintable(link.errorDetail()));
    QCOMPARE(link.device(), pty.name());

    QByteArray traced;
    link.setTrace([&traced](char direction, uint8_t byte) {
        if (direction == '>')
            traced.append(char(byte));
    });
    const QByteArray all = AllByteValues();
    for (char c : all)
        QVERIFY(link.send(uint8_t(c)));
    QCOMPARE(ReadMaster(pty, all.size(), 5000), all);
    QCOMPARE(traced, all);

    QCOMPARE(::write(pty.master(), all.constData(), size_t(all.size())), ssize_t(all.size()));
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (received.size() < all.size() && clock.elapsed() < 5000) {
        if (const auto byte = link.take())
            received.append(char(*byte));
        else
            Delay(5);
    }
    QCOMPARE(received, all);
    QVERIFY(!link.take());

    // Bytes waiting before a transfer are flushed one by one.
    const char stale[] = {0x06, 0x00, 0x17, 0x15, 0x06};
    QCOMPARE(::write(pty.master(), stale, sizeof stale), ssize_t(sizeof stale));
    QTRY_COMPARE(link.waiting(), int(sizeof stale));
    FlushReceiveBuffer(link);
    QCOMPARE(link.waiting(), 0);
}

void TestSerialPortLink::delayWaitsAtLeast_data()
{
    // clang-format off
    QTest::addColumn<int>("ms");
    QTest::newRow("1") << 1;
    QTest::newRow("50") << 50;
    QTest::newRow("250") << 250;
    // clang-format on
}

void TestSerialPortLink::delayWaitsAtLeast()
{
    QFETCH(int, ms);
    QElapsedTimer clock;
    clock.start();
    Delay(ms);
    QVERIFY2(clock.nsecsElapsed() >= qint64(ms) * 1000000, qPrintable(QString::number(clock.nsecsElapsed())));
}

void TestSerialPortLink::delayKeepsEventsFlowing()
{
    // A wait that turned the loop only at its end would see one tick (the
    // timer's missed ticks fall together); three show it turned meanwhile.
    // A third of a second leaves room for a machine busy with other tests,
    // where a tenth of one once gave a single tick.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    Delay(300);
    ticker.stop();
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
}

void TestSerialPortLink::workerThreadWaitsAndSeesAHangUp()
{
    // One radio of a fleet: the link lives on a thread with no event loop. Its
    // waits still last as long as asked, bytes still arrive, and a cable pulled
    // out is still seen at the next byte, with nothing to turn the loop.
    PseudoTerminal pty;
    qint64 waitedNs = 0;
    std::optional<uint8_t> byteBefore;
    Result<> sentAfter;
    std::optional<TransferResult<MemoryImage>> readAfter;
    QString lost;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        SerialPortLink link;
        if (!link.open(pty.name(), kPortWindowBaud))
            return;
        const char answer = char(kAcknowledge);
        if (::write(pty.master(), &answer, 1) != 1)
            return;
        QElapsedTimer clock;
        clock.start();
        Delay(120);
        waitedNs = clock.nsecsElapsed();
        byteBefore = link.take();
        pty.hangUp();
        Delay(50);
        sentAfter = link.send(kReadCommand);
        TransferObserver quiet;
        readAfter.emplace(ReadRadio(link, quiet));
        lost = link.lostReason();
    }));
    worker->start();
    QVERIFY(worker->wait(10000));
    QVERIFY2(waitedNs >= 120000000, qPrintable(QString::number(waitedNs)));
    QCOMPARE(byteBefore, std::optional<uint8_t>(kAcknowledge));
    QVERIFY2(lost.contains(pty.name() + " went away"), qPrintable(lost));
    QVERIFY(!sentAfter);
    QVERIFY(readAfter && !*readAfter);
    QCOMPARE(readAfter->kind(), TransferFailure::Broken);
    QCOMPARE(readAfter->detail(), "handshake: the line failed: " + lost.toStdString());
}

QTEST_GUILESS_MAIN(TestSerialPortLink)
#include "tst_serial_port_link.moc"
