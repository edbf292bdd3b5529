// qtx750-cli read, write and probe on the scripted radio's virtual clock: every
// word the tool says on stdout and stderr, its exit status, the file it writes
// or leaves alone, the copies it keeps, the trace, and what went to the radio.
// The command lines are checked against the tool's own rows, so bad input is
// refused here exactly as the tool refuses it. A handful of the same runs with
// the real tool against qtx750-radiosim are in tst_transfer_e2e and
// tst_cli_probe.
#include "image/data_file.h"
#include "link/radio_session.h"
#include "settings/settings.h"

#include "cli_util.h"
#include "commands.h"
#include "radio_commands.h"

#include "support/backup_kinds.h"
#include "support/image_bytes.h"
#include "support/scripted_radio.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

using namespace qtx;
using namespace qtx::cli;
using qtx::test::BackupKindsIn;
using qtx::test::ImageBytes;
using qtx::test::RadioScript;
using qtx::test::ScriptedRadio;

namespace {

const QString kPort = QStringLiteral("/dev/ttyUSB3");

// Every value from 0x00 up: byte 37 is 0x25, the last 0x7F, and the divider
// (bytes 2, 3) is usable.
MemoryImage CountingImage()
{
    // Each byte holds its own index, so a byte that lands in the wrong place shows. initTestCase
    // writes this image to m_imageFile, init copies it over the output file, and
    // FileAfter::Unchanged and the stored column both compare against it.
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(i));
    return image;
}

// What the radio holds and sends: not the counting image, so a read that
// wrote the wrong bytes shows.
MemoryImage RadioImage()
{
    // The read rows expect the output file and every _read copy to hold exactly this image, so the
    // FileAfter::RadioImage check depends on it.
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    image.set(100, 0x5A);
    return image;
}

// All 128 bytes, but no band set: the divider is 0.
MemoryImage BlankImage()
{
    // The blank rows and FileAfter::Blank compare against this, and the expected text says its
    // divider, bytes 2 and 3, is 0.
    return MemoryImage();
}

RadioScript Script()
{
    // The plain radio that every row starts from: each test copies it and changes only the field
    // that it exercises.
    RadioScript script;
    script.image = RadioImage();
    return script;
}

// What the tool says after a write's failure line: what the radio holds now.
const QString kOldImage = QStringLiteral("The radio keeps its old image.\n");
// Said after a write that fails at the acknowledge of its first block; the copy was already kept
// at the command's acknowledge.
const QString kBlock1Unacknowledged = QStringLiteral(
    "Block 1 of 8 of the new image went out but was not acknowledged, so the radio may or may not have stored it; "
    "the rest is its old data: write it again before use.\n");

OpenFailure InUse()
{
    // The port-in-use failure. transfer expects the tool to print its detail() under the error
    // line, and probePortThatDoesNotOpen expects its text on step 1 and its advice on the Advice
    // line.
    return {OpenFailureKind::InUse, QStringLiteral("/dev/ttyUSB3 is in use by minicom (process 4711)."),
            QStringLiteral("Close that program and try again.")};
}

// Both of a command's streams, kept in memory: read them once it has ended.
class Captured
{
public:
    Captured()
    {
        // open_memstream allocates the buffers itself and updates the pointer and size only when
        // the stream is flushed or closed, so out() and err() give the whole text only after
        // finish().
        m_out = open_memstream(&m_outText, &m_outSize);
        m_err = open_memstream(&m_errText, &m_errSize);
    }
    ~Captured()
    {
        // The streams are closed before the buffers are freed, so their final contents are
        // written. Buffers from open_memstream must be released with free.
        finish();
        std::free(m_outText);
        std::free(m_errText);
    }
    // A copy would close the same streams twice and free the same buffers twice.
    Captured(const Captured &) = delete;
    Captured &operator=(const Captured &) = delete;

    // Every Console made here shares the same two streams. The command writes to them but must not
    // close them, because finish() does that.
    Console console(const QString &backupFolder) const
    {
        Console console;
        console.out = m_out;
        console.err = m_err;
        console.backupFolder = backupFolder;
        return console;
    }
    // Closes the streams: what was said is complete.
    void finish()
    {
        if (m_out)
            std::fclose(m_out);
        if (m_err)
            std::fclose(m_err);
        // The pointers are nulled, so a second finish(), such as the one the destructor runs after
        // RunCommand's, does nothing.
        m_out = m_err = nullptr;
    }
    // The size is taken from open_memstream, so embedded text is read to its exact length and not
    // up to a NUL.
    QString out() const { return QString::fromUtf8(m_outText, int(m_outSize)); }
    QString err() const { return QString::fromUtf8(m_errText, int(m_errSize)); }

private:
    std::FILE *m_out = nullptr;
    std::FILE *m_err = nullptr;
    char *m_outText = nullptr;
    char *m_errText = nullptr;
    size_t m_outSize = 0;
    size_t m_errSize = 0;
};

struct Run
{
    // RunCommand always sets status, from the body or as kExitBadInput, so -1 is seen only if
    // something other than BadInput escapes.
    int status = -1;
    QString out;
    QString err;
};

// CommandLine::parse takes std::string words, so each QString is converted as UTF-8 by
// toStdString.
std::vector<std::string> Words(const QStringList &words)
{
    std::vector<std::string> list;
    for (const QString &word : words)
        list.push_back(word.toStdString());
    return list;
}

// One command line of the tool on `line`: the words after the command's
// name, checked against the command's row as the tool checks them; bad input
// ends with the message and status 2, as the tool's command line ends it.
template <typename Body>
Run RunCommand(const CommandSpec &row, const QStringList &words, const QString &backupFolder, Body body)
{
    // The capture is made before the try block, so the catch writes the refusal into the same
    // stderr the body would have used.
    Captured captured;
    Run run;
    try {
        // parse throws BadInput for a refused line before the body runs, so a bad command line
        // never opens the port. badInput checks this through opens() == 0.
        const Invocation invocation = CommandLine::parse(row, Words(words));
        run.status = body(invocation, captured.console(backupFolder));
    } catch (const BadInput &bad) {
        // The message is printed with the tool's name prefix, which badInput checks with
        // startsWith, and ends with status 2.
        std::fprintf(captured.console(backupFolder).err, "qtx750-cli: %s\n", bad.message.c_str());
        run.status = kExitBadInput;
    }
    // The streams must be closed before out() and err() are read, or the text may be missing its
    // last part.
    captured.finish();
    run.out = captured.out();
    run.err = captured.err();
    return run;
}

