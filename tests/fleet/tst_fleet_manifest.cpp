// The fleet manifest: what it accepts, everything it refuses (all at once,
// before anything is sent), and the report a run prints.
#include "fleet/fleet_manifest.h"
#include "fleet/fleet_report.h"
#include "image/data_file.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;

namespace {

MemoryImage Image(uint8_t fill)
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, fill);
    // Byte 2 is set apart from the fill so the reference divider that the blank-file refusal reads
    // from bytes 2 and 3 is not 0; Image(0x11) and Image(0x22) become a.QTX and b.QTX.
    image.set(2, 0x0A);  // a usable divider
    return image;
}

// "1".."8" and /dev/ttyS0.. name the same eight ports; /dev/... names itself; anything else nothing.
std::string DeviceOf(const std::string &port)
{
    // Only a single digit from 1 to 8 maps here, to ttyS one lower: "1" gives /dev/ttyS0 and "8"
    // gives /dev/ttyS7. So "1" and "/dev/ttyS0" meet as one device in the duplicate-port check,
    // while "9" or "10" fall through.
    if (port.size() == 1 && port[0] >= '1' && port[0] <= '8')
        return "/dev/ttyS" + std::to_string(port[0] - '1');
    // A port that does not begin with /dev/ yields an empty device, which is what makes COM99
    // "name no serial port" in refused().
    return port.compare(0, 5, "/dev/") == 0 ? port : std::string();
}

// Problems become a QStringList so a failing QCOMPARE prints every message side by side.
QStringList Texts(const std::vector<std::string> &lines)
{
    QStringList out;
    for (const std::string &line : lines)
        out << QString::fromStdString(line);
    return out;
}

// "port|file|label|baud" for each radio, to compare in one go.
QStringList Rows(const Fleet &fleet)
{
    QStringList out;
    for (const FleetRadio &r : fleet.radios)
        out << QString::fromStdString(r.port + "|" + r.file + "|" + r.label + "|" + std::to_string(r.baud) + "@"
                                      + std::to_string(r.line));
    return out;
}

}  // namespace

// initTestCase runs before the other slots and writes the four data files and the check options
// that all of them share.
class TestFleetManifest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void everyProblemAtOnce();
    void filesLoadedFromTheManifestFolder();
    void commandLinePorts();
    void radioLimit_data();
    void radioLimit();
    void readFileNames_data();
    void readFileNames();
    void report();
    void activity_data();
    void activity();

private:
    // Holds a.QTX, b.QTX, short.QTX and blank.QTX for the whole test; the folder and its files go
    // away when the test object is destroyed.
    QTemporaryDir m_dir;
    // Passed to every CheckFleet call: the folder relative file names are looked up in, and
    // DeviceOf to turn ports into devices.
    FleetCheckOptions m_options;
};

void TestFleetManifest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const std::string dir = m_dir.path().toStdString();
    QVERIFY(WriteDataFile(dir + "/a.QTX", Image(0x11)));
    QVERIFY(WriteDataFile(dir + "/b.QTX", Image(0x22)));
    QFile shortFile(m_dir.filePath("short.QTX"));
    QVERIFY(shortFile.open(QIODevice::WriteOnly));
    // One byte short of the 128 that the refusal message names, to reach the short-file refusal.
    shortFile.write(QByteArray(127, '\x0A'));
    shortFile.close();
    MemoryImage blank;  // divider 0
    QFile blankFile(m_dir.filePath("blank.QTX"));
    QVERIFY(blankFile.open(QIODevice::WriteOnly));
    // A full-length file of zeros gets past the length check, so its divider of 0 is the only
    // thing refused.
    blankFile.write(QByteArray(kImageSize, '\0'));
    blankFile.close();
    // Without this, a relative name such as a.QTX is not found, as the second half of
    // filesLoadedFromTheManifestFolder shows.
    m_options.baseFolder = dir;
    m_options.deviceOf = DeviceOf;
}

