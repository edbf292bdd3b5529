#pragma once

#include "link/serial_devices.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace qtx {

struct AppContext;
class RadioLine;

// frmCom: picks the serial port. OK stores the choice first, then reopens the
// main window's port on it at 9600 baud; a port that fails keeps the window open.
// Below the port box the machine's serial devices are listed as they come and
// go, the stored port marked; choosing one puts its name in the port box.
class ComForm : public QWidget
{
    Q_OBJECT
public:
    // How often the list of devices is asked again while the window is open:
    // a cable plugged in or pulled out shows within about two seconds.
    static constexpr int kRefreshMs = 1500;
    // The list's columns: what tells the devices apart first, the long
    // stable name last.
    enum Column { MarkColumn, DeviceColumn, AccessColumn, DetailsColumn, StableNameColumn, ColumnCount };
    // What each row holds besides its texts: the device, and the name a
    // choice of it puts in the port box.
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kPortNameRole = Qt::UserRole + 1;

    ComForm(AppContext &ctx, RadioLine &link, QWidget *parent = nullptr);

    QComboBox *portBox() const { return m_port; }
    QTreeWidget *deviceList() const { return m_devices; }

public slots:
    // Asks the device source again and shows what changed; the chosen row stays
    // chosen while its device is there.
    void refreshDevices();

protected:
    // Enter presses OK (or the focused button), Escape presses Cancel, F1
    // shows the port window's help.
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void accept();
    void cancel();
    void choose(QTreeWidgetItem *item);

    AppContext &m_ctx;
    RadioLine &m_link;
    QGroupBox *m_frame;
    QLabel *m_label;
    QComboBox *m_port;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QLabel *m_devicesLabel;
    QTreeWidget *m_devices;
    QTimer *m_refresh;
    // What the list shows now, and the stored port it marks.
    QList<SerialDevice> m_shown;
    QString m_markedFor;
    bool m_listed = false;
    // The help topic before F1 here, given back when the window closes.
    QString m_topicBefore;
};

// Shows the port window on the main window's line, or brings it forward. Returns it.
QWidget *ShowComPort(AppContext &ctx, RadioLine &link);

}  // namespace qtx
