#pragma once

#include "link/port_diagnosis.h"
#include "transfer/serial_link.h"

#include <QString>

namespace qtx {

// A serial line a radio session can open and close itself: the real port, or
// the scripted test radio on its virtual clock. A session opens the line again
// when it has closed (the device went away, or never opened), so every front
// end recovers from a cable pulled out and plugged back in the same way.
class RadioLine : public SerialLink
{
public:
    // Opens the port named by `portSetting` at `baud`, closing it first when it
    // is open. On failure the line stays closed and openFailure() says why; the
    // port and speed are remembered either way.
    virtual bool open(const QString &portSetting, int baud) = 0;
    virtual void close() = 0;
    // False as soon as the device has gone away, even before the line is closed.
    virtual bool isOpen() const = 0;
    // The port and speed last tried; empty and 0 before the first open().
    virtual QString portSetting() const = 0;
    virtual int baudRate() const = 0;
    // Why the last open() failed.
    virtual const OpenFailure &openFailure() const = 0;
    // The device the line is open on; empty while it is closed.
    virtual QString device() const = 0;
    // Milliseconds on the clock that wait() moves, from an arbitrary start: the
    // cable check times the radio's answers by it.
    virtual double clockMs() const = 0;
};

// Puts the programmer's line down for as long as it lives, for work that opens
// the port itself (the cable check, a fleet run on the same port: a port is
// held by one line at a time), and opens it again afterwards at the port and
// speed it had; a line that was closed stays closed.
class LineSetAside
{
public:
    explicit LineSetAside(RadioLine &line)
        : m_line(line)
        , m_wasOpen(line.isOpen())
        , m_port(line.portSetting())
        , m_baud(line.baudRate())
    {
        m_line.close();
    }
    ~LineSetAside()
    {
        m_line.close();
        if (m_wasOpen)
            m_line.open(m_port, m_baud);
    }
    LineSetAside(const LineSetAside &) = delete;
    LineSetAside &operator=(const LineSetAside &) = delete;

private:
    RadioLine &m_line;
    bool m_wasOpen;
    QString m_port;
    int m_baud;
};

}  // namespace qtx
