// Open and Save through scripted dialogs on a real child-window area.
#include "file_test_harness.h"

#include "editors/editor_windows.h"
#include "files/file_commands.h"
#include "files/start_folder.h"
#include "image/data_file.h"
#include "settings/settings.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <cstring>

using namespace qtx;
using namespace qtx::test;
using Shown = ScriptedDialogService::Shown;

// Registers the button enum with Qt's meta-type system, so the data-driven tests can hold it in a
// QTest column and read it back with QFETCH; without this the `addColumn<DialogService::Button>`
// calls do not compile.
Q_DECLARE_METATYPE(qtx::DialogService::Button)

namespace {

// The exact text of the unsaved-data question, including its \r\n line break; the tests compare
// message boxes against it character for character.
const QString kUnsavedQuestion = QStringLiteral("Current Data Not Saved!\r\nLoad New Data Anyway?");
// The exact text of the overwrite question that Save asks when the chosen file already exists; the
// tests compare against it character for character.
const QString kOverwriteQuestion = QStringLiteral("File Exists...Overwrite it?");

// Stands in for the hex dump, a snapshot of the image that never follows a
// change: it notes the image as it is when the window closes.
class SnapshotStandIn : public QLabel
{
public:
    // Holds both arguments by reference and copies neither, so the document and the byte array
    // must outlive the widget; the test that uses it keeps both as locals that outlive the window.
    SnapshotStandIn(const Document &document, QByteArray &imageAtClose)
        : m_document(document)
        , m_imageAtClose(imageAtClose)
    {
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Reads the image only at the moment the window closes: if a command replaced the image
        // before closing the window, these bytes would be the new image and the ordering test
        // would fail.
        m_imageAtClose = ImageBytes(m_document.image());
        QLabel::closeEvent(event);
    }

private:
    const Document &m_document;
    QByteArray &m_imageAtClose;
};

// Keeps writes to files below `bytes` for as long as it lives, as a full disk
// would: the only way to make a write fail part-way when the tests run as root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of the signal's
        // default action ending the whole test process; the old handler is kept for the
        // destructor.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // The old limits are read first and only rlim_cur is lowered below, so the hard limit
        // stays as it was and the destructor can restore the exact old pair.
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        // setrlimit can refuse, for example when `bytes` is above the hard limit, so the result is
        // kept and callers check active() before relying on a part-way failure.
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit is restored before the signal handler, so there is no moment when the lowered
        // limit is still in place while the default SIGXFSZ action is back.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

}  // namespace

// QTest runs each private slot as one test, in the order declared; a slot ending in _data supplies
// the rows for the slot of the same name, and that slot runs once per row.
class TestFileCommands : public QObject
{
    Q_OBJECT

private slots:

    void saveThenOpenGivesTheSameBytes();
    void saveProposesTheImageName_data();
    void saveProposesTheImageName();
    void dialogsStartInDocumentsOrHomeWhenProgramFolderIsNotWritable_data();
    void dialogsStartInDocumentsOrHomeWhenProgramFolderIsNotWritable();
    void startFolder_data();
    void startFolder();
    void systemFolders_data();
    void systemFolders();
    void openAcceptsOnlyTheQtxExtension_data();
    void openAcceptsOnlyTheQtxExtension();
    void openMissingFileSaysFileNotFound();
    void unsavedQuestionComesAfterTheFileIsAccepted();
    void unsavedQuestionAnsweredNoKeepsTheImage();
    void openRefusesWhatIsNotADataFile_data();
    void openRefusesWhatIsNotADataFile();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void failedSaveKeepsTheOldFileAndSaysWhy_data();
    void failedSaveKeepsTheOldFileAndSaysWhy();
    void cancelledDialogsChangeNothingButCloseTheWindows_data();
    void cancelledDialogsChangeNothingButCloseTheWindows();
    void saveUnderAnotherExtensionThenOpenIsRefused();
    void topicAroundClosingTheEditors_data();
    void topicAroundClosingTheEditors();
    void hexDumpClosesBeforeTheImageIsReplaced_data();
    void hexDumpClosesBeforeTheImageIsReplaced();

    void dialogsStartWhereTheLastOneEnded();
    void rememberedFolderThatIsGoneIsPassedOver();
    void givenPathTakesOpensOwnPath_data();
    void givenPathTakesOpensOwnPath();
};

void TestFileCommands::saveThenOpenGivesTheSameBytes()
{
    FileHarness h;
    const MemoryImage saved = OtherImage();
    // Puts a known non-default image in the document so that the saved bytes can be told apart
    // from the default image.
    h.state.document->replace(saved, false);
    const QString file = h.path(QStringLiteral("SITE7.QTX"));

    // A child window is open under the system-data key so the test can check that Save closes it.
    h.openStandInChild(keys::SysData);
    // The scripted Save dialog returns this path as the user's choice.
    h.dialogs.files = {file};
    SaveDataFile(h.ctx, &h.main);

    QVERIFY(h.state.document->isSaved());
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
    QVERIFY(!h.workspace->find(keys::SysData));
    QVERIFY2(h.dialogs.messageTexts().isEmpty(), qPrintable(h.dialogs.messageTexts().join(" | ")));
    const QByteArray onDisk = FileBytes(file);
    QCOMPARE(onDisk.size(), kImageSize);  // a new file: no header, no filler
    QCOMPARE(onDisk, ImageBytes(saved));

    // Back to the default image, marked unsaved, then open the file again.
    h.state.document->reset();
    // Marked unsaved on purpose, so the Open below must ask the unsaved question; the Yes queued
    // next answers it.
    SetSaved(*h.state.document, false);
    // Clears the record of the Save's dialogs, so shownOf below sees only what this Open showed.
    h.dialogs.shown.clear();
    h.dialogs.files = {file};
    h.dialogs.answers = {DialogService::Yes};
    OpenDataFile(h.ctx, &h.main);

    QCOMPARE(ImageBytes(h.state.document->image()), ImageBytes(saved));
    QVERIFY(h.state.document->isSaved());
    QCOMPARE(h.state.document->band().bandIndex, 3);  // band context derived from the loaded bytes
    QCOMPARE(h.state.document->band().ifOffset, -45);
    QCOMPARE(h.state.document->band().refDivider, 1024);
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));

    const auto opens = h.shownOf(Shown::OpenFile);
    QCOMPARE(opens.size(), std::size_t(1));
    // The Open dialog starts in the folder the previous Save ended in, which is the harness folder
    // here.
    QCOMPARE(opens[0].text, h.dir.path());
    // The Open filter names the files "QTX750 Files" while Save's filter says "QTX-750 Files";
    // both strings are checked exactly.
    QCOMPARE(opens[0].filter, QStringLiteral("QTX750 Files (*.QTX)"));
}

