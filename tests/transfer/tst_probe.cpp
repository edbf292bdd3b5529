// The probe's steps and verdicts on a virtual clock, against a scripted radio
// that answers garbled when the line runs at another speed than its own.
#include "support/scripted_radio.h"

#include "transfer/probe.h"

#include <QtTest>

#include <map>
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

// One port for the whole probe with the scripted radio behind it, running at
// `radioBaud` (0: at whatever speed the port is opened at). A line faster
// than the radio reads each of its bytes as 0x00 (the start bit alone
// outlasts a character); a slower line misses them altogether. The cable's
// echo runs at the line's own speed and always comes back clean. Reopening
// the port at another speed keeps the clock running and drops nothing, so a
// late byte of one speed's try can land in the next one's.
class ScriptedProbeLine : public ProbeLine
{
public:
    ScriptedProbeLine(RadioScript script, int radioBaud) : m_radio(WithBaud(std::move(script), radioBaud))
    {
        m_radio.close();
    }

    // The next open() at `baud` fails so.
    void failOpenAt(int baud, ProbeOpenFailure failure) { m_failures[baud] = std::move(failure); }

    std::string device() const override { return "/dev/ttyUSB7"; }

    std::optional<ProbeOpenFailure> open(int baud) override
    {
        m_opened << baud;
        if (m_failures.count(baud))
            return m_failures[baud];
        m_radio.close();
        m_radio.open(QString::fromStdString(device()), baud);
        return std::nullopt;
    }

    SerialLink &link() override { return m_radio; }
    double now() override { return m_radio.clockMs(); }

    const QList<int> &opened() const { return m_opened; }
    const ScriptedRadio &radio() const { return m_radio; }

    // Every byte sent on any of the opens.
    std::vector<uint8_t> sent() const
    {
        std::vector<uint8_t> all;
        for (const auto &sent : m_radio.sent())
            all.push_back(sent.byte);
        return all;
    }

private:
    static RadioScript WithBaud(RadioScript script, int radioBaud)
    {
        script.radioBaud = radioBaud;
        return script;
    }

    ScriptedRadio m_radio;
    std::map<int, ProbeOpenFailure> m_failures;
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
    void findingTexts_data();
    void findingTexts();
    void portThatDoesNotOpen_data();
    void portThatDoesNotOpen();
    void lineFailsWhileProbing();
    void findingsToldAsTheyAreMade();
    void stopEndsBetweenSpeeds_data();
    void stopEndsBetweenSpeeds();
};