void TestFleetManifest::accepted_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("manifest");
    // true parses and checks as a write, false as a read; only a write needs a file for each
    // radio.
    QTest::addColumn<bool>("write");
    QTest::addColumn<QStringList>("rows");

    // With no header, fields are taken as port, file, label, baud in that order, and line numbers
    // start at 1 on the first radio.
    QTest::newRow("no header: port,file[,label][,baud]")
        << QByteArray("1,a.QTX\n/dev/ttyUSB0,b.QTX,roof,9600\n") << true
        << QStringList{"1|a.QTX||0@1", "/dev/ttyUSB0|b.QTX|roof|9600@2"};
    QTest::newRow("header in its own order, ';' as a spreadsheet writes it")
        << QByteArray("Label;File;Port\nlobby;a.QTX;2\n") << true << QStringList{"2|a.QTX|lobby|0@2"};
    QTest::newRow("byte-order mark, CR LF, comments, blank lines, empty trailing fields")
        << QByteArray("\xEF\xBB\xBFport,file,label,baud\r\n# the roof\r\n\r\n3,a.QTX,,\r\n4,b.QTX,,,,\r\n") << true
        << QStringList{"3|a.QTX||0@4", "4|b.QTX||0@5"};
    QTest::newRow("quoted fields keep commas, quotes and blanks")
        << QByteArray("port,file,label\n\"/dev/serial/by-id/usb-a,b\",\"a.QTX\",\" say \"\"hi\"\" \"\n") << true
        << QStringList{"/dev/serial/by-id/usb-a,b|a.QTX| say \"hi\" |0@2"};
    QTest::newRow("tabs") << QByteArray("port\tfile\n5\ta.QTX\n") << true << QStringList{"5|a.QTX||0@2"};
    // Blanks after a closing quote are dropped, unlike text after one, which refused() rejects.
    QTest::newRow("blanks after a closing quote") << QByteArray("\"/dev/ttyUSB0\" ,\"a.QTX\"\t\n") << true
                                                  << QStringList{"/dev/ttyUSB0|a.QTX||0@1"};
    QTest::newRow("a read needs no file column")
        << QByteArray("port,label\n1,lobby\n2,roof\n") << false << QStringList{"1||lobby|0@2", "2||roof|0@3"};
    // A headerless read takes "1" alone as a port with no file; the same line in a write is
    // refused.
    QTest::newRow("a read may leave a file out")
        << QByteArray("1\n2,b.QTX,roof\n") << false << QStringList{"1|||0@1", "2|b.QTX|roof|0@2"};
    // clang-format on
}

void TestFleetManifest::accepted()
{
    QFETCH(QByteArray, manifest);
    QFETCH(bool, write);
    QFETCH(QStringList, rows);
    const FleetAction action = write ? FleetAction::Write : FleetAction::Read;
    // Parsing by itself must raise nothing for these manifests; CheckFleet then adds problems of
    // its own to the same list.
    Fleet fleet = ParseFleetManifest(manifest.toStdString(), action);
    QCOMPARE(Texts(fleet.problems), QStringList());
    QCOMPARE(Rows(fleet), rows);
    // Files named in the manifest other than the test's two are not checked here.
    for (FleetRadio &radio : fleet.radios) {
        if (radio.file != "a.QTX" && radio.file != "b.QTX")
            radio.file.clear();
        if (radio.port.find(',') != std::string::npos)
            radio.port = "/dev/ttyUSB9";
    }
    // After the check every radio with a file must have its image loaded, and one without a file
    // must not.
    CheckFleet(fleet, action, m_options);
    QCOMPARE(Texts(fleet.problems), QStringList());
    for (const FleetRadio &radio : fleet.radios)
        QCOMPARE(radio.hasImage, !radio.file.empty());
}