Run RunTransfer(const QString &command, const QStringList &words, RadioLine &line, const QString &backupFolder)
{
    // Only "read" is matched, and any other command name runs as a write.
    if (command == QLatin1String("read")) {
        return RunCommand(ReadRow(), words, backupFolder,
                          [&line](const Invocation &invocation, const Console &console) {
                              return ReadCommand(invocation, line, console);
                          });
    }
    // The positional argument is named FILE here, just as ctrlCFinishesTheBlock builds its own
    // WriteRow.
    const PositionalSpec data{"FILE", "the data file"};
    return RunCommand(WriteRow(data), words, backupFolder,
                      [&line](const Invocation &invocation, const Console &console) {
                          return WriteCommand(invocation, line, console);
                      });
}

Run RunProbe(const QStringList &words, RadioLine &line, const Settings &settings, const QString &backupFolder)
{
    // The probe also gets the Settings, which supply the port and speed when none are typed, as
    // probeDefaultsToTheProgrammersPort shows.
    return RunCommand(ProbeRow({}), words, backupFolder,
                      [&line, &settings](const Invocation &invocation, const Console &console) {
                          return ProbeCommand(invocation, line, settings, console);
                      });
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as the text "(missing)", so comparing it with an image's
    // bytes fails visibly instead of matching an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QString BytesSent(const ScriptedRadio &radio)
{
    // Each byte the radio was sent, in order, as hex and joined by single spaces. For example, a
    // probe that sent only the read command gives "17".
    QStringList bytes;
    for (const ScriptedRadio::Sent &sent : radio.sent())
        bytes << qtx::test::Hex(sent.byte);
    return bytes.join(QLatin1Char(' '));
}

// A radio whose answer depends on the speed the line is opened at: one
// scripted radio for each speed, the one for the last speed opened on the line.
class SpeedDependentRadio : public RadioLine
{
public:
    explicit SpeedDependentRadio(std::map<int, RadioScript> scripts)
    {
        // One ScriptedRadio per scripted speed. Each keeps its own clock, its sent bytes and its
        // open count.
        for (const auto &[baud, script] : scripts)
            m_radios[baud] = std::make_unique<ScriptedRadio>(script);
        // at() throws std::out_of_range if no script is given for kProgrammerBaud, and an empty
        // map throws here before begin() is used below.
        m_programmerSpeedScript = scripts.at(kProgrammerBaud);
        // The map is ordered by speed, so the lowest scripted speed is current until the first
        // open().
        m_current = m_radios.begin()->second.get();
        // Every radio starts closed, as a port does before the tool opens it.
        for (auto &entry : m_radios)
            entry.second->close();
    }

    bool open(const QString &portSetting, int baud) override
    {
        // Only the radio for the previous speed is closed. The others stay closed, because they
        // were closed when they were left.
        m_current->close();
        // At a speed no script names, the cable is the same and no radio answers.
        if (!m_radios.count(baud)) {
            // The silent radio is a copy of the programmer-speed script with no reply, so it keeps
            // that speed's echo and cable behaviour.
            RadioScript silent = m_programmerSpeedScript;
            silent.reply.reset();
            // A speed's silent radio is made once and kept, so a second open at the same speed
            // reuses it, and speedsOpened and bytesSent report it.
            m_radios[baud] = std::make_unique<ScriptedRadio>(silent);
        }
        // From here on every call is forwarded to the radio for this speed until the next open().
        m_current = m_radios.at(baud).get();
        return m_current->open(portSetting, baud);
    }
    void close() override { m_current->close(); }
    bool isOpen() const override { return m_current->isOpen(); }
    QString portSetting() const override { return m_current->portSetting(); }
    int baudRate() const override { return m_current->baudRate(); }
    const OpenFailure &openFailure() const override { return m_current->openFailure(); }
    QString device() const override { return m_current->device(); }
    double clockMs() const override { return m_current->clockMs(); }
    Result<> send(uint8_t byte) override { return m_current->send(byte); }
    std::optional<uint8_t> take() override { return m_current->take(); }
    int waiting() override { return m_current->waiting(); }
    void wait(int ms) override { m_current->wait(ms); }
    Result<> health() const override { return m_current->health(); }

    // Every byte sent at any speed.
    QString bytesSent() const
    {
        // The map is walked in ascending speed, not in the order the speeds were tried. Radios
        // that were sent nothing are skipped, so no empty entries add stray spaces.
        QStringList all;
        for (const auto &entry : m_radios) {
            if (!entry.second->sent().empty())
                all << BytesSent(*entry.second);
        }
        return all.join(QLatin1Char(' '));
    }
    QList<int> speedsOpened() const
    {
        // Ascending speed order, listing each speed whose radio was opened at least once. The
        // probe rows write their expected speeds in this order.
        QList<int> speeds;
        for (const auto &entry : m_radios) {
            if (entry.second->opens() > 0)
                speeds << entry.first;
        }
        return speeds;
    }

private:
    // Keyed by baud rate. The unique_ptr owners keep each radio at one address, so m_current stays
    // valid as new speeds are added.
    std::map<int, std::unique_ptr<ScriptedRadio>> m_radios;
    // The template for the silent radios that open() makes at unscripted speeds.
    RadioScript m_programmerSpeedScript;
    // Never null after construction, since the constructor throws before this is set if the
    // programmer-speed script is missing.
    ScriptedRadio *m_current = nullptr;
};

// "1. port   ok       /dev/ttyUSB3 opens" -> "port ok"
QStringList Verdicts(const QString &out)
{
    // A step line is a single digit, a dot, the step's word, padding, one verdict from the fixed
    // list, and at least one more space. Lines without that trailing space, the headline and the
    // Advice line are all ignored. "no echo" still matches, because "echo" fails at the letter n.
    static const QRegularExpression step(R"(^\d\. (\w+) +(ok|FAIL|echo|no echo|twice|garbled|late|slow|blank) +)");
    QStringList verdicts;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = step.match(line);
        if (match.hasMatch())
            verdicts << match.captured(1) + " " + match.captured(2);
    }
    return verdicts;
}

// Advice when nothing answers and no echo came: the tool cannot tell a missing cable from a silent
// radio.
const char kPlugIn[] = "check that the cable is plugged into the radio's programming jack and the radio is switched on";
// Advice when the cable echoes but no radio answers at any speed tried.
const char kCableWorks[] = "the cable works; the radio does not answer: is it switched on, is it a QTX-750?";
// Advice for a radio that works at the programmer's speed. tst_cli_probe holds the same text.
const char kFine[] = "none: the radio answers at 9600 baud, as BaudRate is set, and sends its image in time";

// What a file holds after the command.
enum class FileAfter { Unchanged, RadioImage, Blank };

}  // namespace

// This lets QTest data columns hold FileAfter values.
Q_DECLARE_METATYPE(FileAfter)

class TestCliTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each row of every test function, so each row starts from the same files.
    void init();
    void transfer_data();
    void transfer();
    void cablePulled_data();
    void cablePulled();
    void writeFailuresSayWhatTheRadioHolds_data();
    void writeFailuresSayWhatTheRadioHolds();
    void ctrlCFinishesTheBlock_data();
    void ctrlCFinishesTheBlock();
    void traceOfRead();
    void badInput_data();
    void badInput();
    void probe_data();
    void probe();
    void probePortThatDoesNotOpen();
    void probeDefaultsToTheProgrammersPort();

