#include "link/port_diagnosis.h"

#include "transfer/radio_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSerialPortInfo>
#include <QSet>

#include <algorithm>
#include <array>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The number of the process a lock file names: text on its first line, right-
// aligned or plain (QLockFile writes its application and host on the lines
// after), or an int in binary as some older programs write it. 0 when it names
// none.
qint64 LockFilePid(const QByteArray &contents)
{
    const int end = contents.indexOf('\n');
    bool ok = false;
    const qint64 pid = contents.left(end < 0 ? contents.size() : end).trimmed().toLongLong(&ok);
    if (ok)
        return pid > 0 ? pid : 0;
    if (contents.size() == int(sizeof(int))) {
        int binary = 0;
        std::memcpy(&binary, contents.constData(), sizeof binary);
        return binary > 0 ? binary : 0;
    }
    return 0;
}

struct LockFile
{
    QString path;
    qint64 pid = 0;  // 0: it names no process we can read
};

// The lock files of `paths` in every folder programs leave them in. /var/lock
// is often a link to /run/lock: each file counts once.
std::vector<LockFile> LockFiles(const QStringList &paths)
{
    std::vector<LockFile> locks;
    QStringList seen;
    for (const QString &path : paths) {
        for (const char *folder : kLockFolders) {
            const QString file = QDir(QString::fromLatin1(folder)).filePath(LockFileName(path));
            const QString real = QFileInfo(file).canonicalFilePath();
            if (real.isEmpty() || seen.contains(real))
                continue;
            seen << real;
            QFile lock(file);
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            locks.push_back({file, LockFilePid(lock.read(256))});
        }
    }
    return locks;
}

// The process named by a lock file of `paths`, if it still runs.
qint64 LockHolder(const QStringList &paths)
{
    for (const LockFile &lock : LockFiles(paths)) {
        if (ProcessAlive(lock.pid))
            return lock.pid;
    }
    return 0;
}

QString LinkTarget(const QString &link)
{
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target - 1);
    return n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString();
}

// The number of the pseudo-terminal whose slave side is one of `paths`
// (/dev/pts/3 -> 3), or -1.
int PseudoTerminalIndex(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (!path.startsWith(QLatin1String("/dev/pts/")))
            continue;
        bool ok = false;
        const int index = path.mid(9).toInt(&ok);
        if (ok)
            return index;
    }
    return -1;
}

// Whether the open file `fd` of process `pid` is the master side of
// pseudo-terminal `index`: the system lists the terminal's number with it.
bool IsMasterOf(qint64 pid, const QString &fd, int index)
{
    QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed().toInt() == index;
    }
    return false;
}

// Every process, in the order /proc lists them.
std::vector<qint64> ProcessIds()
{
    std::vector<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok)
            pids.push_back(pid);
    }
    return pids;
}

struct OpenFile
{
    QString fd;      // its number in the process, "3"
    QString target;  // what it is, "/dev/ttyUSB0"
};

// The devices and other special files `pid` has open, as far as this user may see.
std::vector<OpenFile> OpenFiles(qint64 pid)
{
    std::vector<OpenFile> files;
    const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fdFolder).entryList(QDir::System | QDir::NoDotAndDotDot))
        files.push_back({fd, LinkTarget(fdFolder + QLatin1Char('/') + fd)});
    return files;
}

