#include "link/port_diagnosis.h"

#include "transfer/radio_protocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <array>
#include <set>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>
#endif

namespace qtx {

namespace {

// Where programs leave the lock files that say who holds a serial device.
constexpr std::array<const char *, 5> kLockFolders{"/var/lock", "/run/lock", "/var/lock/lockdev", "/var/spool/locks",
                                                   "/tmp"};

// The devices that count, as the user gave them and as the system resolves them.
QStringList Spellings(const QString &device)
{
    QStringList paths{device};
    const QString canonical = QFileInfo(device).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != device)
        paths << canonical;
    return paths;
}

QString ExampleDevice()
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM3");
#else
    return QStringLiteral("/dev/ttyUSB0");
#endif
}

// The devices that do exist, so a user who typed the wrong one sees the right one.
QString AvailableAdvice(const QStringList &available)
{
    if (available.isEmpty())
        return QStringLiteral("No serial device is attached to this machine: check that the cable is plugged in.");
    return QStringLiteral("Serial devices on this machine: %1.").arg(available.join(QStringLiteral(", ")));
}

#ifdef Q_OS_UNIX

// The lock file name serial programs agree on: /dev/ttyUSB0 -> LCK..ttyUSB0,
// /dev/pts/3 -> LCK..pts_3.
QString LockFileName(const QString &path)
{
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool ProcessAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString ProcessName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    QString name;
    if (comm.open(QIODevice::ReadOnly))
        name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    return name.isEmpty() ? QStringLiteral("process %1").arg(pid)
                          : QStringLiteral("%1 (process %2)").arg(name).arg(pid);
}

// The process named by a lock file of `paths`, if it still runs.
qint64 LockHolder(const QStringList &paths)
{
    for (const QString &path : paths) {
        for (const char *folder : kLockFolders) {
            QFile lock(QDir(QString::fromLatin1(folder)).filePath(LockFileName(path)));
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            // The first line holds the number, right-aligned or plain.
            bool ok = false;
            const qint64 pid = QString::fromLatin1(lock.readLine(64)).trimmed().toLongLong(&ok);
            if (ok && ProcessAlive(pid))
                return pid;
        }
    }
    return 0;
}

// Every process (that this user may look into) with one of `paths` open.
std::vector<qint64> OpenedBy(const QStringList &paths)
{
    std::set<QByteArray> targets;
    for (const QString &path : paths)
        targets.insert(QFile::encodeName(path));
    std::vector<qint64> pids;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : processes) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
        const QStringList fds = QDir(fdFolder).entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            char target[4096];
            const ssize_t n =
                ::readlink(QFile::encodeName(fdFolder + QLatin1Char('/') + fd).constData(), target, sizeof target - 1);
            if (n > 0 && targets.count(QByteArray(target, int(n)))) {
                pids.push_back(pid);
                break;
            }
        }
    }
    return pids;
}

#endif

}  // namespace

QStringList AvailableSerialDevices()
{
    QStringList devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    devices.sort();
    devices.removeDuplicates();
    return devices;
}

QString PortHolder(const QString &device)
{
#ifdef Q_OS_UNIX
    const QStringList paths = Spellings(device);
    if (const qint64 pid = LockHolder(paths))
        return ProcessName(pid);
    // Programs that take no lock file are found by their open files. A handful
    // of names says enough.
    constexpr size_t kNamed = 3;
    QStringList names;
    for (qint64 pid : OpenedBy(paths)) {
        if (size_t(names.size()) == kNamed)
            break;
        names << ProcessName(pid);
    }
    return names.join(QStringLiteral(", "));
#else
    Q_UNUSED(device);
    return QString();
#endif
}

PortFacts GatherPortFacts(const QString &device)
{
    PortFacts facts;
    facts.available = AvailableSerialDevices();
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    struct stat info
    {
    };
    facts.exists = ::stat(path.constData(), &info) == 0;
    if (!facts.exists)
        return facts;
    facts.accessible = ::access(path.constData(), R_OK | W_OK) == 0;
    facts.root = ::geteuid() == 0;
    facts.groupCanUse = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (const group *g = ::getgrgid(info.st_gid)) {
        facts.group = QString::fromLocal8Bit(g->gr_name);
        const passwd *user = ::getpwuid(::geteuid());
        if (user) {
            facts.inGroupListed = user->pw_gid == info.st_gid;
            for (char **member = g->gr_mem; member && *member && !facts.inGroupListed; ++member)
                facts.inGroupListed = qstrcmp(*member, user->pw_name) == 0;
        }
    }
    facts.inGroupNow = ::getegid() == info.st_gid;
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(size_t(count), 0);
        groups.resize(size_t(std::max(::getgroups(count, groups.data()), 0)));
        facts.inGroupNow = facts.inGroupNow || std::find(groups.begin(), groups.end(), info.st_gid) != groups.end();
    }
    if (facts.accessible)
        facts.holder = PortHolder(device);