private:
    // Every file the tests use lies in the temporary folder, which is removed when the test object
    // ends.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The words with "FILE" the counting image's data file and "OUT" the file a read writes.
    QStringList placed(QStringList words) const;

    QTemporaryDir m_dir;
    // The counting image's data file. No test may change it; badInput checks it after a refused
    // command.
    QString m_imageFile;
    // Reset to the counting image before each row, so a read's effect on it can be seen.
    QString m_outFile;
    // A new name for each row and never created here, so a row can block it with a file, and
    // badInput can check that nothing made it.
    QString m_backups;
};

void TestCliTransfer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_imageFile = path("counting.qtx");
    // The data file that "FILE" stands for in every write row.
    QVERIFY(WriteDataFile(m_imageFile.toStdString(), CountingImage()));
    m_outFile = path("out.qtx");
}

void TestCliTransfer::init()
{
    // A read writes over this file, or leaves it as it was; the copies go to a
    // fresh folder; a file a refused command line names is not there before.
    QFile::remove(m_outFile);
    // badInput names x.qtx and checks that no refused command created it, so a file left from an
    // earlier row must go.
    QFile::remove(path("x.qtx"));
    // The file -o names already holds the counting image, so a read that fails must leave those
    // bytes as they are.
    QVERIFY(QFile::copy(m_imageFile, m_outFile));
    // The counter is static and spans every row of every test function, so no backup folder name
    // repeats in a run.
    static int round = 0;
    m_backups = path(QStringLiteral("backups-%1").arg(++round));
}

QStringList TestCliTransfer::placed(QStringList words) const
{
    // Each word is replaced at most once, and FILE and OUT are checked first. Any other word
    // ending in .qtx becomes a name in the temporary folder, so "no-such-folder/x.qtx" points to a
    // missing folder there.
    for (QString &word : words) {
        if (word == QLatin1String("FILE"))
            word = m_imageFile;
        else if (word == QLatin1String("OUT"))
            word = m_outFile;
        else if (word.endsWith(QLatin1String(".qtx")))
            word = path(word);
    }
    return words;
}

