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

}  // namespace qtx
