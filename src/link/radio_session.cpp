#include "link/radio_session.h"

#include "image/hexdump.h"

#include <algorithm>
#include <cctype>
#include <future>

namespace qtx {

namespace {

constexpr std::size_t kDifferencesNamed = 3;  // a summary names this many bytes

// The cable check opens the session's line itself, once at each speed it tries.
class SessionProbeLine : public ProbeLine
{
public:
    SessionProbeLine(RadioLine &line, QString portSetting) : m_line(line), m_portSetting(std::move(portSetting)) {}

    std::string device() const override
    {
        const QString device = SerialPortLink::deviceForPort(m_portSetting);
        return (device.isEmpty() ? m_portSetting : device).toStdString();
    }

    std::optional<ProbeOpenFailure> open(int baud) override
    {
        if (m_line.open(m_portSetting, baud))
            return std::nullopt;
        // The true cause on the step's line, what to do about it as the advice.
        const OpenFailure &failure = m_line.openFailure();
        return ProbeOpenFailure{std::string(kPortErrorText) + ": " + failure.text.toStdString(),
                                failure.advice.toStdString()};
    }

    SerialLink &link() override { return m_line; }
    double now() override { return m_line.clockMs(); }

private:
    RadioLine &m_line;
    QString m_portSetting;
};

// The write's line as the protocol drives it: once the radio has acknowledged
// the write command, every byte the line takes is one of the image's, so
// counting them tells how far the image got; a send the line refuses is
// noted, since after it the radio may have had less than went out.
class CountingLink : public SerialLink
{
public:
    explicit CountingLink(SerialLink &line) : m_line(line) {}

    Result<> send(uint8_t byte) override
    {
        Result<> sent = m_line.send(byte);
        if (!sent)
            m_refused = true;
        else if (m_counting)
            ++m_imageBytes;
        return sent;
    }
    std::optional<uint8_t> take() override { return m_line.take(); }
    int waiting() override { return m_line.waiting(); }
    void wait(int ms) override { m_line.wait(ms); }
    Result<> health() const override { return m_line.health(); }

    void startCounting() { m_counting = true; }
    int imageBytes() const { return m_imageBytes; }
    bool refused() const { return m_refused; }

private:
    SerialLink &m_line;
    bool m_counting = false;
    int m_imageBytes = 0;
    bool m_refused = false;
};

// "blocks 1 to 4 of 8", "blocks 1 and 2 of 8", "block 1 of 8".
std::string FirstBlocks(int count)
{
    const std::string of = " of " + std::to_string(kBlockCount);
    if (count == 1)
        return "block 1" + of;
    if (count == 2)
        return "blocks 1 and 2" + of;
    return "blocks 1 to " + std::to_string(count) + of;
}

// When the port would not open, says so in `outcome` (nothing was sent) and
// returns true.
template <typename Outcome>
bool RefusedForThePort(std::optional<OpenFailure> failure, Outcome &outcome)
{
    if (!failure)
        return false;
    outcome.transfer =
        Fail(TransferFailure::Broken, std::string(kPortErrorText) + ": " + failure->detail().toStdString());
    outcome.portFailure = std::move(failure);
    return true;
}

}  // namespace

std::vector<ByteDifference> DifferencesBetween(const MemoryImage &expected, const MemoryImage &held)
{
    std::vector<ByteDifference> differences;
    for (int i = 0; i < kImageSize; ++i) {
        if (expected.at(i) != held.at(i))
            differences.push_back({i, expected.at(i), held.at(i)});
    }
    return differences;
}

std::string DifferenceText(const ByteDifference &difference, const char *expectedWord)
{
    return "byte " + std::to_string(difference.index) + ": " + expectedWord + " " + ByteToHex(difference.expected)
        + ", radio holds " + ByteToHex(difference.held);
}

std::string DifferencesSummary(const std::vector<ByteDifference> &differences, const char *expectedWord)
{
    std::string named;
    for (std::size_t i = 0; i < differences.size() && i < kDifferencesNamed; ++i)
        named += (i > 0 ? "; " : "") + DifferenceText(differences[i], expectedWord);
    if (differences.size() > kDifferencesNamed)
        named += "; ...";
    return std::to_string(differences.size()) + " of " + std::to_string(kImageSize) + " bytes differ (" + named + ")";
}

QString BlankRadioKeptText(const Result<QString> &kept)
{
    return kept ? QStringLiteral("The %1 bytes received are kept in %2.").arg(kImageSize).arg(kept.value())
                : QStringLiteral("The %1 bytes received could not be kept: %2.")
                      .arg(kImageSize)
                      .arg(QString::fromLocal8Bit(kept.detail().c_str()));
}

// Passes every call on to the front end's observer, and notes what the
// session needs: the answer to the command byte, how far the bar got, the
// moment the radio acknowledged. A stop is asked of the front end's observer
// and of the session's own flag.
class RadioSession::Watch : public TransferObserver
{
public:
    Watch(TransferObserver &inner, const std::atomic<bool> *stop, std::function<void()> acknowledged = {})
        : m_inner(inner)
        , m_stop(stop)
        , m_acknowledged(std::move(acknowledged))
    {
    }