void TestCliTransfer::transfer_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("words");
    // The single script one ScriptedRadio runs for the row. It does not depend on the line speed.
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<bool>("backupsBlocked");  // a file where the backup folder should be
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");          // "{kept}": the copy kept, "{folder}": the backup folder
    QTest::addColumn<FileAfter>("fileAfter");  // the file -o names
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<bool>("stored");          // the radio holds the counting image
    QTest::addColumn<int>("baud");             // the line was opened at

    // The tool's success text as it appears on stdout, with its newline.
    const QString received = QString(kReceiveSuccessText) + "\n";
    const QString sent = QString(kSendSuccessText) + "\n";
    const QStringList read{"read", "--port", kPort, "-o", "OUT"};
    const QStringList write{"write", "--port", kPort, "FILE"};
    // echoCount 1 means the cable returns each byte once, so the tool must skip its own echoes.
    RadioScript echoing = Script();
    echoing.echoCount = 1;

    // A plain read: the output file becomes the radio's image and a single "read" copy is kept.
    QTest::newRow("read, cable without echo")
        << read << Script() << false << 0 << received << "" << FileAfter::RadioImage << QStringList{"read"} << false
        << 9600;
    QTest::newRow("read, echoing cable, at the speed typed")
        << read + QStringList{"--baud", "19200"} << echoing << false << 0 << received << ""
        << FileAfter::RadioImage << QStringList{"read"} << false << 19200;
    // With a file in the way, the backup folder cannot be created. The read still writes the
    // output and succeeds, and stderr names the folder.
    QTest::newRow("read, no copy kept: said, and the image is written all the same")
        << read << Script() << true << 0 << received
        << "qtx750-cli: note: no backup copy could be kept: cannot create the folder {folder}\n"
        << FileAfter::RadioImage << QStringList{} << false << 9600;
    QTest::newRow("write, cable without echo: stored byte for byte")
        << write << Script() << false << 0 << sent << "" << FileAfter::Unchanged << QStringList{"write"} << true
        << 9600;
    // A trace lost on a full disk is said; the transfer's result stands.
    const QString traceLost = "qtx750-cli: the trace /dev/full could not be written: No space left on device\n";
    // /dev/full accepts the open but fails every write with ENOSPC, which is the message expected
    // here.
    QTest::newRow("read, the trace cannot be written: said, the image written all the same")
        << read + QStringList{"--trace", "/dev/full"} << Script() << false << 0 << received << traceLost
        << FileAfter::RadioImage << QStringList{"read"} << false << 9600;
    QTest::newRow("write, the trace cannot be written: said, the radio written all the same")
        << write + QStringList{"--trace", "/dev/full"} << Script() << false << 0 << sent << traceLost
        << FileAfter::Unchanged << QStringList{"write"} << true << 9600;
    QTest::newRow("write, echoing cable: stored byte for byte")
        << write << echoing << false << 0 << sent << "" << FileAfter::Unchanged << QStringList{"write"} << true
        << 9600;
    QTest::newRow("write --verify, every byte as sent")
        << write + QStringList{"--verify"} << echoing << false << 0
        << sent + "Verified: the radio holds all 128 bytes as sent\n" << "" << FileAfter::Unchanged
        << QStringList{"write"} << true << 9600;
    RadioScript corrupting = echoing;
    // Counting byte 37 is 0x25, and the radio stores its inverse, 0xDA. The read-back finds
    // exactly that one byte differing, the status is 1, and the stored image no longer equals the
    // counting image.
    corrupting.corruptStoredByte = 37;
    QTest::newRow("write --verify, the radio stores byte 37 inverted")
        << write + QStringList{"--verify"} << corrupting << false << 1 << sent + "byte 37: sent 25, radio holds DA\n"
        << "qtx750-cli: verify failed: 1 of 128 bytes differ\n" << FileAfter::Unchanged << QStringList{"write"}
        << false << 9600;

    RadioScript lostInReadBack = echoing;
    lostInReadBack.lostAtMs = 6000;  // the write is done by 5000 ms
    QTest::newRow("write --verify, the line goes in the read-back")
        << write + QStringList{"--verify"} << lostInReadBack << false << 1 << sent
        << "qtx750-cli: the radio could not be read back to verify the write: image byte 9: the line failed: the device went away\n" << FileAfter::Unchanged
        << QStringList{"write"} << true << 9600;

    RadioScript refusing = Script();
    // Any reply byte other than the acknowledge. The error names it as received.
    refusing.reply = uint8_t(0x15);  // the radio's refusal
    QTest::newRow("read, radio refuses")
        << read << refusing << false << 1 << ""
        << QString(kNotRespondingText) + " handshake: 0x15 instead of the acknowledge\n" << FileAfter::Unchanged
        << QStringList{} << false << 9600;
    RadioScript silentEchoing = echoing;
    // The echo comes but the reply does not, and the message adds that the echo came first.
    silentEchoing.reply.reset();
    QTest::newRow("read, radio silent behind an echoing cable")
        << read << silentEchoing << false << 1 << ""
        << QString(kNotRespondingText) + " handshake: nothing instead of the acknowledge (after the cable's echo)\n"
        << FileAfter::Unchanged << QStringList{} << false << 9600;
    RadioScript stopping = Script();
    // With three bytes sent, bytes 0 to 2 arrive and the error names byte 3, so byte numbers count
    // from 0.
    stopping.imageBytesSent = 3;
    QTest::newRow("read, radio stops after 3 bytes")
        << read << stopping << false << 1 << "" << QString(kReceiveErrorText) + " image byte 3: nothing came\n"
        << FileAfter::Unchanged << QStringList{} << false << 9600;
    RadioScript noBlockAck = echoing;
    // No block is ever acknowledged, yet a "write" copy exists, because the copy is kept once the
    // command is acknowledged, before block 1.
    noBlockAck.blocksAcknowledged = 0;
    QTest::newRow("write, blocks never acknowledged: the copy was kept at the command's acknowledge")
        << write << noBlockAck << false << 1 << ""
        << QString(kSendErrorText) + " block 1 of 8 (bytes 0..15): nothing instead of the acknowledge\n"
               + kBlock1Unacknowledged
        << FileAfter::Unchanged << QStringList{"write"} << false << 9600;
    // With the folder blocked, the note about the copy comes first and the failure follows on the
    // same stderr.
    QTest::newRow("write fails and no copy kept: the note, then the failure")
        << write << noBlockAck << true << 1 << ""
        << "qtx750-cli: note: no backup copy could be kept: cannot create the folder {folder}\n"
               + QString(kSendErrorText) + " block 1 of 8 (bytes 0..15): nothing instead of the acknowledge\n"
               + kBlock1Unacknowledged
        << FileAfter::Unchanged << QStringList{} << false << 9600;
    RadioScript doubleEcho = Script();
    // A second echo arrives where the acknowledge is expected. The tool names that byte and says
    // the echo came first, so nothing is stored and no copy is kept.
    doubleEcho.echoCount = 2;
    QTest::newRow("write, two echoes")
        << write << doubleEcho << false << 1 << ""
        << QString(kNotRespondingText) + " handshake: 0x02 instead of the acknowledge (after the cable's echo)\n"
               + kOldImage
        << FileAfter::Unchanged << QStringList{} << false << 9600;
    RadioScript silent = Script();
    silent.reply.reset();
    // No reply to the command means no copy is kept and the old-image line follows.
    QTest::newRow("write, radio silent: not responding, no copy")
        << write << silent << false << 1 << ""
        << QString(kNotRespondingText) + " handshake: nothing instead of the acknowledge\n" + kOldImage
        << FileAfter::Unchanged
        << QStringList{} << false << 9600;
    RadioScript instantAck = Script();
    // An acknowledge with no delay at all must still be taken, so that the write succeeds.
    instantAck.ackDelayMs = 0;
    QTest::newRow("write, instant block acknowledge without echo")
        << write << instantAck << false << 0 << sent << "" << FileAfter::Unchanged << QStringList{"write"} << true
        << 9600;
    // At 300 baud a block's sixteen bytes need 533 ms on the wire, and the
    // radio's acknowledge would come after the read that should take it: the
    // tool stops after the handshake, before any image byte.
    RadioScript slowLine = Script();
    // 533 ms is the block's time on the line at 300 baud, and the radio waits 150 ms more before
    // it acknowledges. The expected text comes from the tool's own WriteCannotFinishReason(300),
    // and transfer() checks that only the command byte went out.
    slowLine.ackDelayMs = 533 + 150;
    QTest::newRow("write at 300 baud is refused before block 1")
        << write + QStringList{"--baud", "300"} << slowLine << false << 1 << ""
        << QString(kSendErrorText) + " " + QString::fromStdString(WriteCannotFinishReason(300)) + "\n"
               + "The radio keeps its old image.\n"
        << FileAfter::Unchanged << QStringList{"write"} << false << 300;
    RadioScript inUse = Script();
    // The open fails, so the error line is followed by the failure's detail(), and transfer()
    // checks that nothing was sent.
    inUse.openFails = InUse();
    QTest::newRow("read, port in use: nothing sent")
        << read << inUse << false << 1 << ""
        << "qtx750-cli: Error Opening Com Port\n" + InUse().detail() + "\n" << FileAfter::Unchanged << QStringList{}
        << false << 9600;
    RadioScript missing = Script();
    // With an empty advice, only the failure's text follows the error line.
    missing.openFails = OpenFailure{OpenFailureKind::NoSuchDevice, "/dev/ttyUSB3 does not exist.", ""};
    QTest::newRow("write, no such device: nothing sent")
        << write << missing << false << 1 << "" << "qtx750-cli: Error Opening Com Port\n/dev/ttyUSB3 does not exist.\n"
        << FileAfter::Unchanged << QStringList{} << false << 9600;
    RadioScript blank = Script();
    blank.image = BlankImage();
    // {kept} becomes the copy found in the backup folder, which is of the "read-unusable" kind.
    // The file -o names is left with the counting image.
    const QString blankSaid = QString(kBlankRadioText)
        + " the image: all 128 bytes came, but the reference divider (bytes 2 and 3) is 0\n"
          "The 128 bytes received are kept in {kept}.\n'qtx750-cli dump' shows them.\n";
    QTest::newRow("blank radio: the file is left alone")
        << read << blank << false << 1 << "" << blankSaid << FileAfter::Unchanged << QStringList{"read-unusable"}
        << false << 9600;
    // --raw still ends with status 1, but the file -o names gets the blank bytes, and the tool
    // names that file in its note.
    QTest::newRow("blank radio, --raw writes the bytes all the same")
        << read + QStringList{"--raw"} << blank << false << 1 << ""
        << blankSaid + "qtx750-cli: --raw: the 128 bytes received are in {out} as they came\n" << FileAfter::Blank
        << QStringList{"read-unusable"} << false << 9600;
    // With no folder, the blank bytes cannot be kept, and the message says why in place of naming
    // a copy.
    QTest::newRow("blank radio, no copy kept: said why")
        << read << blank << true << 1 << ""
        << QString(kBlankRadioText)
               + " the image: all 128 bytes came, but the reference divider (bytes 2 and 3) is 0\n"
                 "The 128 bytes received could not be kept: cannot create the folder {folder}.\n"
        << FileAfter::Unchanged << QStringList{} << false << 9600;
    // clang-format on
}