void TestFleetManifest::refused_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QStringList>("problems");

    // The unknown name is reported on the header and is not counted as a column, so the 3-field
    // row is also refused against the 2 known columns.
    QTest::newRow("unknown column") << QByteArray("port,file,colour\n1,a.QTX,red\n") << true
                                    << QStringList{
                                           "line 1: unknown column 'colour': the columns are port, file, "
                                           "label and baud",
                                           "line 2: 3 fields, but the manifest has 2 columns"};
    QTest::newRow("a column twice") << QByteArray("port,file,port\n") << true
                                    << QStringList{"line 1: column 'port' named twice"};
    QTest::newRow("header without a port")
        << QByteArray("file,label\na.QTX,x\n") << true
        << QStringList{"line 1: the header names no 'port' column", "line 2: no port"};
    QTest::newRow("a write's header without a file") << QByteArray("port,label\n1,x\n") << true
                                                     << QStringList{"line 1: the header names no 'file' column",
                                                                    "line 2: no file: a write needs the data file "
                                                                    "for each radio"};
    // With no header the manifest has 4 columns, so a fifth field is too many.
    QTest::newRow("too many fields") << QByteArray("1,a.QTX,roof,9600,extra\n") << true
                                     << QStringList{"line 1: 5 fields, but the manifest has 4 columns"};
    // Both rows are reported, one message each, rather than stopping at the first bad speed.
    QTest::newRow("a speed that is no line speed")
        << QByteArray("1,a.QTX,,12345\n2,a.QTX,,96OO\n") << true
        << QStringList{
               "line 1: baud '12345' is not a line speed: give 300, 600, 1200, 2400, 4800, 9600, 19200, "
               "38400, 57600 or 115200",
               "line 2: baud '96OO' is not a line speed: give 300, 600, 1200, 2400, 4800, 9600, 19200, "
               "38400, 57600 or 115200"};
    QTest::newRow("no port") << QByteArray(",a.QTX\n") << true << QStringList{"line 1: no port"};
    QTest::newRow("a write without its file")
        << QByteArray("1\n") << true << QStringList{"line 1: no file: a write needs the data file for each radio"};
    QTest::newRow("a quote left open") << QByteArray("1,\"a.QTX\n") << true
                                       << QStringList{"line 1: a quote is not closed"};
    QTest::newRow("text after a closing quote, a quote in a plain field")
        << QByteArray("\"/dev/ttyS0\"x,a.QTX\n2,a.QTX,12\" rack\n3,a.QTX\n") << true
        << QStringList{"line 1: field 1 goes on after its closing quote: quote the whole field, with \"\" for "
                       "each quote in it",
                       "line 2: field 3 has a quote but does not start with one: quote the whole field, with \"\" "
                       "for each quote in it"};
    // With no radio there is no line to blame, so the message carries no line number.
    QTest::newRow("nothing but comments")
        << QByteArray("# site 4\n\n") << true << QStringList{"the manifest names no radio"};

    // Ports are compared by the device DeviceOf returns, and the message repeats the spelling used
    // where the port first appeared.
    QTest::newRow("one port twice under two names")
        << QByteArray("1,a.QTX\n/dev/ttyS0,b.QTX\n") << true
        << QStringList{"line 2: port /dev/ttyS0 is named twice, first on line 1 as 1"};
    QTest::newRow("a port that names no port")
        << QByteArray("COM99,a.QTX\n") << true
        << QStringList{"line 1: 'COM99' names no serial port: give 1 to 8 or a device such as /dev/ttyUSB0"};
    QTest::newRow("a label twice") << QByteArray("1,a.QTX,roof\n2,a.QTX,roof\n") << true
                                   << QStringList{"line 2: label 'roof' is used twice, first on line 1"};
    // Missing, short and zero-divider files each get their own message, and all three are listed
    // together.
    QTest::newRow("missing, short and blank files")
        << QByteArray("1,gone.QTX\n2,short.QTX\n3,blank.QTX\n") << true
        << QStringList{"line 1: gone.QTX: no such file",
                       "line 2: short.QTX: shorter than 128 bytes (127), not a QTX-750 data file",
                       "line 3: blank.QTX: the reference divider (bytes 2 and 3) is 0, the image cannot be used"};
    QTest::newRow("a read: a label that cannot name a file")
        << QByteArray("1,,../roof\n2,,.hidden\n") << false
        << QStringList{"line 1: label '../roof' cannot name a file: no '/', '\\', control characters or leading '.'",
                       "line 2: label '.hidden' cannot name a file: no '/', '\\', control characters or leading '.'"};
    QTest::newRow("a read: two radios into one file")
        << QByteArray("/dev/ttyUSB0\n/dev/ttyUSB1,,ttyusb0\n") << false
        << QStringList{"line 2: would read into ttyusb0.QTX as line 1 does: give each radio its own label"};
    // clang-format on
}

