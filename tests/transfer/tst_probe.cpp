// The probe's steps and verdicts on a virtual clock, against a scripted radio
// that answers garbled when the line runs at another speed than its own.
#include "support/scripted_radio.h"

#include "transfer/probe.h"

#include <QtTest>

#include <memory>

using namespace qtx;
using namespace qtx::test;

Q_DECLARE_METATYPE(qtx::ProbeOutcome)

namespace {

MemoryImage RadioImage()
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(i * 37 + 11));
    return image;
}

RadioScript Script()
{
    RadioScript script;
    script.image = RadioImage();
    return script;
}

// A port on which the scripted radio runs at `radioBaud`. A line faster than
// the radio reads each of its bytes as 0x00 (the start bit alone outlasts a
// character); a slower line misses them altogether. The cable's echo runs at
// the line's own speed and always comes back clean.
class ScriptedProbeLine : public ProbeLine
{
public:
    ScriptedProbeLine(RadioScript script, int radioBaud) : m_script(std::move(script)), m_radioBaud(radioBaud) {}

    // The next open() at `baud` fails so.
    void failOpenAt(int baud, ProbeOpenFailure failure) { m_failures[baud] = std::move(failure); }

    std::string device() const override { return "/dev/ttyUSB7"; }

    std::optional<ProbeOpenFailure> open(int baud) override
    {
        m_opened << baud;
        if (m_failures.count(baud))
            return m_failures[baud];
        if (m_radio) {
            m_offset += m_radio->now();
            for (const auto &sent : m_radio->sent())
                m_sent.push_back(sent.byte);
        }
        RadioScript script = m_script;
        if (baud != m_radioBaud && script.reply) {
            if (baud > m_radioBaud)
                script.reply = 0x00;
            else
                script.reply.reset();
        }
        m_radio = std::make_unique<ScriptedRadio>(script);
        return std::nullopt;
    }

    SerialLink &link() override { return *m_radio; }
    double now() override { return double(m_offset + m_radio->now()); }

    const QList<int> &opened() const { return m_opened; }

    // Every byte sent on any of the opens.
    std::vector<uint8_t> sent() const
    {
        std::vector<uint8_t> all = m_sent;
        if (m_radio) {
            for (const auto &sent : m_radio->sent())
                all.push_back(sent.byte);
        }
        return all;
    }

private:
    RadioScript m_script;
    int m_radioBaud;
    std::map<int, ProbeOpenFailure> m_failures;
    std::unique_ptr<ScriptedRadio> m_radio;
    long m_offset = 0;
    std::vector<uint8_t> m_sent;
    QList<int> m_opened;
};

QStringList Verdicts(const ProbeReport &report)
{
    QStringList out;
    for (const ProbeFinding &finding : report.findings)
        out << QStringLiteral("%1 %2").arg(StepName(finding.step), QString::fromStdString(finding.verdict));
    return out;
}

QStringList Lines(const ProbeReport &report)
{
    QStringList out;
    for (const ProbeFinding &finding : report.findings)
        out << QString::fromStdString(finding.text);
    return out;
}

const char kPlugIn[] = "check that the cable is plugged into the radio's programming jack and the radio is switched on";
const char kCableWorks[] = "the cable works; the radio does not answer: is it switched on, is it a QTX-750?";
const char kGarbled[] =
    "the radio's answer is garbled: a faulty adapter, or a radio at a speed other than 9600 or 300 baud";
const char kPoorCable[] = "a poor cable or adapter";

}  // namespace

class TestProbe : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void findingTexts();
    void portThatDoesNotOpen_data();
    void portThatDoesNotOpen();
    void lineFailsWhileProbing();
    void findingsToldAsTheyAreMade();
};

