// The help file at start-up, the help window, and the shipped QTX750.HLP.
#include "editors/editor_windows.h"
#include "help/help_commands.h"
#include "image/help_section.h"
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/help_topics.h"
#include "kit/workspace.h"

#include "support/scripted_dialog_service.h"
#include "support/workspace_harness.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;
using qtx::test::ScriptedDialogService;
using Shown = ScriptedDialogService::Shown;

namespace {

// Lines as the makers of the help file write them, CR LF at each end. The
// traps: a lower-case heading, a " ~" line inside a body, two headings that
// start with "~COR", and a heading as the very last line.
const QStringList kSampleLines{
    QStringLiteral("lines before the first heading belong to no section"),
    QStringLiteral("~ABOUT"),
    QStringLiteral("About line 1"),
    QString(),
    QStringLiteral(" ~ indented tilde stays in the body"),
    QStringLiteral("About line 4"),
    QStringLiteral("~band in lower case"),
    QStringLiteral("wrong band body"),
    QStringLiteral("~BAND"),
    QStringLiteral("Band body"),
    QStringLiteral("  indented band line  "),
    QStringLiteral("~COR POLARITY"),
    QStringLiteral("First COR body"),
    QStringLiteral("~COR"),
    QStringLiteral("Second COR body"),
    QStringLiteral("~SCAN SPEED"),
};

// Builds on the shared workspace harness and adds a way to write a help file into its directory
// and to read back what the help window shows.
struct HelpHarness : test::WorkspaceHarness
{
    // Writes each line as Latin-1 followed by CR LF, so the last line ends with CR LF as well. A
    // heading on the last line is therefore followed by a line end and nothing more.
    bool writeHelpFile(const QStringList &lines)
    {
        QFile file(dir.filePath(QStringLiteral("QTX750.HLP")));
        // Returns false so that the caller's QVERIFY fails here. Otherwise startup would go on to
        // report a missing help file.
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (const QString &line : lines)
            file.write(line.toLatin1() + "\r\n");
        return true;
    }

    // Returns null while no help window is open. The tests use that null to check that a window
    // closed or never opened.
    QWidget *helpWindow() const { return workspace->find(keys::Help); }
    // The section text lives in the child list named "List1". The list is null when there is no
    // window, so callers need not check first.
    QListWidget *list() const { return helpWindow() ? helpWindow()->findChild<QListWidget *>("List1") : nullptr; }

    // Collects the text of each list row in order. With no window it returns an empty list, which
    // is the same value as an empty section.
    QStringList rows() const
    {
        QStringList out;
        if (QListWidget *l = list()) {
            for (int i = 0; i < l->count(); ++i)
                out << l->item(i)->text();
        }
        return out;
    }
};

// Converts the section returned by ReadHelpSection line by line, reading each std::string as
// Latin-1.
QStringList ToQt(const std::vector<std::string> &lines)
{
    QStringList out;
    for (const std::string &line : lines)
        out << QString::fromLatin1(line.c_str());
    return out;
}

}  // namespace

// Each test builds its own HelpHarness, so no help file, window or topic carries over from one
// test to the next. The _data slots feed rows to the test of the same name.
class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    void startupOpensTheFileAndShowsAbout();
    void windowShowsTheSectionOfTheTopic_data();
    void windowShowsTheSectionOfTheTopic();
    void openWindowIsBroughtForwardNotReread();
    void oversizedHelpIsCutWithANote_data();
    void oversizedHelpIsCutWithANote();
    void closeButtonClosesTheWindow_data();
    void closeButtonClosesTheWindow();
    void missingHelpFileIsReportedOnceAndHelpDoesNothing();
    void shippedHelpFileHasASectionForEveryTopic();
    void shippedHelpFileIsPlainCrLfTextThatFitsTheList();
    void shippedHelpFileOpensAtStartup();
    void focusInAnEditorChoosesTheSection();
};