void TestFleetManifest::refused()
{
    QFETCH(QByteArray, manifest);
    QFETCH(bool, write);
    QFETCH(QStringList, problems);
    const FleetAction action = write ? FleetAction::Write : FleetAction::Read;
    Fleet fleet = ParseFleetManifest(manifest.toStdString(), action);
    // The check runs even after parse problems, and adds its own to the same list.
    CheckFleet(fleet, action, m_options);
    QVERIFY(!fleet.ok());
    QCOMPARE(Texts(fleet.problems), problems);
}

void TestFleetManifest::everyProblemAtOnce()
{
    // One pass names every problem, so a manifest is mended in one go.
    Fleet fleet = ParseFleetManifest("1,a.QTX\n1,b.QTX\n2,gone.QTX\n3,a.QTX,,7\n", FleetAction::Write);
    CheckFleet(fleet, FleetAction::Write, m_options);
    QCOMPARE(fleet.problems.size(), size_t(3));
    QVERIFY(Texts(fleet.problems).at(0).startsWith("line 4: baud '7'"));
    QVERIFY(Texts(fleet.problems).at(1).startsWith("line 2: port 1 is named twice, first on line 1"));
    QVERIFY(Texts(fleet.problems).at(2).startsWith("line 3: gone.QTX: "));
}

void TestFleetManifest::filesLoadedFromTheManifestFolder()
{
    Fleet fleet = ParseFleetManifest("1,a.QTX\n2,b.QTX\n3,a.QTX\n", FleetAction::Write);
    CheckFleet(fleet, FleetAction::Write, m_options);
    QVERIFY(fleet.ok());
    QCOMPARE(fleet.radios.at(0).image, Image(0x11));
    QCOMPARE(fleet.radios.at(1).image, Image(0x22));
    QCOMPARE(fleet.radios.at(2).image, Image(0x11));
    // path is the base folder joined with the file name from the manifest.
    QCOMPARE(fleet.radios.at(1).path, m_dir.filePath("b.QTX").toStdString());

    // Without a folder of its own, a relative name is taken as it is: here, from nowhere useful.
    FleetCheckOptions asTyped;
    asTyped.deviceOf = DeviceOf;
    Fleet elsewhere = ParseFleetManifest("1,a.QTX\n", FleetAction::Write);
    CheckFleet(elsewhere, FleetAction::Write, asTyped);
    QVERIFY(!elsewhere.ok());
}

void TestFleetManifest::commandLinePorts()
{
    // The same file path serves every port; a duplicate is reported under "--port" and "the
    // command line" instead of a manifest line.
    Fleet fleet = FleetOfPorts({"1", "2", "/dev/ttyS1"}, m_dir.filePath("a.QTX").toStdString());
    CheckFleet(fleet, FleetAction::Write, m_options);
    QCOMPARE(Texts(fleet.problems),
             QStringList{"--port /dev/ttyS1: port /dev/ttyS1 is named twice, first on the command line as 2"});
    // The refusal does not stop the file from loading: radio 0 still holds a.QTX's image.
    QCOMPARE(fleet.radios.at(0).image, Image(0x11));

    // An empty port list is refused when the fleet is built, with no check needed.
    Fleet none = FleetOfPorts({}, "a.QTX");
    QCOMPARE(Texts(none.problems), QStringList{"no radio: give --port once for each radio"});
}