void TestFileCommands::saveProposesTheImageName_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("name8");
    QTest::addColumn<QString>("proposed");
    // The rows show the proposed name is the image name with blanks trimmed at both ends plus
    // ".QTX": "  AB C  " gives "AB C.QTX" with the inner blank kept, and eight blanks trim to
    // nothing, giving ".QTX".
    QTest::newRow("default image") << QByteArray() << QStringLiteral("QTX750.QTX");
    QTest::newRow("all blanks") << QByteArray("        ") << QStringLiteral(".QTX");
    QTest::newRow("blanks at both ends") << QByteArray("  AB C  ") << QStringLiteral("AB C.QTX");
    QTest::newRow("eight letters") << QByteArray("ABCDEFGH") << QStringLiteral("ABCDEFGH.QTX");
    // clang-format on
}

void TestFileCommands::saveProposesTheImageName()
{
    QFETCH(QByteArray, name8);
    QFETCH(QString, proposed);
    FileHarness h;
    // An empty row value leaves the default image, whose proposed name is "QTX750.QTX".
    if (!name8.isEmpty())
        EditImage(*h.state.document, [&](MemoryImage &image) { SetImageName(image, name8.toStdString()); });

    // The topic is "~SAVE FILE" while the command runs: check it from the box it asks.
    QString topicDuringSave;
    // Fires when a message box appears; here that is the overwrite question, asked while Save is
    // still running, so it captures the topic mid-command.
    h.dialogs.onMessage = [&](const Shown &) { topicDuringSave = h.state.helpTopic; };
    const QString existing = h.path(QStringLiteral("X.QTX"));
    // The file must exist so that Save asks the overwrite question; Cancel to that question ends
    // the command without writing.
    QVERIFY(WriteBytes(existing, QByteArray(kImageSize, '\x05')));
    h.dialogs.files = {existing};
    h.dialogs.answers = {DialogService::Cancel};
    SaveDataFile(h.ctx, &h.main);

    const auto saves = h.shownOf(Shown::SaveFile);
    QCOMPARE(saves.size(), std::size_t(1));
    // The proposal is the dialog's start folder, a slash and the proposed name, for example
    // "<dir>/AB C.QTX".
    QCOMPARE(saves[0].text, h.dir.path() + QLatin1Char('/') + proposed);
    QCOMPARE(saves[0].filter, QStringLiteral("QTX-750 Files (*.QTX)"));
    QCOMPARE(topicDuringSave, QStringLiteral("~SAVE FILE"));
    // After the command the topic has gone back to "~ABOUT".
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
}

void TestFileCommands::dialogsStartInDocumentsOrHomeWhenProgramFolderIsNotWritable_data()
{
    QTest::addColumn<bool>("documentsExist");
    QTest::newRow("documents folder") << true;
    QTest::newRow("no documents folder: home") << false;
}

void TestFileCommands::dialogsStartInDocumentsOrHomeWhenProgramFolderIsNotWritable()
{
    QFETCH(bool, documentsExist);
    FileHarness h;
    // A home of the test's own, with or without its Documents folder.
    const QString home = h.path(QStringLiteral("home"));
    // A private home inside the test folder, so that whether a Documents folder exists is under
    // the test's control.
    QVERIFY(QDir().mkpath(home));
    const QByteArray homeBefore = qgetenv("HOME");
    const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    // The scope guard puts both variables back even when a QVERIFY or QCOMPARE returns early, so
    // later tests see the real home.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", homeBefore);
        qputenv("XDG_CONFIG_HOME", configBefore);
    });
    const QString documents = home + QStringLiteral("/Documents");
    // Checks that QStandardPaths follows the redirected variables before the rest of the test
    // relies on that.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);
    if (documentsExist)
        QVERIFY(QDir().mkpath(documents));
    // A "folder" that is a plain file can be neither listed nor written to.
    const QString notAFolder = h.path(QStringLiteral("plain"));
    QVERIFY(WriteBytes(notAFolder, "x"));
    // A program folder that is a plain file cannot be used, which forces the fall-back to
    // Documents or home.
    h.state.programDir = notAFolder;

    // No files are queued, so both dialogs are cancelled; only the folder each one starts in is
    // checked.
    OpenDataFile(h.ctx, &h.main);
    SaveDataFile(h.ctx, &h.main);

    const QString expected = documentsExist ? documents : home;
    QCOMPARE(h.shownOf(Shown::OpenFile).at(0).text, expected);
    // Save starts in the same fallback folder and proposes the default image's name in it.
    QCOMPARE(h.shownOf(Shown::SaveFile).at(0).text, expected + QStringLiteral("/QTX750.QTX"));
}