void TestProbe::verdicts_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<int>("radioBaud");  // 0: the radio follows the line's speed
    QTest::addColumn<int>("configuredBaud");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<ProbeOutcome>("outcome");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<int>("answeredBaud");
    QTest::addColumn<QList<int>>("speeds");  // the speeds tried, in order

    const QString fine9600 =
        "none: the radio answers at 9600 baud, as BaudRate is set, and sends its image in time";
    const QStringList fine{"port ok", "cable no echo", "radio ok", "image ok", "write ok"};
    const QList<int> first{9600};
    const QList<int> both{9600, 300};
    // A line where nothing answers: the faster speeds too, where a faster radio would be.
    const QList<int> silentSpeeds{9600, 300, 19200, 38400, 57600, 115200};
    const QStringList silentRadio(silentSpeeds.size(), "radio FAIL");
    const QString writes300 =
        "it cannot be written at that speed: at 300 baud a block takes 533 ms on the line and the radio's "
        "acknowledge 33 ms more, later than the programmer reads it (550 ms after the block began): use 9600 baud";

    RadioScript s = Script();
    QTest::newRow("radio fine, no echo")
        << s << 9600 << 9600 << fine << ProbeOutcome::RadioFine << fine9600 << 9600 << first;
    s.echoCount = 1;
    QTest::newRow("radio fine, echoing cable")
        << s << 9600 << 9600 << QStringList{"port ok", "cable echo", "radio ok", "image ok", "write ok"}
        << ProbeOutcome::RadioFine << fine9600 << 9600 << first;
    QTest::newRow("radio fine at 9600, the programmer set to 300")
        << s << 9600 << 300 << QStringList{"port ok", "cable echo", "radio ok", "image ok", "write ok"}
        << ProbeOutcome::RadioFine << "set BaudRate to 9600" << 9600 << first;

    s = Script();
    s.echoCount = 1;
    s.reply.reset();
    QTest::newRow("cable without radio")
        << s << 0 << 9600 << QStringList{"port ok", "cable echo"} + silentRadio
        << ProbeOutcome::EchoNoAnswer << kCableWorks << 0 << silentSpeeds;
    s.echoCount = 0;
    QTest::newRow("radio off and no echo")
        << s << 0 << 9600 << QStringList{"port ok", "cable no echo"} + silentRadio
        << ProbeOutcome::NoEchoNoAnswer << kPlugIn << 0 << silentSpeeds;

    // An acknowledge after the programmer's wait belongs to the speed it was asked at,
    // also when the radio would answer at the next speed too.
    const QString late = "a slow radio or adapter: the radio answers at 9600 baud, but only after the programmer "
                         "has stopped waiting (500 ms)";
    s = Script();
    s.replyDelayMs = 520;
    QTest::newRow("acknowledge 520 ms late, radio at any speed")
        << s << 0 << 9600 << QStringList{"port ok", "cable no echo", "radio late"}
        << ProbeOutcome::LateAnswer << late << 9600 << first;
    s.replyDelayMs = 501;
    s.echoCount = 1;
    QTest::newRow("acknowledge just too late, echoing cable")
        << s << 9600 << 9600 << QStringList{"port ok", "cable echo", "radio late"}
        << ProbeOutcome::LateAnswer << late << 9600 << first;
    s.replyDelayMs = 500;
    QTest::newRow("acknowledge just in time")
        << s << 9600 << 9600 << QStringList{"port ok", "cable echo", "radio ok", "image ok", "write ok"}
        << ProbeOutcome::RadioFine << fine9600 << 9600 << first;
    s = Script();
    s.replyDelayMs = 1200;
    QTest::newRow("acknowledge long after the wait is silence")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo"} + silentRadio
        << ProbeOutcome::NoEchoNoAnswer << kPlugIn << 0 << silentSpeeds;

    s = Script();
    QTest::newRow("radio at 300 only")
        << s << 300 << 9600
        << QStringList{"port ok", "cable no echo", "radio garbled", "radio ok", "image ok", "write FAIL"}
        << ProbeOutcome::RadioFine << "set BaudRate to 300 to read the radio; " + writes300 << 300 << both;
    s.echoCount = 1;
    QTest::newRow("radio at 300 only, echoing cable, programmer at 300")
        << s << 300 << 300 << QStringList{"port ok", "cable echo", "radio garbled", "radio ok", "image ok", "write FAIL"}
        << ProbeOutcome::RadioFine << "the radio answers at 300 baud, as BaudRate is set, but " + writes300 << 300
        << both;
    QTest::newRow("radio at 1200: garbled at 9600, lost at 300, found")
        << s << 1200 << 9600
        << QStringList{"port ok", "cable echo", "radio garbled", "radio FAIL", "radio garbled", "radio garbled",
                       "radio ok", "image ok", "write ok"}
        << ProbeOutcome::RadioFine << "set BaudRate to 1200" << 1200 << QList<int>{9600, 300, 4800, 2400, 1200};
    s = Script();
    QTest::newRow("radio at 4800")
        << s << 4800 << 9600
        << QStringList{"port ok", "cable no echo", "radio garbled", "radio FAIL", "radio ok", "image ok", "write ok"}
        << ProbeOutcome::RadioFine << "set BaudRate to 4800" << 4800 << QList<int>{9600, 300, 4800};
    QTest::newRow("radio at 38400: silent at the slower speeds")
        << s << 38400 << 9600
        << QStringList{"port ok", "cable no echo", "radio FAIL", "radio FAIL", "radio FAIL", "radio ok", "image ok",
                       "write ok"}
        << ProbeOutcome::RadioFine << "set BaudRate to 38400" << 38400 << QList<int>{9600, 300, 19200, 38400};
    s.reply = 0x80;
    QTest::newRow("garbled wherever it is heard")
        << s << 1200 << 9600
        << QStringList{"port ok", "cable no echo", "radio garbled", "radio FAIL", "radio garbled", "radio garbled",
                       "radio garbled", "radio FAIL", "radio garbled", "radio garbled", "radio garbled",
                       "radio garbled"}
        << ProbeOutcome::Garbled
        << "the radio's answer is garbled at every speed tried: a faulty adapter, or a radio that is not a QTX-750"
        << 0 << QList<int>{9600, 300, 4800, 2400, 1200, 600, 19200, 38400, 57600, 115200};

    s = Script();
    s.reply = 0x15;
    QTest::newRow("radio refuses at every speed")
        << s << 0 << 9600 << QStringList{"port ok", "cable no echo", "radio garbled", "radio garbled"}
        << ProbeOutcome::Refused << "the radio refuses the command (0x15): switch it off and on, then probe again"
        << 0 << both;
    s = Script();
    s.echoCount = 2;
    QTest::newRow("cable that echoes twice")
        << s << 0 << 9600 << QStringList{"port ok", "cable twice"} << ProbeOutcome::EchoesTwice
        << "the cable echoes twice, which the programmer cannot work through: use another cable or adapter" << 0
        << first;

    s = Script();
    s.byteIntervalMs = 80;
    QTest::newRow("slow radio, 80 ms a byte")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image slow", "write ok"}
        << ProbeOutcome::SlowImage << kPoorCable << 9600 << first;
    s.byteIntervalMs = 53;
    // The reply wait gives the radio a head start: 53 ms a byte still keeps ahead.
    QTest::newRow("53 ms a byte keeps ahead of the programmer")
        << s << 9600 << 9600 << fine << ProbeOutcome::RadioFine << fine9600 << 9600 << first;
    s = Script();
    s.imageBytesSent = 40;
    QTest::newRow("image stops after 40 bytes")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image FAIL"}
        << ProbeOutcome::BrokenImage << kPoorCable << 9600 << first;
    s.imageBytesSent = 0;
    QTest::newRow("acknowledge, then nothing")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image FAIL"}
        << ProbeOutcome::BrokenImage << kPoorCable << 9600 << first;
    s = Script();
    s.surplusBytes = 1;
    QTest::newRow("one byte more than the image")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image FAIL"}
        << ProbeOutcome::SurplusImage
        << "the radio sent more than its image: a faulty adapter, or a radio that is not a QTX-750" << 9600 << first;
    s = Script();
    s.image.set(2, 0);
    s.image.set(3, 0);
    QTest::newRow("blank radio: whole image, divider 0")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "image blank", "write ok"}
        << ProbeOutcome::BlankImage
        << "the cable and the radio work, but the radio's memory is blank: send it an image before reading it"
        << 9600 << first;

    const QString goneAdvice = "plug the adapter back in, then probe again";
    s = Script();
    s.reply.reset();
    s.lostAtMs = 300;
    QTest::newRow("adapter pulled while waiting for the answer")
        << s << 9600 << 9600 << QStringList{"port ok", "port FAIL"} << ProbeOutcome::DeviceGone << goneAdvice << 0
        << first;
    s = Script();
    s.lostAtMs = 1500;
    s.byteIntervalMs = 20;
    QTest::newRow("adapter pulled during the image")
        << s << 9600 << 9600 << QStringList{"port ok", "cable no echo", "radio ok", "port FAIL"}
        << ProbeOutcome::DeviceGone << goneAdvice << 9600 << first;
    s = Script();
    s.byteIntervalMs = 70;
    QTest::newRow("a slow radio at 300 keeps the line busy")
        << s << 300 << 9600 << QStringList{"port ok", "cable no echo", "radio garbled", "port FAIL"}
        << ProbeOutcome::LineBusy
        << "something on the line keeps sending: close any other program on the port, then probe again" << 0
        << both;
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
    QFETCH(QList<int>, speeds);

    ScriptedProbeLine line(script, radioBaud);
    const ProbeReport report = RunProbe(line, configuredBaud);

    QCOMPARE(Verdicts(report), verdicts);
    QCOMPARE(report.outcome, outcome);
    QCOMPARE(QString::fromStdString(report.advice), advice);
    QCOMPARE(report.answeredBaud, answeredBaud);
    QCOMPARE(report.radioAnswered(), outcome == ProbeOutcome::RadioFine);
    QCOMPARE(report.echoes, script.echoCount > 0);
    QCOMPARE(report.writesWork, verdicts.last() == "write ok");

    QCOMPARE(line.opened(), speeds);
    // Only ever the read command, once a speed (unless the line never went
    // quiet for it): nothing that could change the radio.
    const std::size_t commands = std::size_t(speeds.size()) - (outcome == ProbeOutcome::LineBusy ? 1 : 0);
    QCOMPARE(line.sent(), std::vector<uint8_t>(commands, kReadCommand));

    // The image is handed back whenever exactly 128 bytes came, a blank radio's too.
    const bool whole = outcome == ProbeOutcome::RadioFine || outcome == ProbeOutcome::SlowImage
        || outcome == ProbeOutcome::BlankImage;
    QCOMPARE(report.image.has_value(), whole);
    if (report.image)
        QCOMPARE(*report.image, script.image);

    // Waiting for bytes costs the machine next to nothing: the probe wakes
    // some fifty times a second, not hundreds.
    const double perSecond = double(line.radio().waits().size()) * 1000 / line.now();
    QVERIFY2(perSecond <= 52, qPrintable(QString::number(perSecond)));
}