void TestProbe::verdicts_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<int>("radioBaud");
    QTest::addColumn<int>("configuredBaud");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<ProbeOutcome>("outcome");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<int>("answeredBaud");

    const QString fine9600 =
        "none: the radio answers at 9600 baud, as BaudRate is set, and sends its image in time";
    RadioScript s = Script();
    QTest::newRow("radio fine, no echo")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image ok"}
        << ProbeOutcome::RadioFine << fine9600 << 9600;
    s.echoCount = 1;
    QTest::newRow("radio fine, echoing cable")
        << s << 9600 << 9600 << QStringList{"port ok", "cable echo", "radio ok", "image ok"}
        << ProbeOutcome::RadioFine << fine9600 << 9600;
    QTest::newRow("radio fine at 9600, the programmer set to 300")
        << s << 9600 << 300 << QStringList{"port ok", "cable echo", "radio ok", "image ok"}
        << ProbeOutcome::RadioFine << "set BaudRate to 9600" << 9600;

    s = Script();
    s.echoCount = 1;
    s.reply.reset();
    QTest::newRow("cable without radio")
        << s << 9600 << 9600 << QStringList{"port ok", "cable echo", "radio FAIL", "radio FAIL"}
        << ProbeOutcome::EchoNoAnswer << kCableWorks << 0;
    s.echoCount = 0;
    QTest::newRow("radio off and no echo")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio FAIL", "radio FAIL"}
        << ProbeOutcome::NoEchoNoAnswer << kPlugIn << 0;
    s = Script();
    s.replyDelayMs = 501;
    QTest::newRow("acknowledge too late for the programmer")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio FAIL", "radio FAIL"}
        << ProbeOutcome::NoEchoNoAnswer << kPlugIn << 0;

    s = Script();
    QTest::newRow("radio at 300 only")
        << s << 300 << 9600 << QStringList{"port ok", "cable no echo", "radio garbled", "radio ok", "image ok"}
        << ProbeOutcome::RadioFine << "set BaudRate to 300" << 300;
    s.echoCount = 1;
    QTest::newRow("radio at 300 only, echoing cable, programmer at 300")
        << s << 300 << 300 << QStringList{"port ok", "cable echo", "radio garbled", "radio ok", "image ok"}
        << ProbeOutcome::RadioFine
        << "none: the radio answers at 300 baud, as BaudRate is set, and sends its image in time" << 300;
    QTest::newRow("radio at 1200: garbled at 9600, lost at 300")
        << s << 1200 << 9600 << QStringList{"port ok", "cable echo", "radio garbled", "radio FAIL"}
        << ProbeOutcome::Garbled
        << kGarbled << 0;
    s = Script();
    s.reply = 0x15;
    // At 300 baud the 9600-baud radio's answer is lost.
    QTest::newRow("radio refuses")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio garbled", "radio FAIL"}
        << ProbeOutcome::Garbled
        << kGarbled << 0;
    s = Script();
    s.echoCount = 2;
    QTest::newRow("cable that echoes twice")
        << s << 9600 << 9600 << QStringList{"port ok", "cable echo", "radio garbled", "radio garbled"}
        << ProbeOutcome::Garbled
        << kGarbled << 0;

    s = Script();
    s.byteIntervalMs = 80;
    QTest::newRow("slow radio, 80 ms a byte")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image slow"}
        << ProbeOutcome::SlowImage << kPoorCable << 9600;
    s.byteIntervalMs = 53;
    // The reply wait gives the radio a head start: 53 ms a byte still keeps ahead.
    QTest::newRow("53 ms a byte keeps ahead of the programmer")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image ok"}
        << ProbeOutcome::RadioFine << fine9600 << 9600;
    s = Script();
    s.imageBytesSent = 40;
    QTest::newRow("image stops after 40 bytes")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image FAIL"}
        << ProbeOutcome::BrokenImage << kPoorCable << 9600;
    s.imageBytesSent = 0;
    QTest::newRow("acknowledge, then nothing")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image FAIL"}
        << ProbeOutcome::BrokenImage << kPoorCable << 9600;
    s = Script();
    s.image.set(2, 0);
    s.image.set(3, 0);
    QTest::newRow("whole image, divider 0")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image FAIL"}
        << ProbeOutcome::BrokenImage << kPoorCable << 9600;
    // clang-format on
}

void TestProbe::verdicts()
{
    QFETCH(RadioScript, script);
    QFETCH(int, radioBaud);
    QFETCH(int, configuredBaud);
    QFETCH(QStringList, verdicts);
    QFETCH(ProbeOutcome, outcome);
    QFETCH(QString, advice);
    QFETCH(int, answeredBaud);

    ScriptedProbeLine line(script, radioBaud);
    const ProbeReport report = RunProbe(line, configuredBaud);

    QCOMPARE(Verdicts(report), verdicts);
    QCOMPARE(report.outcome, outcome);
    QCOMPARE(QString::fromStdString(report.advice), advice);
    QCOMPARE(report.answeredBaud, answeredBaud);
    QCOMPARE(report.radioAnswered(), outcome == ProbeOutcome::RadioFine);

    // 9600 first, 300 only when 9600 got no acknowledge.
    QCOMPARE(line.opened(), answeredBaud == 9600 ? QList<int>({9600}) : QList<int>({9600, 300}));
    // Only ever the read command, once a speed: nothing that could change the radio.
    QCOMPARE(line.sent(), std::vector<uint8_t>(size_t(line.opened().size()), kReadCommand));

    // The image is handed back whenever all of it came and the programmer could use it.
    const bool whole = outcome == ProbeOutcome::RadioFine || outcome == ProbeOutcome::SlowImage;
    QCOMPARE(report.image.has_value(), whole);
    if (report.image)
        QCOMPARE(*report.image, script.image);
}

