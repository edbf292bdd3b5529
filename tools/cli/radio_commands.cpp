// read, write, probe: the radio through a session, in the tool's own words
#include "radio_commands.h"

#include "cli_util.h"
#include "commands.h"

#include "link/radio_session.h"
#include "link/serial_port_link.h"
#include "transfer/radio_protocol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qtx::cli {

namespace {

struct TransferArgs
{
    std::string port;
    int baud = Settings::kDefaultBaudRate;
    std::string trace;
    std::string output;
    bool verify = false;
    bool raw = false;
    std::vector<std::string> files;
};

// The options read and write share; `read` adds -o FILE and --raw, `write`
// --verify and its FILE.
TransferArgs TransferArgsOf(const Invocation &p)
{
    TransferArgs parsed;
    parsed.port = p.value("port").value_or("");
    if (parsed.port.empty())
        throw BadInput{"--port PORT is required (1..8 or a device such as /dev/ttyUSB0)"};
    if (const auto value = p.value("baud")) {
        // Any other number would leave a real line at a speed the radio cannot
        // follow (and a pseudo-terminal at speed 0).
        const std::optional<int> baud = ParseStandardBaudRate(*value);
        if (!baud)
            throw BadInput{"--baud must be a standard line speed, " + StandardBaudRatesText() + ", not '" + *value
                           + "'"};
        parsed.baud = *baud;
    }
    parsed.trace = p.value("trace").value_or("");
    parsed.output = p.value("o").value_or("");
    parsed.verify = p.isSet("verify");
    parsed.raw = p.isSet("raw");
    parsed.files = p.positional();
    return parsed;
}

// A bar while the transfer runs, only where someone is watching it.
class Progress : public TransferObserver
{
public:
    Progress(const Console &console, const char *what) : m_console(console), m_what(what) {}

    void progressValue(int value) override
    {
        if (!m_console.showProgress)
            return;
        std::string bar(size_t(value), '#');
        bar.resize(size_t(kProgressMax), '-');
        std::fprintf(m_console.err, "\r%s [%s] %3d%%", m_what, bar.c_str(), value * 100 / kProgressMax);
        std::fflush(m_console.err);
        m_drawn = true;
    }
    void progressClosed() override
    {
        if (m_drawn)
            std::fputc('\n', m_console.err);
        m_drawn = false;
    }

private:
    const Console &m_console;
    const char *m_what;
    bool m_drawn = false;
};

// Whether `text` is nothing but lines as TracedLine writes them: "+12.345 ms > 05".
bool IsTrace(const std::string &text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return false;
        double ms = 0;
        char direction = 0;
        unsigned byte = 0;
        int used = 0;
        const std::string line = text.substr(at, end - at);
        if (std::sscanf(line.c_str(), "+%lf ms %c %2x%n", &ms, &direction, &byte, &used) != 3
            || std::size_t(used) != line.size() || (direction != '>' && direction != '<'))
            return false;
        at = end + 1;
    }
    return !text.empty();
}

// The trace is text written as the bytes go: never over one of the command's
// own files, never over a data file, never over a file marked read-only.
void CheckTraceTarget(const std::string &path, const std::vector<std::pair<std::string, std::string>> &files)
{
    if (path.empty())
        return;
    RefuseWritingOver(path, "trace", files);
    RefuseTextOverDataFile(path, "trace", IsTrace);
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0)
        throw BadInput{path + ": the trace cannot be written there: the file is read-only"};
}

// The radio's line as the command drives it: every byte that goes out or
// comes in is also written to the trace file, one timestamped line each, for
// diagnosing cables. The times are the line's own clock, so a trace on the
// scripted radio reads as one on a real port.
class TracedLine : public RadioLine
{
public:
    // A trace that could not be written whole is said on `err` when the line
    // is done with; the transfer's own result stands.
    TracedLine(RadioLine &line, const std::string &path, std::FILE *err) : m_line(line), m_path(path), m_err(err)
    {
        if (path.empty())
            return;
        // Not waiting on a named pipe nobody reads; a terminal or a pipe with a
        // reader is fine.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0)
            throw BadInput{"cannot write the trace file '" + path + "': " + std::strerror(errno)};
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        m_file = ::fdopen(fd, "w");
        if (!m_file) {
            ::close(fd);
            throw BadInput{"cannot write the trace file '" + path + "'"};
        }
        m_start = m_line.clockMs();
    }
    ~TracedLine() override
    {
        if (!m_file)
            return;
        // Most of the trace reaches the file only here, when the buffer goes out.
        if (std::fflush(m_file) != 0)
            noteError();
        if (std::fclose(m_file) != 0)
            noteError();
        if (m_error != 0)
            std::fprintf(m_err, "qtx750-cli: the trace %s could not be written: %s\n", m_path.c_str(),
                         std::strerror(m_error));
    }
    TracedLine(const TracedLine &) = delete;
    TracedLine &operator=(const TracedLine &) = delete;