void TestHelp::startupOpensTheFileAndShowsAbout()
{
    HelpHarness h;
    // OpenHelpFileAtStartup sets the topic to "~ABOUT". The ABOUT rows stop at "~band in lower
    // case", so even a lower-case heading ends a section. " ~ indented tilde" starts with a space,
    // so it stays in the body.
    QVERIFY(h.writeHelpFile(kSampleLines));
    OpenHelpFileAtStartup(h.ctx);

    QVERIFY(h.dialogs.shown.empty());
    QVERIFY(h.state.helpAvailable);
    QVERIFY(h.state.helpFile);
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));

    ShowHelp(h.ctx);
    QWidget *window = h.helpWindow();
    QVERIFY(window);
    // The caption drops the leading "~" of the topic and puts three spaces after the colon.
    QCOMPARE(window->windowTitle(), QStringLiteral("QTX-750 Help:   ABOUT"));
    QCOMPARE(h.rows(),
             (QStringList{QStringLiteral("About line 1"), QString(),
                          QStringLiteral(" ~ indented tilde stays in the body"), QStringLiteral("About line 4")}));
    const QFont font = h.list()->font();
    QVERIFY(QFontInfo(font).fixedPitch());
    // A fixed-pitch font at 9.75 points.
    QCOMPARE(font.pointSizeF(), 9.75);
    auto *close = window->findChild<QPushButton *>("btnClose");
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("Close"));
    QVERIFY(h.dialogs.shown.empty());
}

void TestHelp::windowShowsTheSectionOfTheTopic_data()
{
    // clang-format off
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("rows");
    // Headings match case-sensitively, so "wrong band body" never shows up under "~BAND". The body
    // row keeps its leading and trailing spaces.
    QTest::newRow("lower-case heading is not BAND")
        << "~BAND" << "QTX-750 Help:   BAND" << QStringList{"Band body", "  indented band line  "};
    // "~COR POLARITY" comes before "~COR" and also starts with "~COR", so its body is the one
    // shown. The caption still comes from the topic, not from the heading that matched.
    QTest::newRow("first heading starting with the topic wins")
        << "~COR" << "QTX-750 Help:   COR" << QStringList{"First COR body"};
    // A heading with nothing after it gives an empty section, but the window still opens with its
    // caption.
    QTest::newRow("heading on the last line") << "~SCAN SPEED" << "QTX-750 Help:   SCAN SPEED" << QStringList{};
    // A topic with no heading in the file also opens the window, with no rows.
    QTest::newRow("topic without a section") << "~DCS TIME" << "QTX-750 Help:   DCS TIME" << QStringList{};
    // clang-format on
}

void TestHelp::windowShowsTheSectionOfTheTopic()
{
    QFETCH(QString, topic);
    QFETCH(QString, caption);
    QFETCH(QStringList, rows);
    HelpHarness h;
    QVERIFY(h.writeHelpFile(kSampleLines));
    OpenHelpFileAtStartup(h.ctx);
    // Set after startup, because startup would overwrite the topic with "~ABOUT".
    h.state.helpTopic = topic;

    ShowHelp(h.ctx);
    QVERIFY(h.helpWindow());
    QCOMPARE(h.helpWindow()->windowTitle(), caption);
    QCOMPARE(h.rows(), rows);
    // Opening help changes no topic.
    QCOMPARE(h.state.helpTopic, topic);
}

void TestHelp::oversizedHelpIsCutWithANote_data()
{
    // clang-format off
    QTest::addColumn<QString>("topic");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QString>("lastRow");
    // The ABOUT section holds "first", the 'y' line cut short and then the note, which makes three
    // rows.
    QTest::newRow("ten-megabyte line") << "~ABOUT" << 3 << QString::fromLatin1(kHelpLineCutNote);
    // Expects a quarter of kHelpSectionLimit rows, plus one row for the note.
    QTest::newRow("a million lines") << "~BAND" << int(kHelpSectionLimit / 4) + 1
                                     << QString::fromLatin1(kHelpSectionCutNote);
    // clang-format on
}

