// qtx750 --help and --version where there is no screen: over ssh, in a
// script, in a package's checks. They answer and end without a window system.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutScreen_data();
    void answersWithoutScreen();
};

void TestCommandLine::answersWithoutScreen_data()
{
    // If QTX_BIN_DIR is unset the path becomes "/qtx750", and the executable check in the test
    // fails with that path as its message.
    const QString program = qEnvironmentVariable("QTX_BIN_DIR") + QStringLiteral("/qtx750");
    // The usage text holds, through %1, the same path the program is started by below.
    const QString usage = QStringLiteral(
                              "Usage: %1 [options] [FILE.QTX]\n"
                              "Programmer for the QTX-750 scanning receiver.\n"
                              "\n"
                              "Options:\n"
                              "  -h, --help     Displays help on commandline options.\n"
                              "  --help-all     Displays help including Qt specific options.\n"
                              "  -v, --version  Displays version information.\n"
                              "\n"
                              "Arguments:\n"
                              "  file           A data file to open (FILE.QTX).\n")
                              .arg(program);
    const QString version = QStringLiteral("QTX750 " QTX_VERSION "\n");

    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--help") << program << QStringList{QStringLiteral("--help")} << usage;
    QTest::newRow("-h") << program << QStringList{QStringLiteral("-h")} << usage;
    // A file named before --help still gets the plain usage text and exit code 0.
    QTest::newRow("--help after a file") << program << QStringList{QStringLiteral("A.QTX"), QStringLiteral("--help")}
                                         << usage;
    QTest::newRow("--version") << program << QStringList{QStringLiteral("--version")} << version;
    QTest::newRow("-v") << program << QStringList{QStringLiteral("-v")} << version;
}

void TestCommandLine::answersWithoutScreen()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these three variables removed the child has no display to reach, so each row passes
    // only if help and version answer before any window system is needed.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Ten-second limit: a program stuck waiting for a display fails here instead of hanging the
    // run.
    QVERIFY(process.waitForFinished(10000));
    // Standard error is read once and serves as the failure message for both checks below.
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(process.exitCode() == 0, errors.constData());
    // Output is decoded with the local 8-bit codec and must match exactly, trailing newline
    // included.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()), expected);
}

// The test program itself starts without a window system too.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