// Every process (that this user may look into) with one of `paths` open.
// Those also holding the master side of the pseudo-terminal `paths` name are
// left out: they are the radio's end.
std::vector<qint64> OpenedByOthersThanTheFarEnd(const QStringList &paths)
{
    const int ptyIndex = PseudoTerminalIndex(paths);
    std::vector<qint64> pids;
    for (qint64 pid : ProcessIds()) {
        bool opened = false;
        bool master = false;
        for (const OpenFile &file : OpenFiles(pid)) {
            if (paths.contains(file.target))
                opened = true;
            else if (ptyIndex >= 0
                     && (file.target == QLatin1String("/dev/ptmx") || file.target == QLatin1String("/dev/pts/ptmx")))
                master = master || IsMasterOf(pid, file.fd, ptyIndex);
        }
        if (opened && !master)
            pids.push_back(pid);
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

QString OtherHolder(const QString &device)
{
#ifdef Q_OS_UNIX
    const QStringList paths = Spellings(device);
    const qint64 self = QCoreApplication::applicationPid();
    for (const LockFile &lock : LockFiles(paths)) {
        if (lock.pid == 0)
            return QStringLiteral("the lock file %1").arg(lock.path);
        if (lock.pid != self && ProcessAlive(lock.pid))
            return ProcessName(lock.pid);
    }
    for (qint64 pid : OpenedByOthersThanTheFarEnd(paths)) {
        if (pid != self)
            return ProcessName(pid);
    }
    return QString();
#else
    Q_UNUSED(device);
    return QString();
#endif
}

QString FlockHolder(const QString &device)
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return QString();
    // "1: FLOCK  ADVISORY  WRITE 4711 00:19:3 0 EOF": the file is the device
    // number of its file system, in hex, and its inode.
    const QString file = QStringLiteral("%1:%2:%3")
                             .arg(major(info.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(minor(info.st_dev), 2, 16, QLatin1Char('0'))
                             .arg(quint64(info.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 5 && fields[1] == "FLOCK" && QString::fromLatin1(fields[5]) == file) {
            const qint64 pid = fields[4].toLongLong();
            if (pid > 0)
                return ProcessName(pid);
        }
    }
    return QString();
#else
    Q_UNUSED(device);
    return QString();
#endif
}

void RemoveStaleLockFiles(const QString &device)
{
#ifdef Q_OS_UNIX
    const qint64 self = QCoreApplication::applicationPid();
    for (const LockFile &lock : LockFiles(Spellings(device))) {
        // A process that has ended cannot come back to its lock; one that runs
        // (or can no longer be asked) keeps its file.
        const bool ended = lock.pid > 0 && ::kill(pid_t(lock.pid), 0) != 0 && errno == ESRCH;
        if (ended || lock.pid == self)
            QFile::remove(lock.path);
    }
#else
    Q_UNUSED(device);
#endif
}

QString PortHolder(const QString &device)
{
    return PortHolders({device}).value(device);
}

QMap<QString, QString> PortHolders(const QStringList &devices)
{
    QMap<QString, QString> holders;
#ifdef Q_OS_UNIX
    // A device whose lock file names a live process needs no more looking;
    // the others are looked for among every process's open files, in one
    // pass for all of them, under every name they go by.
    QHash<QString, QString> deviceOf;
    for (const QString &device : devices) {
        const QStringList paths = Spellings(device);
        if (const qint64 pid = LockHolder(paths)) {
            holders.insert(device, ProcessName(pid));
            continue;
        }
        for (const QString &path : paths)
            deviceOf.insert(path, device);
    }
    if (deviceOf.isEmpty())
        return holders;
    // A handful of names says enough.
    constexpr qsizetype kNamed = 3;
    QMap<QString, QStringList> names;
    for (qint64 pid : ProcessIds()) {
        QSet<QString> opened;
        for (const OpenFile &file : OpenFiles(pid)) {
            const auto device = deviceOf.constFind(file.target);
            if (device != deviceOf.cend())
                opened.insert(device.value());
        }
        for (const QString &device : opened) {
            QStringList &named = names[device];
            if (named.size() < kNamed)
                named << ProcessName(pid);
        }
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        holders.insert(it.key(), it.value().join(QStringLiteral(", ")));
#else
    Q_UNUSED(devices);
#endif
    return holders;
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
    // Allowed, present, and still refused: a lock file or an exclusive open
    // by another program.
    if (error == QSerialPort::PermissionError)
        return InUseFailure(device, facts.holder);
    failure.kind = OpenFailureKind::Other;
    failure.text = QStringLiteral("%1 could not be opened (%2).").arg(device, systemText);
    failure.advice = QStringLiteral("Check that it is the port the cable is on. ") + AvailableAdvice(facts.available);
    return failure;
}

OpenFailure InUseFailure(const QString &device, const QString &holder)
{
    OpenFailure failure;
    failure.kind = OpenFailureKind::InUse;
    if (holder.isEmpty()) {
        failure.text = QStringLiteral("%1 is in use by another program.").arg(device);
        failure.advice = QStringLiteral("Close the program that uses it, or choose another port.");
    } else {
        failure.text = QStringLiteral("%1 is in use by another program: %2.").arg(device, holder);
        failure.advice = QStringLiteral("Close that program, or choose another port.");
    }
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
