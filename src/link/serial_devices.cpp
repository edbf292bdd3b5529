/*
 * Lists this machine's serial devices and who holds them. presentDevices() reads each port from
 * QSerialPortInfo and fills in its stable by-id name, USB ids and whether this user may read and
 * write it. devices() then adds holders: it keeps the holder from the previous list in m_last, and
 * asks holdersOf() in one batch only for new paths or once the refresh interval has passed.
 * DeviceKeyOf and StableNameOf follow links so that different names of one device compare equal.
 */
#include "link/serial_devices.h"

#include "link/port_diagnosis.h"
#include "link/serial_port_link.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qtx {

QString SerialDevice::details() const
{
    QStringList parts;
    // Empty fields are skipped, so an unknown description or manufacturer leaves no empty item
    // between commas.
    for (const QString &part : {description, manufacturer})
        if (!part.isEmpty())
            parts << part;
    if (!usbId.isEmpty())
        parts << QStringLiteral("USB ") + usbId;
    if (!serialNumber.isEmpty())
        parts << QStringLiteral("serial ") + serialNumber;
    return parts.join(QStringLiteral(", "));
}

bool SerialDevice::operator==(const SerialDevice &other) const
{
    return path == other.path && stablePath == other.stablePath && description == other.description
        && manufacturer == other.manufacturer && usbId == other.usbId && serialNumber == other.serialNumber
        && mayOpen == other.mayOpen && holder == other.holder;
}

QString DeviceKeyOf(const QString &port)
{
    const QString device = SerialPortLink::deviceForPort(port);
    if (device.isEmpty())
        return QString();
    // canonicalFilePath follows links and is empty when the file does not exist; then the
    // unresolved device path serves as the key.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

QString StableNameOf(const QString &device, const QString &linkFolder)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    // An unresolvable device could only match a link that is also unresolvable, so none is
    // reported.
    if (target.isEmpty())
        return QString();
    const QDir byId(linkFolder);
    // QDir::System takes in links to device nodes; with the entries sorted by name, the first name
    // in order wins when several links lead to one device.
    for (const QFileInfo &entry : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.canonicalFilePath() == target)
            return entry.absoluteFilePath();
    }
    return QString();
}

QList<SerialDevice> MachineSerialDevices::presentDevices() const
{
    QList<SerialDevice> found;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialDevice device;
        device.path = info.systemLocation();
        // A path already in the list is skipped, so each device appears once, with the first
        // entry's facts.
        if (std::any_of(found.cbegin(), found.cend(), [&](const SerialDevice &d) { return d.path == device.path; }))
            continue;
        device.stablePath = StableNameOf(device.path);
        device.description = info.description();
        device.manufacturer = info.manufacturer();
        // Each id is padded to four hex digits, so vendor 0x403 and product 0x6001 give
        // "0403:6001".
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            device.usbId = QStringLiteral("%1:%2")
                               .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                               .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        device.serialNumber = info.serialNumber();
#ifdef Q_OS_UNIX
        // access() tests this process's real user for both read and write permission; other
        // platforms report every device as openable.
        device.mayOpen = ::access(QFile::encodeName(device.path).constData(), R_OK | W_OK) == 0;
#else
        device.mayOpen = true;
#endif
        found << device;
    }
    return found;
}

QMap<QString, QString> MachineSerialDevices::holdersOf(const QStringList &devices) const
{
    return PortHolders(devices);
}

qint64 MachineSerialDevices::nowMs() const
{
    // One static clock is shared by every instance. It starts on the first call, so it counts from
    // then.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

QList<SerialDevice> MachineSerialDevices::devices()
{
    // Reading every process's open files costs far more than the rest, so a
    // window that asks every second or two looks for holders only now and then,
    // and at once for a device it has not seen.
    const qint64 now = nowMs();
    // With a refresh of 5000 and the last look at 1000, a call at 5999 reuses holders and a call
    // at 6000 looks again.
    const bool lookAgain = !m_lookedBefore || now - m_lastHolderLook >= m_holderRefreshMs;
    if (lookAgain) {
        m_lookedBefore = true;
        m_lastHolderLook = now;
    }

    QList<SerialDevice> found = presentDevices();
    QStringList toLookAt;
    for (SerialDevice &device : found) {
        const auto seen =
            std::find_if(m_last.cbegin(), m_last.cend(), [&](const SerialDevice &d) { return d.path == device.path; });
        // A path missing from the previous list, such as a cable just plugged in, is looked at
        // even between refreshes.
        if (lookAgain || seen == m_last.cend())
            toLookAt << device.path;
        else
            device.holder = seen->holder;
    }
    if (!toLookAt.isEmpty()) {
        const QMap<QString, QString> holders = holdersOf(toLookAt);
        for (SerialDevice &device : found) {
            if (toLookAt.contains(device.path))
                device.holder = holders.value(device.path);
        }
    }
    std::sort(found.begin(), found.end(), [](const SerialDevice &a, const SerialDevice &b) { return a.path < b.path; });
    // The sorted list is kept so the next call can reuse each path's holder.
    m_last = found;
    return found;
}

}  // namespace qtx
