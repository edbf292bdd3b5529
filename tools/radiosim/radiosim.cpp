// qtx750-radiosim: a QTX-750 on a pseudo-terminal, with the radio's own timing
// and the line time of a real cable, for trying the programmer without a radio
// and for the end-to-end tests.
#include "image/data_file.h"
#include "image/memory_image.h"
#include "radio_model.h"
#include "transfer/radio_protocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;
using Nanos = std::chrono::nanoseconds;

// What the radio answers a command with under --nak: anything but the acknowledge.
constexpr uint8_t kRefuse = 0x15;
// A character on the line: a start bit, eight data bits and a stop bit.
constexpr int kBitsPerByte = 10;

struct Options
{
    std::string imageFile;
    std::string saveFile;
    bool blank = false;
    bool echo = false;
    bool doubleEcho = false;
    int ackDelayMs = 150;
    bool silent = false;
    bool nak = false;
    int stopAfter = qtx::kImageSize;
    bool blockAck = true;
    int corruptByte = -1;
    int doubleByte = -1;
    bool instant = false;
    long vanishAfter = -1;
    std::string link;
    int replugAfterMs = -1;
    int radioBaud = 0;   // 0: the radio follows whatever speed the program sets
    int bytePaceMs = 0;  // 0: the image goes out as fast as the line carries it
    std::string logFile;
    bool verbose = false;
};

bool g_verbose = false;

template <typename... A>
void Log(const char *format, A... args)
{
    if (g_verbose) {
        std::fprintf(stderr, "qtx750-radiosim: ");
        std::fprintf(stderr, format, args...);
    }
}

int g_wakeWrite = -1;
volatile sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
    const char byte = 1;
    if (write(g_wakeWrite, &byte, 1) < 0) {
        // nothing more to do inside a signal handler
    }
}

// The line speeds a pseudo-terminal can be set to, as the program sets them.
constexpr std::array<std::pair<speed_t, int>, 18> kSpeeds{{
    {B50, 50},
    {B75, 75},
    {B110, 110},
    {B134, 134},
    {B150, 150},
    {B200, 200},
    {B300, 300},
    {B600, 600},
    {B1200, 1200},
    {B1800, 1800},
    {B2400, 2400},
    {B4800, 4800},
    {B9600, 9600},
    {B19200, 19200},
    {B38400, 38400},
    {B57600, 57600},
    {B115200, 115200},
    {B230400, 230400},
}};

// The speed the program set on its side of the pseudo-terminal (the master
// reports the slave's settings); 0 for a line that carries nothing (speed 0, or
// a rate no cable runs at).
int ProgramBaud(int master)
{
    termios tio{};
    if (tcgetattr(master, &tio) != 0)
        return 0;
    const speed_t speed = cfgetospeed(&tio);
    for (const auto &[constant, baud] : kSpeeds) {
        if (constant == speed)
            return baud;
    }
    return 0;
}

// One pseudo-terminal standing for the cable's plug. The slave side is held
// open as well: without it the master sees a hang-up each time a program closes
// the port, and the line settings would be lost.
struct Plug
{
    int master = -1;
    int slave = -1;
    std::string device;

    bool open()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            std::perror("qtx750-radiosim: pseudo-terminal");
            return false;
        }
        const char *slaveName = ptsname(master);
        if (!slaveName) {
            std::perror("qtx750-radiosim: ptsname");
            return false;
        }
        device = slaveName;
        slave = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        termios tio{};
        if (slave < 0 || tcgetattr(slave, &tio) != 0) {
            std::perror("qtx750-radiosim: slave side");
            return false;
        }
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // As a cable pulled out: the program's port hangs up and the device goes.
    void pull()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
        slave = master = -1;
    }

    bool plugged() const { return master >= 0; }
};