    bool open(const QString &portSetting, int baud) override { return m_line.open(portSetting, baud); }
    void close() override { m_line.close(); }
    bool isOpen() const override { return m_line.isOpen(); }
    QString portSetting() const override { return m_line.portSetting(); }
    int baudRate() const override { return m_line.baudRate(); }
    const OpenFailure &openFailure() const override { return m_line.openFailure(); }
    QString device() const override { return m_line.device(); }
    double clockMs() const override { return m_line.clockMs(); }

    Result<> send(uint8_t byte) override
    {
        Result<> sent = m_line.send(byte);
        if (sent)
            note('>', byte);
        return sent;
    }
    std::optional<uint8_t> take() override
    {
        const std::optional<uint8_t> byte = m_line.take();
        if (byte)
            note('<', *byte);
        return byte;
    }
    int waiting() override { return m_line.waiting(); }
    void wait(int ms) override { m_line.wait(ms); }
    Result<> health() const override { return m_line.health(); }

private:
    void note(char direction, uint8_t byte)
    {
        if (m_file && std::fprintf(m_file, "+%.3f ms %c %02x\n", m_line.clockMs() - m_start, direction, byte) < 0)
            noteError();
    }

    // The first failure's reason is the one said.
    void noteError()
    {
        if (m_error == 0)
            m_error = errno != 0 ? errno : EIO;
    }

    RadioLine &m_line;
    std::string m_path;
    std::FILE *m_err;
    int m_error = 0;
    std::FILE *m_file = nullptr;
    double m_start = 0;
};

SessionSetup SetupFor(const QString &port, int baud, const Console &console)
{
    SessionSetup setup;
    setup.portSetting = port;
    setup.fallbackBaud = baud;
    setup.backupFolder = console.backupFolder;
    setup.stop = console.stop;
    return setup;
}

// A port that will not open is a failure of the line, not of what was typed:
// the message names the cause and what to do; the command ends with status 1.
int PortFailed(const OpenFailure &failure, const Console &console)
{
    std::fprintf(console.err, "qtx750-cli: %s\n%s\n", kPortErrorText, qPrintable(failure.detail()));
    return kExitRadio;
}

// Nothing when the copy was kept (or never attempted), a note when not.
void SayNoBackup(const std::optional<Result<QString>> &kept, const Console &console)
{
    if (kept && !*kept)
        std::fprintf(console.err, "qtx750-cli: note: no backup copy could be kept: %s\n", kept->detail().c_str());
}

// The fixed text the window shows, then the step and what came: "Error
// Sending Data To QTX-750! block 4 of 8 (bytes 48..63): 0x15 instead of the acknowledge".
int RadioFailed(const Failure<TransferFailure> &failure, const char *brokenText, const Console &console)
{
    std::fprintf(console.err, "%s\n", FailureSentence(failure, brokenText).c_str());
    return kExitRadio;
}

// The radio answered with bytes that set no band: nothing is written unless
// --raw asks for them; the session has kept them among the backups either way.
int TellBlankRadio(const ReadOutcome &read, const TransferArgs &args, const Console &console)
{
    RadioFailed(read.transfer.failure(), kReceiveErrorText, console);
    std::fprintf(console.err, "%s\n", qPrintable(BlankRadioKeptText(*read.backup)));
    if (*read.backup)
        std::fprintf(console.err, "'qtx750-cli dump' shows them.\n");
    if (args.raw) {
        SaveReceived(args.output, *read.blank, "the bytes were received");
        std::fprintf(console.err, "qtx750-cli: --raw: the %d bytes received are in %s as they came\n", kImageSize,
                     args.output.c_str());
    }
    return kExitRadio;
}

