// What the protocol relies on of a serial link, checked against both links it
// runs on: the scripted test radio on its virtual clock, and the real port on
// a pseudo-terminal with the shared radio model behind the far end. One table
// of checks; each runs once on each link.
#include "link/serial_port_link.h"
#include "radio_model.h"
#include "support/image_bytes.h"
#include "support/scripted_radio.h"
#include "support/serial_test_support.h"
#include "transfer/radio_protocol.h"

#include <QElapsedTimer>
#include <QtTest>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace qtx;
using qtx::test::PseudoTerminal;
using qtx::test::RadioScript;
using qtx::test::ScriptedRadio;

namespace {

enum class Implementation { Scripted, PseudoTerminalPort };

// A take() that blocked as long as a read's wait for each byte would double
// every wait of the protocol; the most any check waits for bytes in flight.
constexpr long kAtOnceMs = kReadByteWaitMs;
constexpr long kPatienceMs = 2000;

// What the far end of the line does during one check.
struct FarEnd
{
    QByteArray waiting;  // on the line towards the link before the check starts
    bool echo = false;   // the cable returns each byte the link sends
    bool radio = false;  // a radio answers commands: at once, then the whole image at full speed
    long goneAtMs = -1;  // the far end goes away at this time on the link's clock
};

MemoryImage ContractImage()
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(0xFF - i));
    return image;
}

QByteArray AllByteValues()
{
    QByteArray bytes;
    for (int v = 0; v < 256; ++v)
        bytes.append(char(v));
    return bytes;
}

// One link with its far end, and the link's own clock.
class LinkFixture
{
public:
    virtual ~LinkFixture() = default;
    virtual SerialLink &link() = 0;
    virtual long clockMs() const = 0;
    // Every byte the far end has heard from the link so far.
    virtual QByteArray heard() const = 0;
    // Why the fixture could not be set up; empty when it is ready.
    virtual QString problem() const { return {}; }
};

class ScriptedFixture : public LinkFixture
{
public:
    explicit ScriptedFixture(const FarEnd &far) : m_radio(Script(far)) {}

    SerialLink &link() override { return m_radio; }
    long clockMs() const override { return m_radio.now(); }
    QByteArray heard() const override
    {
        QByteArray bytes;
        for (const ScriptedRadio::Sent &sent : m_radio.sent())
            bytes.append(char(sent.byte));
        return bytes;
    }

private:
    static RadioScript Script(const FarEnd &far)
    {
        RadioScript script;
        script.echoCount = far.echo ? 1 : 0;
        script.reply = far.radio ? std::optional<uint8_t>(kAcknowledge) : std::nullopt;
        script.replyDelayMs = 0;
        script.byteIntervalMs = 0;
        script.image = ContractImage();
        script.staleBytes.assign(far.waiting.begin(), far.waiting.end());
        script.lostAtMs = far.goneAtMs;
        return script;
    }

    ScriptedRadio m_radio;
};

// The real port on the slave side of a pseudo-terminal; the master side is
// the far end, served by a thread of its own as a radio would be, whatever
// the link is doing.
class PseudoTerminalFixture : public LinkFixture
{
public:
    explicit PseudoTerminalFixture(const FarEnd &far) : m_far(far), m_radio(sim::RadioBehaviour(), ContractImage())
    {
        m_clock.start();
        if (m_pty.name().isEmpty()) {
            m_problem = QStringLiteral("no pseudo-terminal");
            return;
        }
        if (!m_link.open(m_pty.name(), 115200)) {
            m_problem = m_link.errorDetail();
            return;
        }
        farSends(far.waiting);
        m_thread = std::thread([this] { serve(); });
    }

    ~PseudoTerminalFixture() override
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    SerialLink &link() override { return m_link; }
    long clockMs() const override { return long(m_clock.elapsed()); }
    QByteArray heard() const override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard;
    }
    QString problem() const override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_problem;
    }

private:
    void serve()
    {
        while (!m_stop) {
            if (m_far.goneAtMs >= 0 && m_clock.elapsed() >= m_far.goneAtMs) {
                // As a cable pulled out: the master side closes and the port hangs up.
                m_pty.hangUp();
                return;
            }
            pollfd fd{m_pty.master(), POLLIN, 0};
            if (poll(&fd, 1, 1) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i)
                hear(uint8_t(buffer[i]));
        }
    }

    void hear(uint8_t byte)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_heard.append(char(byte));
        }
        if (m_far.echo)
            farSends(QByteArray(1, char(byte)));
        if (!m_far.radio)
            return;
        // The far end's radio answers at once and at full speed, so its bytes
        // go out as it makes them.
        QByteArray answer;
        for (const sim::Emission &e : m_radio.hear(byte, sim::Nanos(m_clock.nsecsElapsed())).emissions)
            answer.append(char(e.byte));
        farSends(answer);
    }

    void farSends(const QByteArray &bytes)
    {
        if (bytes.isEmpty() || ::write(m_pty.master(), bytes.constData(), size_t(bytes.size())) == bytes.size())
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_problem = QStringLiteral("the far end could not write");
    }

    const FarEnd m_far;
    PseudoTerminal m_pty;
    SerialPortLink m_link;
    sim::RadioModel m_radio;  // the far end's thread alone uses it
    QElapsedTimer m_clock;
    mutable std::mutex m_mutex;
    QByteArray m_heard;
    QString m_problem;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// A step of the checks' waits: long enough that the real port turns its event
// loop (where it learns that the line has gone), short against the checks.
constexpr int kStepMs = 5;

// Takes bytes until `count` have come or the patience runs out on the link's clock.
QByteArray TakeUpTo(LinkFixture &f, int count)
{
    QByteArray got;
    const long until = f.clockMs() + kPatienceMs;
    while (got.size() < count && f.clockMs() < until) {
        if (const auto byte = f.link().take())
            got.append(char(*byte));
        else
            f.link().wait(kStepMs);
    }
    return got;
}

