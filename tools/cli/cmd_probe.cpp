// ports, probe: which serial devices there are, and why a radio does or does not answer
#include "cli_util.h"
#include "commands.h"

#include "image/data_file.h"
#include "settings/settings.h"
#include "link/port_diagnosis.h"
#include "transfer/probe.h"
#include "link/serial_port_link.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPortInfo>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace qtx::cli {

namespace {

// Joins the port's known details with ", ", skipping empty ones. Vendor and product are shown as
// four zero-padded hex digits, so vendor 0x1a prints as "001a".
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

// RunProbe's view of a real serial port: it opens the port at each speed to try, reads and writes
// through link(), and times steps with now().
class PortProbeLine : public ProbeLine
{
public:
    explicit PortProbeLine(QString portSetting) : m_portSetting(std::move(portSetting)) { m_clock.start(); }

    std::string device() const override
    {
        // The setting is resolved to a device path; if it names none, the setting's own text is
        // shown instead.
        const QString device = SerialPortLink::deviceForPort(m_portSetting);
        return (device.isEmpty() ? m_portSetting : device).toStdString();
    }

    std::optional<ProbeOpenFailure> open(int baud) override
    {
        // An empty result means the port opened; otherwise the link's failure text and advice are
        // passed back for the probe to report.
        if (m_link.open(m_portSetting, baud))
            return std::nullopt;
        // The true cause on the step's line, what to do about it as the advice.
        const OpenFailure &failure = m_link.openFailure();
        return ProbeOpenFailure{std::string(kPortErrorText) + ": " + failure.text.toStdString(),
                                failure.advice.toStdString()};
    }

    SerialLink &link() override { return m_link; }
    // Milliseconds since this object was built, taken from the elapsed-nanosecond clock.
    double now() override { return double(m_clock.nsecsElapsed()) / 1e6; }

private:
    QString m_portSetting;
    SerialPortLink m_link;
    QElapsedTimer m_clock;
};

}  // namespace

// Gives the same listing as CmdPorts but builds it from QSerialPortInfo. Whether the port may be
// opened is checked with access for read and write, and the holder is found per path.
int cmdPorts(const Invocation &)
{
    ensureApplication();
    const QString stored = Settings().port();
    const QString storedDevice = SerialPortLink::deviceForPort(stored);
    const std::string storedKey = deviceKey(stored.toStdString());
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();

    bool storedListed = false;
    if (ports.isEmpty())
        std::printf("No serial devices found.\n");
    for (const QSerialPortInfo &info : ports) {
        const QString path = info.systemLocation();
        const bool isStored = !storedKey.empty() && storedKey == deviceKey(path.toStdString());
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

// The probe on a real port: opened anew at each speed, timed by the monotonic clock.
int cmdProbe(const Invocation &args)
{
    // The -o target is checked before the probe starts, so a bad path is refused before any time
    // is spent on the radio.
    const std::string output = args.value("o").value_or("");
    // Said now, not after the probe has run.
    if (!output.empty())
        checkImageTarget(output);

    ensureApplication();
    Settings settings;
    // --port overrides the port kept in the settings; the speed still comes from the settings.
    const QString port = args.value("port") ? QString::fromStdString(*args.value("port")) : settings.port();
    PortProbeLine line(port);
    std::printf("Probing %s: only the read command is sent, nothing is written to the radio.\n",
                line.device().c_str());
    std::fflush(stdout);

    // Each finding is printed as it arrives, numbered from 1, and flushed so progress shows even
    // through a pipe.
    const ProbeReport report = RunProbe(line, settings.baudRate(), [](const ProbeFinding &finding) {
        const int number = int(finding.step) + 1;
        std::printf("%d. %-6s %-8s %s\n", number, StepName(finding.step), finding.verdict.c_str(),
                    finding.text.c_str());
        std::fflush(stdout);
    });
    std::printf("Advice: %s\n", report.advice.c_str());

    if (!output.empty()) {
        // The file is written only when a whole image came; otherwise a message says why nothing
        // was written.
        if (!report.image) {
            std::fprintf(stderr, "qtx750-cli: no whole image came, so '%s' was not written\n", output.c_str());
        } else {
            saveReceived(output, *report.image, "the image was received");
            std::printf("The image is kept in %s.\n", output.c_str());
        }
    }
    // The exit status depends only on whether the radio answered, not on whether an image was
    // saved.
    return report.radioAnswered() ? kExitOk : kExitRadio;
}


}  // namespace qtx::cli
