// fleet write, fleet read: many radios at once, each on its own port; at most
// kFleetRadiosAtOnce work together and the rest wait their turn, and a run
// takes at most kFleetRadioLimit radios.
#include "cli_util.h"
#include "commands.h"

#include "fleet/fleet_report.h"
#include "fleet/fleet_runner.h"
#include "image/data_file.h"
#include "link/serial_port_link.h"
#include "transfer/radio_protocol.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace qtx::cli {

namespace {

constexpr std::size_t kManifestLimit = 1 << 20;  // a thousand radios take a few tens of kilobytes
constexpr int kTickMs = 200;

int BaudOf(const Invocation &p)
{
    const auto text = p.value("baud");
    if (!text)
        return kPortWindowBaud;
    const std::optional<int> baud = ParseStandardBaudRate(*text);
    if (!baud)
        throw BadInput{
            "--baud must be a standard line speed from 300 to 115200 (9600 unless the cable needs "
            "another), not '"
            + *text + "'"};
    return *baud;
}

// The radios of the command line: a manifest, or --port for each radio.
Fleet FleetOf(const Invocation &p, FleetAction action, FleetCheckOptions &check, std::string &manifestPath)
{
    const std::vector<std::string> ports = p.values("port");
    const bool haveManifest = !p.positional().empty();
    const std::string usage = action == FleetAction::Write
        ? "give a MANIFEST, or --same FILE and a --port for each radio"
        : "give a MANIFEST, or a --port for each radio";
    if (haveManifest && (!ports.empty() || p.isSet("same")))
        throw BadInput{"a MANIFEST names the radios itself: " + usage};
    if (!haveManifest && ports.empty())
        throw BadInput{usage};
    if (haveManifest) {
        manifestPath = p.positional(0);
        const std::string text = LoadText(manifestPath, kManifestLimit, "fleet manifest");
        check.baseFolder = AbsoluteFolderOf(manifestPath);
        return ParseFleetManifest(text, action);
    }
    if (action == FleetAction::Write && !p.isSet("same"))
        throw BadInput{"--same FILE is needed with --port: the image every radio gets"};
    return FleetOfPorts(ports, p.value("same").value_or(""));
}

// The radios as the terminal is shown them: what the manifest gave (port,
// label, file) with its control characters escaped; the report keeps them.
std::vector<FleetRadio> ShownRadios(const std::vector<FleetRadio> &radios)
{
    std::vector<FleetRadio> shown = radios;
    for (FleetRadio &radio : shown) {
        radio.port = Shown(radio.port);
        radio.label = Shown(radio.label);
        radio.file = Shown(radio.file);
    }
    return shown;
}

// One line per radio on stderr: rewritten in place on a terminal, a plain line
// whenever a radio starts a phase or ends otherwise.
class Progress
{
public:
    explicit Progress(const std::vector<FleetRadio> &radios) : m_radios(radios), m_terminal(isatty(STDERR_FILENO)) {}

    void show(const std::vector<FleetStatus> &statuses)
    {
        const std::vector<std::string> lines = FleetProgressLines(m_radios, statuses);
        // More lines than the terminal has rows cannot be rewritten in place.
        winsize size{};
        const bool sized = m_terminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1;
        if (sized && lines.size() < size.ws_row) {
            drawInPlace(lines, std::size_t(size.ws_col) - 1);
            return;
        }
        m_shown.resize(statuses.size());
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            const std::string key = std::to_string(int(statuses[i].phase)) + FleetResultWord(statuses[i].result);
            if (statuses[i].phase == FleetPhase::Waiting || key == m_shown[i])
                continue;
            m_shown[i] = key;
            std::fprintf(stderr, "%s\n", lines[i].c_str());
        }
        std::fflush(stderr);
    }

    void say(const char *text)
    {
        std::fprintf(stderr, "%s\n", text);
        m_drawn = 0;  // the lines now start below the message
    }

private:
    // Lines cut to the terminal's width, so none wraps and each stays one row.
    void drawInPlace(const std::vector<std::string> &lines, std::size_t width)
    {
        std::string out;
        if (m_drawn > 0)
            out += "\033[" + std::to_string(m_drawn) + "A";
        for (const std::string &line : lines)
            out += "\r\033[2K" + line.substr(0, width) + "\n";
        std::fputs(out.c_str(), stderr);
        std::fflush(stderr);
        m_drawn = int(lines.size());
    }

    const std::vector<FleetRadio> &m_radios;
    bool m_terminal;
    int m_drawn = 0;
    std::vector<std::string> m_shown;
};

