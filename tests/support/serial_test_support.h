// Serial ports for tests: a pseudo-terminal that opens like a real port, and
// qtx750-radiosim playing the radio on one of its own.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace qtx::test {

// A pseudo-terminal: the slave side is a serial port a link can open, the
// master side is where a test plays the radio (or nobody listens at all).
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0) {
            m_name = QString::fromLocal8Bit(name);
            // A program the test starts must not inherit either side: holding
            // the master would make it the radio's end of the line.
            ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
            ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        }
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // The port to open; empty if no pseudo-terminal could be had.
    QString name() const { return m_name; }
    // The radio's end.
    int master() const { return m_master; }
    // The test's own descriptor on the port's side.
    int slave() const { return m_slave; }
    // Closes the radio's end, as a cable pulled out: a port open on the slave
    // side hangs up.
    void hangUp()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_name;
};

// qtx750-radiosim from the build's bin folder on its own pseudo-terminal; the
// first line it prints names the device. Stopped when this goes.
class RadioSimProcess
{
public:
    RadioSimProcess() = default;
    // Starts at once; device() stays empty if the simulator did not come up.
    explicit RadioSimProcess(const QStringList &args) { start(args); }
    ~RadioSimProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    RadioSimProcess(const RadioSimProcess &) = delete;
    RadioSimProcess &operator=(const RadioSimProcess &) = delete;

    // Starts the simulator with `args` and waits for its device line.
    bool start(const QStringList &args)
    {
        m_process.setProgram(qEnvironmentVariable("QTX_BIN_DIR") + "/qtx750-radiosim");
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        return !m_device.isEmpty();
    }

    QString device() const { return m_device; }

    // Waits up to `ms` for the next device line, printed when a pulled cable is
    // plugged back in; empty if none came.
    QString nextDevice(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < ms)
            m_process.waitForReadyRead(int(ms - clock.elapsed()));
        return m_process.canReadLine() ? QString::fromLocal8Bit(m_process.readLine()).trimmed() : QString();
    }

    // Ends the simulator at once, as a cable pulled out and a radio switched
    // off: the system closes its end of the pseudo-terminal.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Asks the simulator to end; true if it ended normally with status 0.
    bool stopsCleanly()
    {
        m_process.terminate();
        return m_process.waitForFinished(5000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QString m_device;
};

}  // namespace qtx::test
