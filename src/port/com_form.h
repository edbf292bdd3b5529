#pragma once

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace qtx {

struct AppContext;
class RadioLine;

// frmCom: picks the serial port. OK stores the choice first, then reopens the
// main window's port on it at 9600 baud; a port that fails keeps the window open.
class ComForm : public QWidget
{
    Q_OBJECT
public:
    ComForm(AppContext &ctx, RadioLine &link, QWidget *parent = nullptr);

    QComboBox *portBox() const { return m_port; }

protected:
    // Enter presses OK (or the focused button), Escape presses Cancel.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void accept();
    void cancel();

    AppContext &m_ctx;
    RadioLine &m_link;
    QGroupBox *m_frame;
    QLabel *m_label;
    QComboBox *m_port;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

// Shows the port window on the main window's line, or brings it forward. Returns it.
QWidget *ShowComPort(AppContext &ctx, RadioLine &link);

}  // namespace qtx
