#pragma once

#include "image/memory_image.h"
#include "link/radio_line.h"
#include "radio_model.h"
#include "transfer/radio_protocol.h"
#include "transfer/serial_link.h"

#include <QMetaType>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qtx::test {

// How the radio and its cable behave in one test. Times are virtual milliseconds.
struct RadioScript
{
    int echoCount = 0;                            // copies of each sent byte the cable returns
    int lineLagMs = 0;                            // a slow line: the radio hears a byte, and its echo comes, this late
    std::optional<uint8_t> reply = kAcknowledge;  // answer to a command byte; nothing = silent
    int replyDelayMs = 20;                        // after the command byte
    MemoryImage image;                            // what a read returns
    int imageBytesSent = kImageSize;              // a read: image bytes the radio sends before it stops
    int surplusBytes = 0;                         // a read: bytes after the image
    int doubledByte = -1;                         // a read: this image byte comes twice
    int byteIntervalMs = 5;                       // a read: the radio's pace
    int blocksAcknowledged = kBlockCount;         // a write: blocks the radio acknowledges
    int ackDelayMs = 150;                         // a write: acknowledge after a block's last byte
    uint8_t blockAck = kAcknowledge;              // a write: the block acknowledge byte
    std::vector<uint8_t> strayAfterBlock;         // a write: characters the line adds after each block
    std::vector<uint8_t> staleBytes;              // waiting in the receive buffer before the transfer
    int staleIntervalMs = 0;                      // stale byte k arrives at k times this: still coming
    int failAtSend = -1;                          // the link fails on this send (counted from 0)
    int corruptStoredByte = -1;                   // a write: this byte is stored inverted
    long lostAtMs = -1;                    // the device goes away: from this time every call fails or gives nothing
                                           // until open() plugs it back in
    std::optional<OpenFailure> openFails;  // every open() fails with this cause
    int radioBaud = 0;                     // the radio's own line speed; 0: it follows the speed the port is opened at
};

// A serial link on a virtual clock with the simulator's radio model behind it:
// wait() moves the clock, the radio reacts to each sent byte by scheduling its
// replies, the cable here adds its echoes, strays and stale bytes, and
// take() hands out what has arrived by now. Every call is logged, so a test can
// compare the whole exchange with the one it expects. It starts open, as a
// line a test hands straight to the protocol; close() and open() act as on a
// real port, and an open() after the device went away plugs it back in.
class ScriptedRadio : public RadioLine
{
public:
    explicit ScriptedRadio(const RadioScript &script, QStringList *log = nullptr);

    bool open(const QString &portSetting, int baud) override;
    void close() override;
    bool isOpen() const override { return !lost(); }
    QString portSetting() const override { return m_portSetting; }
    int baudRate() const override { return m_baud; }
    const OpenFailure &openFailure() const override { return m_openFailure; }
    QString device() const override { return isOpen() ? m_portSetting : QString(); }
    double clockMs() const override { return double(m_now); }
    // How many times open() was called, whether it worked or not.
    int opens() const { return m_opens; }

    Result<> send(uint8_t byte) override;
    std::optional<uint8_t> take() override;
    int waiting() override;
    void wait(int ms) override;
    Result<> health() const override;

    struct Sent
    {
        long at;
        uint8_t byte;
    };

    long now() const { return m_now; }
    const std::vector<int> &waits() const { return m_waits; }
    const std::vector<Sent> &sent() const { return m_sent; }
    int takes() const { return m_takes; }
    // The image a complete write stored in the radio, if one did; later reads return it.
    const std::optional<MemoryImage> &stored() const { return m_radio.stored(); }
    // Bytes the radio has put on the line, whether taken yet or not.
    int radioBytesOnLine() const { return m_radioBytes; }
    // Called as the line is handed each byte to send, with the number of bytes
    // sent before it: something that happens at that moment (a Ctrl+C).
    void onSend(std::function<void(int sentBefore)> hook) { m_onSend = std::move(hook); }

private:
    void arrive(long at, uint8_t byte, bool fromRadio = true);
    bool lost() const;
    // What a byte that has arrived looks like on the line at its present speed.
    std::optional<uint8_t> seen(const std::pair<uint8_t, bool> &incoming) const;
    void radioHears(uint8_t byte, long at);

    RadioScript m_script;
    QStringList *m_log;
    long m_now = 0;
    // Equal times keep their order; the flag marks the radio's bytes, which a
    // line at another speed than the radio's sees otherwise or not at all.
    std::multimap<long, std::pair<uint8_t, bool>> m_incoming;
    std::vector<int> m_waits;
    std::vector<Sent> m_sent;
    int m_takes = 0;
    int m_radioBytes = 0;
    std::function<void(int)> m_onSend;

    sim::RadioModel m_radio;

    bool m_open = true;
    bool m_pluggedBackIn = false;
    QString m_portSetting;
    int m_baud = 0;
    int m_opens = 0;
    OpenFailure m_openFailure;
};

// Records what a transfer shows of its progress into the same log.
class LoggingObserver : public TransferObserver
{
public:
    explicit LoggingObserver(QStringList *log) : m_log(log) {}
    void progressShown() override { m_log->append(QStringLiteral("shown")); }
    void progressValue(int value) override { m_log->append(QStringLiteral("value %1").arg(value)); }
    void progressClosed() override { m_log->append(QStringLiteral("closed")); }

private:
    QStringList *m_log;
};

QString Hex(uint8_t byte);

}  // namespace qtx::test

Q_DECLARE_METATYPE(qtx::test::RadioScript)
