// qtx750-radiosim: a QTX-750 on a pseudo-terminal, with the radio's own timing,
// for trying the programmer without a radio and for the end-to-end tests.
#include "image/data_file.h"
#include "image/memory_image.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr uint8_t kReadCommand = 0x17;
constexpr uint8_t kWriteCommand = 0x02;
constexpr uint8_t kAcknowledge = 0x06;
constexpr uint8_t kRefuse = 0x15;
constexpr int kBlockSize = 16;
// A write that stops part way leaves the radio waiting; after this long it
// listens for commands again.
constexpr Millis kWriteAbandoned{2000};

struct Options
{
    std::string imageFile;
    std::string saveFile;
    bool echo = false;
    bool doubleEcho = false;
    int ackDelayMs = 150;
    bool silent = false;
    bool nak = false;
    int stopAfter = qtx::kImageSize;
    bool blockAck = true;
    int corruptByte = -1;
    bool verbose = false;
};

const char kUsage[] =
    "usage: qtx750-radiosim [OPTION]...\n"
    "Plays a QTX-750 on a pseudo-terminal: prints the device path as its first line,\n"
    "then answers reads (0x17) and writes (0x02) until SIGTERM or SIGINT.\n"
    "  --image FILE         the radio's image (default: the programmer's default image)\n"
    "  --save FILE          write the image to FILE after each complete write\n"
    "  --echo               the cable returns every byte the program sends\n"
    "  --double-echo        the cable returns every byte twice\n"
    "  --ack-delay MS       acknowledge a block MS after its last byte (default 150)\n"
    "  --silent             never answer a command\n"
    "  --nak                answer every command with 0x15\n"
    "  --stop-after N       send only N image bytes on a read\n"
    "  --no-block-ack       acknowledge a write but none of its blocks\n"
    "  --corrupt-byte N     store byte N of a written image inverted\n"
    "  --verbose            say what the radio does on stderr\n";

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

bool ParseInt(const char *text, int low, int high, int &out)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno || end == text || *end || value < low || value > high)
        return false;
    out = int(value);
    return true;
}

bool ParseOptions(int argc, char *argv[], Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--image" && hasValue)
            o.imageFile = argv[++i];
        else if (a == "--save" && hasValue)
            o.saveFile = argv[++i];
        else if (a == "--echo")
            o.echo = true;
        else if (a == "--double-echo")
            o.doubleEcho = true;
        else if (a == "--ack-delay" && hasValue) {
            if (!ParseInt(argv[++i], 0, 60000, o.ackDelayMs))
                return false;
        } else if (a == "--silent")
            o.silent = true;
        else if (a == "--nak")
            o.nak = true;
        else if (a == "--stop-after" && hasValue) {
            if (!ParseInt(argv[++i], 0, qtx::kImageSize, o.stopAfter))
                return false;
        } else if (a == "--no-block-ack")
            o.blockAck = false;
        else if (a == "--corrupt-byte" && hasValue) {
            if (!ParseInt(argv[++i], 0, qtx::kImageSize - 1, o.corruptByte))
                return false;
        } else if (a == "--verbose")
            o.verbose = true;
        else
            return false;
    }
    return true;
}

class Radio
{
public:
    Radio(const Options &options, const qtx::MemoryImage &image, int master)
        : m_o(options)
        , m_image(image)
        , m_master(master)
    {
    }

    // Every byte the program sent, in order, at the time it was read.
    void hear(uint8_t byte, Clock::time_point now)
    {
        // The cable returns what it carries before the radio gets to answer.
        if (m_o.echo || m_o.doubleEcho)
            queue(now, byte);
        if (m_o.doubleEcho)
            queue(now, byte);

        if (m_collecting && now - m_lastByte > kWriteAbandoned) {
            log("write abandoned after %zu bytes\n", m_collected.size());
            m_collecting = false;
        }
        if (m_collecting) {
            collect(byte, now);
            return;
        }
        if (byte != kReadCommand && byte != kWriteCommand) {
            log("ignored 0x%02x\n", byte);
            return;
        }
        if (m_o.silent) {
            log("command 0x%02x: staying silent\n", byte);
            return;
        }
        if (m_o.nak) {
            log("command 0x%02x: refused\n", byte);
            queue(now, kRefuse);
            return;
        }
        queue(now, kAcknowledge);
        if (byte == kReadCommand) {
            // Sent at once: the program finds them waiting in its receive buffer.
            for (int i = 0; i < m_o.stopAfter; ++i)
                queue(now, m_image.at(i));
            log("read: sent %d image bytes\n", m_o.stopAfter);
        } else {
            m_collecting = true;
            m_collected.clear();
            m_lastByte = now;
            log("write: started\n");
        }
    }