void TestCliTransfer::transfer()
{
    QFETCH(QStringList, words);
    QFETCH(RadioScript, script);
    QFETCH(bool, backupsBlocked);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(FileAfter, fileAfter);
    QFETCH(QStringList, copies);
    QFETCH(bool, stored);
    QFETCH(int, baud);

    // An empty file takes the backup folder's name, so the tool cannot create the folder. QFile
    // closes the file when it goes out of scope.
    if (backupsBlocked) {
        QFile blocker(m_backups);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    ScriptedRadio radio(script);
    // As a port before the tool opens it: the command opens it as typed.
    radio.close();
    // The first word is the command's name, which RunTransfer picks the row by. Only the rest is
    // parsed.
    const Run run = RunTransfer(words.first(), placed(words.mid(1)), radio, m_backups);

    // Only the first copy found fills {kept}, and "(none)" stands in when there is none, so a
    // missing copy shows in the comparison.
    const QStringList kept = backupsBlocked ? QStringList() : QDir(m_backups).entryList({"*.QTX"}, QDir::Files);
    err.replace("{kept}", kept.isEmpty() ? QString("(none)") : m_backups + "/" + kept.first());
    err.replace("{folder}", m_backups);
    err.replace("{out}", m_outFile);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
    QCOMPARE(run.status, status);
    // The command opens the port exactly once on every row, including the rows where the open
    // fails.
    QCOMPARE(radio.opens(), 1);
    QCOMPARE(radio.portSetting(), kPort);
    // 9600 unless the row types --baud.
    QCOMPARE(radio.baudRate(), baud);
    // When the open fails, not one byte may reach the radio.
    if (script.openFails)
        QVERIFY(radio.sent().empty());

    const QByteArray fileBytes = FileBytes(m_outFile);
    switch (fileAfter) {
    case FileAfter::Unchanged:
        // A failed read, and every write, leave the -o file holding what init copied there.
        QCOMPARE(fileBytes, ImageBytes(CountingImage()));
        break;
    case FileAfter::RadioImage:
        QCOMPARE(fileBytes, ImageBytes(RadioImage()));
        break;
    case FileAfter::Blank:
        QCOMPARE(fileBytes, ImageBytes(BlankImage()));
        break;
    }
    if (!backupsBlocked) {
        // The kinds are compared as a list, so an extra or missing copy fails the row.
        QCOMPARE(BackupKindsIn(m_backups), copies);
        // A read's copy holds what came; a write's what was sent.
        for (const QString &name : kept) {
            // A copy is told apart by its name's ending: _write copies hold the counting image,
            // _read copies the radio's image, and any other copy, such as the read-unusable one,
            // the blank bytes.
            const MemoryImage expected = name.endsWith("_write.QTX") ? CountingImage()
                : name.endsWith("_read.QTX")                         ? RadioImage()
                                                                     : BlankImage();
            QCOMPARE(FileBytes(m_backups + "/" + name), ImageBytes(expected));
        }
    }
    // True only when the radio stored an image and it equals the counting image byte for byte, so
    // a corrupted or partial write gives false.
    QCOMPARE(radio.stored().has_value() && *radio.stored() == CountingImage(), stored);
    // A write refused for its line speed sent the command and no image byte.
    if (words.first() == "write" && baud == 300)
        QCOMPARE(radio.sent().size(), size_t(1));
}

void TestCliTransfer::cablePulled_data()
{
    // clang-format off
    QTest::addColumn<QString>("command");
    QTest::addColumn<RadioScript>("script");
    QTest::addColumn<QString>("err");

    RadioScript duringRead = Script();
    // The radio is lost at 2000 ms on its virtual clock, and the error names byte 29 as the byte
    // the tool was waiting for.
    duringRead.lostAtMs = 2000;  // when the tool reads byte 29
    QTest::newRow("read, radio switched off part way")
        << "read" << duringRead
        << QString(kReceiveErrorText) + " image byte 29: the line failed: the device went away\n";
    RadioScript duringWrite = Script();
    duringWrite.echoCount = 1;
    duringWrite.lostAtMs = 2300;  // in block 3, as its first half has gone
    // 56 bytes is blocks 1 to 3, three times 16, plus 8 bytes of block 4, so the message splits
    // the radio's contents at that point.
    QTest::newRow("write, cable pulled part way")
        << "write" << duringWrite
        << QString(kSendErrorText) + " block 4 of 8 (bytes 48..63): the line failed: the device went away\n"
               "The first 56 bytes of the new image went out before the line was lost: blocks 1 to 3 of 8 of the "
               "new image are in the radio; block 4 was cut short after 8 of its 16 bytes and may hold some of "
               "them; the rest is its old data: write it again before use.\n";
    // clang-format on
}

void TestCliTransfer::cablePulled()
{
    QFETCH(QString, command);
    QFETCH(RadioScript, script);
    QFETCH(QString, err);

    ScriptedRadio radio(script);
    radio.close();
    const QStringList words = command == "read" ? QStringList{"--port", kPort, "-o", "OUT"}
                                                : QStringList{"--port", kPort, "FILE"};
    const Run run = RunTransfer(command, placed(words), radio, m_backups);
    // Losing the line is a failure with status 1 and nothing on stdout, for both commands.
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, err);
    // It gives up at once, not after the rest of the transfer's waits.
    QVERIFY2(radio.now() - script.lostAtMs <= 50, qPrintable(QString::number(radio.now())));
    // Neither command may write the -o file after the line is lost.
    QCOMPARE(FileBytes(m_outFile), ImageBytes(CountingImage()));
    // No complete image is stored, because the write never finished.
    QVERIFY(!radio.stored());
}

void TestCliTransfer::writeFailuresSayWhatTheRadioHolds_data()
{
    // clang-format off
    QTest::addColumn<int>("blocksAcknowledged");
    QTest::addColumn<QString>("err");
    // Four blocks acknowledged means the acknowledge of block 5, bytes 64 to 79, never comes.
    QTest::newRow("block 5 not acknowledged")
        << 4
        << QString(kSendErrorText) + " block 5 of 8 (bytes 64..79): nothing instead of the acknowledge\n"
               "Blocks 1 to 4 of 8 of the new image are in the radio; block 5 went out but was not acknowledged, so "
               "the radio may or may not have stored it; the rest is its old data: write it again before use.\n";
    // When only the last block is unacknowledged, there is no old data after it, so the message
    // drops that clause.
    QTest::newRow("last block not acknowledged")
        << kBlockCount - 1
        << QString(kSendErrorText) + " block 8 of 8 (bytes 112..127): nothing instead of the acknowledge\n"
               "Blocks 1 to 7 of 8 of the new image are in the radio; block 8 went out but was not acknowledged, so "
               "the radio may or may not have stored it: write it again before use.\n";
    // clang-format on
}