void TestHelp::oversizedHelpIsCutWithANote()
{
    // A help file gone wrong (or not a help file at all): the window shows what
    // fits, says that it cut the rest, and the section after is found as ever.
    // bench/help times this and measures its memory.
    QFETCH(QString, topic);
    QFETCH(int, rowCount);
    QFETCH(QString, lastRow);
    HelpHarness h;
    // Writes raw bytes directly, because building a ten-megabyte line and a million lines through
    // QStringList would be slow.
    QFile file(h.dir.filePath(QStringLiteral("QTX750.HLP")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("~ABOUT\r\nfirst\r\n");
    // Ten MiB of 'y' with no line break inside.
    file.write(QByteArray(10 * 1024 * 1024, 'y'));
    file.write("\r\n~BAND\r\n");
    // One million 5-byte lines in the BAND body.
    file.write(QByteArray("abc\r\n").repeated(1000000));
    // "~COR" comes after both oversized parts, so finding it proves the reader skips them.
    file.write("~COR\r\ncor text\r\n");
    file.close();
    OpenHelpFileAtStartup(h.ctx);
    QVERIFY(h.state.helpAvailable);

    h.state.helpTopic = topic;
    ShowHelp(h.ctx);
    const QStringList rows = h.rows();
    QCOMPARE(rows.size(), rowCount);
    QCOMPARE(rows.last(), lastRow);
    // Checks each row against kHelpLineLimit, the cut note included.
    for (const QString &row : rows)
        QVERIFY(row.size() <= int(kHelpLineLimit));
    // Closes the window, because an open window is only brought forward and would keep showing the
    // old section.
    QVERIFY(h.workspace->close(keys::Help));

    h.state.helpTopic = QStringLiteral("~COR");
    ShowHelp(h.ctx);
    QCOMPARE(h.rows(), QStringList{QStringLiteral("cor text")});
}

void TestHelp::openWindowIsBroughtForwardNotReread()
{
    HelpHarness h;
    QVERIFY(h.writeHelpFile(kSampleLines));
    OpenHelpFileAtStartup(h.ctx);
    ShowHelp(h.ctx);
    QWidget *first = h.helpWindow();
    QVERIFY(first);
    const QStringList aboutRows = h.rows();

    // Focus moves to the band list, and the user asks for help again.
    h.state.helpTopic = QStringLiteral("~BAND");
    // The help window is already open, so this call only brings it forward. It still shows ABOUT
    // even though the topic is now "~BAND".
    ShowHelp(h.ctx);
    QCOMPARE(h.helpWindow(), first);
    QCOMPARE(first->windowTitle(), QStringLiteral("QTX-750 Help:   ABOUT"));
    QCOMPARE(h.rows(), aboutRows);

    // Closed and asked for again, it loads afresh with the new topic.
    QVERIFY(h.workspace->close(keys::Help));
    // The topic is still "~BAND" from before the close, so this call reads the file again and
    // shows BAND.
    ShowHelp(h.ctx);
    QVERIFY(h.helpWindow());
    QCOMPARE(h.helpWindow()->windowTitle(), QStringLiteral("QTX-750 Help:   BAND"));
    QCOMPARE(h.rows(), (QStringList{"Band body", "  indented band line  "}));
}

void TestHelp::closeButtonClosesTheWindow_data()
{
    // How the user closes it: a click on Close, or Escape with the focus on
    // the list or on the button.
    QTest::addColumn<QString>("focusOn");
    QTest::addColumn<int>("key");
    // The key value 0 marks the row that clicks Close instead of pressing a key.
    QTest::newRow("Close clicked") << "btnClose" << 0;
    QTest::newRow("Escape on the text") << "List1" << int(Qt::Key_Escape);
    QTest::newRow("Escape on Close") << "btnClose" << int(Qt::Key_Escape);
}

void TestHelp::closeButtonClosesTheWindow()
{
    QFETCH(QString, focusOn);
    QFETCH(int, key);
    HelpHarness h;
    QVERIFY(h.writeHelpFile(kSampleLines));
    OpenHelpFileAtStartup(h.ctx);
    // Focus only takes effect in an active window. Both the focusWidget check and the key click
    // depend on that.
    QApplication::setActiveWindow(&h.main);
    QVERIFY(QTest::qWaitForWindowActive(&h.main));
    ShowHelp(h.ctx);
    QVERIFY(h.helpWindow());
    auto *target = h.helpWindow()->findChild<QWidget *>(focusOn);
    QVERIFY(target);
    if (key == 0) {
        qobject_cast<QPushButton *>(target)->click();
    } else {
        target->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        // Escape goes to the widget that has the focus, which is either the list or the Close
        // button.
        QTest::keyClick(target, Qt::Key(key));
    }
    QVERIFY(!h.helpWindow());
    // Closing does not touch the topic. It stays at the "~ABOUT" that startup set.
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
    QVERIFY(h.dialogs.shown.empty());
}

void TestHelp::missingHelpFileIsReportedOnceAndHelpDoesNothing()
{
    // No help file is written, so startup cannot find one.
    HelpHarness h;
    OpenHelpFileAtStartup(h.ctx);

    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    const Shown &box = h.dialogs.shown[0];
    QCOMPARE(box.text, QStringLiteral("File: QTX750.hlp not found!"));
    QCOMPARE(box.title, QStringLiteral("QTX750"));
    QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Ok));
    QCOMPARE(box.icon, DialogService::Icon::None);
    QVERIFY(!h.state.helpAvailable);
    QVERIFY(!h.state.helpFile);
    QVERIFY(h.state.helpTopic.isEmpty());

    // Gives help a topic, so that a window could open if help did not first check helpAvailable.
    h.state.helpTopic = QStringLiteral("~BAND");
    ShowHelp(h.ctx);
    // Called twice to show that each call stays silent. The only message box is the one from
    // startup.
    ShowHelp(h.ctx);
    QVERIFY(!h.helpWindow());
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
}