#else
    // The system's error tells a missing port from a busy one here.
    facts.exists = true;
    facts.accessible = true;
#endif
    return facts;
}

OpenFailure ExplainOpenFailure(const QString &portSetting, const QString &device, QSerialPort::SerialPortError error,
                               const QString &systemText, const PortFacts &facts)
{
    OpenFailure failure;
    if (device.isEmpty()) {
        failure.kind = OpenFailureKind::NotAPort;
        failure.text = QStringLiteral("\"%1\" names no serial port: give 1 to 8 or a device such as %2.")
                           .arg(portSetting, ExampleDevice());
        failure.advice = AvailableAdvice(facts.available);
        return failure;
    }
    if (!facts.exists || error == QSerialPort::DeviceNotFoundError) {
        failure.kind = OpenFailureKind::NoSuchDevice;
        failure.text = QStringLiteral("%1 does not exist (%2).").arg(device, systemText);
        failure.advice = AvailableAdvice(facts.available);
        return failure;
    }
    if (error == QSerialPort::PermissionError && !facts.accessible) {
        failure.kind = OpenFailureKind::NoPermission;
        failure.text = QStringLiteral("No permission to open %1 (%2).").arg(device, systemText);
        const QString ls = QStringLiteral("`ls -l %1`").arg(device);
        if (facts.root) {
            failure.advice = QStringLiteral("Check the device's permissions with %1.").arg(ls);
        } else if (facts.inGroupNow) {
            failure.advice = QStringLiteral(
                                 "You are in its group \"%1\", yet it refuses you: check its permissions "
                                 "with %2.")
                                 .arg(facts.group, ls);
        } else if (facts.inGroupListed) {
            failure.advice = QStringLiteral(
                                 "You were added to its group \"%1\" after you logged in: log out and in "
                                 "again.")
                                 .arg(facts.group);
        } else if (facts.groupCanUse && !facts.group.isEmpty() && facts.group != QLatin1String("root")) {
            failure.advice = QStringLiteral(
                                 "It belongs to the group \"%1\": run `sudo usermod -aG %1 $USER`, then "
                                 "log out and in again.")
                                 .arg(facts.group);
        } else {
            failure.advice = QStringLiteral(
                                 "Its permissions let no group in: ask the administrator for access "
                                 "(%1 shows them).")
                                 .arg(ls);
        }
        return failure;
    }
    if (error == QSerialPort::PermissionError) {
        // Allowed, present, and still refused: a lock file or an exclusive open
        // by another program.
        failure.kind = OpenFailureKind::InUse;
        if (facts.holder.isEmpty()) {
            failure.text = QStringLiteral("%1 is in use by another program.").arg(device);
            failure.advice = QStringLiteral("Close the program that uses it, or choose another port.");
        } else {
            failure.text = QStringLiteral("%1 is in use by another program: %2.").arg(device, facts.holder);
            failure.advice = QStringLiteral("Close that program, or choose another port.");
        }
        return failure;
    }
    failure.kind = OpenFailureKind::Other;
    failure.text = QStringLiteral("%1 could not be opened (%2).").arg(device, systemText);
    failure.advice = QStringLiteral("Check that it is the port the cable is on. ") + AvailableAdvice(facts.available);
    return failure;
}

OpenFailure DiagnoseOpenFailure(const QString &portSetting, const QString &device, QSerialPort::SerialPortError error,
                                const QString &systemText)
{
    PortFacts facts;
    if (device.isEmpty())
        facts.available = AvailableSerialDevices();
    else
        facts = GatherPortFacts(device);
    return ExplainOpenFailure(portSetting, device, error, systemText, facts);
}

OpenFailure BadSpeedFailure(int baud)
{
    OpenFailure failure;
    failure.kind = OpenFailureKind::BadSpeed;
    failure.text = QStringLiteral("%1 baud is not a standard line speed.").arg(baud);
    failure.advice = QStringLiteral("Use %1 (9600 unless the cable needs another).")
                         .arg(QString::fromStdString(StandardBaudRatesText()));
    return failure;
}

}  // namespace qtx
