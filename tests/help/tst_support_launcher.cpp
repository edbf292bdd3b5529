// The remote-support launcher: the password cases, starting the support
// program, and the shipped password kept out of the program in clear.
#include "help/support_launcher.h"
#include "settings/settings.h"
#include "support/scripted_dialog_service.h"
#include "support/workspace_harness.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;
using qtx::test::ScriptedDialogService;
using qtx::test::WorkspaceHarness;

namespace {

// Stores the record of `password` as whoever changes it would: the salt and
// SHA-256 of the salt bytes followed by the password, both in hex.
void StorePassword(Settings &settings, const QString &password, const QByteArray &salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(password.toUtf8());
    settings.setSupportPassword(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.result().toHex()));
    settings.sync();
}

// A stand-in support program in the program's folder that leaves a mark when
// it runs. Returns the mark's path, empty when the program could not be written.
QString WriteStandInProgram(const QString &programDir)
{
    QDir(programDir).mkpath(QStringLiteral("farlink"));
    const QString mark = QDir(programDir).filePath(QStringLiteral("started"));
    QFile script(SupportProgramPath(programDir));
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write("#!/bin/sh\ntouch '" + mark.toLocal8Bit() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return mark;
}

}  // namespace

class TestSupportLauncher : public QObject
{
    Q_OBJECT

private slots:

    void refused_data();
    void refused();
    void rightPasswordWithoutProgramSaysNothing();
    void rightPasswordStartsProgram();
    void passwordFromSettings();
    void shippedPasswordNotInClear();
};

void TestSupportLauncher::refused_data()
{
    // clang-format off
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::newRow("capitals") << std::optional<QString>("KIWI");
    QTest::newRow("trailing blank") << std::optional<QString>("kiwi ");
    QTest::newRow("leading blank") << std::optional<QString>(" kiwi");
    QTest::newRow("empty") << std::optional<QString>("");
    QTest::newRow("cancel") << std::optional<QString>();
    QTest::newRow("prefix") << std::optional<QString>("kiw");
    // clang-format on
}

void TestSupportLauncher::refused()
{
    QFETCH(std::optional<QString>, typed);
    WorkspaceHarness h;
    // A support program that would leave a mark if it were started.
    const QString mark = WriteStandInProgram(h.state.programDir);
    QVERIFY(!mark.isEmpty());

    h.dialogs.inputs = {typed};
    LaunchSupport(h.ctx, &h.main);

    QCOMPARE(h.dialogs.shown.size(), size_t(2));
    const auto &input = h.dialogs.shown[0];
    QCOMPARE(input.kind, ScriptedDialogService::Shown::Input);
    QCOMPARE(input.text, QStringLiteral("Enter Password"));
    QCOMPARE(input.title, QStringLiteral("Password Required"));
    QVERIFY(input.masked);
    const auto &box = h.dialogs.shown[1];
    QCOMPARE(box.text, QStringLiteral("Wrong password. Please call technical support for assistance."));
    QCOMPARE(box.title, QStringLiteral("QTX750"));
    QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(box.icon, DialogService::Icon::None);
    QTest::qWait(200);
    QVERIFY(!QFile::exists(mark));
}

void TestSupportLauncher::rightPasswordWithoutProgramSaysNothing()
{
    WorkspaceHarness h;
    h.dialogs.inputs = {QStringLiteral("kiwi")};
    LaunchSupport(h.ctx, &h.main);
    QCOMPARE(h.dialogs.shown.size(), size_t(1));
    QCOMPARE(h.dialogs.shown[0].kind, ScriptedDialogService::Shown::Input);
}

void TestSupportLauncher::rightPasswordStartsProgram()
{
#ifdef Q_OS_UNIX
    WorkspaceHarness h;
    QCOMPARE(SupportProgramPath(h.state.programDir), h.dir.filePath("farlink/farlink"));
    const QString mark = WriteStandInProgram(h.state.programDir);
    QVERIFY(!mark.isEmpty());

    h.dialogs.inputs = {QStringLiteral("kiwi")};
    LaunchSupport(h.ctx, &h.main);
    QCOMPARE(h.dialogs.shown.size(), size_t(1));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 5000);
#else
    QSKIP("the stand-in support program is a shell script");
#endif
}

void TestSupportLauncher::passwordFromSettings()
{
    // A store of the test's own, with no record yet: the shipped password holds.
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("QTX750.conf")));
    QVERIFY(SupportPasswordAccepted(settings, QStringLiteral("kiwi")));

    StorePassword(settings, QStringLiteral("Orange7"), QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    QVERIFY(SupportPasswordAccepted(settings, QStringLiteral("Orange7")));
    QVERIFY(!SupportPasswordAccepted(settings, QStringLiteral("orange7")));
    QVERIFY(!SupportPasswordAccepted(settings, QStringLiteral("kiwi")));

    // The salt counts: the same password under another salt holds as well, and
    // a hash taken without the salt does not.
    StorePassword(settings, QStringLiteral("Orange7"), QByteArray::fromHex("ffeeddccbbaa99887766554433221100"));
    QVERIFY(SupportPasswordAccepted(settings, QStringLiteral("Orange7")));
    settings.setSupportPassword(
        QStringLiteral("ffeeddccbbaa99887766554433221100"),
        QString::fromLatin1(QCryptographicHash::hash("Orange7", QCryptographicHash::Sha256).toHex()));
    QVERIFY(!SupportPasswordAccepted(settings, QStringLiteral("Orange7")));
}

void TestSupportLauncher::shippedPasswordNotInClear()
{
    // Whoever has the program must not find the password among its bytes, as
    // single-byte text or as the UTF-16 of a QString.
    QFile program(qEnvironmentVariable("QTX_BIN_DIR") + QStringLiteral("/qtx750"));
    QVERIFY2(program.open(QIODevice::ReadOnly), "the built program beside the tests");
    const QByteArray bytes = program.readAll();
    QVERIFY(bytes.size() > 0);
    const QString password = QStringLiteral("kiwi");
    QVERIFY(!bytes.contains(password.toLatin1()));
    QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)));
    // The check can see a text: the support prompt's own words are there.
    QVERIFY(bytes.contains(QByteArray("Password Required"))
            || bytes.contains(
                QByteArray(reinterpret_cast<const char *>(QStringLiteral("Password Required").utf16()), 17 * 2)));
}

QTEST_MAIN(TestSupportLauncher)
#include "tst_support_launcher.moc"