// Waits on the link's clock until `done` holds or the patience runs out.
bool WaitFor(LinkFixture &f, const std::function<bool()> &done)
{
    const long until = f.clockMs() + kPatienceMs;
    while (!done() && f.clockMs() < until)
        f.link().wait(kStepMs);
    return done();
}

void SendsEveryByte(LinkFixture &f)
{
    const QByteArray all = AllByteValues();
    for (char c : all)
        QVERIFY(f.link().send(uint8_t(c)));
    QVERIFY(WaitFor(f, [&] { return f.heard().size() >= all.size(); }));
    QCOMPARE(f.heard(), all);
}

void TakesEveryByte(LinkFixture &f)
{
    const QByteArray all = AllByteValues();
    QCOMPARE(TakeUpTo(f, all.size()), all);
    QVERIFY(!f.link().take());
}

void NothingWaiting(LinkFixture &f)
{
    const long before = f.clockMs();
    QCOMPARE(f.link().take(), std::optional<uint8_t>());
    QCOMPARE(f.link().waiting(), 0);
    QVERIFY2(f.clockMs() - before < kAtOnceMs, qPrintable(QStringLiteral("%1 ms").arg(f.clockMs() - before)));
}

void CountsWhatWaits(LinkFixture &f)
{
    QVERIFY(WaitFor(f, [&] { return f.link().waiting() >= 5; }));
    QCOMPARE(f.link().waiting(), 5);
    QCOMPARE(f.link().take(), std::optional<uint8_t>(0x15));
    QCOMPARE(f.link().waiting(), 4);
    QCOMPARE(TakeUpTo(f, 4), QByteArray("\x00\x06\xff\x17", 4));
    QCOMPARE(f.link().waiting(), 0);
}

void WaitsAtLeast(LinkFixture &f)
{
    for (int ms : {0, 1, 4, 15}) {
        const long before = f.clockMs();
        f.link().wait(ms);
        QVERIFY2(f.clockMs() - before >= ms,
                 qPrintable(QStringLiteral("%1 ms for %2").arg(f.clockMs() - before).arg(ms)));
    }
}

void EchoBeforeReply(LinkFixture &f)
{
    QVERIFY(f.link().send(kReadCommand));
    const QByteArray got = TakeUpTo(f, 2 + kImageSize);
    QCOMPARE(got.left(2), QByteArray("\x17\x06", 2));
    QCOMPARE(got.mid(2), test::ImageBytes(ContractImage()));
}

void FarEndGoes(LinkFixture &f)
{
    // Bytes that came before the far end went are no use once it has gone.
    QVERIFY(WaitFor(f, [&] { return f.link().waiting() == 3; }));
    QVERIFY(f.link().health());
    QVERIFY(f.link().send(0x11));
    QVERIFY(WaitFor(f, [&] { return !f.link().health(); }));
    QVERIFY2(QString::fromStdString(f.link().health().detail()).contains("went away"),
             f.link().health().detail().c_str());
    QCOMPARE(f.link().take(), std::optional<uint8_t>());
    QCOMPARE(f.link().waiting(), 0);
    const Result<> sent = f.link().send(kReadCommand);
    QVERIFY(!sent);
    QCOMPARE(sent.detail(), f.link().health().detail());
}

struct Check
{
    const char *name;
    FarEnd far;
    void (*run)(LinkFixture &);
};

const Check kChecks[] = {
    {"every byte 0..255 reaches the far end in order", {}, SendsEveryByte},
    {"every byte 0..255 comes from the far end in order", {AllByteValues()}, TakesEveryByte},
    {"take gives nothing at once when nothing waits", {}, NothingWaiting},
    {"waiting counts what waits", {QByteArray("\x15\x00\x06\xff\x17", 5)}, CountsWhatWaits},
    {"wait lasts at least its time", {}, WaitsAtLeast},
    {"the echo comes before the reply", {QByteArray(), true, true}, EchoBeforeReply},
    {"a far end that goes fails the line for good", {QByteArray("\x06\x06\x06", 3), false, false, 60}, FarEndGoes},
};

}  // namespace

Q_DECLARE_METATYPE(Implementation)

class TestSerialLinkContract : public QObject
{
    Q_OBJECT

private slots:
    void contract_data();
    void contract();
};

void TestSerialLinkContract::contract_data()
{
    // clang-format off
    QTest::addColumn<Implementation>("implementation");
    QTest::addColumn<int>("check");
    for (int i = 0; i < int(std::size(kChecks)); ++i) {
        QTest::addRow("%s, scripted radio", kChecks[i].name) << Implementation::Scripted << i;
        QTest::addRow("%s, port on a pseudo-terminal", kChecks[i].name) << Implementation::PseudoTerminalPort << i;
    }
    // clang-format on
}

void TestSerialLinkContract::contract()
{
    QFETCH(Implementation, implementation);
    QFETCH(int, check);
    const Check &c = kChecks[check];
    std::unique_ptr<LinkFixture> fixture;
    if (implementation == Implementation::Scripted)
        fixture = std::make_unique<ScriptedFixture>(c.far);
    else
        fixture = std::make_unique<PseudoTerminalFixture>(c.far);
    QVERIFY2(fixture->problem().isEmpty(), qPrintable(fixture->problem()));
    QVERIFY2(fixture->link().health(), fixture->link().health().detail().c_str());
    c.run(*fixture);
    QVERIFY2(fixture->problem().isEmpty(), qPrintable(fixture->problem()));
}

QTEST_GUILESS_MAIN(TestSerialLinkContract)
#include "tst_serial_link_contract.moc"
