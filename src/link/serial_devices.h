#pragma once

// The machine's serial devices as a technician needs to see them: which cable
// is which, whether this user may open it, and who holds it now. The port
// window, the fleet window and `qtx750-cli ports` all list them from here.
#include <QList>
#include <QMap>
#include <QString>

namespace qtx {

struct SerialDevice
{
    QString path;          // the device itself, "/dev/ttyUSB0"
    QString stablePath;    // a /dev/serial/by-id/ name that leads to it, empty when none
    QString description;   // what the device says it is, "FT232R USB UART"
    QString manufacturer;  // "FTDI"
    QString usbId;         // vendor:product in hex, "0403:6001"; empty when not USB
    QString serialNumber;
    bool mayOpen = false;  // this user may read and write it
    QString holder;        // who holds it now, "minicom (process 4711)"; empty when nobody is seen

    // The name to store as the port: the stable one when there is one, as it
    // stays the same whichever USB socket the cable is in.
    QString portName() const { return stablePath.isEmpty() ? path : stablePath; }

    // "FT232R USB UART, FTDI, USB 0403:6001, serial A50285BI", the facts
    // that are known, as `qtx750-cli ports` prints them.
    QString details() const;

    bool operator==(const SerialDevice &other) const;
    bool operator!=(const SerialDevice &other) const { return !(*this == other); }
};

// Where the list of devices comes from. A window asks again every so often, so
// a cable plugged in or pulled out shows; a test gives its own list.
class SerialDeviceSource
{
public:
    virtual ~SerialDeviceSource() = default;
    // Sorted by path.
    virtual QList<SerialDevice> devices() = 0;
};

// This machine's devices. Finding who holds a device means reading every
// process's open files, so that is done only for a device that is new to the
// list or when `holderRefreshMs` has passed since the last look, and then in
// one pass for all the devices that need it; in between a device keeps the
// holder found last.
class MachineSerialDevices : public SerialDeviceSource
{
public:
    explicit MachineSerialDevices(int holderRefreshMs = 5000) : m_holderRefreshMs(holderRefreshMs) {}
    QList<SerialDevice> devices() override;

protected:
    // What is asked of the machine; a test answers for it.
    // The devices there are, everything but their holders filled in.
    virtual QList<SerialDevice> presentDevices() const;
    // Who holds each of `devices` (those held only), as PortHolders names them.
    virtual QMap<QString, QString> holdersOf(const QStringList &devices) const;
    // Milliseconds on a clock that only moves forward.
    virtual qint64 nowMs() const;

private:
    int m_holderRefreshMs;
    bool m_lookedBefore = false;
    qint64 m_lastHolderLook = 0;
    QList<SerialDevice> m_last;
};

// The device a port setting names, links followed, so that "1" and /dev/ttyS0,
// or a stable name and the device it leads to, are one port; empty when the
// setting names no device.
QString DeviceKeyOf(const QString &port);

// The /dev/serial/by-id/ name leading to `device`, empty when none does;
// `linkFolder` is where the stable names are kept.
QString StableNameOf(const QString &device, const QString &linkFolder = QStringLiteral("/dev/serial/by-id"));

}  // namespace qtx