void TestHelp::shippedHelpFileHasASectionForEveryTopic()
{
    // QTX_BIN_DIR names the directory the build copies the program and the help file into.
    const QString path = qEnvironmentVariable("QTX_BIN_DIR") + QStringLiteral("/QTX750.HLP");
    QVERIFY2(QFile::exists(path), "the build copies QTX750.HLP beside the program");
    std::unique_ptr<LineSource> file = OpenHelpFile(QFile::encodeName(path).toStdString());
    QVERIFY(file);
    // Every topic the program sets (the editors' and commands' tests check
    // which sets which) has a section of a few lines.
    for (const HelpTopicRow &row : kHelpTopics) {
        // Reads the section straight from the LineSource, without a window.
        const QStringList body = ToQt(ReadHelpSection(*file, row.text));
        int textLines = 0;
        for (const QString &line : body)
            textLines += line.trimmed().isEmpty() ? 0 : 1;
        // Passes the topic text as the failure message, so a short section is reported by name.
        QVERIFY2(textLines >= 3, row.text);
    }
}

void TestHelp::shippedHelpFileIsPlainCrLfTextThatFitsTheList()
{
    QFile file(qEnvironmentVariable("QTX_BIN_DIR") + QStringLiteral("/QTX750.HLP"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    // Drops the final CR LF and then splits on LF, so each piece except the last still ends in CR.
    // For example, "a\r\nb\r\n" becomes ["a\r", "b"].
    const QList<QByteArray> lines = bytes.left(bytes.size() - 2).split('\n');
    QStringList headings;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        const QByteArray where = "line " + QByteArray::number(i + 1);
        // Requires every line except the last to end with CR; an LF without a CR before it fails
        // here.
        QVERIFY2(i == lines.size() - 1 || line.endsWith('\r'), where.constData());
        if (line.endsWith('\r'))
            line.chop(1);
        QVERIFY2(!line.contains('\r'), where.constData());
        // Keeps each line within 60 characters.
        QVERIFY2(line.size() <= 60, where.constData());
        // Lets through only printable ASCII from space to '~', so tabs and other control bytes
        // fail.
        for (char c : line)
            QVERIFY2(c >= 0x20 && c < 0x7F, where.constData());
        if (line.startsWith('~'))
            headings << QString::fromLatin1(line);
    }
    // One section per topic, no stray heading, none twice.
    QStringList expected;
    for (const HelpTopicRow &row : kHelpTopics)
        expected << QString::fromLatin1(row.text);
    // Both lists are sorted before comparing, so order does not matter. A stray heading, a missing
    // one or a heading written twice still makes the lists differ.
    headings.sort();
    expected.sort();
    QCOMPARE(headings, expected);
}

void TestHelp::shippedHelpFileOpensAtStartup()
{
    HelpHarness h;
    // Pointing programDir at QTX_BIN_DIR makes startup open the shipped file instead of one
    // written into the harness directory.
    h.state.programDir = qEnvironmentVariable("QTX_BIN_DIR");
    OpenHelpFileAtStartup(h.ctx);
    QVERIFY(h.dialogs.shown.empty());
    h.state.helpTopic = QStringLiteral("~SQUELCH CODE");
    ShowHelp(h.ctx);
    QCOMPARE(h.helpWindow()->windowTitle(), QStringLiteral("QTX-750 Help:   SQUELCH CODE"));
    QVERIFY(h.rows().size() >= 3);
    // No row contains CR, so the CR LF line ends are stripped when the file is read.
    QVERIFY(!h.rows().join(QString()).contains(QLatin1Char('\r')));
}

void TestHelp::focusInAnEditorChoosesTheSection()
{
    HelpHarness h;
    // A small file with three sections, one for each topic this test uses.
    QVERIFY(h.writeHelpFile({QStringLiteral("~ABOUT"), QStringLiteral("About body"), QStringLiteral("~BAND"),
                             QStringLiteral("Band body"), QStringLiteral("~SCAN SPEED"), QStringLiteral("Scan body")}));
    OpenHelpFileAtStartup(h.ctx);
    QApplication::setActiveWindow(&h.main);
    QVERIFY(QTest::qWaitForWindowActive(&h.main));
    // ShowSysData returns the editor widget, and the test moves focus among its combo boxes.
    QWidget *editor = ShowSysData(h.ctx);
    QVERIFY(editor);

    // The user moves from the band list to the scan speed list, then asks for help.
    editor->findChild<QComboBox *>(QStringLiteral("cmbBand"))->setFocus(Qt::MouseFocusReason);
    QCOMPARE(h.state.helpTopic, QStringLiteral("~BAND"));
    auto *speed = editor->findChild<QComboBox *>(QStringLiteral("cmbScanSpeed"));
    // Focus arriving by Tab changes the topic just as a mouse click does.
    speed->setFocus(Qt::TabFocusReason);
    QCOMPARE(h.state.helpTopic, QStringLiteral("~SCAN SPEED"));
    ShowHelp(h.ctx);
    QVERIFY(h.helpWindow());
    QCOMPARE(h.helpWindow()->windowTitle(), QStringLiteral("QTX-750 Help:   SCAN SPEED"));
    QCOMPARE(h.rows(), QStringList{QStringLiteral("Scan body")});
    // Help opens on top of the editor and sets no topic of its own.
    QCOMPARE(h.workspace->find(keys::SysData), editor);
    QCOMPARE(h.state.helpTopic, QStringLiteral("~SCAN SPEED"));

    // Another control takes the focus; asking again shows the window as it was.
    editor->findChild<QComboBox *>(QStringLiteral("cmbBand"))->setFocus(Qt::MouseFocusReason);
    QCOMPARE(h.state.helpTopic, QStringLiteral("~BAND"));
    // The window is already open, so it is brought forward still showing SCAN SPEED, not the new
    // "~BAND" topic.
    ShowHelp(h.ctx);
    QCOMPARE(h.helpWindow()->windowTitle(), QStringLiteral("QTX-750 Help:   SCAN SPEED"));
    QCOMPARE(h.rows(), QStringList{QStringLiteral("Scan body")});

    // Opening the other editor closes the help window (and the system editor,
    // whose unload names "~ABOUT").
    QVERIFY(ShowChanData(h.ctx));
    QVERIFY(!h.helpWindow());
    QVERIFY(!h.workspace->find(keys::SysData));
    QVERIFY(h.dialogs.shown.empty());
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