void TestProbe::findingTexts()
{
    // The radio answers at 300 only, through an echoing cable, 20 ms after the
    // command, then one image byte every 5 ms.
    RadioScript s = Script();
    s.echoCount = 1;
    ScriptedProbeLine line(s, 300);
    ProbeReport report = RunProbe(line, 9600);
    QCOMPARE(Lines(report),
             QStringList({"/dev/ttyUSB7 opens", "the read command came back: the cable echoes",
                          "9600 baud: 0x00 instead of the acknowledge 0x06: likely a speed mismatch or a faulty "
                          "adapter",
                          "300 baud: acknowledged (0x06) 20 ms after the command",
                          "128 bytes in 0.64 s, one every 5.0 ms (the programmer takes one every 50 ms)"}));

    s = Script();
    s.byteIntervalMs = 80;
    ScriptedProbeLine slow(s, 9600);
    report = RunProbe(slow, 9600);
    // Byte 16 comes at 20 + 17 * 80 = 1380 ms; the programmer reads it at 500 + 17 * 50 = 1350 ms.
    QCOMPARE(Lines(report).last(),
             QStringLiteral("128 bytes in 10.24 s, one every 80.0 ms (the programmer takes one "
                            "every 50 ms): byte 16 came too late for it"));
    s.byteIntervalMs = 60;
    ScriptedProbeLine slower(s, 9600);
    report = RunProbe(slower, 9600);
    QVERIFY2(Lines(report).last().endsWith("byte 48 came too late for it"), qPrintable(Lines(report).last()));

    s = Script();
    s.imageBytesSent = 40;
    ScriptedProbeLine broken(s, 9600);
    report = RunProbe(broken, 9600);
    QCOMPARE(Lines(report).last(), QStringLiteral("only 40 of 128 bytes came, the last 0.2 s after the command"));

    s = Script();
    s.echoCount = 1;
    s.reply.reset();
    ScriptedProbeLine silent(s, 9600);
    report = RunProbe(silent, 9600);
    QCOMPARE(Lines(report).mid(2),
             QStringList({"9600 baud: no answer after the echo within 500 ms",
                          "300 baud: no answer after the echo within 500 ms"}));
    s.echoCount = 0;
    ScriptedProbeLine dead(s, 9600);
    report = RunProbe(dead, 9600);
    QCOMPARE(Lines(report).mid(1),
             QStringList({"the read command did not come back: a cable without echo, or one that reaches nothing",
                          "9600 baud: no answer within 500 ms", "300 baud: no answer within 500 ms"}));
}

void TestProbe::portThatDoesNotOpen_data()
{
    // clang-format off
    QTest::addColumn<int>("failingBaud");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<QStringList>("verdicts");
    QTest::newRow("missing device, with advice") << 9600 << "plug the adapter in" << QStringList{"port FAIL"};
    QTest::newRow("no advice of its own")
        << 9600 << "choose the port the cable is on: 'qtx750-cli ports' lists the serial devices"
        << QStringList{"port FAIL"};
    // A radio at 300 only: the second open fails (another program took the port).
    QTest::newRow("second speed does not open")
        << 300 << "close the other program" << QStringList{"port ok", "cable no echo", "radio garbled", "port FAIL"};
    // clang-format on
}

void TestProbe::portThatDoesNotOpen()
{
    QFETCH(int, failingBaud);
    QFETCH(QString, advice);
    QFETCH(QStringList, verdicts);
    ScriptedProbeLine line(Script(), 300);
    const bool ownAdvice = !advice.startsWith("choose");
    line.failOpenAt(failingBaud, {"/dev/ttyUSB7 does not exist.", ownAdvice ? advice.toStdString() : std::string()});
    const ProbeReport report = RunProbe(line, 9600);
    QCOMPARE(Verdicts(report), verdicts);
    QCOMPARE(Lines(report).last(), QStringLiteral("/dev/ttyUSB7 does not exist."));
    QCOMPARE(report.outcome, ProbeOutcome::PortUnusable);
    QCOMPARE(QString::fromStdString(report.advice), advice);
    QVERIFY(!report.radioAnswered());
}

void TestProbe::lineFailsWhileProbing()
{
    RadioScript s = Script();
    s.failAtSend = 0;
    ScriptedProbeLine line(s, 9600);
    const ProbeReport report = RunProbe(line, 9600);
    QCOMPARE(Verdicts(report), QStringList({"port ok", "port FAIL"}));
    QCOMPARE(Lines(report).last(), QStringLiteral("the line failed: scripted line failure"));
    QCOMPARE(report.outcome, ProbeOutcome::PortUnusable);
    QVERIFY(!report.radioAnswered());
}

void TestProbe::findingsToldAsTheyAreMade()
{
    // Each finding is told as it is made, before the probe goes on to the next step.
    RadioScript s = Script();
    s.echoCount = 1;
    ScriptedProbeLine line(s, 300);
    QStringList told;
    QList<double> at;
    const ProbeReport report = RunProbe(line, 9600, [&](const ProbeFinding &finding) {
        told << QStringLiteral("%1 %2").arg(StepName(finding.step), QString::fromStdString(finding.verdict));
        at << line.now();
    });
    QCOMPARE(told, Verdicts(report));
    // The port at once; cable and radio after 9600's reply wait; 300's after its own; the image last.
    QCOMPARE(at.value(0), 0.0);
    QCOMPARE(at.value(1), 500.0);
    QCOMPARE(at.value(2), 500.0);
    QCOMPARE(at.value(3), 1000.0);
    QVERIFY(at.value(4) > 1000.0);
}

QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
