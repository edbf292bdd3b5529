/*
 * Checks the Settings wrapper against the QSettings store it writes: built-in defaults on an empty
 * store, values read back under the fixed "QTX750" organization and application, a fallback to the
 * default baud rate for unusable stored values, and the separation between a Settings opened on an
 * ini path and the default store. initTestCase redirects the user-scope paths into a temporary
 * folder before any test runs, so every write and clear() here touches only that folder. Tests
 * that expect defaults clear the default store first.
 */
#include "settings/settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaultsWhenNothingIsStored();
    void valuesPersistUnderTheProgramsName();
    void unreadableBaudRateFallsBackToDefault();
    void isolatedStoreLeavesTheUsersAlone();
    void placesAreRememberedInAnIsolatedStore();

private:
    QTemporaryDir m_home;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before any store is opened, so every write and clear() below lands in the temporary
    // folder rather than the user's real settings; both formats are redirected.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
}

void TestSettings::defaultsWhenNothingIsStored()
{
    // Removes whatever an earlier test left under the program's identity, so each getter below
    // reports its built-in default.
    QSettings(Settings::identity(), Settings::identity()).clear();
    const Settings settings;
    QCOMPARE(settings.port(), QStringLiteral("1"));
    QCOMPARE(settings.baudRate(), 9600);
    QVERIFY(settings.supportPasswordSalt().isEmpty());
    QVERIFY(settings.supportPasswordHash().isEmpty());
    QVERIFY(settings.lastFolder().isEmpty());
    QVERIFY(settings.mainWindowGeometry().isEmpty());
}

void TestSettings::valuesPersistUnderTheProgramsName()
{
    {
        // Scoped so this object is gone before the raw reader and the second Settings look at the
        // same store.
        Settings settings;
        settings.setPort(QStringLiteral("/dev/ttyUSB0"));
        settings.setBaudRate(300);
        settings.setSupportPassword(QStringLiteral("00ff"), QStringLiteral("abcd"));
    }
    // The keys the program has always used, so a stored port survives an update.
    QSettings raw(QStringLiteral("QTX750"), QStringLiteral("QTX750"));
    QCOMPARE(raw.value("ComPort/Port").toString(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(raw.value("ComPort/BaudRate").toInt(), 300);
    QCOMPARE(raw.value("Support/PasswordSalt").toString(), QStringLiteral("00ff"));
    QCOMPARE(raw.value("Support/PasswordHash").toString(), QStringLiteral("abcd"));

    const Settings again;
    QCOMPARE(again.port(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(again.baudRate(), 300);
    // Removes the keys written here, so later tests start from an empty default store.
    raw.clear();
}

void TestSettings::unreadableBaudRateFallsBackToDefault()
{
    QSettings raw(Settings::identity(), Settings::identity());
    // A non-number, zero and a negative value must each yield kDefaultBaudRate, not 0 or -300.
    for (const QVariant &stored : {QVariant(QStringLiteral("fast")), QVariant(0), QVariant(-300)}) {
        raw.setValue("ComPort/BaudRate", stored);
        // Writes the value out before a fresh Settings reads it.
        raw.sync();
        QCOMPARE(Settings().baudRate(), Settings::kDefaultBaudRate);
    }
    raw.clear();
}

void TestSettings::isolatedStoreLeavesTheUsersAlone()
{
    QSettings(Settings::identity(), Settings::identity()).clear();
    const QString ini = m_home.filePath(QStringLiteral("isolated.ini"));
    {
        Settings isolated(ini);
        isolated.setPort(QStringLiteral("3"));
        isolated.sync();
    }
    QCOMPARE(Settings(ini).port(), QStringLiteral("3"));
    // The default store was cleared at the start, so "1" here shows the isolated write never
    // reached it.
    QCOMPARE(Settings().port(), QStringLiteral("1"));
}

void TestSettings::placesAreRememberedInAnIsolatedStore()
{
    QSettings(Settings::identity(), Settings::identity()).clear();
    const QString ini = m_home.filePath(QStringLiteral("places.ini"));
    // Geometry is binary: every byte value must come back as it went in.
    QByteArray geometry;
    for (int i = 0; i < 256; ++i)
        geometry.append(static_cast<char>(i));
    const QString folder = m_home.filePath(QStringLiteral("radios/site 7"));
    {
        Settings isolated(ini);
        isolated.setLastFolder(folder);
        isolated.setMainWindowGeometry(geometry);
        isolated.sync();
    }
    const Settings again(ini);
    QCOMPARE(again.lastFolder(), folder);
    QCOMPARE(again.mainWindowGeometry(), geometry);
    // The user's own store saw none of it.
    QVERIFY(Settings().lastFolder().isEmpty());
    QVERIFY(Settings().mainWindowGeometry().isEmpty());
}

// Runs without a QApplication, since nothing here is a widget.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
