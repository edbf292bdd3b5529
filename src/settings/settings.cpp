/*
 * Wraps a QSettings store with typed getters and setters, each reading or writing one fixed key
 * with its own default. The default constructor uses the native store under identity() for both
 * organisation and application, and the other constructor uses an ini file. Writes go straight to
 * QSettings, and sync() flushes them.
 */
#include "settings/settings.h"

#include <QSettings>

namespace qtx {

namespace {

const QString kPortKey = QStringLiteral("ComPort/Port");
const QString kBaudRateKey = QStringLiteral("ComPort/BaudRate");
const QString kSaltKey = QStringLiteral("Support/PasswordSalt");
const QString kHashKey = QStringLiteral("Support/PasswordHash");
const QString kLastFolderKey = QStringLiteral("Files/LastFolder");
const QString kMainGeometryKey = QStringLiteral("MainWindow/Geometry");
const QString kDefaultPort = QStringLiteral("1");

}  // namespace

Settings::Settings() : m_store(std::make_unique<QSettings>(identity(), identity())) {}

Settings::Settings(const QString &iniFile) : m_store(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

Settings::~Settings() = default;

const QString &Settings::identity()
{
    // A function-local static, built on first call, so the name is ready even when it is used
    // during other static initialisation.
    static const QString name = QStringLiteral("QTX750");
    return name;
}

QString Settings::port() const
{
    // Any stored string is returned as it is; only an absent key gives "1".
    return m_store->value(kPortKey, kDefaultPort).toString();
}

void Settings::setPort(const QString &port)
{
    m_store->setValue(kPortKey, port);
}

int Settings::baudRate() const
{
    bool ok = false;
    const int baud = m_store->value(kBaudRateKey, kDefaultBaudRate).toInt(&ok);
    // A stored value that is not a number, or is zero or negative, falls back to kDefaultBaudRate:
    // "abc" gives 9600, and so does "-1".
    return ok && baud > 0 ? baud : kDefaultBaudRate;
}

void Settings::setBaudRate(int baud)
{
    m_store->setValue(kBaudRateKey, baud);
}

QString Settings::supportPasswordSalt() const
{
    return m_store->value(kSaltKey).toString();
}

QString Settings::supportPasswordHash() const
{
    return m_store->value(kHashKey).toString();
}

void Settings::setSupportPassword(const QString &saltHex, const QString &hashHex)
{
    m_store->setValue(kSaltKey, saltHex);
    m_store->setValue(kHashKey, hashHex);
}

QString Settings::lastFolder() const
{
    return m_store->value(kLastFolderKey).toString();
}

void Settings::setLastFolder(const QString &folder)
{
    m_store->setValue(kLastFolderKey, folder);
}

QByteArray Settings::mainWindowGeometry() const
{
    return m_store->value(kMainGeometryKey).toByteArray();
}

void Settings::setMainWindowGeometry(const QByteArray &geometry)
{
    m_store->setValue(kMainGeometryKey, geometry);
}

void Settings::sync()
{
    m_store->sync();
}

}  // namespace qtx