void TestFileCommands::startFolder_data()
{
    // Places under "@" are made in a folder of the test's own: "@/home" and
    // "@/home/Documents" (when documents exist), "@/home/qtx750" and "@/shop"
    // as folders, "@/plain" as a plain file, "@/to-usr" a link to /usr/lib.
    // "@/gone" is never made. /usr/lib is the system's own.
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("documentsExist");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("remembered folder first")
        << "@/shop" << "@/home/qtx750" << true << "@/shop";
    QTest::newRow("remembered folder gone: the program's")
        << "@/gone" << "@/home/qtx750" << true << "@/home/qtx750";
    QTest::newRow("remembered is a plain file: the program's")
        << "@/plain" << "@/home/qtx750" << true << "@/home/qtx750";
    QTest::newRow("a copy unpacked in the home folder")
        << "" << "@/home/qtx750" << true << "@/home/qtx750";
    QTest::newRow("a copy unpacked outside the home folder")
        << "" << "@/shop" << false << "@/shop";
    QTest::newRow("installed under /usr: documents")
        << "" << "/usr/lib" << true << "@/home/Documents";
    QTest::newRow("installed under /usr, no documents: home")
        << "" << "/usr/lib" << false << "@/home";
    QTest::newRow("a link to a system folder: documents")
        << "" << "@/to-usr" << true << "@/home/Documents";
    QTest::newRow("program folder not a folder: documents")
        << "" << "@/plain" << true << "@/home/Documents";
    QTest::newRow("program folder gone, no documents: home")
        << "" << "@/gone" << false << "@/home";
    QTest::newRow("no program folder given: documents")
        << "" << "" << true << "@/home/Documents";
    QTest::newRow("remembered gone, installed, no documents: home")
        << "@/gone" << "/usr/lib" << false << "@/home";
    // clang-format on
}

void TestFileCommands::startFolder()
{
    QFETCH(QString, remembered);
    QFETCH(QString, program);
    QFETCH(bool, documentsExist);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Replaces every '@' with the temporary root, so "@/shop" becomes "<root>/shop"; an empty
    // string stays empty and "/usr/lib" has no '@' and is left as it is.
    const auto place = [&root](QString path) { return path.replace(QLatin1Char('@'), root.path()); };
    QVERIFY(QDir().mkpath(place("@/home/qtx750")));
    QVERIFY(QDir().mkpath(place("@/shop")));
    QVERIFY(WriteBytes(place("@/plain"), "x"));
    // A symbolic link inside the test folder whose target is a system folder; the row that uses it
    // expects Documents, not the link's own path.
    QVERIFY(QFile::link(QStringLiteral("/usr/lib"), place("@/to-usr")));
    if (documentsExist)
        QVERIFY(QDir().mkpath(place("@/home/Documents")));

    // The four places go in the order remembered, program, documents, home; the Documents path is
    // passed even when that folder was not made, so StartFolder itself has to check that it
    // exists.
    const StartFolderPlaces places{place(remembered), place(program), place("@/home/Documents"), place("@/home")};
    QCOMPARE(StartFolder(places), place(expected));
}

void TestFileCommands::systemFolders_data()
{
    // Judged by the path alone: none of these need exist.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("system");
    // clang-format off
    QTest::newRow("/usr/lib/qtx750")       << "/usr/lib/qtx750"       << true;
    QTest::newRow("/usr/local/bin")        << "/usr/local/bin"        << true;
    QTest::newRow("/usr")                  << "/usr"                  << true;
    QTest::newRow("/opt/qtx750")           << "/opt/qtx750"           << true;
    QTest::newRow("/bin")                  << "/bin"                  << true;
    QTest::newRow("/etc/qtx750")           << "/etc/qtx750"           << true;
    // The rows show the test is by whole path components after ".." is resolved, not by string
    // prefix: "/home/ann/../../usr/lib" becomes /usr/lib and counts as system, while "/usrlocal"
    // and "/optical" do not.
    QTest::newRow("the root folder")       << "/"                     << true;
    QTest::newRow("dots back into /usr")   << "/home/ann/../../usr/lib" << true;
    QTest::newRow("a home folder")         << "/home/ann/qtx750"      << false;
    QTest::newRow("root's home folder")    << "/root/qtx750"          << false;
    QTest::newRow("a stick")               << "/media/ann/STICK/qtx750" << false;
    QTest::newRow("a name that starts so") << "/usrlocal/qtx750"      << false;
    QTest::newRow("another")               << "/optical"              << false;
    // clang-format on
}

void TestFileCommands::systemFolders()
{
    QFETCH(QString, path);
    QFETCH(bool, system);
    QCOMPARE(IsSystemFolder(path), system);
}

void TestFileCommands::openAcceptsOnlyTheQtxExtension_data()
{
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    // The rows show only the last suffix of the file name counts, compared without case:
    // "old.txt.QTX" is accepted and "ABC.QTX.bak" is not, and a dot in the folder part, as in
    // "set.QTX/ABC", does not count.
    QTest::newRow("ABC.QTX") << QStringLiteral("ABC.QTX") << true;
    QTest::newRow("ABC.qtx") << QStringLiteral("ABC.qtx") << true;
    QTest::newRow("ABC.Qtx") << QStringLiteral("ABC.Qtx") << true;
    QTest::newRow("two dots, last is QTX") << QStringLiteral("old.txt.QTX") << true;
    QTest::newRow("ABC.txt") << QStringLiteral("ABC.txt") << false;
    QTest::newRow("ABC without extension") << QStringLiteral("ABC") << false;
    QTest::newRow("ABC.QTX.bak") << QStringLiteral("ABC.QTX.bak") << false;
    QTest::newRow("dot in the folder only") << QStringLiteral("set.QTX/ABC") << false;
    QTest::newRow("ABC.QT") << QStringLiteral("ABC.QT") << false;
    // clang-format on
}