// After the failure line, the tool says what the radio holds, in the session's words.
void TestCliTransfer::writeFailuresSayWhatTheRadioHolds()
{
    QFETCH(int, blocksAcknowledged);
    QFETCH(QString, err);
    RadioScript script = Script();
    // Run behind an echoing cable, so the counted bytes are the tool's own and not its echoes.
    script.echoCount = 1;
    script.blocksAcknowledged = blocksAcknowledged;
    ScriptedRadio radio(script);
    radio.close();
    const Run run = RunTransfer("write", placed({"--port", kPort, "FILE"}), radio, m_backups);
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, err);
    // The command byte, each acknowledged block, and the one block that went out unacknowledged.
    // With 16-byte blocks and 4 acknowledged, that is 1 + 5 * 16 = 81 bytes.
    QCOMPARE(int(radio.sent().size()), 1 + (blocksAcknowledged + 1) * kBlockSize);
}

void TestCliTransfer::ctrlCFinishesTheBlock_data()
{
    // clang-format off
    QTest::addColumn<int>("stopAtSend");  // the Ctrl+C comes as the line takes this byte, the command byte 0
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bytesSent");  // the command byte and the image bytes
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The flag is raised as the command byte goes out, so the tool stops before block 1 and the
    // radio keeps its old image.
    QTest::newRow("during the handshake: no block is begun")
        << 0 << 1 << 1 << QString()
        << "qtx750-cli: write stopped before the first block, as asked\n" + kOldImage;
    // Index 1 is block 1's first image byte, so block 1 is still sent whole: 1 + 16 bytes.
    QTest::newRow("at the first byte of block 1: block 1 is finished")
        << 1 << 1 << 1 + kBlockSize << QString()
        << "qtx750-cli: write stopped after block 1 of 8, as asked\n"
           "Block 1 of 8 of the new image is in the radio; the rest is its old data: write it again before use.\n";
    // Index 1 + 32 + 9 is the tenth byte of block 3, so the write ends after block 3: 1 + 48
    // bytes.
    QTest::newRow("mid-way through block 3: block 3 is finished")
        << 1 + 2 * kBlockSize + 9 << 1 << 1 + 3 * kBlockSize << QString()
        << "qtx750-cli: write stopped after block 3 of 8, as asked\n"
           "Blocks 1 to 3 of 8 of the new image are in the radio; the rest is its old data: write it again before "
           "use.\n";
    // Index 1 + 112 + 3 falls in block 8, and finishing that block finishes the image, so the
    // write succeeds with status 0 and all 129 bytes sent.
    QTest::newRow("in the last block: nothing is left to stop")
        << 1 + 7 * kBlockSize + 3 << 0 << 1 + kImageSize << QString(kSendSuccessText) + "\n" << QString();
    // clang-format on
}

// Ctrl+C during a write: the block in progress goes out whole and is
// acknowledged, no other block follows, and the tool says what the radio
// holds and ends with status 1.
void TestCliTransfer::ctrlCFinishesTheBlock()
{
    QFETCH(int, stopAtSend);
    QFETCH(int, status);
    QFETCH(int, bytesSent);
    QFETCH(QString, out);
    QFETCH(QString, err);
    RadioScript script = Script();
    script.echoCount = 1;
    ScriptedRadio radio(script);
    radio.close();
    // Raised from the radio's send hook, where sentBefore is the number of bytes the line has
    // already taken.
    std::atomic<bool> stop{false};
    radio.onSend([&](int sentBefore) {
        if (sentBefore == stopAtSend)
            stop = true;
    });
    const Run run = RunCommand(WriteRow({"FILE", "the data file"}), placed({"--port", kPort, "FILE"}), m_backups,
                               [&](const Invocation &invocation, Console console) {
                                   console.stop = &stop;
                                   return WriteCommand(invocation, radio, console);
                               });
    // This proves that the hook fired, so every row really stopped the tool mid-write.
    QVERIFY(stop);
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, out);
    QCOMPARE(run.status, status);
    QCOMPARE(int(radio.sent().size()), bytesSent);
    // Only a write that ran to its end leaves an image stored in the radio.
    QCOMPARE(radio.stored().has_value(), status == 0);
}

void TestCliTransfer::traceOfRead()
{
    RadioScript script = Script();
    // With the counting image, byte i of the image is traced as the hex of i.
    script.image = CountingImage();
    ScriptedRadio radio(script);
    radio.close();
    const QString trace = path("read.trace");
    // An earlier trace of exactly 128 bytes is the command's own text, not an image.
    QFile old(trace);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Eight 16-character lines make exactly kImageSize bytes. The write's return value checks the
    // size, so the file is the size of an image.
    QCOMPARE(old.write(QByteArray("+10.000 ms < 06\n").repeated(8)), qint64(kImageSize));
    old.close();
    // The earlier file is given as --trace, and the read succeeds, so it is written over and not
    // refused.
    const Run run = RunTransfer("read", placed({"--port", kPort, "--trace", trace, "-o", "OUT"}), radio, m_backups);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QString(kReceiveSuccessText) + "\n");
    QCOMPARE(FileBytes(m_outFile), ImageBytes(CountingImage()));

    // The command, its acknowledge and the 128 bytes, one line each, timed by
    // the line's clock from the moment the trace began: the acknowledge taken
    // after the reply wait, then a byte after each byte wait.
    const QStringList lines = QString::fromLatin1(FileBytes(trace)).split('\n', Qt::SkipEmptyParts);
    // One line for the command, one for its acknowledge, and one for each image byte: 130 lines.
    QCOMPARE(lines.size(), 1 + 1 + kImageSize);
    // '>' marks a byte sent and '<' a byte received, timed from the start of the trace.
    QCOMPARE(lines.first(), QString("+0.000 ms > 17"));
    QCOMPARE(lines.at(1), QString("+%1.000 ms < 06").arg(kReplyWaitMs));
    for (int i = 0; i < kImageSize; ++i) {
        // Byte i comes kReadByteWaitMs after the one before it, so byte 0 is at kReplyWaitMs +
        // kReadByteWaitMs. Its hex value is two lowercase digits, so byte 10 is written "0a".
        QCOMPARE(lines.at(2 + i),
                 QStringLiteral("+%1.000 ms < %2")
                     .arg(kReplyWaitMs + kReadByteWaitMs * (i + 1))
                     .arg(i, 2, 16, QLatin1Char('0')));
    }
}

