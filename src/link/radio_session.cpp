#include "link/radio_session.h"

#include "image/hexdump.h"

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
    Watch watch(observer, m_setup.stop, [&copy, image, folder] {
        copy = std::async(std::launch::async, [image, folder] {
            return KeepBackup(image, BackupDirection::Write, kBackupsPerKind, folder);
        });
    });
    outcome.transfer = WriteRadio(m_line, image, m_line.baudRate(), watch);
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
    return RunProbe(line, configuredBaud, onFinding);
}

}  // namespace qtx