void TestFleetManifest::radioLimit_data()
{
    QTest::addColumn<bool>("manifest");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("problems");

    // The expected text names 256 literally while the counts come from kFleetRadioLimit.
    const int limit = int(kFleetRadioLimit);
    const QString over =
        QString(" %1 radios, but a fleet takes at most 256: split them into several runs").arg(limit + 1);
    QTest::newRow("a manifest at the limit") << true << limit << QStringList();
    QTest::newRow("a manifest one above it") << true << limit + 1 << QStringList{"the manifest names" + over};
    QTest::newRow("ports at the limit") << false << limit << QStringList();
    QTest::newRow("ports one above it") << false << limit + 1 << QStringList{"the command line names" + over};
}

void TestFleetManifest::radioLimit()
{
    // Distinct good ports and one good file: the count is the only problem.
    QFETCH(bool, manifest);
    QFETCH(int, count);
    QFETCH(QStringList, problems);
    std::vector<std::string> ports;
    std::string text = "port,file\n";
    for (int i = 0; i < count; ++i) {
        // /dev/ttyQ names pass through DeviceOf unchanged and are all distinct, so no
        // duplicate-port problem arises.
        ports.push_back("/dev/ttyQ" + std::to_string(i));
        text += ports.back() + ",a.QTX\n";
    }
    // The same count is tried both ways, since the message differs in naming the manifest or the
    // command line.
    Fleet fleet = manifest ? ParseFleetManifest(text, FleetAction::Write)
                           : FleetOfPorts(ports, m_dir.filePath("a.QTX").toStdString());
    CheckFleet(fleet, FleetAction::Write, m_options);
    QCOMPARE(Texts(fleet.problems), problems);
    // A refused fleet keeps no radio to run.
    QCOMPARE(int(fleet.radios.size()), problems.isEmpty() ? count : 0);
}

void TestFleetManifest::readFileNames_data()
{
    // clang-format off
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("file");
    // A label, when set, names the file whatever the port is.
    QTest::newRow("a label names the file") << "/dev/ttyUSB0"
                                            << "lobby"
                                            << "lobby.QTX";
    QTest::newRow("a device without a label") << "/dev/ttyUSB0"
                                              << ""
                                              << "ttyUSB0.QTX";
    // /dev/ is dropped and each remaining '/' becomes '-'.
    QTest::newRow("a device in a sub-folder") << "/dev/serial/by-id/usb-x"
                                              << ""
                                              << "serial-by-id-usb-x.QTX";
    // A numbered port is used as given, without mapping it to its device.
    QTest::newRow("a numbered port") << "3"
                                     << ""
                                     << "3.QTX";
    // clang-format on
}

void TestFleetManifest::readFileNames()
{
    QFETCH(QString, port);
    QFETCH(QString, label);
    QFETCH(QString, file);
    FleetRadio radio;
    radio.port = port.toStdString();
    radio.label = label.toStdString();
    // Only port and label are set; the radio's file field plays no part in the name.
    QCOMPARE(QString::fromStdString(FleetFileName(radio)), file);
}

