#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSettings;

namespace qtx {

// The program's stored choices, typed. The default instance is the user's own
// store (organisation and application "QTX750"); a test opens an isolated one
// on an ini file of its own so it never touches the user's.
class Settings
{
public:
    Settings();
    explicit Settings(const QString &iniFile);
    ~Settings();
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // The name under which everything is stored.
    static const QString &identity();

    // The programming port: "1".."8" or a device path; "1" when nothing is stored.
    QString port() const;
    void setPort(const QString &port);

    // The line speed used when the program opens the stored port at start-up.
    static constexpr int kDefaultBaudRate = 9600;
    int baudRate() const;
    void setBaudRate(int baud);

    // The remote support password record (salt and hash, hex); empty when none is stored.
    QString supportPasswordSalt() const;
    QString supportPasswordHash() const;
    void setSupportPassword(const QString &saltHex, const QString &hashHex);

    // The folder the Open and Save dialogs last ended in; empty when none is stored.
    QString lastFolder() const;
    void setLastFolder(const QString &folder);

    // The main window's size, position and state (QWidget::saveGeometry); empty when none is stored.
    QByteArray mainWindowGeometry() const;
    void setMainWindowGeometry(const QByteArray &geometry);

    void sync();

private:
    std::unique_ptr<QSettings> m_store;
};

}  // namespace qtx
