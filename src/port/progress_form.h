#pragma once

#include "transfer/radio_protocol.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace qtx {

struct AppContext;

// frmProgressBar: the bar a read or a write moves from 0 to 16. It has no
// buttons; the transfer shows it, moves it and closes it.
class ProgressForm : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressForm(QWidget *parent = nullptr);

    QProgressBar *bar() const { return m_bar; }

private:
    QLabel *m_label1;
    QLabel *m_label2;
    QProgressBar *m_bar;
};

// Shows a transfer's progress in the progress window. The user may close that
// window while the transfer goes on; the bar then simply is not moved. The
// window stays up until close(): a failure is told over it, as the user last
// saw it, and success once it has gone.
class ProgressWindowObserver : public TransferObserver
{
public:
    explicit ProgressWindowObserver(AppContext &ctx) : m_ctx(ctx) {}

    void progressShown() override;
    void progressValue(int value) override;
    // The transfer is done with the bar; the window waits for close().
    void progressClosed() override {}

    // Closes the progress window if it is open.
    void close();

private:
    AppContext &m_ctx;
};

}  // namespace qtx
