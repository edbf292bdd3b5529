#pragma once

#include <QMap>
#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace qtx {

// Why a serial port would not open, as far as the machine can tell.
enum class OpenFailureKind {
    NotAPort,      // the setting names no port at all ("abc", "9", "ttyUSB0")
    NoSuchDevice,  // the device is not there (a USB cable unplugged, a typing error)
    InUse,         // another program holds it
    NoPermission,  // the user may not open it
    BadSpeed,      // a line speed the program does not offer
    Other,         // anything else the system reports
};

// The cause in words: `text` says what happened and names the device, `advice`
// what the user can do about it. detail() is both, for the line under
// "Error Opening Com Port" and the tool's message.
struct OpenFailure
{
    OpenFailureKind kind = OpenFailureKind::Other;
    QString text;
    QString advice;

    QString detail() const { return advice.isEmpty() ? text : text + QLatin1Char(' ') + advice; }
};

// What decides the cause, gathered from the machine by GatherPortFacts; a test
// fills it in by hand.
struct PortFacts
{
    bool exists = false;      // the device (or what a link points at) is there
    bool accessible = false;  // this user may read and write it
    bool root = false;
    QString group;               // the group that owns the device
    bool groupCanUse = false;    // the device's mode lets that group read and write
    bool inGroupNow = false;     // this process has the group
    bool inGroupListed = false;  // the group lists this user (a new login would have it)
    QString holder;              // who holds the device, "minicom (process 4711)"; empty when unknown
    QStringList available;       // the serial devices this machine has
};

// The serial devices the system knows of (/dev/ttyUSB0, /dev/ttyS0, ...), sorted.
QStringList AvailableSerialDevices();

// The programs holding `device` open, named with their process numbers: the
// lock file (/var/lock/LCK..ttyUSB0) first, then every process's open files in
// /proc. Empty when nobody can be found (another user's program is invisible).
QString PortHolder(const QString &device);

// PortHolder for many devices at once, in one pass over the processes: each
// device that somebody holds, with who holds it, as PortHolder names them.
QMap<QString, QString> PortHolders(const QStringList &devices);

// Who besides this process holds `device` now, named as PortHolder names them:
// a lock file naming a live process (in the usual text form, "%10d\n" or plain,
// QLockFile's "pid\napp\nhost\n", or the number in binary), or another process
// with the device open. The process at the far end of a pseudo-terminal (the
// one holding its master side, as a simulator does) is the radio, not a
// holder. A lock file that names no process is named itself, since whoever
// left it may still count on it. Empty when nobody can be found; nothing is
// removed.
QString OtherHolder(const QString &device);

// The process holding a flock on `device`, named; empty when none is listed.
QString FlockHolder(const QString &device);

// Removes the lock files of `device` that name a process that has ended, or
// this process while it does not hold the device (the caller has made sure),
// so that opening the port finds none in its way. A lock file naming another
// live process, or none that can be read, is never touched.
void RemoveStaleLockFiles(const QString &device);

// The refusal for a device another program holds; `holder` as PortHolder
// names it, or empty when unknown.
OpenFailure InUseFailure(const QString &device, const QString &holder);

// The facts about `device` and the user that tell the causes apart.
PortFacts GatherPortFacts(const QString &device);

// The cause of an open that failed on `device` with `error`; `systemText` is the
// system's own words. `device` empty means `portSetting` names no port.
OpenFailure ExplainOpenFailure(const QString &portSetting, const QString &device, QSerialPort::SerialPortError error,
                               const QString &systemText, const PortFacts &facts);

// ExplainOpenFailure with the facts gathered from this machine.
OpenFailure DiagnoseOpenFailure(const QString &portSetting, const QString &device, QSerialPort::SerialPortError error,
                                const QString &systemText);

// A line speed the program does not open a port at.
OpenFailure BadSpeedFailure(int baud);

}  // namespace qtx
