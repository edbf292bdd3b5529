// ports: which serial devices there are, and which one the programmer uses
#include "cli_util.h"
#include "commands.h"

#include "link/port_diagnosis.h"
#include "link/serial_port_link.h"
#include "settings/settings.h"

#include <QFile>
#include <QSerialPortInfo>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace qtx::cli {

namespace {

std::string Described(const QSerialPortInfo &info)
{
    std::string out;
    const auto add = [&out](const QString &part) {
        if (!part.isEmpty())
            out += (out.empty() ? "" : ", ") + part.toStdString();
    };
    add(info.description());
    add(info.manufacturer());
    if (info.hasVendorIdentifier() && info.hasProductIdentifier())
        add(QStringLiteral("USB %1:%2")
                .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                .arg(info.productIdentifier(), 4, 16, QLatin1Char('0')));
    if (!info.serialNumber().isEmpty())
        add(QStringLiteral("serial ") + info.serialNumber());
    return out;
}

}  // namespace

int CmdPorts(const Invocation &, const Settings &settings)
{
    const QString stored = settings.port();
    const QString storedDevice = SerialPortLink::deviceForPort(stored);
    const std::string storedKey = DeviceKey(stored.toStdString());
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();

    bool storedListed = false;
    if (ports.isEmpty())
        std::printf("No serial devices found.\n");
    for (const QSerialPortInfo &info : ports) {
        const QString path = info.systemLocation();
        const bool isStored = !storedKey.empty() && storedKey == DeviceKey(path.toStdString());
        storedListed = storedListed || isStored;
        // Whether this user may open it, and who holds it now if anybody we can see does.
        const bool mayOpen = ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
        const QString holder = PortHolder(path);
        std::string described = Described(info);
        if (described.empty())
            described = "(nothing known)";
        if (!holder.isEmpty())
            described += "; in use by " + holder.toStdString();
        std::printf("%s %-16s %-13s %s%s\n", isStored ? "*" : " ", qPrintable(path),
                    mayOpen ? "may open" : "no permission", described.c_str(),
                    isStored ? "  <- the programmer's port" : "");
    }

    if (storedDevice.isEmpty())
        std::printf("The programmer's port \"%s\" names no serial port.\n", qPrintable(stored));
    else if (!storedListed)
        std::printf("The programmer's port %s (%s) is not among them.\n", qPrintable(stored), qPrintable(storedDevice));
    return kExitOk;
}

}  // namespace qtx::cli