void TestCliTransfer::badInput_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("message");
    // Each row expects only a part of the message, which badInput looks for anywhere in stderr.
    QTest::newRow("read, unknown option") << QStringList{"read", "--port", "1", "--fast", "-o", "x.qtx"}
                                          << "unknown option";
    QTest::newRow("read, no port") << QStringList{"read", "-o", "x.qtx"} << "--port";
    QTest::newRow("read, no output") << QStringList{"read", "--port", "1"} << "-o FILE";
    // A word that is not a number draws the message that starts listing the line speeds.
    QTest::newRow("read, bad baud") << QStringList{"read", "--port", "1", "--baud", "fast", "-o", "x.qtx"}
                                    << "--baud must be a standard line speed, 300, 600";
    // A number that is not a standard line speed is refused as well.
    QTest::newRow("read, baud no line runs at")
        << QStringList{"read", "--port", "1", "--baud", "12345", "-o", "x.qtx"} << "not '12345'";
    QTest::newRow("read, --verify is for write") << QStringList{"read", "--port", "1", "--verify", "-o", "x.qtx"}
                                                 << "unknown option";
    // The folder is placed in the temporary folder and does not exist.
    QTest::newRow("read, output in a missing folder")
        << QStringList{"read", "--port", "1", "-o", "no-such-folder/x.qtx"} << "no-such-folder";
    // The trace may not share a name with the output file.
    QTest::newRow("read, trace over the output")
        << QStringList{"read", "--port", "1", "--trace", "x.qtx", "-o", "x.qtx"} << "trace";
    // Below the lowest speed.
    QTest::newRow("write, baud below 300") << QStringList{"write", "--port", "1", "--baud", "50", "FILE"}
                                           << "not '50'";
    // Above the highest speed, with the message quoting the end of the list.
    QTest::newRow("write, baud above 115200")
        << QStringList{"write", "--port", "1", "--baud", "230400", "FILE"} << "or 115200, not '230400'";
    QTest::newRow("write, missing file") << QStringList{"write", "--port", "1", "no-such.qtx"} << "no such file";
    QTest::newRow("write, short file") << QStringList{"write", "--port", "1", "short.qtx"} << "shorter";
    // zero.qtx is 128 NUL bytes, so its divider is 0.
    QTest::newRow("write, divider 0") << QStringList{"write", "--port", "1", "zero.qtx"} << "cannot be used";
    QTest::newRow("write, trace over the data file")
        << QStringList{"write", "--port", "1", "--trace", "FILE", "FILE"} << "trace";
    // A blank radio's copy (divider 0) loads as no image, yet it is one.
    QTest::newRow("read, trace over a blank radio's copy")
        << QStringList{"read", "--port", "1", "--trace", "zero.qtx", "-o", "x.qtx"}
        << "zero.qtx is a QTX-750 data file; the trace is not written over it";
    // Unlike traceOfRead's earlier trace, these 128 bytes are not trace lines, and the tool
    // refuses to write over them.
    QTest::newRow("write, trace over 128 bytes of text")
        << QStringList{"write", "--port", "1", "--trace", "text128.qtx", "FILE"}
        << "text128.qtx is a QTX-750 data file; the trace is not written over it";
    // clang-format on
}

