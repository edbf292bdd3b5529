// read, write
#include "cli_util.h"
#include "commands.h"

#include "image/data_file.h"
#include "settings/settings.h"
#include "link/backups.h"
#include "transfer/radio_protocol.h"
#include "link/serial_port_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <cerrno>
#include <cstring>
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
TransferArgs transferArgsOf(const Invocation &p)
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

// A bar on stderr while the transfer runs, only where someone is watching it.
class StderrProgress : public TransferObserver
{
public:
    explicit StderrProgress(const char *what) : m_what(what), m_shown(isatty(STDERR_FILENO)) {}

    void progressValue(int value) override
    {
        if (!m_shown)
            return;
        std::string bar(size_t(value), '#');
        bar.resize(size_t(kProgressMax), '-');
        std::fprintf(stderr, "\r%s [%s] %3d%%", m_what, bar.c_str(), value * 100 / kProgressMax);
        std::fflush(stderr);
        m_drawn = true;
    }
    void progressClosed() override
    {
        if (m_drawn)
            std::fputc('\n', stderr);
        m_drawn = false;
    }

private:
    const char *m_what;
    bool m_shown;
    bool m_drawn = false;
};

// The trace is text written as the bytes go: never over one of the command's
// own files, never over a data file, never over a file marked read-only.
void checkTraceTarget(const std::string &path, const std::vector<std::pair<std::string, std::string>> &files)
{
    if (path.empty())
        return;
    refuseWritingOver(path, "trace", files);
    refuseTextOverDataFile(path, "trace");
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) == 0)
        throw BadInput{path + ": the trace cannot be written there: the file is read-only"};
}

// One timestamped line per byte on the line, for diagnosing cables.
class Trace
{
public:
    explicit Trace(const std::string &path)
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
        m_clock.start();
    }
    ~Trace()
    {
        if (m_file)
            std::fclose(m_file);
    }
    Trace(const Trace &) = delete;
    Trace &operator=(const Trace &) = delete;

    void attach(SerialPortLink &link)
    {
        if (!m_file)
            return;
        link.setTrace([this](char direction, uint8_t byte) {
            std::fprintf(m_file, "+%.3f ms %c %02x\n", double(m_clock.nsecsElapsed()) / 1e6, direction, byte);
        });
    }

private:
    std::FILE *m_file = nullptr;
    QElapsedTimer m_clock;
};

// The radio's line for read and write: the port opened as asked, every byte
// also written to the trace file when one was named. The application object
// must exist first.
struct TracedLine {
    explicit TracedLine(const TransferArgs &args) : trace(args.trace) {}

    // A port that will not open is a failure of the line, not of what was
    // typed: the message names the cause and what to do; the caller ends with
    // status 1.
    bool open(const TransferArgs &args)
    {
        if (!link.open(QString::fromStdString(args.port), args.baud)) {
            std::fprintf(stderr, "qtx750-cli: %s\n%s\n", kPortErrorText, qPrintable(link.errorDetail()));
            return false;
        }
        trace.attach(link);
        return true;
    }

    Trace trace;
    SerialPortLink link;
};

// Nothing when the copy was kept (or never attempted), a note on stderr when not.
void sayNoBackup(const std::optional<Result<QString>> &kept)
{
    if (kept && !*kept)
        std::fprintf(stderr, "qtx750-cli: note: no backup copy could be kept: %s\n", kept->detail().c_str());
}

// The fixed text the window shows, then the step and what came: "Error
// Sending Data To QTX-750! block 3 (bytes 48..63): 0x15 instead of the acknowledge".
int radioFailed(const Failure<TransferFailure> &failure, const char *brokenText)
{
    std::fprintf(stderr, "%s\n", FailureSentence(failure, brokenText).c_str());
    return kExitRadio;
}

// The radio answered with bytes that set no band: nothing is written unless
// --raw asks for them, but they are kept among the backups either way.
int tellBlankRadio(const Failure<TransferFailure> &failure, const MemoryImage &received, const TransferArgs &args)
{
    radioFailed(failure, kReceiveErrorText);
    const Result<QString> kept = KeepBackup(received, BackupDirection::ReadUnusable);
    if (kept)
        std::fprintf(stderr, "The %d bytes received are kept in %s.\n'qtx750-cli dump' shows them.\n", kImageSize,
                     qPrintable(kept.value()));
    else
        std::fprintf(stderr, "The %d bytes received could not be kept: %s.\n", kImageSize, kept.detail().c_str());
    if (args.raw) {
        saveReceived(args.output, received, "the bytes were received");
        std::fprintf(stderr, "qtx750-cli: --raw: the %d bytes received are in %s as they came\n", kImageSize,
                     args.output.c_str());
    }
    return kExitRadio;
}

// Reads the radio back after a write and names every byte that differs.
int verifyWritten(SerialPortLink &link, const MemoryImage &sent)
{
    StderrProgress progress("Verifying");
    const TransferResult<MemoryImage> readBack = ReadRadio(link, progress);
    if (!readBack) {
        std::fprintf(stderr, "qtx750-cli: the radio could not be read back to verify the write: %s\n",
                     readBack.detail().c_str());
        return kExitRadio;
    }
    const MemoryImage &held = readBack.value();
    int differing = 0;
    for (int i = 0; i < kImageSize; ++i) {
        if (held.at(i) != sent.at(i)) {
            std::printf("byte %d: sent %02X, radio holds %02X\n", i, sent.at(i), held.at(i));
            ++differing;
        }
    }
    if (differing) {
        std::fprintf(stderr, "qtx750-cli: verify failed: %d of %d bytes differ\n", differing, kImageSize);
        return kExitRadio;
    }
    std::printf("Verified: the radio holds all %d bytes as sent\n", kImageSize);
    return kExitOk;
}

}  // namespace

int cmdRead(const Invocation &words)
{
    const TransferArgs args = transferArgsOf(words);
    // Said now, not after seven seconds of reading the radio.
    checkImageTarget(args.output);
    checkTraceTarget(args.trace, {{"output file (-o)", args.output}});

    ensureApplication();
    TracedLine line(args);
    if (!line.open(args))
        return kExitRadio;

    StderrProgress progress("Receiving");
    MemoryImage unusable;
    const TransferResult<MemoryImage> read = ReadRadio(line.link, progress, &unusable);
    if (!read && read.kind() == TransferFailure::Unusable)
        return tellBlankRadio(read.failure(), unusable, args);
    if (!read)
        return radioFailed(read.failure(), kReceiveErrorText);
    const MemoryImage &received = read.value();
    sayNoBackup(KeepBackup(received, BackupDirection::Read));
    saveReceived(args.output, received, "the image was received");
    std::printf("%s\n", kReceiveSuccessText);
    return kExitOk;
}

int cmdWrite(const Invocation &words)
{
    const TransferArgs args = transferArgsOf(words);
    const MemoryImage image = loadImage(args.files.front());
    checkTraceTarget(args.trace, {{"data file", args.files.front()}});

    ensureApplication();
    TracedLine line(args);
    if (!line.open(args))
        return kExitRadio;

    StderrProgress progress("Sending");
    // The copy is kept once the radio has answered, before it changes.
    BackupBeforeWrite backup(progress, image);
    const TransferResult<> written = WriteRadio(line.link, image, backup);
    sayNoBackup(backup.kept());
    if (!written)
        return radioFailed(written.failure(), kSendErrorText);
    std::printf("%s\n", kSendSuccessText);
    return args.verify ? verifyWritten(line.link, image) : kExitOk;
}


}  // namespace qtx::cli