void TestFileCommands::openAcceptsOnlyTheQtxExtension()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    FileHarness h;
    const QString file = h.path(name);
    // The "set.QTX/ABC" row needs its folder made before the file can be written; for the other
    // rows the folder already exists.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const MemoryImage other = OtherImage();
    QVERIFY(WriteBytes(file, ImageBytes(other)));
    const MemoryImage before = h.state.document->image();
    // Unsaved data means an accepted file brings the unsaved question, while a refused one brings
    // only the wrong-type box, so exactly one message appears either way.
    SetSaved(*h.state.document, false);

    QString topicDuringOpen;
    h.dialogs.onMessage = [&](const Shown &) { topicDuringOpen = h.state.helpTopic; };
    h.dialogs.files = {file};
    h.dialogs.answers = {DialogService::Yes};
    OpenDataFile(h.ctx, &h.main);

    // The topic is "~LOAD FILE" while either box is up, and "~ABOUT" again afterwards.
    QCOMPARE(topicDuringOpen, QStringLiteral("~LOAD FILE"));
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
    QCOMPARE(h.dialogs.messageTexts().size(), 1);
    if (accepted) {
        QCOMPARE(h.dialogs.messageTexts().at(0), kUnsavedQuestion);
        QCOMPARE(ImageBytes(h.state.document->image()), ImageBytes(other));
        QVERIFY(h.state.document->isSaved());
    } else {
        const Shown &box = h.dialogs.shown.back();
        // The second line names the file and why it was refused.
        QCOMPARE(box.text,
                 QStringLiteral("Wrong File Type!\n") + QFileInfo(file).fileName()
                     + QStringLiteral(": the name does not end in .QTX"));
        QCOMPARE(box.title, QStringLiteral("QTX750"));
        QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Ok));
        QCOMPARE(box.icon, DialogService::Icon::None);
        // A refused file leaves the image and its unsaved mark exactly as they were.
        QCOMPARE(ImageBytes(h.state.document->image()), ImageBytes(before));
        QVERIFY(!h.state.document->isSaved());
    }
}

void TestFileCommands::openMissingFileSaysFileNotFound()
{
    FileHarness h;
    SetSaved(*h.state.document, false);
    const MemoryImage before = h.state.document->image();
    h.dialogs.files = {h.path(QStringLiteral("NOTHERE.QTX"))};
    OpenDataFile(h.ctx, &h.main);

    // Only the not-found box appears and no unsaved question, although the data is unsaved:
    // existence is checked before the question is asked.
    QCOMPARE(h.dialogs.messageTexts(), QStringList{QStringLiteral("File Not Found!")});
    const Shown &box = h.dialogs.shown.back();
    QCOMPARE(box.title, QStringLiteral("QTX750"));
    QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(box.icon, DialogService::Icon::None);
    QCOMPARE(ImageBytes(h.state.document->image()), ImageBytes(before));
    QVERIFY(!h.state.document->isSaved());
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
}

void TestFileCommands::unsavedQuestionComesAfterTheFileIsAccepted()
{
    FileHarness h;
    SetSaved(*h.state.document, false);
    const QString file = h.path(QStringLiteral("A.QTX"));
    QVERIFY(WriteBytes(file, ImageBytes(OtherImage())));

    // While the question is up, nothing has been loaded yet.
    const QByteArray before = ImageBytes(h.state.document->image());
    bool imageUntouchedAtQuestion = false;
    // Records, at the moment the question box is shown, whether the image still equals the
    // pre-Open bytes.
    h.dialogs.onMessage = [&](const Shown &) {
        imageUntouchedAtQuestion = ImageBytes(h.state.document->image()) == before;
    };
    h.dialogs.files = {file};
    h.dialogs.answers = {DialogService::Yes};
    OpenDataFile(h.ctx, &h.main);

    // Exactly two things are shown, in this order: the Open dialog, then the question.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(2));
    QCOMPARE(h.dialogs.shown[0].kind, Shown::OpenFile);
    const Shown &question = h.dialogs.shown[1];
    QCOMPARE(question.kind, Shown::Message);
    QCOMPARE(question.text, kUnsavedQuestion);
    QCOMPARE(question.title, QStringLiteral("Data Not Saved"));
    QCOMPARE(question.buttons, DialogService::Yes | DialogService::No);
    QCOMPARE(question.icon, DialogService::Icon::Exclamation);
    QVERIFY(imageUntouchedAtQuestion);
    // Answering Yes loads the file and marks the document saved.
    QVERIFY(h.state.document->isSaved());

    // With the data saved there is no question at all.
    h.dialogs.shown.clear();
    h.state.document->reset();
    h.dialogs.files = {file};
    OpenDataFile(h.ctx, &h.main);
    // No answers are queued this time; none are needed, because no message box appears.
    QVERIFY(h.dialogs.messageTexts().isEmpty());
    QCOMPARE(ImageBytes(h.state.document->image()), ImageBytes(OtherImage()));
}

void TestFileCommands::unsavedQuestionAnsweredNoKeepsTheImage()
{
    FileHarness h;
    h.state.document->commit([](MemoryImage &image) { image.set(100, 0x5A); });  // an edit that was never saved
    const QByteArray before = ImageBytes(h.state.document->image());
    const BandContext bandBefore = h.state.document->band();
    const QString file = h.path(QStringLiteral("A.QTX"));
    QVERIFY(WriteBytes(file, ImageBytes(OtherImage())));

    h.dialogs.files = {file};
    h.dialogs.answers = {DialogService::No};
    OpenDataFile(h.ctx, &h.main);

    QCOMPARE(h.dialogs.messageTexts(), QStringList{kUnsavedQuestion});
    QCOMPARE(ImageBytes(h.state.document->image()), before);
    // Answering No also keeps the band context, not only the image bytes.
    QVERIFY(h.state.document->band() == bandBefore);
    QVERIFY(!h.state.document->isSaved());
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
}