void TestProbe::findingTexts_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<int>("radioBaud");  // 0: the radio follows the line's speed
    QTest::addColumn<QStringList>("lines");  // the report's last lines

    const QString writes9600 = "writes work: at 9600 baud a block's acknowledge can be back 209 ms after the block "
                               "began, before the programmer reads it at 550 ms";
    // The radio answers at 300 only, through an echoing cable, 20 ms after the
    // command, then one image byte every 5 ms. At 9600 its bytes arrive as
    // 0x00, all those sent by the end of the reply wait counted.
    RadioScript s = Script();
    s.echoCount = 1;
    QTest::newRow("radio at 300")
        << s << 300
        << QStringList{"/dev/ttyUSB7 opens", "the read command came back: the cable echoes",
                       "9600 baud: 0x00 instead of the acknowledge 0x06 (and 96 bytes more): likely a speed mismatch "
                       "or a faulty adapter",
                       "300 baud: acknowledged (0x06) 20 ms after the command",
                       "128 bytes in 0.64 s, one every 5.0 ms (the programmer takes one every 50 ms)",
                       "at 300 baud a block takes 533 ms on the line and the radio's acknowledge 33 ms more, later "
                       "than the programmer reads it (550 ms after the block began): use 9600 baud"};
    s = Script();
    s.byteIntervalMs = 80;
    // Byte 16 comes at 20 + 17 * 80 = 1380 ms; the programmer reads it at 500 + 17 * 50 = 1350 ms.
    QTest::newRow("80 ms a byte")
        << s << 9600
        << QStringList{"128 bytes in 10.24 s, one every 80.0 ms (the programmer takes one every 50 ms): byte 16 "
                       "came too late for it", writes9600};
    s.byteIntervalMs = 60;
    QTest::newRow("60 ms a byte")
        << s << 9600
        << QStringList{"128 bytes in 7.68 s, one every 60.0 ms (the programmer takes one every 50 ms): byte 48 "
                       "came too late for it", writes9600};
    s = Script();
    s.imageBytesSent = 40;
    QTest::newRow("40 bytes") << s << 9600
        << QStringList{"only 40 of 128 bytes came, the last 0.2 s after the command"};
    s = Script();
    s.surplusBytes = 2;
    QTest::newRow("two bytes more") << s << 9600
        << QStringList{"128 bytes and 2 more after them: the radio sent more than 128 bytes, so none can be trusted"};
    s = Script();
    s.image.set(2, 0);
    s.image.set(3, 0);
    QTest::newRow("blank") << s << 9600
        << QStringList{"all 128 bytes came, but they set no band (the reference divider is 0): the radio's memory "
                       "is blank", writes9600};

    s = Script();
    s.echoCount = 1;
    s.reply.reset();
    QTest::newRow("echo, no answer") << s << 0
        << QStringList{"9600 baud: no answer after the echo within 500 ms",
                       "300 baud: no answer after the echo within 500 ms",
                       "19200 baud: no answer after the echo within 500 ms",
                       "38400 baud: no answer after the echo within 500 ms",
                       "57600 baud: no answer after the echo within 500 ms",
                       "115200 baud: no answer after the echo within 500 ms"};
    s.echoCount = 0;
    QTest::newRow("nothing at all") << s << 0
        << QStringList{"the read command did not come back: a cable without echo, or one that reaches nothing",
                       "9600 baud: no answer within 500 ms", "300 baud: no answer within 500 ms",
                       "19200 baud: no answer within 500 ms", "38400 baud: no answer within 500 ms",
                       "57600 baud: no answer within 500 ms", "115200 baud: no answer within 500 ms"};
    s.echoCount = 2;
    QTest::newRow("echoes twice") << s << 0
        << QStringList{"the read command came back twice: the cable echoes twice"};

    s = Script();
    s.replyDelayMs = 520;
    QTest::newRow("late") << s << 0
        << QStringList{"9600 baud: acknowledged after 520 ms: later than the programmer waits (500 ms)"};
    s.replyDelayMs = 505;
    // Seen at the next look at the line, the poll step after the wait ended.
    QTest::newRow("late, timed to the poll step") << s << 0
        << QStringList{"9600 baud: acknowledged after 520 ms: later than the programmer waits (500 ms)"};
    s = Script();
    s.reply = 0x15;
    QTest::newRow("refused") << s << 0
        << QStringList{"9600 baud: 0x15 instead of the acknowledge 0x06", "300 baud: 0x15 instead of the acknowledge 0x06"};
    s = Script();
    s.lostAtMs = 200;
    QTest::newRow("pulled out") << s << 0
        << QStringList{"/dev/ttyUSB7 went away during the check: the device went away"};
    // clang-format on
}

