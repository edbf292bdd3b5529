// ports: which serial devices there are, and which one the programmer uses
#include "cli_util.h"
#include "commands.h"

#include "link/serial_devices.h"
#include "link/serial_port_link.h"
#include "settings/settings.h"

#include <cstdio>
#include <string>

namespace qtx::cli {

// Lists every serial device the machine reports. A star marks the one the stored port setting
// names; the two are compared by DeviceKey, so two paths to the same device still match.
int CmdPorts(const Invocation &, const Settings &settings)
{
    const QString stored = settings.port();
    const QString storedDevice = SerialPortLink::deviceForPort(stored);
    const std::string storedKey = DeviceKey(stored.toStdString());
    // A single look: the holders are found for every device.
    MachineSerialDevices machine(0);
    const QList<SerialDevice> ports = machine.devices();

    bool storedListed = false;
    if (ports.isEmpty())
        std::printf("No serial devices found.\n");
    for (const SerialDevice &device : ports) {
        // An empty key from the setting never matches, so no device is starred then.
        const bool isStored = !storedKey.empty() && storedKey == DeviceKey(device.path.toStdString());
        storedListed = storedListed || isStored;
        std::string described = device.details().toStdString();
        if (described.empty())
            described = "(nothing known)";
        if (!device.holder.isEmpty())
            described += "; in use by " + device.holder.toStdString();
        std::printf("%s %-16s %-13s %s%s\n", isStored ? "*" : " ", qPrintable(device.path),
                    device.mayOpen ? "may open" : "no permission", described.c_str(),
                    isStored ? "  <- the programmer's port" : "");
    }

    // The closing line says either that the setting resolves to no serial port, or that the port
    // it names is not in the list.
    if (storedDevice.isEmpty())
        std::printf("The programmer's port \"%s\" names no serial port.\n", qPrintable(stored));
    else if (!storedListed)
        std::printf("The programmer's port %s (%s) is not among them.\n", qPrintable(stored), qPrintable(storedDevice));
    return kExitOk;
}

}  // namespace qtx::cli
