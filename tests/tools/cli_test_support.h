// Helpers for the tests that run qtx750-cli as a separate program: start it,
// collect what it says, and read or write the files it works on.
#pragma once

#include "image/memory_image.h"
#include "support/image_bytes.h"

#include <QtTest>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace qtx::clitest {

// What one run of qtx750-cli left behind; status stays -1 if it did not end normally.
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs qtx750-cli from the build's bin folder with `args` and waits for it,
// in the test's environment or in `env`.
inline Run RunCli(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-cli", args);
    Run run;
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The 128 bytes of a freshly initialised image.
inline QByteArray DefaultBytes()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    return qtx::test::ImageBytes(image);
}

// The whole file, or "(missing)" when it cannot be opened.
inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Writes `bytes` as the whole file; fails the running test if it cannot be opened.
inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Upper-case hex with a space between bytes, so a failing compare shows where.
inline QByteArray Hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toUpper();
}

}  // namespace qtx::clitest