// Points `link` at `device`, replacing what was there in one step.
bool PointLink(const std::string &link, const std::string &device)
{
    const std::string temporary = link + ".new";
    ::unlink(temporary.c_str());
    if (symlink(device.c_str(), temporary.c_str()) != 0 || rename(temporary.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "qtx750-radiosim: cannot point %s at %s: %s\n", link.c_str(), device.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// The cable between the program and the radio. Each byte takes ten bit times
// at the speed the program set, in each direction on its own wire; bytes queue
// behind one another. An echoing cable returns each byte as it carries it, on
// the wire towards the program. With --instant every byte arrives at once.
//
// A radio at a speed of its own, or one that sends slower than the line could,
// A radio at a speed of its own is the radio model's: it says what the
// program sees of each byte at the speed the line runs at (programBaud()).
// byteTime() is the one place the line's speed is decided, and fromRadio()
// the one place the radio's bytes are put on the wire.
class Line
{
public:
    explicit Line(const Options &options) : m_o(options) {}

    void plugInto(int master) { m_master = master; }
    void clear()
    {
        m_master = -1;
        m_toRadio.clear();
        m_ready.clear();
        m_toProgram.clear();
        m_toRadioFree = m_toProgramFree = Clock::time_point();
    }

    // The bytes the program wrote, found on the master side at `now`.
    void fromProgram(const uint8_t *bytes, size_t count, Clock::time_point now)
    {
        const std::optional<Nanos> time = byteTime();
        if (!time) {
            Log("line at speed 0: %zu bytes from the program lost\n", count);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            const Clock::time_point start = std::max(now, m_toRadioFree);
            m_toRadioFree = start + *time;
            m_toRadio.emplace(m_toRadioFree, bytes[i]);
            // The cable returns what it carries while it carries it.
            const int echoes = m_o.doubleEcho ? 2 : m_o.echo ? 1 : 0;
            for (int e = 0; e < echoes; ++e)
                m_ready.emplace(start, bytes[i]);
        }
    }

    // The speed the program set; 0 for a line that carries nothing.
    int programBaud() const { return ProgramBaud(m_master); }

    // A byte the radio has ready to send at `at`, as the program will see it.
    void fromRadio(Clock::time_point at, uint8_t byte) { m_ready.emplace(at, byte); }

    // The earliest moment something happens on the line.
    std::optional<Clock::time_point> nextEvent() const
    {
        std::optional<Clock::time_point> next;
        for (const auto *queue : {&m_toRadio, &m_ready, &m_toProgram}) {
            if (!queue->empty() && (!next || queue->begin()->first < *next))
                next = queue->begin()->first;
        }
        return next;
    }

    // The next byte to reach the radio by `now`, in time order with the bytes
    // that go on the wire towards the program (so that wire's queue is right).
    std::optional<std::pair<Clock::time_point, uint8_t>> nextHeard(Clock::time_point now)
    {
        for (;;) {
            const bool heard = !m_toRadio.empty() && m_toRadio.begin()->first <= now;
            const bool ready = !m_ready.empty() && m_ready.begin()->first <= now;
            if (ready && (!heard || m_ready.begin()->first <= m_toRadio.begin()->first)) {
                putOnWire(m_ready.begin()->first, m_ready.begin()->second);
                m_ready.erase(m_ready.begin());
                continue;
            }
            if (!heard)
                return std::nullopt;
            const auto byte = *m_toRadio.begin();
            m_toRadio.erase(m_toRadio.begin());
            return byte;
        }
    }

    // Hands the program every byte that has arrived by `now`.
    void deliver(Clock::time_point now)
    {
        std::vector<uint8_t> due;
        while (!m_toProgram.empty() && m_toProgram.begin()->first <= now) {
            due.push_back(m_toProgram.begin()->second);
            m_toProgram.erase(m_toProgram.begin());
        }
        size_t done = 0;
        while (done < due.size() && m_master >= 0) {
            const ssize_t n = write(m_master, due.data() + done, due.size() - done);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // Nobody is reading and the line is full: the bytes are lost, as
                // on a cable with nothing at the other end.
                Log("dropped %zu bytes\n", due.size() - done);
                break;
            }
        }
    }

private:
    // Ten bit times at the program's speed; nothing for a line at speed 0.
    std::optional<Nanos> byteTime() const
    {
        if (m_o.instant)
            return Nanos(0);
        const int baud = ProgramBaud(m_master);
        if (baud <= 0)
            return std::nullopt;
        return Nanos(std::int64_t(kBitsPerByte) * 1000000000 / baud);
    }

    void putOnWire(Clock::time_point at, uint8_t byte)
    {
        const std::optional<Nanos> time = byteTime();
        if (!time) {
            Log("line at speed 0: a byte to the program lost\n");
            return;
        }
        m_toProgramFree = std::max(at, m_toProgramFree) + *time;
        m_toProgram.emplace(m_toProgramFree, byte);
    }

    const Options &m_o;
    int m_master = -1;
    // Equal times keep their order in each queue.
    std::multimap<Clock::time_point, uint8_t> m_toRadio;    // by the time the radio has each byte
    std::multimap<Clock::time_point, uint8_t> m_ready;      // by the time each may start towards the program
    std::multimap<Clock::time_point, uint8_t> m_toProgram;  // by the time each has arrived
    Clock::time_point m_toRadioFree;
    Clock::time_point m_toProgramFree;
};

// What the options make of the radio; the cable's options stay with Line.
qtx::sim::RadioBehaviour BehaviourOf(const Options &o)
{
    qtx::sim::RadioBehaviour radio;
    if (o.silent)
        radio.reply.reset();
    else if (o.nak)
        radio.reply = kRefuse;
    radio.imageBytesSent = o.stopAfter;
    // Sent straight after the acknowledge, as fast as the line goes unless
    // paced: the program finds them waiting in its receive buffer.
    radio.bytePace = Millis(o.bytePaceMs);
    radio.blocksAcknowledged = o.blockAck ? qtx::kBlockCount : 0;
    radio.ackDelay = Millis(o.ackDelayMs);
    radio.corruptStoredByte = o.corruptByte;
    radio.doubledByte = o.doubleByte;
    radio.radioBaud = o.radioBaud;
    return radio;
}

// The radio model on the simulator's clock, with its logs and the saved image.
class Radio
{
public:
    Radio(const Options &options, const qtx::MemoryImage &image, Line &line, std::FILE *heardLog)
        : m_o(options)
        , m_model(BehaviourOf(options), image)
        , m_line(line)
        , m_heardLog(heardLog)
    {
    }

    // Forgets an exchange in progress, as a radio whose cable was pulled.
    void reset() { m_model.reset(); }

    // Every byte the program sent, in order, at the time it arrived.
    void hear(uint8_t byte, Clock::time_point now)
    {
        const qtx::sim::Hearing hearing = m_model.hear(byte, now.time_since_epoch());
        if (hearing.abandonedAfter >= 0)
            Log("write abandoned after %d bytes\n", hearing.abandonedAfter);
        // What the radio hears is told before what it answers, what it did after.
        if (hearing.outsideWrite)
            heardCommand(byte);
        else if (hearing.blockEnded >= 0)
            heardBlock(hearing.blockEnded);
        for (const qtx::sim::Emission &emission : hearing.emissions)
            send(now + emission.after, emission.byte);
        if (hearing.outsideWrite)
            answeredCommand(byte);
        else if (hearing.blockEnded >= 0)
            answeredBlock(hearing);
        if (hearing.imageStored)
            stored();
    }

private:
    void heardCommand(uint8_t byte)
    {
        heard(byte);
        if (byte != qtx::kReadCommand && byte != qtx::kWriteCommand)
            Log("ignored 0x%02x\n", byte);
        else if (m_o.silent)
            Log("command 0x%02x: staying silent\n", byte);
        else if (m_o.nak)
            Log("command 0x%02x: refused\n", byte);
    }

    void answeredCommand(uint8_t byte)
    {
        if (m_o.silent || m_o.nak)
            return;
        if (byte == qtx::kReadCommand)
            Log("read: sending %d image bytes\n", m_o.stopAfter);
        else if (byte == qtx::kWriteCommand)
            Log("write: started\n");
    }

    // One line in the --log file for each byte heard outside a write: what a
    // test reads to know which commands reached the radio.
    void heard(uint8_t byte)
    {
        if (!m_heardLog)
            return;
        const char *meaning = byte == qtx::kReadCommand ? "read command"
            : byte == qtx::kWriteCommand                ? "write command"
                                                        : "not a command";
        std::fprintf(m_heardLog, "0x%02X %s\n", byte, meaning);
        std::fflush(m_heardLog);
    }

    void heardBlock(int block)
    {
        if (m_heardLog) {
            std::fprintf(m_heardLog, "block %d of a write\n", block);
            std::fflush(m_heardLog);
        }
    }

    void answeredBlock(const qtx::sim::Hearing &hearing)
    {
        if (hearing.emissions.empty())
            Log("write: block %d not acknowledged\n", hearing.blockEnded);
        else
            Log("write: block %d stored\n", hearing.blockEnded);
    }

    // The radio's byte as the program's line shows it.
    void send(Clock::time_point at, uint8_t byte)
    {
        const int lineBaud = m_line.programBaud();
        const std::optional<uint8_t> seen = m_model.seenAt(lineBaud, byte);
        if (!seen) {
            Log("radio at %d baud, line at %d: 0x%02x lost\n", m_o.radioBaud, lineBaud, byte);
            return;
        }
        if (*seen != byte)
            Log("radio at %d baud, line at %d: 0x%02x arrives as 0x%02x\n", m_o.radioBaud, lineBaud, byte, *seen);
        m_line.fromRadio(at, *seen);
    }

    void stored()
    {
        if (!m_o.saveFile.empty()) {
            if (const auto saved = qtx::WriteDataFile(m_o.saveFile, m_model.memory()); !saved)
                std::fprintf(stderr, "qtx750-radiosim: cannot save %s: %s\n", m_o.saveFile.c_str(),
                             saved.detail().c_str());
        }
        Log("write: image stored\n");
    }

    const Options &m_o;
    qtx::sim::RadioModel m_model;
    Line &m_line;
    std::FILE *m_heardLog;
};

// The command line; false (after a message) when it cannot be used.
bool ParseOptions(const QCoreApplication &app, Options &o)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays a QTX-750 on a pseudo-terminal: prints the device path as its first line (and the\n"
                       "new one after each replug), then answers reads (0x17) and writes (0x02) until SIGTERM or\n"
                       "SIGINT. Each byte takes the line time of the speed the program set (10 bits a byte)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption image(QStringLiteral("image"),
                                   QStringLiteral("The radio's image (default: the programmer's default image)."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption blank(QStringLiteral("blank"),
                                   QStringLiteral("An all-zero radio: its data sets no band."));
    const QCommandLineOption save(QStringLiteral("save"),
                                  QStringLiteral("Write the image to FILE after each complete write."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption echo(QStringLiteral("echo"),
                                  QStringLiteral("The cable returns every byte the program sends."));
    const QCommandLineOption doubleEcho(QStringLiteral("double-echo"),
                                        QStringLiteral("The cable returns every byte twice."));
    const QCommandLineOption ackDelay(
        QStringLiteral("ack-delay"),
        QStringLiteral("Acknowledge a block MS after its last byte arrived (default 150)."), QStringLiteral("MS"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Never answer a command."));
    const QCommandLineOption nak(QStringLiteral("nak"), QStringLiteral("Answer every command with 0x15."));
    const QCommandLineOption stopAfter(QStringLiteral("stop-after"),
                                       QStringLiteral("Send only N image bytes on a read."), QStringLiteral("N"));
    const QCommandLineOption noBlockAck(QStringLiteral("no-block-ack"),
                                        QStringLiteral("Acknowledge a write but none of its blocks."));
    const QCommandLineOption corruptByte(QStringLiteral("corrupt-byte"),
                                         QStringLiteral("Store byte N of a written image inverted."),
                                         QStringLiteral("N"));
    const QCommandLineOption doubleByte(QStringLiteral("double-byte"),
                                        QStringLiteral("On a read, send image byte N twice."), QStringLiteral("N"));
    const QCommandLineOption instant(QStringLiteral("instant"),
                                     QStringLiteral("Carry every byte at once, whatever the line speed."));
    const QCommandLineOption vanishAfter(
        QStringLiteral("vanish-after"),
        QStringLiteral("After N bytes from the program, close the pseudo-terminal, as a cable pulled out (once)."),
        QStringLiteral("N"));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Keep a symbolic link at PATH pointing at the current device."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption replugAfter(
        QStringLiteral("replug-after"),
        QStringLiteral(
            "MS after a vanish, open a new pseudo-terminal and repoint the link, as a cable plugged back in."),
        QStringLiteral("MS"));
    const QCommandLineOption radioBaud(
        QStringLiteral("radio-baud"),
        QStringLiteral("The radio runs at B baud: on a line at any other speed its answers come garbled (a faster "
                       "line reads each byte as 0x00) or not at all (a slower one)."),
        QStringLiteral("B"));
    const QCommandLineOption bytePace(QStringLiteral("byte-pace"),
                                      QStringLiteral("A slow radio: on a read, one image byte every MS."),
                                      QStringLiteral("MS"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Write to FILE every byte the radio hears outside a write, one line "
                                                "each (\"0x17 read command\"), and each block of a write."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption verbose(QStringLiteral("verbose"), QStringLiteral("Say what the radio does on stderr."));
    parser.addOptions({image, blank,       save,       echo,        doubleEcho, ackDelay, silent,
                       nak,   stopAfter,   noBlockAck, corruptByte, doubleByte, instant,  vanishAfter,
                       link,  replugAfter, radioBaud,  bytePace,    log,        verbose});

    const auto fail = [](const QString &message) {
        std::fprintf(stderr, "qtx750-radiosim: %s\nTry 'qtx750-radiosim --help'.\n", qPrintable(message));
        return false;
    };
    if (!parser.parse(app.arguments()))
        return fail(parser.errorText());
    // Both end the program, with status 0.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    const auto number = [&](const QCommandLineOption &option, long low, long high, auto &out) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const QString text = parser.value(option);
        const long value = text.toLong(&ok);
        if (!ok || value < low || value > high)
            return fail(QStringLiteral("--%1 takes a number from %2 to %3, not '%4'")
                            .arg(option.names().first())
                            .arg(low)
                            .arg(high)
                            .arg(text));
        out = std::remove_reference_t<decltype(out)>(value);
        return true;
    };
    if (!number(ackDelay, 0, 60000, o.ackDelayMs) || !number(stopAfter, 0, qtx::kImageSize, o.stopAfter)
        || !number(corruptByte, 0, qtx::kImageSize - 1, o.corruptByte)
        || !number(doubleByte, 0, qtx::kImageSize - 1, o.doubleByte)
        || !number(vanishAfter, 0, 1000000000L, o.vanishAfter) || !number(replugAfter, 0, 3600000, o.replugAfterMs)
        || !number(radioBaud, 50, 230400, o.radioBaud) || !number(bytePace, 0, 60000, o.bytePaceMs))
        return false;
    if (o.radioBaud > 0
        && std::none_of(kSpeeds.begin(), kSpeeds.end(), [&](const auto &s) { return s.second == o.radioBaud; }))
        return fail(QStringLiteral("--radio-baud takes a line speed such as 300 or 9600, not '%1'")
                        .arg(parser.value(radioBaud)));
    o.imageFile = QFile::encodeName(parser.value(image)).toStdString();
    o.saveFile = QFile::encodeName(parser.value(save)).toStdString();
    o.link = QFile::encodeName(parser.value(link)).toStdString();
    o.logFile = QFile::encodeName(parser.value(log)).toStdString();
    o.blank = parser.isSet(blank);
    o.echo = parser.isSet(echo);
    o.doubleEcho = parser.isSet(doubleEcho);
    o.silent = parser.isSet(silent);
    o.nak = parser.isSet(nak);
    o.blockAck = !parser.isSet(noBlockAck);
    o.instant = parser.isSet(instant);
    o.verbose = parser.isSet(verbose);
    if (o.blank && !o.imageFile.empty())
        return fail(QStringLiteral("--blank and --image name two different radios"));
    if (o.replugAfterMs >= 0 && o.vanishAfter < 0)
        return fail(QStringLiteral("--replug-after needs --vanish-after: nothing is pulled out otherwise"));
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qtx750-radiosim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QTX_VERSION_TEXT));
    Options options;
    if (!ParseOptions(app, options))
        return 2;
    g_verbose = options.verbose;

    qtx::MemoryImage image;
    if (options.blank) {
        // A MemoryImage starts all zero.
    } else if (options.imageFile.empty()) {
        qtx::BandContext band;
        qtx::InitDefaultImage(image, band);
    } else if (const auto loaded = qtx::ReadDataFile(options.imageFile); loaded) {
        image = loaded.value();
    } else {
        std::fprintf(stderr, "qtx750-radiosim: cannot use %s as the radio's image: %s\n", options.imageFile.c_str(),
                     loaded.detail().c_str());
        return 2;
    }

    int wake[2];
    if (pipe(wake) != 0) {
        std::perror("qtx750-radiosim: pipe");
        return 1;
    }
    fcntl(wake[1], F_SETFL, fcntl(wake[1], F_GETFL) | O_NONBLOCK);
    g_wakeWrite = wake[1];
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::FILE *heardLog = nullptr;
    if (!options.logFile.empty() && !(heardLog = std::fopen(options.logFile.c_str(), "w"))) {
        std::fprintf(stderr, "qtx750-radiosim: cannot write the log %s: %s\n", options.logFile.c_str(),
                     std::strerror(errno));
        return 2;
    }

    Plug plug;
    Line line(options);
    Radio radio(options, image, line, heardLog);
    // Puts the cable in: a new device, the link pointed at it, its name printed.
    const auto plugIn = [&] {
        if (!plug.open())
            return false;
        if (!options.link.empty() && !PointLink(options.link, plug.device))
            return false;
        line.plugInto(plug.master);
        std::printf("%s\n", plug.device.c_str());
        std::fflush(stdout);
        return true;
    };
    if (!plugIn())
        return 1;

    long heard = 0;
    std::optional<Clock::time_point> replugAt;
    int status = 0;
    while (!g_stop) {
        std::optional<Clock::time_point> next = line.nextEvent();
        if (replugAt && (!next || *replugAt < *next))
            next = replugAt;
        int timeoutMs = -1;
        if (next) {
            const auto left = std::chrono::ceil<Millis>(*next - Clock::now()).count();
            timeoutMs = left > 0 ? int(left) : 0;
        }
        pollfd fds[2] = {{plug.master, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // A pulled plug has no descriptor: poll skips a negative one.
        const int ready = poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            std::perror("qtx750-radiosim: poll");
            status = 1;
            break;
        }
        if (ready > 0 && plug.plugged() && (fds[0].revents & POLLIN)) {
            uint8_t buffer[256];
            const ssize_t n = read(plug.master, buffer, sizeof buffer);
            if (n > 0)
                line.fromProgram(buffer, size_t(n), Clock::now());
        }
        const auto now = Clock::now();
        while (plug.plugged()) {
            const auto byte = line.nextHeard(now);
            if (!byte)
                break;
            radio.hear(byte->second, byte->first);
            if (options.vanishAfter >= 0 && ++heard == options.vanishAfter) {
                Log("the cable is pulled out after %ld bytes\n", heard);
                plug.pull();
                line.clear();
                radio.reset();
                if (options.replugAfterMs >= 0)
                    replugAt = now + Millis(options.replugAfterMs);
            }
        }
        line.deliver(now);
        if (replugAt && *replugAt <= now) {
            replugAt.reset();
            Log("the cable is plugged back in\n");
            if (!plugIn()) {
                status = 1;
                break;
            }
        }
    }
    plug.pull();
    if (!options.link.empty())
        ::unlink(options.link.c_str());
    if (heardLog)
        std::fclose(heardLog);
    return status;
}