int RunFleet(const Invocation &p, FleetAction action)
{
    const int baud = BaudOf(p);
    FleetCheckOptions check;
    check.deviceOf = DeviceKey;
    std::string manifestPath;
    Fleet fleet = FleetOf(p, action, check, manifestPath);

    // The run's own inputs, {role, path}: nothing it writes may land on one of them.
    std::vector<std::pair<std::string, std::string>> inputs;
    if (!manifestPath.empty())
        inputs.emplace_back("manifest", manifestPath);
    // An audit against one reference compares every radio with it, whatever the manifest names.
    std::optional<MemoryImage> reference;
    if (const auto against = p.value("against")) {
        reference = LoadImage(*against);
        inputs.emplace_back("reference", *against);
        for (FleetRadio &radio : fleet.radios)
            radio.file.clear();
    }
    CheckFleet(fleet, action, check);
    if (reference) {
        for (FleetRadio &radio : fleet.radios) {
            radio.file = radio.path = *p.value("against");
            radio.image = *reference;
            radio.hasImage = true;
        }
    }
    for (FleetRadio &radio : fleet.radios) {
        if (!radio.path.empty())
            inputs.emplace_back("data file", radio.path);
        if (radio.baud == 0)
            radio.baud = baud;
    }
    if (!fleet.ok()) {
        std::fprintf(stderr, "qtx750-cli: %s refused, nothing was sent:\n",
                     manifestPath.empty() ? "the command line is" : (manifestPath + " is").c_str());
        for (const std::string &problem : fleet.problems)
            std::fprintf(stderr, "  %s\n", Shown(problem).c_str());
        return kExitBadInput;
    }

    // Where the results go is checked before any radio is touched too, and as
    // far as it can be before the folder is made: a refused command leaves no
    // folder behind.
    const std::string report = p.value("report").value_or("");
    if (!report.empty()) {
        RefuseWritingOver(report, "report", inputs);
        RefuseTextOverDataFile(report, "report", [](const std::string &old) {
            return old.rfind(FleetCsv({}, {}, FleetAction::Write), 0) == 0;
        });
    }
    const std::string folder = action == FleetAction::Read ? p.value("d").value_or("") : std::string();
    std::optional<MadeFolders> made;
    if (action == FleetAction::Read) {
        made.emplace(folder);
        for (const FleetRadio &radio : fleet.radios) {
            const std::string target = folder + "/" + FleetFileName(radio);
            RefuseWritingOver(target, "image read", inputs);
            CheckWritable(target, "image read");
        }
    }
    // The report may go into the folder just made.
    if (!report.empty())
        CheckWritable(report, "report");
    if (made)
        made->keep();

    EnsureApplication();
    FleetOptions options;
    options.action = action;
    options.stop = &StopFlag();
    // Each radio's session opens its port at its speed, on the radio's thread.
    options.openLink = [](const FleetRadio &) -> std::unique_ptr<RadioLine> {
        return std::make_unique<SerialPortLink>();
    };

    const StopSignals stopSignals;
    FleetRun run(fleet.radios, options);
    const std::vector<FleetRadio> shown = ShownRadios(run.radios());
    Progress progress(shown);
    run.start();
    bool told = false;
    while (!run.waitFinished(kTickMs)) {
        if (StopFlag() && !told) {
            progress.say("Stopping: every radio finishes the block it is in (Ctrl+C again ends at once).");
            told = true;
        }
        progress.show(run.statuses());
    }
    std::vector<FleetStatus> statuses = run.statuses();
    progress.show(statuses);

    // A read's images go to the folder; one that cannot be written fails its radio.
    if (action == FleetAction::Read) {
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            FleetStatus &s = statuses[i];
            if (!s.received || s.result == FleetResult::Failed)
                continue;
            const std::string target = folder + "/" + FleetFileName(run.radios()[i]);
            if (const DataFileResult<> written = WriteDataFile(target, *s.received); !written) {
                s.result = FleetResult::Failed;
                s.cause = "read, but " + target + " cannot be written: " + written.detail();
            }
        }
    }

    std::fputs(FleetTable(shown, statuses, action).c_str(), stdout);
    std::printf("%s\n", FleetSummary(statuses, action).c_str());
    // An audit names what differs, as diff does.
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        const FleetRadio &radio = run.radios()[i];
        if (statuses[i].result != FleetResult::Differs)
            continue;
        BandContext expected;
        BandContext held;
        DeriveBandContext(radio.image, expected);
        DeriveBandContext(*statuses[i].received, held);
        std::printf("\n%s differs from %s:\n", FleetRadioName(shown[i]).c_str(), shown[i].file.c_str());
        std::fflush(stdout);
        PrintDifferences(radio.image, expected, *statuses[i].received, held);
    }
    if (!report.empty()) {
        // The radios are done by now: a report that cannot be written is no bad input.
        try {
            SaveText(report, FleetCsv(run.radios(), statuses, action));
        } catch (const BadInput &bad) {
            std::fprintf(stderr, "qtx750-cli: the report could not be written: %s\n", Shown(bad.message).c_str());
            return kExitRadio;
        }
    }
    return FleetSucceeded(statuses) ? kExitOk : kExitRadio;
}

}  // namespace

int CmdFleetWrite(const Invocation &args)
{
    return RunFleet(args, FleetAction::Write);
}

int CmdFleetRead(const Invocation &args)
{
    return RunFleet(args, FleetAction::Read);
}

}  // namespace qtx::cli