void TestCliTransfer::badInput()
{
    QFETCH(QStringList, words);
    QFETCH(QString, message);
    {
        QFile shortFile(path("short.qtx"));
        QVERIFY(shortFile.open(QIODevice::WriteOnly));
        // 127 bytes, one short of an image.
        shortFile.write(QByteArray(127, '\x05'));
        QFile zero(path("zero.qtx"));
        QVERIFY(zero.open(QIODevice::WriteOnly));
        zero.write(QByteArray(128, '\0'));
        QFile text(path("text128.qtx"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // "notes\n" padded with NULs to exactly 128 bytes.
        text.write(QByteArray("notes\n").leftJustified(128, '\0'));
    }
    ScriptedRadio radio(Script());
    radio.close();
    const Run run = RunTransfer(words.first(), placed(words.mid(1)), radio, m_backups);
    // A refused command line always ends with status 2.
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.startsWith("qtx750-cli: ") && run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // Refused before the radio was touched: the port never opened, nothing
    // sent, no file written, no copy kept.
    QCOMPARE(radio.opens(), 0);
    QVERIFY(radio.sent().empty());
    QVERIFY(!QFile::exists(path("x.qtx")));
    QCOMPARE(FileBytes(m_imageFile), ImageBytes(CountingImage()));
    // The backup folder was never created.
    QVERIFY(!QFile::exists(m_backups));
    // The refusal over zero.qtx left it as written.
    QCOMPARE(FileBytes(path("zero.qtx")), QByteArray(128, '\0'));
}

void TestCliTransfer::probe_data()
{
    // clang-format off
    QTest::addColumn<RadioScript>("at9600");
    QTest::addColumn<RadioScript>("at300");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<int>("status");
    // The speeds are listed ascending, as speedsOpened reports them. bytesSent expects one 0x17
    // for each speed.
    QTest::addColumn<QList<int>>("speeds");  // the speeds the line was opened at; the read command once at each
    // What -o did: the line that says so ("" when nothing was kept), and on
    // stderr why not (%1: the file).
    QTest::addColumn<QString>("keptLine");
    QTest::addColumn<QString>("notKept");

    // %1 is the path given to -o.
    const QString kept = "The image is kept in %1.";
    const QString notWhole = "qtx750-cli: no whole image came, so '%1' was not written";
    const QStringList fineVerdicts{"port ok", "cable no echo", "radio ok", "image ok", "write ok"};
    // When no radio answers, the probe opens the line at all six speeds, and "radio FAIL" appears
    // once for each.
    const QList<int> silentSpeeds{300, 9600, 19200, 38400, 57600, 115200};

    RadioScript fine = Script();
    RadioScript echoing = Script();
    echoing.echoCount = 1;
    RadioScript silent = Script();
    silent.reply.reset();
    RadioScript silentEchoing = echoing;
    silentEchoing.reply.reset();
    // A radio at 300 baud heard at 9600: its acknowledge arrives as another byte.
    RadioScript garbled = echoing;
    // A reply byte that is not the acknowledge. Heard at 9600 it reads as garbled, while the 300
    // script acknowledges.
    garbled.reply = uint8_t(0x80);
    RadioScript slow = Script();
    // Each image byte comes 70 ms after the one before, which draws the "image slow" verdict but
    // still delivers all 128 bytes.
    slow.byteIntervalMs = 70;
    RadioScript blank = Script();
    // An image with divider 0, which the probe reports as "image blank" and still keeps.
    blank.image = MemoryImage();
    RadioScript surplus = Script();
    // One byte more than the image, so the image fails and the file -o names is not written.
    surplus.surplusBytes = 1;
    RadioScript late = Script();
    // The reply comes at 520 ms, past the programmer's 500 ms wait named in the advice.
    late.replyDelayMs = 520;

    QTest::newRow("radio fine, no echo")
        << fine << fine << fineVerdicts << kFine << 0 << QList<int>{9600} << kept << QString();
    QTest::newRow("radio fine, echoing cable")
        << echoing << echoing << QStringList{"port ok", "cable echo", "radio ok", "image ok", "write ok"} << kFine
        << 0 << QList<int>{9600} << kept << QString();
    QTest::newRow("cable without radio")
        << silentEchoing << silentEchoing
        << QStringList{"port ok", "cable echo"} + QStringList(silentSpeeds.size(), "radio FAIL")
        << kCableWorks << 1 << silentSpeeds << QString() << notWhole;
    QTest::newRow("radio off, no echo")
        << silent << silent << QStringList{"port ok", "cable no echo"} + QStringList(silentSpeeds.size(), "radio FAIL")
        << kPlugIn << 1 << silentSpeeds << QString() << notWhole;
    // The image is read at 300 baud, but writing at that speed fails. The advice's numbers show
    // why: 533 ms plus 33 ms is 566 ms, past the 550 ms read.
    QTest::newRow("garbled at 9600, fine at 300")
        << garbled << echoing
        << QStringList{"port ok", "cable echo", "radio garbled", "radio ok", "image ok", "write FAIL"}
        << "set BaudRate to 300 to read the radio; it cannot be written at that speed: at 300 baud a block takes "
           "533 ms on the line and the radio's acknowledge 33 ms more, later than the programmer reads it (550 ms "
           "after the block began): use 9600 baud"
        << 0 << QList<int>{300, 9600} << kept << QString();
    QTest::newRow("slow image")
        << slow << slow << QStringList{"port ok", "cable no echo", "radio ok", "image slow", "write ok"}
        << "a poor cable or adapter" << 1 << QList<int>{9600} << kept << QString();
    QTest::newRow("blank radio: its bytes are kept")
        << blank << blank << QStringList{"port ok", "cable no echo", "radio ok", "image blank", "write ok"}
        << "the cable and the radio work, but the radio's memory is blank: send it an image before reading it" << 1
        << QList<int>{9600} << "The blank radio's 128 bytes are kept in %1." << QString();
    // A surplus byte fails the image step, and stderr says why no file was written.
    QTest::newRow("a byte more than the image")
        << surplus << surplus << QStringList{"port ok", "cable no echo", "radio ok", "image FAIL"}
        << "the radio sent more than its image: a faulty adapter, or a radio that is not a QTX-750" << 1
        << QList<int>{9600} << QString()
        << "qtx750-cli: the radio sent more than 128 bytes, so '%1' was not written";
    QTest::newRow("acknowledge after the programmer's wait")
        << late << late << QStringList{"port ok", "cable no echo", "radio late"}
        << "a slow radio or adapter: the radio answers at 9600 baud, but only after the programmer has stopped "
           "waiting (500 ms)"
        << 1 << QList<int>{9600} << QString() << notWhole;
    // clang-format on
}

void TestCliTransfer::probe()
{
    QFETCH(RadioScript, at9600);
    QFETCH(RadioScript, at300);
    QFETCH(QStringList, verdicts);
    QFETCH(QString, advice);
    QFETCH(int, status);
    QFETCH(QList<int>, speeds);
    QFETCH(QString, keptLine);
    QFETCH(QString, notKept);

    // Any speed other than these two gets a silent copy of the 9600 script.
    SpeedDependentRadio radio({{9600, at9600}, {300, at300}});
    // The settings file is never written here, so the probe uses its defaults with --port typed.
    const Settings settings(path("probe.ini"));
    const QString kept = path("kept.qtx");
    // Earlier rows may have left this file, and some rows expect it absent.
    QFile::remove(kept);
    const Run run = RunProbe({"--port", kPort, "-o", kept}, radio, settings, m_backups);

    QCOMPARE(run.status, status);
    QVERIFY2(run.out.startsWith("Probing " + kPort
                                + ": only the read command is sent, nothing is written to the "
                                  "radio.\n1. port   ok       "),
             qPrintable(run.out));
    QCOMPARE(Verdicts(run.out), verdicts);
    // The bytes are kept whenever exactly 128 came, whatever their pace, a blank radio's too.
    const bool whole = !keptLine.isEmpty();
    // The kept line, when there is one, ends the output, right after the Advice line.
    const QString ending = "Advice: " + advice + "\n" + (whole ? keptLine.arg(kept) + "\n" : QString());
    QVERIFY2(run.out.endsWith(ending), qPrintable(run.out));
    // The headline, one line per verdict, the Advice line, and the kept line when there is one, so
    // no other output goes unnoticed.
    QCOMPARE(run.out.count('\n'), 1 + verdicts.size() + 1 + (whole ? 1 : 0));
    QCOMPARE(QFile::exists(kept), whole);
    if (whole)
        QCOMPARE(FileBytes(kept), ImageBytes(at9600.image));
    QCOMPARE(run.err, notKept.isEmpty() ? QString() : notKept.arg(kept) + "\n");

    // The radio heard the read command once for each speed tried, and nothing else.
    QCOMPARE(radio.speedsOpened(), speeds);
    // Only the read command, 0x17, at each speed.
    QCOMPARE(radio.bytesSent(), QStringList(speeds.size(), "17").join(' '));
    // A probe keeps no copy of its own.
    QVERIFY(!QFile::exists(m_backups));
}

void TestCliTransfer::probePortThatDoesNotOpen()
{
    RadioScript inUse = Script();
    inUse.openFails = InUse();
    ScriptedRadio radio(inUse);
    radio.close();
    const Settings settings(path("probe.ini"));
    const Run run = RunProbe({"--port", kPort}, radio, settings, m_backups);
    // A port that does not open is a failure with status 1, and it stops the probe at step 1.
    QCOMPARE(run.status, 1);
    QCOMPARE(Verdicts(run.out), QStringList{"port FAIL"});
    const QStringList lines = run.out.trimmed().split('\n');
    // The headline, step 1 and the Advice line, with nothing else.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[1], "1. port   FAIL     Error Opening Com Port: " + InUse().text);
    QCOMPARE(lines[2], "Advice: " + InUse().advice);
    // The open failure is reported on stdout in the steps, not on stderr.
    QCOMPARE(run.err, QString());
    QVERIFY(radio.sent().empty());
}

void TestCliTransfer::probeDefaultsToTheProgrammersPort()
{
    // The programmer is set to 300 while the radio answers at 9600.
    Settings settings(path("programmer.ini"));
    settings.setPort(kPort);
    settings.setBaudRate(300);
    RadioScript echoing = Script();
    echoing.echoCount = 1;
    ScriptedRadio radio(echoing);
    radio.close();
    // No words at all, so the port and the first speed come from settings.
    const Run run = RunProbe({}, radio, settings, m_backups);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith("Probing " + kPort + ": "), qPrintable(run.out));
    // The advice names the speed that worked in place of the configured 300.
    QVERIFY2(run.out.endsWith("Advice: set BaudRate to 9600\n"), qPrintable(run.out));
    QCOMPARE(radio.portSetting(), kPort);
    // The last open was at 9600, the speed the advice names.
    QCOMPARE(radio.baudRate(), 9600);
}

QTEST_GUILESS_MAIN(TestCliTransfer)
#include "tst_cli_transfer.moc"