// Reads the radio back after a write and names every byte that differs.
int VerifyWritten(RadioSession &session, const MemoryImage &sent, const Console &console)
{
    Progress progress(console, "Verifying");
    const ReadBackOutcome back = session.readBack(sent, progress);
    if (!back.read) {
        std::fprintf(console.err, "qtx750-cli: the radio could not be read back to verify the write: %s\n",
                     back.read.detail().c_str());
        return kExitRadio;
    }
    for (const ByteDifference &difference : back.differences)
        std::fprintf(console.out, "%s\n", DifferenceText(difference).c_str());
    if (!back.differences.empty()) {
        std::fprintf(console.err, "qtx750-cli: verify failed: %d of %d bytes differ\n", int(back.differences.size()),
                     kImageSize);
        return kExitRadio;
    }
    std::fprintf(console.out, "Verified: the radio holds all %d bytes as sent\n", kImageSize);
    return kExitOk;
}

// The device a port names, as the cable check's findings name it.
std::string DeviceOf(const QString &port)
{
    const QString device = SerialPortLink::deviceForPort(port);
    return (device.isEmpty() ? port : device).toStdString();
}

// The command on the machine's serial port, its words on the terminal.
template <typename Command>
int OnSerialPort(Command command)
{
    EnsureApplication();
    SerialPortLink link;
    return command(link, TerminalConsole());
}

// The options read and write share.
OptionSpec PortOption()
{
    return Required(Value({"port"}, "PORT", "the serial port: 1..8 for COM1..COM8, or a device"),
                    "1..8 or a device such as /dev/ttyUSB0");
}

OptionSpec BaudOption()
{
    return Value({"baud"}, "BAUD", "the line speed, 9600 unless the cable needs another: 300 ... 115200");
}

OptionSpec TraceOption()
{
    return File({"trace"}, "writes every byte on the line, timed, to FILE");
}

}  // namespace

Console TerminalConsole()
{
    Console console;
    console.showProgress = isatty(STDERR_FILENO);
    return console;
}

int ReadCommand(const Invocation &words, RadioLine &line, const Console &console)
{
    const TransferArgs args = TransferArgsOf(words);
    // Said now, not after seven seconds of reading the radio.
    CheckImageTarget(args.output);
    CheckTraceTarget(args.trace, {{"output file (-o)", args.output}});

    EnsureApplication();
    TracedLine traced(line, args.trace, console.err);
    RadioSession session(traced, SetupFor(QString::fromStdString(args.port), args.baud, console));
    Progress progress(console, "Receiving");
    const ReadOutcome read = session.read(progress);
    if (read.portFailure)
        return PortFailed(*read.portFailure, console);
    if (read.blank)
        return TellBlankRadio(read, args, console);
    if (!read.ok())
        return RadioFailed(read.transfer.failure(), kReceiveErrorText, console);
    SayNoBackup(read.backup, console);
    SaveReceived(args.output, read.transfer.value(), "the image was received");
    std::fprintf(console.out, "%s\n", kReceiveSuccessText);
    return kExitOk;
}

int WriteCommand(const Invocation &words, RadioLine &line, const Console &console)
{
    const TransferArgs args = TransferArgsOf(words);
    const MemoryImage image = LoadImage(args.files.front());
    CheckTraceTarget(args.trace, {{"data file", args.files.front()}});

    EnsureApplication();
    TracedLine traced(line, args.trace, console.err);
    RadioSession session(traced, SetupFor(QString::fromStdString(args.port), args.baud, console));
    Progress progress(console, "Sending");
    // The session keeps the copy once the radio has answered, before it changes.
    const WriteOutcome written = session.write(image, progress);
    if (written.portFailure)
        return PortFailed(*written.portFailure, console);
    SayNoBackup(written.backup, console);
    if (!written.ok()) {
        // A stop comes between blocks: say how far the write got, then, as
        // after any failure, what that leaves in the radio.
        if (written.transfer.kind() == TransferFailure::Stopped) {
            const int blocks = written.blocksAcknowledged;
            const std::string where = blocks == 0
                ? "before the first block"
                : "after block " + std::to_string(blocks) + " of " + std::to_string(kBlockCount);
            std::fprintf(console.err, "qtx750-cli: write stopped %s, as asked\n", where.c_str());
        } else {
            RadioFailed(written.transfer.failure(), kSendErrorText, console);
        }
        std::fprintf(console.err, "%s\n", written.radioHolds().c_str());
        return kExitRadio;
    }
    std::fprintf(console.out, "%s\n", kSendSuccessText);
    // Said before the read-back's seven seconds, not after them.
    std::fflush(console.out);
    return args.verify ? VerifyWritten(session, image, console) : kExitOk;
}