void TestFileCommands::openRefusesWhatIsNotADataFile_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("special");  // "pipe", "device": no content but a kind of file
    QTest::addColumn<QString>("why");      // the second line of the box, after the file's name
    const QByteArray good = ImageBytes(OtherImage());
    // A copy of a good image with bytes 2 and 3 set to zero, which is what the row's expected
    // message names as the reference divider.
    QByteArray dividerZero = good;
    dividerZero[2] = 0;
    dividerZero[3] = 0;
    QByteArray csv = "Channel,Enabled,Frequency,Squelch,Code\n";
    // A header line plus 16 channel lines, far more than an image's 128 bytes, so it is refused by
    // its length; the expected number is taken from csv.size().
    for (int channel = 1; channel <= 16; ++channel)
        csv += QByteArray::number(channel) + ",yes,160.61000,Carrier,----\n";
    const QString shorter = QStringLiteral("shorter than 128 bytes (%1), not a QTX-750 data file");
    const QString longer = QStringLiteral("longer than 128 bytes (%1), not a QTX-750 data file");
    QTest::newRow("empty file") << QByteArray() << QString() << shorter.arg(0);
    QTest::newRow("one byte") << good.left(1) << QString() << shorter.arg(1);
    QTest::newRow("127 bytes") << good.left(127) << QString() << shorter.arg(127);
    // The sizes follow from a 128-byte good image: 128 + 1 gives 129, and 128 + 172 gives 300.
    QTest::newRow("129 bytes") << good + '\xEE' << QString() << longer.arg(129);
    QTest::newRow("300 bytes") << good + QByteArray(172, '\xEE') << QString() << longer.arg(300);
    QTest::newRow("a channel list (CSV) named .QTX") << csv << QString() << longer.arg(csv.size());
    QTest::newRow("divider 0") << dividerZero << QString()
                               << "the reference divider (bytes 2 and 3) is 0, the image cannot be used";
    QTest::newRow("named pipe") << QByteArray() << QStringLiteral("pipe") << "a named pipe, not a data file";
    QTest::newRow("device") << QByteArray() << QStringLiteral("device") << "a device, not a data file";
    // clang-format on
}

void TestFileCommands::openRefusesWhatIsNotADataFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, special);
    QFETCH(QString, why);
    FileHarness h;
    h.state.document->commit([](MemoryImage &image) { image.set(120, 0x77); });
    const QByteArray before = ImageBytes(h.state.document->image());
    const BandContext bandBefore = h.state.document->band();
    const QString file = h.path(QStringLiteral("BAD.QTX"));
    if (special == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);  // nobody writes: opening it would hang
    else if (special == QLatin1String("device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));  // reading it would never end
    else
        QVERIFY(WriteBytes(file, content));

    h.dialogs.files = {file};
    h.dialogs.answers = {DialogService::Yes};
    OpenDataFile(h.ctx, &h.main);

    // Refused before the question: there is nothing to load in place of unsaved
    // data. The box names the file and says why, in the core's words.
    QCOMPARE(h.dialogs.messageTexts(), QStringList{QStringLiteral("Wrong File Type!\nBAD.QTX: ") + why});
    QCOMPARE(ImageBytes(h.state.document->image()), before);
    QVERIFY(h.state.document->band() == bandBefore);
    QVERIFY(!h.state.document->isSaved());
    // Open never changes the file it reads; the pipe and device rows skip this check because
    // reading them would block or never end.
    if (special.isEmpty())
        QCOMPARE(FileBytes(file), content);
}

void TestFileCommands::overwriteQuestion_data()
{
    // clang-format off
    QTest::addColumn<DialogService::Button>("answer");
    QTest::addColumn<bool>("chooseNewNameAfterNo");
    QTest::addColumn<bool>("existingReplaced");
    QTest::newRow("Yes writes") << DialogService::Yes << false << true;
    // With No, the Save dialog comes back; in this row the queue holds only one file, so that
    // second dialog is cancelled.
    QTest::newRow("No, then cancel") << DialogService::No << false << false;
    QTest::newRow("No, then a new name") << DialogService::No << true << false;
    QTest::newRow("Cancel writes nothing") << DialogService::Cancel << false << false;
    // clang-format on
}

void TestFileCommands::overwriteQuestion()
{
    QFETCH(DialogService::Button, answer);
    QFETCH(bool, chooseNewNameAfterNo);
    QFETCH(bool, existingReplaced);
    FileHarness h;
    SetSaved(*h.state.document, false);
    const QString existing = h.path(QStringLiteral("OLD.QTX"));
    const QString fresh = h.path(QStringLiteral("NEW.QTX"));
    // Longer than an image, so a replaced file shows it was cut to 128 bytes.
    const QByteArray oldContent = ImageBytes(OtherImage()) + QByteArray(40, '\x11');
    QVERIFY(WriteBytes(existing, oldContent));

    h.dialogs.files = {existing};
    if (chooseNewNameAfterNo)
        h.dialogs.files.push_back(fresh);
    // Only one answer is queued because only one overwrite question is expected, even in the rows
    // where the dialog comes back a second time.
    h.dialogs.answers = {answer};
    SaveDataFile(h.ctx, &h.main);

    const auto boxes = h.shownOf(Shown::Message);
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].text, kOverwriteQuestion);
    QCOMPARE(boxes[0].title, QStringLiteral("File Warning"));
    QCOMPARE(boxes[0].buttons, DialogService::Yes | DialogService::No | DialogService::Cancel);
    QCOMPARE(boxes[0].icon, DialogService::Icon::Exclamation);
    // Cancel is the default button, so a box dismissed by default writes nothing.
    QCOMPARE(boxes[0].defaultButton, DialogService::Cancel);

    const auto saves = h.shownOf(Shown::SaveFile);
    if (answer == DialogService::No) {
        // The dialog comes again, proposing the image's own name, not the one just chosen.
        QCOMPARE(saves.size(), std::size_t(2));
        QCOMPARE(saves[1].text, h.dir.path() + QStringLiteral("/QTX750.QTX"));
    } else {
        QCOMPARE(saves.size(), std::size_t(1));
    }

    if (existingReplaced)
        QCOMPARE(FileBytes(existing), ImageBytes(h.state.document->image()));
    else
        QCOMPARE(FileBytes(existing), oldContent);
    QCOMPARE(QFileInfo::exists(fresh), chooseNewNameAfterNo);
    if (chooseNewNameAfterNo)
        QCOMPARE(FileBytes(fresh), ImageBytes(h.state.document->image()));
    // The document counts as saved only when something was written, either over the old file or to
    // the new name.
    QCOMPARE(h.state.document->isSaved(), existingReplaced || chooseNewNameAfterNo);
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
}