void TestProbe::findingTexts()
{
    QFETCH(RadioScript, script);
    QFETCH(int, radioBaud);
    QFETCH(QStringList, lines);
    ScriptedProbeLine line(script, radioBaud);
    const ProbeReport report = RunProbe(line, 9600);
    QCOMPARE(Lines(report).mid(Lines(report).size() - lines.size()), lines);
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
    // The port at once; cable and radio after 9600's reply wait; 300's after
    // the line went quiet (the 9600 try's garbled image ends at 660 ms, the
    // quiet spells are 200 ms) and its own reply wait; the image and the
    // write after it.
    QCOMPARE(at.value(0), 0.0);
    QCOMPARE(at.value(1), 500.0);
    QCOMPARE(at.value(2), 500.0);
    QCOMPARE(at.value(3), 900.0 + 500.0);
    QVERIFY(at.value(4) > 1400.0);
    QCOMPARE(at.value(5), at.value(4));
}

void TestProbe::stopEndsBetweenSpeeds_data()
{
    QTest::addColumn<int>("stopAfter");  // findings made when the stop comes
    QTest::addColumn<QList<int>>("speeds");
    // The port's finding, then the cable's and 9600's, then one a speed.
    QTest::newRow("during the first speed") << 1 << QList<int>{9600};
    QTest::newRow("during the second speed") << 4 << QList<int>{9600, 300};
    QTest::newRow("never") << 99 << QList<int>{9600, 300, 19200, 38400, 57600, 115200};
}

void TestProbe::stopEndsBetweenSpeeds()
{
    QFETCH(int, stopAfter);
    QFETCH(QList<int>, speeds);
    RadioScript s = Script();
    s.echoCount = 1;
    s.reply = std::nullopt;
    ScriptedProbeLine line(s, 0);
    int made = 0;
    const ProbeReport report = RunProbe(
        line, 9600, [&made](const ProbeFinding &) { ++made; }, [&made, stopAfter] { return made >= stopAfter; });
    // The speed under way is tried to its end; no command at another goes out.
    QCOMPARE(line.opened(), speeds);
    QCOMPARE(int(line.sent().size()), int(speeds.size()));
    if (stopAfter > 10) {
        QCOMPARE(report.outcome, ProbeOutcome::EchoNoAnswer);
        return;
    }
    QCOMPARE(report.outcome, ProbeOutcome::Stopped);
    QCOMPARE(report.advice, std::string("stopped before the check was done: start it again to finish it"));
    QCOMPARE(int(report.findings.size()), 2 + int(speeds.size()));
}

QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