    void handshakeAnswered(const HandshakeAnswer &answer) override
    {
        m_answer = answer;
        if (answer.kind == HandshakeAnswer::Kind::Acknowledged && m_acknowledged)
            m_acknowledged();
        m_inner.handshakeAnswered(answer);
    }
    void progressShown() override { m_inner.progressShown(); }
    void progressValue(int value) override
    {
        m_last = value;
        m_inner.progressValue(value);
    }
    void progressClosed() override { m_inner.progressClosed(); }
    bool stopRequested() override
    {
        const bool asked = m_inner.stopRequested();
        return asked || (m_stop && m_stop->load());
    }

    const HandshakeAnswer &answer() const { return m_answer; }
    // The last value the bar showed: 0 while the radio has not got past the handshake.
    int last() const { return m_last; }

private:
    TransferObserver &m_inner;
    const std::atomic<bool> *m_stop;
    std::function<void()> m_acknowledged;
    HandshakeAnswer m_answer;
    int m_last = 0;
};

std::string WriteOutcome::radioHolds() const
{
    if (ok())
        return {};
    if (imageBytesSent <= 0)
        return "The radio keeps its old image.";
    std::vector<std::string> parts;
    const int whole = blocksAcknowledged;
    if (whole > 0)
        parts.push_back(FirstBlocks(whole) + " of the new image " + (whole == 1 ? "is" : "are") + " in the radio");
    // A block that went out unacknowledged may or may not have been stored:
    // the radio says nothing of a block it did not acknowledge.
    const int ofNext = std::max(0, imageBytesSent - whole * kBlockSize);
    int reached = whole;
    if (ofNext > 0) {
        reached = whole + 1;
        std::string block = "block " + std::to_string(reached);
        if (whole == 0)
            block += " of " + std::to_string(kBlockCount) + " of the new image";
        if (ofNext >= kBlockSize)
            block += " went out but was not acknowledged, so the radio may or may not have stored it";
        else
            block += " was cut short after " + std::to_string(ofNext) + " of its " + std::to_string(kBlockSize)
                + " bytes and may hold some of them";
        parts.push_back(block);
    }
    if (reached < kBlockCount)
        parts.push_back("the rest is its old data");

    std::string held;
    for (const std::string &part : parts)
        held += (held.empty() ? "" : "; ") + part;
    held += ": write it again before use.";
    if (lineLost)
        return "The first " + std::to_string(imageBytesSent)
            + " bytes of the new image went out before the line was lost: " + held;
    held[0] = char(std::toupper(static_cast<unsigned char>(held[0])));
    return held;
}

RadioSession::RadioSession(RadioLine &line, SessionSetup setup) : m_line(line), m_setup(std::move(setup))
{
    if (m_setup.backupFolder.isEmpty())
        m_setup.backupFolder = BackupFolder();
}

std::optional<OpenFailure> RadioSession::ready()
{
    // The line closes by itself when the device goes away (a USB cable pulled
    // out), or never opened (no cable at start-up): the port is tried again at
    // the speed it last had.
    if (m_line.isOpen())
        return std::nullopt;
    const int baud = m_line.baudRate() > 0 ? m_line.baudRate() : m_setup.fallbackBaud;
    if (m_line.open(m_setup.portSetting, baud))
        return std::nullopt;
    return m_line.openFailure();
}

ReadOutcome RadioSession::read(TransferObserver &observer)
{
    ReadOutcome outcome;
    if (RefusedForThePort(ready(), outcome))
        return outcome;
    Watch watch(observer, m_setup.stop);
    MemoryImage unusable;
    outcome.transfer = ReadRadio(m_line, watch, &unusable);
    outcome.answer = watch.answer();
    if (outcome.transfer) {
        outcome.backup =
            KeepBackup(outcome.transfer.value(), BackupDirection::Read, kBackupsPerKind, m_setup.backupFolder);
    } else if (outcome.transfer.kind() == TransferFailure::Unusable) {
        // Never loaded, but kept, so someone can look at what a blank radio sends.
        outcome.blank = unusable;
        outcome.backup = KeepBackup(unusable, BackupDirection::ReadUnusable, kBackupsPerKind, m_setup.backupFolder);
    }
    return outcome;
}

WriteOutcome RadioSession::write(const MemoryImage &image, TransferObserver &observer)
{
    WriteOutcome outcome;
    if (RefusedForThePort(ready(), outcome))
        return outcome;
    // The copy is made once the radio has acknowledged (a radio that never
    // answers leaves none) and before its image changes; the disk work goes
    // to a thread of its own, since the first block follows at once and the
    // radio will not wait for a slow disk.
    const QString folder = m_setup.backupFolder;
    std::future<Result<QString>> copy;
    CountingLink counting(m_line);
    Watch watch(observer, m_setup.stop, [&copy, &counting, image, folder] {
        counting.startCounting();
        copy = std::async(std::launch::async, [image, folder] {
            return KeepBackup(image, BackupDirection::Write, kBackupsPerKind, folder);
        });
    });
    outcome.transfer = WriteRadio(counting, image, m_line.baudRate(), watch);
    outcome.answer = watch.answer();
    if (copy.valid())
        outcome.backup = copy.get();

    // The blocks before the one in progress were acknowledged; a stop comes
    // between blocks, after the bar has shown both halves of the last one.
    outcome.blocksBegun = watch.last() > 0;
    if (outcome.transfer)
        outcome.blocksAcknowledged = kBlockCount;
    else if (outcome.transfer.kind() == TransferFailure::Stopped)
        outcome.blocksAcknowledged = watch.last() / 2;
    else
        outcome.blocksAcknowledged = watch.last() == 0 ? 0 : (watch.last() - 1) / 2;
    outcome.imageBytesSent = counting.imageBytes();
    outcome.lineLost = !outcome.ok() && (counting.refused() || !m_line.health());
    return outcome;
}

VerifiedWriteOutcome RadioSession::writeVerified(const MemoryImage &image, TransferObserver &writing,
                                                 TransferObserver &checking, const std::function<void()> &checkStarting)
{
    VerifiedWriteOutcome outcome;
    outcome.write = write(image, writing);
    if (!outcome.write.ok())
        return outcome;
    const bool stopAsked = writing.stopRequested();
    if (stopAsked || (m_setup.stop && m_setup.stop->load()))
        return outcome;

    if (checkStarting)
        checkStarting();
    ReadBackOutcome back = readBack(image, checking);
    outcome.readBack = std::move(back.read);
    outcome.differences = std::move(back.differences);
    return outcome;
}

ReadBackOutcome RadioSession::readBack(const MemoryImage &sent, TransferObserver &checking)
{
    ReadBackOutcome outcome;
    Watch watch(checking, m_setup.stop);
    outcome.read = ReadRadio(m_line, watch);
    if (outcome.read)
        outcome.differences = DifferencesBetween(sent, outcome.read.value());
    return outcome;
}

ProbeReport RadioSession::probe(int configuredBaud, const std::function<void(const ProbeFinding &)> &onFinding)
{
    SessionProbeLine line(m_line, m_setup.portSetting);
    const std::atomic<bool> *stop = m_setup.stop;
    return RunProbe(line, configuredBaud, onFinding, [stop] { return stop && stop->load(); });
}

}  // namespace qtx