void TestFileCommands::failedSaveKeepsTheOldFileAndSaysWhy_data()
{
    // clang-format off
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("existingFile");
    QTest::addColumn<bool>("limitFileSize");
    QTest::addColumn<QString>("why");  // words the reason must hold
    // The empty reason in this row is contained in any text, so it only needs the common start and
    // some reason after it.
    QTest::newRow("folder path through a plain file") << QStringLiteral("plain/X.QTX") << false << false << QString();
    QTest::newRow("a folder at the target") << QStringLiteral("FOLDER.QTX") << false << false
                                            << QStringLiteral("it is a folder");
    QTest::newRow("write fails part-way over an old file") << QStringLiteral("OLD.QTX") << true << true
                                                           << QString::fromLatin1(std::strerror(EFBIG));
    QTest::newRow("read-only file") << QStringLiteral("READONLY.QTX") << true << false
                                    << QStringLiteral("the file is read-only");
    // This row writes LOCKED/X.QTX before the folder loses its write bit, so there is an old file
    // in a folder where nothing new can be made.
    QTest::newRow("read-only folder") << QStringLiteral("LOCKED/X.QTX") << true << false
                                      << QStringLiteral("LOCKED is read-only");
    // clang-format on
}

void TestFileCommands::failedSaveKeepsTheOldFileAndSaysWhy()
{
    QFETCH(QString, target);
    QFETCH(bool, existingFile);
    QFETCH(bool, limitFileSize);
    QFETCH(QString, why);
    FileHarness h;
    QVERIFY(WriteBytes(h.path(QStringLiteral("plain")), "not a folder"));
    QVERIFY(QDir(h.dir.path()).mkpath(QStringLiteral("FOLDER.QTX/inside")));
    QVERIFY(QDir(h.dir.path()).mkpath(QStringLiteral("LOCKED")));
    const QByteArray oldContent = ImageBytes(OtherImage());
    const QString path = h.path(target);
    if (existingFile)
        QVERIFY(WriteBytes(path, oldContent));
    // Marked read-only by their modes, which hold even for root.
    QFile::setPermissions(h.path(QStringLiteral("READONLY.QTX")), QFile::ReadOwner | QFile::ReadGroup);
    // Without its write bit the folder cannot take a new file, not even a temporary one beside the
    // target.
    QFile::setPermissions(h.path(QStringLiteral("LOCKED")), QFile::ReadOwner | QFile::ExeOwner);
    // A listing taken before Save, so any leftover temporary file shows up as a difference
    // afterwards.
    const QStringList entriesBefore =
        QDir(h.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    h.state.document->commit([](MemoryImage &image) { image.set(90, 0x42); });
    h.dialogs.files = {path};
    h.dialogs.answers = {DialogService::Yes};  // to the overwrite question, when there is one
    {
        // The inner block lifts the size limit before any check below reads files or the harness
        // cleans up.
        std::unique_ptr<FileSizeLimit> limit;
        if (limitFileSize) {
            // 64 bytes is half of a 128-byte image, so the write is stopped part-way through.
            limit = std::make_unique<FileSizeLimit>(64);
            QVERIFY(limit->active());
        }
        SaveDataFile(h.ctx, &h.main);
    }

    const Shown &box = h.dialogs.shown.back();
    QCOMPARE(box.kind, Shown::Message);
    // The box starts with the full path the user chose, then a line break and a reason.
    const QString expectedStart = QStringLiteral("Could not save %1:\n").arg(path);
    QVERIFY2(box.text.startsWith(expectedStart), qPrintable(box.text));
    QVERIFY2(box.text.size() > expectedStart.size(), "the message gives a reason");
    QVERIFY2(box.text.contains(why), qPrintable(box.text));
    QCOMPARE(box.title, QStringLiteral("QTX750"));
    QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(box.icon, DialogService::Icon::Critical);
    QVERIFY(!h.state.document->isSaved());
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));

    if (existingFile)
        QCOMPARE(FileBytes(path), oldContent);
    QVERIFY(QFileInfo::exists(h.path(QStringLiteral("FOLDER.QTX/inside"))));
    // "not a folder" is 12 characters, so the plain file still holds exactly what was written into
    // it.
    QCOMPARE(QFileInfo(h.path(QStringLiteral("plain"))).size(), qint64(12));
    // No temporary file is left behind.
    QCOMPARE(QDir(h.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entriesBefore);
    // LOCKED holds only X.QTX in the row that put it there, and is empty in the others.
    QCOMPARE(QDir(h.path(QStringLiteral("LOCKED"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             existingFile && target.startsWith(QLatin1String("LOCKED")) ? QStringList{"X.QTX"} : QStringList());
    // Gives the folder its write bit back so that the temporary folder and its contents can be
    // removed at the end.
    QFile::setPermissions(h.path(QStringLiteral("LOCKED")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestFileCommands::cancelledDialogsChangeNothingButCloseTheWindows_data()
{
    // clang-format off
    QTest::addColumn<bool>("save");
    QTest::newRow("Open") << false;
    QTest::newRow("Save") << true;
    // clang-format on
}

void TestFileCommands::cancelledDialogsChangeNothingButCloseTheWindows()
{
    QFETCH(bool, save);
    FileHarness h;
    h.state.document->commit([](MemoryImage &image) { image.set(110, 0x33); });
    const QByteArray before = ImageBytes(h.state.document->image());
    // A help child window is open, so the test can see that a cancelled dialog still closes it.
    h.openStandInChild(keys::Help);
    QVERIFY(h.workspace->find(keys::Help));

    // An empty file queue answers the dialog with Cancel.
    if (save)
        SaveDataFile(h.ctx, &h.main);
    else
        OpenDataFile(h.ctx, &h.main);

    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown[0].kind, save ? Shown::SaveFile : Shown::OpenFile);
    QVERIFY(!h.workspace->find(keys::Help));
    QCOMPARE(ImageBytes(h.state.document->image()), before);
    QVERIFY(!h.state.document->isSaved());
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
    // Cancelling leaves no file at all in the test folder.
    QCOMPARE(QDir(h.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestFileCommands::saveUnderAnotherExtensionThenOpenIsRefused()
{
    FileHarness h;
    const QString file = h.path(QStringLiteral("ABC.txt"));
    h.dialogs.files = {file};
    // Save does not check the extension: ABC.txt is written without any message.
    SaveDataFile(h.ctx, &h.main);
    QVERIFY(h.dialogs.messageTexts().isEmpty());
    QCOMPARE(FileBytes(file), ImageBytes(h.state.document->image()));

    h.dialogs.files = {file};
    // Open refuses the same file by its name, although its content is a valid image.
    OpenDataFile(h.ctx, &h.main);
    QCOMPARE(h.dialogs.messageTexts(),
             QStringList{QStringLiteral("Wrong File Type!\nABC.txt: the name does not end in .QTX")});
}

void TestFileCommands::topicAroundClosingTheEditors_data()
{
    // clang-format off
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("topicWhileAsking");
    // Open names its topic before it closes the windows, so the system editor's
    // unload puts "~ABOUT" over it; the channel editor's closing leaves the topic.
    // Save closes the windows first and then names its topic.
    QTest::newRow("Open, system editor open") << false << keys::SysData << QStringLiteral("~ABOUT");
    QTest::newRow("Open, channel editor open") << false << keys::ChanData << QStringLiteral("~LOAD FILE");
    QTest::newRow("Save, system editor open") << true << keys::SysData << QStringLiteral("~SAVE FILE");
    QTest::newRow("Save, channel editor open") << true << keys::ChanData << QStringLiteral("~SAVE FILE");
    // clang-format on
}

void TestFileCommands::topicAroundClosingTheEditors()
{
    QFETCH(bool, save);
    QFETCH(QString, editor);
    QFETCH(QString, topicWhileAsking);
    FileHarness h;
    // Opens the real editor for the row, so its own closing behaviour takes part.
    QVERIFY(editor == keys::SysData ? ShowSysData(h.ctx) : ShowChanData(h.ctx));
    QVERIFY(h.workspace->find(editor));
    // A topic no command sets, so any other value seen later must come from the command.
    h.state.helpTopic = QStringLiteral("~EARLIER");

    // Each command asks one question here; the topic is read from inside it.
    QString topicDuringCommand;
    h.dialogs.onMessage = [&](const Shown &) { topicDuringCommand = h.state.helpTopic; };
    if (save) {
        const QString existing = h.path(QStringLiteral("X.QTX"));
        QVERIFY(WriteBytes(existing, QByteArray(kImageSize, '\x05')));
        h.dialogs.files = {existing};
        h.dialogs.answers = {DialogService::Cancel};
        SaveDataFile(h.ctx, &h.main);
    } else {
        // A missing file brings the single box Open shows in these rows.
        h.dialogs.files = {h.path(QStringLiteral("NOTHERE.QTX"))};
        OpenDataFile(h.ctx, &h.main);
    }

    QCOMPARE(h.dialogs.messageTexts().size(), 1);
    QVERIFY(!h.workspace->find(editor));
    QCOMPARE(topicDuringCommand, topicWhileAsking);
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
}

void TestFileCommands::hexDumpClosesBeforeTheImageIsReplaced_data()
{
    // clang-format off
    QTest::addColumn<bool>("givenPath");
    QTest::newRow("Open") << false;
    QTest::newRow("a file given to the program") << true;
    // clang-format on
}

void TestFileCommands::hexDumpClosesBeforeTheImageIsReplaced()
{
    // No window follows the image as it changes: every command that replaces
    // it closes the windows that show it first, the hex dump included.
    QFETCH(bool, givenPath);
    FileHarness h;
    const QByteArray before = ImageBytes(h.state.document->image());
    const QString file = h.path(QStringLiteral("SITE7.QTX"));
    QVERIFY(WriteBytes(file, ImageBytes(OtherImage())));
    QByteArray imageAtClose;
    h.workspace->show(keys::Debug, [&] { return new SnapshotStandIn(*h.state.document, imageAtClose); });
    QVERIFY(h.workspace->find(keys::Debug));

    if (givenPath) {
        OpenDataFileAt(h.ctx, &h.main, file);
    } else {
        h.dialogs.files = {file};
        OpenDataFile(h.ctx, &h.main);
    }

    QVERIFY(!h.workspace->find(keys::Debug));
    // The bytes noted at close are the old image, so the window was closed before the image was
    // replaced.
    QCOMPARE(imageAtClose, before);
    QCOMPARE(ImageBytes(h.state.document->image()), ImageBytes(OtherImage()));
}

void TestFileCommands::dialogsStartWhereTheLastOneEnded()
{
    FileHarness h;
    QTemporaryDir elsewhere;
    const QString siteFolder = elsewhere.filePath(QStringLiteral("site 7"));
    QVERIFY(QDir().mkpath(siteFolder));
    const QString siteFile = siteFolder + QStringLiteral("/SITE7.QTX");
    QVERIFY(WriteBytes(siteFile, ImageBytes(OtherImage())));

    // Nothing remembered yet: the program's folder.
    h.dialogs.files = {siteFile};
    OpenDataFile(h.ctx, &h.main);
    QCOMPARE(ImageBytes(h.state.document->image()), ImageBytes(OtherImage()));
    // The next Open and the next Save start where that dialog ended.
    h.dialogs.files = {QString()};
    OpenDataFile(h.ctx, &h.main);
    h.dialogs.files = {QString()};
    SaveDataFile(h.ctx, &h.main);

    // A Save into another folder, answered No at the overwrite question: the
    // dialog comes back in that folder, proposing the image's name again.
    const QString backupFolder = elsewhere.filePath(QStringLiteral("backup"));
    QVERIFY(QDir().mkpath(backupFolder));
    const QString existing = backupFolder + QStringLiteral("/OLD.QTX");
    QVERIFY(WriteBytes(existing, ImageBytes(MemoryImage())));
    // The first dialog picks the existing file and No is answered to the question; the second
    // dialog gets the empty name.
    h.dialogs.files = {existing, QString()};
    h.dialogs.answers = {DialogService::No};
    SaveDataFile(h.ctx, &h.main);
    // A file that is refused still moves the dialog: the user was looking there.
    const QString wrongType = h.path(QStringLiteral("notes.txt"));
    QVERIFY(WriteBytes(wrongType, "notes"));
    h.dialogs.files = {wrongType, QString()};
    OpenDataFile(h.ctx, &h.main);
    OpenDataFile(h.ctx, &h.main);

    QStringList starts;
    for (const Shown &shown : h.dialogs.shown) {
        if (shown.kind == Shown::OpenFile || shown.kind == Shown::SaveFile)
            starts << shown.text;
    }
    // In order: the harness folder (nothing remembered), then the site folder after the Open
    // there, then two Save proposals of the image's name in it, then the backup folder after No,
    // then that folder for Open, then the harness folder again after the refused notes.txt.
    QCOMPARE(starts,
             (QStringList{h.dir.path(), siteFolder, siteFolder + QStringLiteral("/SITE 7.QTX"),
                          siteFolder + QStringLiteral("/SITE 7.QTX"), backupFolder + QStringLiteral("/SITE 7.QTX"),
                          backupFolder, h.dir.path()}));
    // Kept for the next run of the program.
    QCOMPARE(Settings(h.settingsDir.filePath(QStringLiteral("QTX750.conf"))).lastFolder(), h.dir.path());
    // Answering No left OLD.QTX as it was.
    QCOMPARE(FileBytes(existing), ImageBytes(MemoryImage()));
}

void TestFileCommands::rememberedFolderThatIsGoneIsPassedOver()
{
    FileHarness h;
    {
        // The folder is deleted when this block ends, so the remembered path names a folder that
        // no longer exists.
        QTemporaryDir gone;
        h.settings.setLastFolder(gone.path());
    }
    OpenDataFile(h.ctx, &h.main);
    QCOMPARE(h.shownOf(Shown::OpenFile).at(0).text, h.dir.path());
}

void TestFileCommands::givenPathTakesOpensOwnPath_data()
{
    // clang-format off
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // empty: no such file
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<DialogService::Button>("answer");
    const QByteArray good = ImageBytes(OtherImage());
    QTest::newRow("good file") << "SITE7.QTX" << good << false << DialogService::Ok;
    QTest::newRow("lower-case extension") << "site7.qtx" << good << false << DialogService::Ok;
    QTest::newRow("unsaved data, Yes") << "SITE7.QTX" << good << true << DialogService::Yes;
    QTest::newRow("unsaved data, No") << "SITE7.QTX" << good << true << DialogService::No;
    QTest::newRow("wrong extension") << "SITE7.txt" << good << false << DialogService::Ok;
    QTest::newRow("no such file") << "GONE.QTX" << QByteArray() << false << DialogService::Ok;
    QTest::newRow("too short") << "SHORT.QTX" << good.left(100) << false << DialogService::Ok;
    // clang-format on
}

void TestFileCommands::givenPathTakesOpensOwnPath()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, unsaved);
    QFETCH(DialogService::Button, answer);

    // What one run leaves behind, so that a run through the dialog and a run with a given path can
    // be compared field by field.
    struct Outcome
    {
        QByteArray image;
        bool saved;
        QStringList messages;
        bool editorClosed;
        QString topicAtBox;
        QString topicAfter;
    };
    // Each run gets a fresh harness, so neither run sees the other's files, settings or dialog
    // record.
    auto run = [&](bool throughDialog) {
        FileHarness h;
        const QString file = h.path(name);
        // An empty content value means no file is made, which gives the "no such file" row.
        if (!content.isEmpty())
            WriteBytes(file, content);
        SetSaved(*h.state.document, !unsaved);
        h.openStandInChild(keys::SysData);
        QString topicAtBox;
        h.dialogs.onMessage = [&](const Shown &) { topicAtBox = h.state.helpTopic; };
        h.dialogs.answers = {answer};
        if (throughDialog) {
            h.dialogs.files = {file};
            OpenDataFile(h.ctx, &h.main);
        } else {
            OpenDataFileAt(h.ctx, &h.main, file);
            // No dialog, and the dialogs' folder stays where it was.
            if (!h.shownOf(Shown::OpenFile).empty() || !h.settings.lastFolder().isEmpty())
                return Outcome{};
        }
        return Outcome{ImageBytes(h.state.document->image()),
                       h.state.document->isSaved(),
                       h.dialogs.messageTexts(),
                       !h.workspace->find(keys::SysData),
                       topicAtBox,
                       h.state.helpTopic};
    };
    const Outcome dialog = run(true);
    const Outcome given = run(false);

    QVERIFY2(!given.image.isEmpty(), "a given path showed a dialog or moved the dialogs' folder");
    QCOMPARE(given.image, dialog.image);
    QCOMPARE(given.saved, dialog.saved);
    QCOMPARE(given.messages, dialog.messages);
    QVERIFY(given.editorClosed && dialog.editorClosed);
    QCOMPARE(given.topicAtBox, dialog.topicAtBox);
    QCOMPARE(given.topicAfter, QStringLiteral("~ABOUT"));
    // And the cases are what they claim to be.
    const bool loaded = content.size() == kImageSize && name.endsWith(QStringLiteral(".QTX"), Qt::CaseInsensitive)
        && answer != DialogService::No;
    // Checks that the run with a given path loaded the file in exactly the rows expected to load
    // it.
    QCOMPARE(given.image == ImageBytes(OtherImage()), loaded);
}

QTEST_MAIN(TestFileCommands)
#include "tst_file_commands.moc"
