// qtx750-cli probe against qtx750-radiosim in real time: a radio behind an
// echoing cable is found fine, its image kept, and the radio never hears
// anything but the read command. Every other case of a radio and its cable is
// tested on the virtual clock: the tool's words in tst_cli_transfer, the
// verdict logic in tests/transfer/tst_probe.
#include "image/data_file.h"

#include "cli_test_support.h"
#include "support/serial_test_support.h"

#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace qtx;
using namespace qtx::clitest;
using qtx::test::RadioSimProcess;

namespace {

MemoryImage CountingImage()
{
    MemoryImage image;
    for (int i = 0; i < kImageSize; ++i)
        image.set(i, uint8_t(i + 1));
    return image;
}

// "1. port   ok       /dev/pts/3 opens" -> "port ok"
QStringList Verdicts(const QByteArray &out)
{
    static const QRegularExpression step(R"(^\d\. (\w+) +(ok|FAIL|echo|no echo|twice|garbled|late|slow|blank) +)");
    QStringList verdicts;
    for (const QByteArray &line : out.split('\n')) {
        const QRegularExpressionMatch match = step.match(QString::fromUtf8(line));
        if (match.hasMatch())
            verdicts << match.captured(1) + " " + match.captured(2);
    }
    return verdicts;
}

const char kFine[] = "none: the radio answers at 9600 baud, as BaudRate is set, and sends its image in time";

}  // namespace

class TestCliProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void radioFine();

private:
    Run runProbe(const QStringList &args);

    QTemporaryDir m_dir;
    QString m_imageFile;
};

void TestCliProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_imageFile = m_dir.filePath("radio.qtx");
    QVERIFY(WriteDataFile(m_imageFile.toStdString(), CountingImage()));
}

Run TestCliProbe::runProbe(const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", m_dir.path());
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli", QStringList{"probe"} + args);
    Run run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void TestCliProbe::radioFine()
{
    const QString log = m_dir.filePath("heard.log");
    const QString kept = m_dir.filePath("kept.qtx");
    RadioSimProcess sim({"--echo", "--image", m_imageFile, "--log", log});
    QVERIFY(!sim.device().isEmpty());

    const Run run = runProbe({"--port", sim.device(), "-o", kept});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith("Probing " + sim.device().toUtf8()
                                + ": only the read command is sent, nothing is written to the radio.\n"),
             run.out.constData());
    QCOMPARE(Verdicts(run.out), (QStringList{"port ok", "cable echo", "radio ok", "image ok", "write ok"}));
    const QString ending = QString("Advice: ") + kFine + "\nThe image is kept in " + kept + ".\n";
    QVERIFY2(run.out.endsWith(ending.toUtf8()), run.out.constData());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(ReadFile(kept), ReadFile(m_imageFile));

    // The radio heard the read command once, and nothing else.
    QVERIFY(sim.stopsCleanly());
    QFile heard(log);
    QVERIFY(heard.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(heard.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("0x17 "), qPrintable(lines.first()));
}

QTEST_GUILESS_MAIN(TestCliProbe)
#include "tst_cli_probe.moc"