void TestFleetManifest::report()
{
    std::vector<FleetRadio> radios(3);
    radios[0].port = "/dev/ttyUSB0";
    radios[0].label = "lobby";
    radios[0].file = "site.QTX";
    radios[1].port = "/dev/ttyUSB1";
    radios[1].file = "site.QTX";
    radios[2].port = "3";
    radios[2].label = "roof";
    radios[2].file = "roof.QTX";
    std::vector<FleetStatus> statuses(3);
    statuses[0].result = FleetResult::Ok;
    statuses[0].verifiedBytes = 128;
    // Seconds print with one decimal: 12.04 as 12.0 and 0.55 as 0.6.
    statuses[0].seconds = 12.04;
    statuses[0].backup = "/b/1.QTX";
    statuses[1].result = FleetResult::Failed;
    statuses[1].cause = "QTX-750 Not Responding! The radio did not acknowledge the write command, nothing was sent.";
    statuses[1].seconds = 0.55;
    statuses[2].result = FleetResult::Stopped;
    statuses[2].cause = "stopped after block 3 of 8";
    statuses[2].seconds = 2.2;

    // Each column is as wide as its widest entry plus two blanks (PORT takes 14 for /dev/ttyUSB0);
    // a missing label shows as "-", VERIFIED as count/128 with 0 for radios that never verified,
    // and CAUSE is last and unpadded.
    QCOMPARE(QString::fromStdString(FleetTable(radios, statuses, FleetAction::Write)),
             QString("PORT          LABEL  FILE      RESULT   VERIFIED  SECONDS  CAUSE\n"
                     "/dev/ttyUSB0  lobby  site.QTX  ok       128/128   12.0\n"
                     "/dev/ttyUSB1  -      site.QTX  FAILED   0/128     0.6      QTX-750 Not Responding! The radio did "
                     "not acknowledge the write command, nothing was sent.\n"
                     "3             roof   roof.QTX  stopped  0/128     2.2      stopped after block 3 of 8\n"));
    // In the CSV a missing label stays empty, a cause with commas is quoted, and the backup closes
    // each row, empty where there is none.
    QCOMPARE(QString::fromStdString(FleetCsv(radios, statuses, FleetAction::Write)),
             QString("port,label,file,result,verified_bytes,seconds,cause,backup\n"
                     "/dev/ttyUSB0,lobby,site.QTX,ok,128,12.0,,/b/1.QTX\n"
                     "/dev/ttyUSB1,,site.QTX,FAILED,0,0.6,\"QTX-750 Not Responding! The radio did not acknowledge "
                     "the write command, nothing was sent.\",\n"
                     "3,roof,roof.QTX,stopped,0,2.2,stopped after block 3 of 8,\n"));
    // Each result is counted once: Ok as "written and verified", Failed as "failed", Stopped as
    // "stopped".
    QCOMPARE(QString::fromStdString(FleetSummary(statuses, FleetAction::Write)),
             QString("1 of 3 radios written and verified; 1 failed; 1 stopped."));
    // Progress lines pad the port and label, right-align the seconds, and join the result and
    // cause with ": ".
    QCOMPARE(QString::fromStdString(FleetProgressLines(radios, statuses).at(2)),
             QString("3             roof     2.2 s  stopped: stopped after block 3 of 8"));
    QVERIFY(!FleetSucceeded(statuses));
    // Once the failed and stopped radios are marked Ok, the run counts as succeeded.
    statuses[1].result = statuses[2].result = FleetResult::Ok;
    QVERIFY(FleetSucceeded(statuses));

    // A read names the file each image went to.
    QCOMPARE(FleetReportFile(radios[1], FleetAction::Read), std::string("ttyUSB1.QTX"));
}

void TestFleetManifest::activity_data()
{
    // clang-format off
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("text");
    QTest::newRow("waiting") << int(FleetPhase::Waiting) << 0 << "waiting";
    QTest::newRow("opening") << int(FleetPhase::Opening) << 0 << "opening the port";
    // In the Writing phase, progress 0 means only the command has gone out; from 1 on it counts
    // blocks out of 8.
    QTest::newRow("handshake") << int(FleetPhase::Writing) << 0 << "writing: command sent";
    QTest::newRow("block 3") << int(FleetPhase::Writing) << 3 << "writing block 3/8";
    // Verifying and reading count bytes out of 128 rather than blocks.
    QTest::newRow("verifying") << int(FleetPhase::Verifying) << 40 << "verifying byte 40/128";
    QTest::newRow("reading") << int(FleetPhase::Reading) << 128 << "reading byte 128/128";
    // clang-format on
}

void TestFleetManifest::activity()
{
    QFETCH(int, phase);
    QFETCH(int, progress);
    QFETCH(QString, text);
    FleetStatus status;
    // The phase is carried as an int in the test data and cast back here.
    status.phase = FleetPhase(phase);
    status.progress = progress;
    QCOMPARE(QString::fromStdString(FleetActivity(status)), text);
}

QTEST_GUILESS_MAIN(TestFleetManifest)
#include "tst_fleet_manifest.moc"
