// The remote-support launcher: the password cases and starting the program.
#include "app/app_state.h"
#include "app/dialog_service.h"
#include "app/workspace.h"
#include "help/support_launcher.h"
#include "settings/settings.h"

#include <QCryptographicHash>
#include <QMainWindow>
#include <QMdiArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;

namespace {

// Stores the record of `password` as whoever changes it would: the salt and
// SHA-256 of the salt bytes followed by the password, both in hex.
void StorePassword(const QString &password, const QByteArray &salt)
{
    // The record is SHA-256 over the raw salt bytes followed by the password's UTF-8 bytes. The
    // checks below accept a password stored this way, so the launcher must hash in the same order.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(password.toUtf8());
    Settings settings;
    // Both values are stored as lowercase hex text. sync() writes the record out before the checks
    // that follow read it.
    settings.setSupportPassword(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.result().toHex()));
    settings.sync();
}

}  // namespace

// Each test runs LaunchSupport with a scripted dialog service. The service supplies what the user
// "types" and records every dialog shown, in order.
class TestSupport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Every row is a near miss that must be refused: wrong case, a blank on either side, empty, a
    // cancelled input (no value) and a prefix. So the comparison must be exact, with no trimming
    // or case folding.
    void refused_data();
    void refused();
    void rightPasswordWithoutProgramSaysNothing();
    void rightPasswordStartsProgram();
    void passwordFromSettings();
    void shippedPasswordNotInClear();

private:
    QTemporaryDir m_settingsDir;
    QTemporaryDir m_programDir;
    AppState m_state;
    ScriptedDialogService m_dialogs;
    std::unique_ptr<QMainWindow> m_main;
    Workspace *m_workspace = nullptr;  // owned by the main window
};

void TestSupport::initTestCase()
{
    // Never the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    // Both formats are redirected, so whichever one Settings uses lands in the temporary
    // directory.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
}

void TestSupport::init()
{
    // No stored record: the shipped password holds.
    Settings().setSupportPassword(QString(), QString());
    // A fresh service per test, so its scripted inputs and its list of shown dialogs start empty.
    m_dialogs = ScriptedDialogService();
    m_state.programDir = m_programDir.path();
    // Replacing the window deletes the previous test's window, and with it the Workspace it owns.
    m_main = std::make_unique<QMainWindow>();
    auto *area = new QMdiArea;
    m_main->setCentralWidget(area);
    m_workspace = new Workspace(area, m_main.get());
}

void TestSupport::refused_data()
{
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::newRow("capitals") << std::optional<QString>("KIWI");
    QTest::newRow("trailing blank") << std::optional<QString>("kiwi ");
    QTest::newRow("leading blank") << std::optional<QString>(" kiwi");
    QTest::newRow("empty") << std::optional<QString>("");
    QTest::newRow("cancel") << std::optional<QString>();
    QTest::newRow("prefix") << std::optional<QString>("kiw");
}

void TestSupport::refused()
{
    QFETCH(std::optional<QString>, typed);
    // A support program that would leave a mark if it were started.
    QDir(m_programDir.path()).mkpath("farlink");
    const QString mark = m_programDir.filePath("started");
    QFile script(SupportProgramPath(m_programDir.path()));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // If the script ever runs, it creates the mark file. The quotes keep a path with spaces whole.
    script.write("#!/bin/sh\ntouch '" + mark.toLocal8Bit() + "'\n");
    script.close();
    // The script is owner-executable, so a wrong acceptance really would start it.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_dialogs.inputs = {typed};
    AppContext ctx{m_state, m_dialogs, *m_workspace};
    LaunchSupport(ctx, m_main.get());

    // Exactly two dialogs, the masked input and the refusal, so no other message was shown.
    QCOMPARE(m_dialogs.shown.size(), size_t(2));
    const auto &input = m_dialogs.shown[0];
    QCOMPARE(input.kind, ScriptedDialogService::Shown::Input);
    QCOMPARE(input.text, QStringLiteral("Enter Password"));
    QCOMPARE(input.title, QStringLiteral("Password Required"));
    QVERIFY(input.masked);
    const auto &box = m_dialogs.shown[1];
    QCOMPARE(box.text, QStringLiteral("Wrong password. Please call technical support for assistance."));
    QCOMPARE(box.title, QStringLiteral("QTX750"));
    QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(box.icon, DialogService::Icon::None);
    // A program started despite the refusal gets time to leave its mark before the check.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(mark));
    // The script is removed because the next test relies on there being no support program.
    QFile::remove(script.fileName());
}

void TestSupport::rightPasswordWithoutProgramSaysNothing()
{
    m_dialogs.inputs = {QStringLiteral("kiwi")};
    AppContext ctx{m_state, m_dialogs, *m_workspace};
    LaunchSupport(ctx, m_main.get());
    // Only the input dialog appears: with the right password but no program, nothing further is
    // shown.
    QCOMPARE(m_dialogs.shown.size(), size_t(1));
    QCOMPARE(m_dialogs.shown[0].kind, ScriptedDialogService::Shown::Input);
}

void TestSupport::rightPasswordStartsProgram()
{
#ifdef Q_OS_UNIX
    QDir(m_programDir.path()).mkpath("farlink");
    const QString mark = m_programDir.filePath("started");
    // A mark left by an earlier run would make the check below pass without this launch.
    QFile::remove(mark);
    QFile script(SupportProgramPath(m_programDir.path()));
    QCOMPARE(script.fileName(), m_programDir.filePath("farlink/farlink"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch '" + mark.toLocal8Bit() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_dialogs.inputs = {QStringLiteral("kiwi")};
    AppContext ctx{m_state, m_dialogs, *m_workspace};
    LaunchSupport(ctx, m_main.get());
    QCOMPARE(m_dialogs.shown.size(), size_t(1));
    // The program may start only after LaunchSupport returns, so the mark is polled for, for up to
    // 5000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 5000);
    QFile::remove(script.fileName());
#else
    QSKIP("the stand-in support program is a shell script");
#endif
}

void TestSupport::passwordFromSettings()
{
    // init() cleared the stored record, so the shipped password holds here.
    QVERIFY(SupportPasswordAccepted(QStringLiteral("kiwi")));

    StorePassword(QStringLiteral("Orange7"), QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    QVERIFY(SupportPasswordAccepted(QStringLiteral("Orange7")));
    // A stored record replaces the shipped password, and the match is case-sensitive.
    QVERIFY(!SupportPasswordAccepted(QStringLiteral("orange7")));
    QVERIFY(!SupportPasswordAccepted(QStringLiteral("kiwi")));

    // The salt counts: the same password under another salt holds as well, and
    // a hash taken without the salt does not.
    StorePassword(QStringLiteral("Orange7"), QByteArray::fromHex("ffeeddccbbaa99887766554433221100"));
    QVERIFY(SupportPasswordAccepted(QStringLiteral("Orange7")));
    // This hash leaves out the salt, so it must not match even though the salt field is set.
    Settings().setSupportPassword(QStringLiteral("ffeeddccbbaa99887766554433221100"),
                                  QString::fromLatin1(QCryptographicHash::hash("Orange7", QCryptographicHash::Sha256).toHex()));
    QVERIFY(!SupportPasswordAccepted(QStringLiteral("Orange7")));
}

void TestSupport::shippedPasswordNotInClear()
{
    // The build supplies the launcher source's path. The test reads the file and looks for the
    // shipped password as a quoted literal.
    QFile source(QStringLiteral(QTX_SUPPORT_SOURCE));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QVERIFY(!source.readAll().contains("\"kiwi\""));
}

// The moc include is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestSupport)
#include "tst_support.moc"
