#pragma once

#include "transfer/probe.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace qtx {

struct AppContext;
class RadioLine;

// Called when a check starts and again when it ends.
using CheckBusyChanged = std::function<void()>;

// Transfer > Check Cable...: the cable check of `qtx750-cli probe` on the
// programmer's own port. The check takes the port from the programmer (it
// closes it and opens it itself at each speed it tries) and leaves it as it
// found it: open at the port and speed it had, or closed. It sends only the
// read command. Each step shows as a row as soon as it is made, in the tool's
// words, and the advice follows at the end.
class CheckCableForm : public QWidget
{
    Q_OBJECT
public:
    // `busyChanged` is called when a check starts and when it ends
    // (AppState::cableCheckBusy tells which), so the main window can lock
    // Send and Receive meanwhile.
    CheckCableForm(AppContext &ctx, RadioLine &line, CheckBusyChanged busyChanged = {}, QWidget *parent = nullptr);

    QTableWidget *findings() const { return m_findings; }
    QLabel *advice() const { return m_advice; }
    // The last check's report; nothing before the first.
    const std::optional<ProbeReport> &report() const { return m_report; }
    bool running() const { return m_running; }

    // Start is refused while a transfer runs; the main window calls this when
    // one starts or ends.
    void updateButtons();

    // Start: runs the check to its end (or to the end of the step a Stop
    // came in).
    void start();
    // Stop: the check ends once the step it is in is done.
    void stop();
    // Keep This Image: what the check read, saved as File > Save saves.
    void keepImage();

protected:
    // Enter presses the focused button or Start, Escape closes, F1 shows this
    // window's help.
    void keyPressEvent(QKeyEvent *event) override;
    // Refused while the check runs: a Stop is asked instead, and the window
    // closes once the check has ended.
    void closeEvent(QCloseEvent *event) override;

private:
    void addFinding(const ProbeFinding &finding);
    void setBusy(bool busy);

    AppContext &m_ctx;
    RadioLine &m_line;
    CheckBusyChanged m_busyChanged;
    std::atomic<bool> m_stopAsked{false};
    bool m_running = false;
    bool m_closeWhenDone = false;
    std::optional<ProbeReport> m_report;

    QLabel *m_portCaption;
    QLabel *m_port;
    QLabel *m_readOnly;
    QTableWidget *m_findings;
    QLabel *m_adviceCaption;
    QLabel *m_advice;
    QLabel *m_kept;
    QPushButton *m_start;
    QPushButton *m_stop;
    QPushButton *m_keep;
    QPushButton *m_close;
};

// Shows the check window on the main window's line, or brings it forward. Returns it.
QWidget *ShowCheckCable(AppContext &ctx, RadioLine &line, const CheckBusyChanged &busyChanged = {});

}  // namespace qtx