int ProbeCommand(const Invocation &words, RadioLine &line, const Settings &settings, const Console &console)
{
    const std::string output = words.value("o").value_or("");
    // Said now, not after the probe has run.
    if (!output.empty())
        CheckImageTarget(output);

    EnsureApplication();
    const QString port = words.value("port") ? QString::fromStdString(*words.value("port")) : settings.port();
    RadioSession session(line, SetupFor(port, settings.baudRate(), console));
    std::fprintf(console.out, "Probing %s: only the read command is sent, nothing is written to the radio.\n",
                 DeviceOf(port).c_str());
    std::fflush(console.out);

    const ProbeReport report = session.probe(settings.baudRate(), [&console](const ProbeFinding &finding) {
        const int number = int(finding.step) + 1;
        std::fprintf(console.out, "%d. %-6s %-8s %s\n", number, StepName(finding.step), finding.verdict.c_str(),
                     finding.text.c_str());
        std::fflush(console.out);
    });
    std::fprintf(console.out, "Advice: %s\n", report.advice.c_str());

    if (!output.empty()) {
        if (report.outcome == ProbeOutcome::SurplusImage) {
            std::fprintf(console.err, "qtx750-cli: the radio sent more than 128 bytes, so '%s' was not written\n",
                         output.c_str());
        } else if (!report.image) {
            std::fprintf(console.err, "qtx750-cli: no whole image came, so '%s' was not written\n", output.c_str());
        } else if (report.outcome == ProbeOutcome::BlankImage) {
            // Kept to be looked at; the window refuses to load it.
            SaveReceived(output, *report.image, "the blank radio's bytes were received");
            std::fprintf(console.out, "The blank radio's 128 bytes are kept in %s.\n", output.c_str());
        } else {
            SaveReceived(output, *report.image, "the image was received");
            std::fprintf(console.out, "The image is kept in %s.\n", output.c_str());
        }
    }
    return report.radioAnswered() ? kExitOk : kExitRadio;
}

CommandSpec ReadRow()
{
    return {"read",
            "Reads the radio's image into a data file.",
            {},
            {PortOption(), BaudOption(), TraceOption(),
             Required(File({"o", "output"}, "the data file to write"), "where the radio's image goes"),
             Flag({"raw"}, "a blank radio (no band set): writes its 128 bytes to -o all the same; the status stays 1")},
            [](const Invocation &words) {
                return OnSerialPort(
                    [&words](RadioLine &line, const Console &console) { return ReadCommand(words, line, console); });
            }};
}

CommandSpec WriteRow(const PositionalSpec &data)
{
    return {"write",
            "Sends a data file's image to the radio.",
            {data},
            {PortOption(), BaudOption(), TraceOption(),
             Flag({"verify"}, "reads the radio back and names every byte that differs")},
            [](const Invocation &words) {
                return OnSerialPort([&words](RadioLine &line, const Console &console) {
                    // Ctrl+C finishes the block in progress, so the radio never
                    // holds half a block, and the tool says what it holds.
                    const StopSignals stopSignals;
                    Console stoppable = console;
                    stoppable.stop = &StopFlag();
                    return WriteCommand(words, line, stoppable);
                });
            }};
}

CommandSpec ProbeRow(const std::function<Settings &()> &settings)
{
    return {"probe",
            "Finds out step by step why the radio does or does not answer; sends only the read command.",
            {},
            {Value({"port"}, "PORT", "the serial port: 1..8 for COM1..COM8, or a device (default: the programmer's)"),
             File({"o", "output"}, "keeps the radio's image in FILE when all of it came, a blank radio's too")},
            [settings](const Invocation &words) {
                return OnSerialPort([&words, &settings](RadioLine &line, const Console &console) {
                    return ProbeCommand(words, line, settings(), console);
                });
            }};
}

}  // namespace qtx::cli