    std::optional<Clock::time_point> nextDue() const
    {
        if (m_outgoing.empty())
            return std::nullopt;
        return m_outgoing.begin()->first;
    }

    // Puts every byte that is due on the line.
    void sendDue(Clock::time_point now)
    {
        std::vector<uint8_t> due;
        while (!m_outgoing.empty() && m_outgoing.begin()->first <= now) {
            due.push_back(m_outgoing.begin()->second);
            m_outgoing.erase(m_outgoing.begin());
        }
        size_t done = 0;
        while (done < due.size()) {
            const ssize_t n = write(m_master, due.data() + done, due.size() - done);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // Nobody is reading and the line is full: the bytes are lost, as
                // on a cable with nothing at the other end.
                log("dropped %zu bytes\n", due.size() - done);
                break;
            }
        }
    }

private:
    void collect(uint8_t byte, Clock::time_point now)
    {
        m_lastByte = now;
        m_collected.push_back(byte);
        if (m_collected.size() % kBlockSize != 0)
            return;
        const size_t block = m_collected.size() / kBlockSize - 1;
        if (m_o.blockAck) {
            // The radio's time to store the block.
            queue(now + Millis(m_o.ackDelayMs), kAcknowledge);
            log("write: block %zu stored\n", block);
        } else {
            log("write: block %zu not acknowledged\n", block);
        }
        if (m_collected.size() < size_t(qtx::kImageSize))
            return;
        m_collecting = false;
        for (int i = 0; i < qtx::kImageSize; ++i)
            m_image.set(i, m_collected[size_t(i)]);
        if (m_o.corruptByte >= 0)
            m_image.set(m_o.corruptByte, uint8_t(~m_image.at(m_o.corruptByte)));
        if (!m_o.saveFile.empty()) {
            if (const auto saved = qtx::WriteDataFile(m_o.saveFile, m_image); !saved)
                std::fprintf(stderr, "qtx750-radiosim: cannot save %s: %s\n", m_o.saveFile.c_str(),
                             saved.detail().c_str());
        }
        log("write: image stored\n");
    }

    void queue(Clock::time_point at, uint8_t byte) { m_outgoing.emplace(at, byte); }

    template<typename... A>
    void log(const char *format, A... args) const
    {
        if (m_o.verbose) {
            std::fprintf(stderr, "qtx750-radiosim: ");
            std::fprintf(stderr, format, args...);
        }
    }

    const Options &m_o;
    qtx::MemoryImage m_image;
    int m_master;
    std::multimap<Clock::time_point, uint8_t> m_outgoing;  // equal times keep their order
    bool m_collecting = false;
    std::vector<uint8_t> m_collected;
    Clock::time_point m_lastByte;
};

}  // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    qtx::MemoryImage image;
    if (options.imageFile.empty()) {
        qtx::BandContext band;
        qtx::InitDefaultImage(image, band);
    } else if (const auto loaded = qtx::ReadDataFile(options.imageFile); loaded) {
        image = loaded.value();
    } else {
        std::fprintf(stderr, "qtx750-radiosim: cannot use %s as the radio's image: %s\n", options.imageFile.c_str(),
                     loaded.detail().c_str());
        return 2;
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("qtx750-radiosim: pseudo-terminal");
        return 1;
    }
    const char *slaveName = ptsname(master);
    if (!slaveName) {
        std::perror("qtx750-radiosim: ptsname");
        return 1;
    }
    const std::string device = slaveName;
    // Held open for the whole run: without it the master sees a hang-up each
    // time a program closes the port, and the line settings would be lost.
    const int slave = open(device.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    if (slave < 0 || tcgetattr(slave, &tio) != 0) {
        std::perror("qtx750-radiosim: slave side");
        return 1;
    }
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    int wake[2];
    if (pipe(wake) != 0) {
        std::perror("qtx750-radiosim: pipe");
        return 1;
    }
    fcntl(wake[1], F_SETFL, fcntl(wake[1], F_GETFL) | O_NONBLOCK);
    g_wakeWrite = wake[1];
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", device.c_str());
    std::fflush(stdout);

    Radio radio(options, image, master);
    while (!g_stop) {
        int timeoutMs = -1;
        if (const auto due = radio.nextDue()) {
            const auto left = std::chrono::ceil<Millis>(*due - Clock::now()).count();
            timeoutMs = left > 0 ? int(left) : 0;
        }
        pollfd fds[2] = {{master, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const int ready = poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            std::perror("qtx750-radiosim: poll");
            return 1;
        }
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            uint8_t buffer[256];
            const ssize_t n = read(master, buffer, sizeof buffer);
            const auto now = Clock::now();
            for (ssize_t i = 0; i < n; ++i)
                radio.hear(buffer[i], now);
        }
        radio.sendDue(Clock::now());
    }
    close(slave);
    close(master);
    return 0;
}
