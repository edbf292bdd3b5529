// What a screen reader says for each control of every window: the name Qt's
// accessibility hands it (QAccessibleInterface::text(Name)), which must be
// there, must be more than what the control holds ("Carrier", "146.52000",
// " 5") and, where the window shows words beside the control, those words.
#include "main_window_harness.h"

#include "bench/program_many_form.h"
#include "kit/workspace.h"
#include "port/progress_form.h"
#include "shell/splash_form.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace qtx;

namespace {

// Returns the Name text from Qt's accessibility layer, or an empty string when the widget has no
// accessible interface.
QString SpokenName(QWidget *control)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// What the control holds, as opposed to what it is.
QStringList Values(QWidget *control)
{
    // Gathers every string the control shows as content, so Fault can reject a name that merely
    // repeats one of them.
    QStringList values;
    // A list's interface answers every text with its name: its values are its rows.
    if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
        // Reads nothing when the view has no model; rows come from column 0 under the view's root
        // index.
        for (int row = 0; view->model() && row < view->model()->rowCount(view->rootIndex()); ++row)
            values << view->model()->index(row, 0, view->rootIndex()).data().toString();
    } else if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control)) {
        // For other widgets, the accessible Value text.
        values << iface->text(QAccessible::Value);
    }
    // A line edit gives both its raw text and its display text, which differ for masked or
    // password fields.
    if (auto *box = qobject_cast<QLineEdit *>(control))
        values << box->text() << box->displayText();
    // A combo box gives its current text and every item, so a name equal to any choice counts as a
    // value.
    if (auto *list = qobject_cast<QComboBox *>(control)) {
        values << list->currentText();
        for (int i = 0; i < list->count(); ++i)
            values << list->itemText(i);
    }
    return values;
}

// Why `control`'s name tells a screen reader's user nothing; empty when it does.
QString Fault(QWidget *control)
{
    // Compared after trimming, so a name of " 5" is checked as "5".
    const QString name = SpokenName(control).trimmed();
    // Checks run in order and the first match is reported: no name, a name equal to a value, a
    // name equal to the enclosing group box's title, then a name with no Latin letter.
    if (name.isEmpty())
        return QStringLiteral("no name");
    for (const QString &value : Values(control)) {
        if (!value.trimmed().isEmpty() && name == value.trimmed())
            return QStringLiteral("named by its value \"%1\"").arg(name);
    }
    // Qt's fallback for a field in a frame is the frame's title: "File" says
    // nothing of the name box in the File frame.
    if (auto *frame = qobject_cast<QGroupBox *>(control->parentWidget()); frame && name == frame->title().trimmed())
        return QStringLiteral("named after its frame \"%1\"").arg(name);
    // " 5" beside a check box is a channel number, not what the box does.
    if (!name.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
        return QStringLiteral("named \"%1\", no word").arg(name);
    // An empty string means the name passed every check.
    return QString();
}

// Every control of `window` a user can reach: each one that takes the focus,
// shown or hidden (a disabled channel's fields come back with a click), and
// every toolbar button, reached by a screen reader's own navigation. A list's
// popup is a window of its own, and no control of this one.
QList<QWidget *> ReachableControls(QWidget *window)
{
    QList<QWidget *> controls;
    // findChildren also returns hidden widgets; the window itself is prepended so a focusable
    // top-level widget such as the splash is checked too.
    QList<QWidget *> all = window->findChildren<QWidget *>();
    all.prepend(window);
    for (QWidget *w : std::as_const(all)) {
        // isAncestorOf is false across a window boundary, so descendants that live in separate
        // top-level windows, such as a combo box popup, are dropped here.
        if (w != window && !window->isAncestorOf(w))
            continue;
        // A toolbar's tool buttons take no focus but are still counted; Qt's internal buttons,
        // whose object names start with "qt_", are left out.
        const bool toolButton = qobject_cast<QToolButton *>(w) && qobject_cast<QToolBar *>(w->parentWidget())
            && !w->objectName().startsWith(QLatin1String("qt_"));
        // Any focus policy other than NoFocus counts, so tab, click and wheel focus are all
        // included.
        if (w->focusPolicy() != Qt::NoFocus || toolButton)
            controls << w;
    }
    return controls;
}

}  // namespace

class TestAccessibleNames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void namesInTheWordsShown_data();
    void namesInTheWordsShown();
    void labelsLeadToTheirFields_data();
    void labelsLeadToTheirFields();

private:
    void addWindowRows();
    // Opens the window `which` names and returns its top-level widget, the
    // main window for each child window.
    QWidget *open(const QString &which);

    // Owns the harness for one data row; init rebuilds it and cleanup destroys it.
    std::unique_ptr<qtx::test::MainWindowHarness> m_h;
    // Holds the splash only when the "splash" row opened it; otherwise it stays empty.
    std::unique_ptr<SplashForm> m_splash;
};

// Each row gets a fresh main window built with a help file, so the Help command has a window to
// open.
void TestAccessibleNames::init()
{
    m_h = std::make_unique<qtx::test::MainWindowHarness>(true);
    m_h->main->show();
    // Confirms the help file was picked up; without it the Help rows would have no window to walk.
    QVERIFY(m_h->state.helpAvailable);
}

void TestAccessibleNames::cleanup()
{
    // The splash goes first, then the harness, so no window from one data row survives into the
    // next.
    m_splash.reset();
    m_h.reset();
}

QWidget *TestAccessibleNames::open(const QString &which)
{
    // Maps each row's window label to the command that opens it; "main" runs nothing because the
    // main window is already shown.
    const std::map<QString, std::function<void()>> commands{
        {"main", [] {}},
        {"System Data", [this] { m_h->main->runCommand("mnuSysData"); }},
        {"Channel Data", [this] { m_h->main->runCommand("mnuChanData"); }},
        {"Com Port", [this] { m_h->main->runCommand("mnuCommport"); }},
        {"Check Cable", [this] { m_h->main->runCommand("mnuCheckCable"); }},
        {"Program Many Radios",
         [this] {
             // findAs returns null if the window did not open; then no port is added and the
             // workspace check in everyControlIsNamed reports it.
             m_h->main->runCommand("mnuProgramMany");
             // A row of its own, whatever devices this machine has.
             if (auto *many = m_h->main->context().workspace.findAs<ProgramManyForm>(keys::ProgramMany))
                 many->addPort("/dev/ttyQ9");
         }},
        {"Transfer Progress", [this] { ProgressWindowObserver(m_h->main->context()).progressShown(); }},
        {"Help", [this] { m_h->main->runCommand("mnuHelp2"); }},
        {"Hexdump", [this] { m_h->main->runCommand(QString::fromLatin1(kHexDumpCommand)); }},
    };
    // The splash is built with no parent, outside the main window, so it is returned itself rather
    // than the main window.
    if (which == QLatin1String("splash")) {
        m_splash = std::make_unique<SplashForm>(nullptr);
        m_splash->show();
        return m_splash.get();
    }
    const auto command = commands.find(which);
    // An unknown label yields null, which fails the QVERIFY in each test.
    if (command == commands.end())
        return nullptr;
    command->second();
    // Child windows sit inside the main window, so the main window is returned and searched for
    // their controls.
    return m_h->main.get();
}

void TestAccessibleNames::addWindowRows()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("child");  // the child window's key; empty for none
    // The main window and splash rows have no child key, so everyControlIsNamed skips its
    // workspace checks for them.
    QTest::newRow("main window") << "main"
                                 << "";
    QTest::newRow("System Data") << "System Data" << keys::SysData;
    QTest::newRow("Channel Data") << "Channel Data" << keys::ChanData;
    QTest::newRow("Com Port") << "Com Port" << keys::Com;
    QTest::newRow("Check Cable") << "Check Cable" << keys::CheckCable;
    QTest::newRow("Program Many Radios") << "Program Many Radios" << keys::ProgramMany;
    QTest::newRow("Transfer Progress") << "Transfer Progress" << keys::ProgressBar;
    QTest::newRow("Help") << "Help" << keys::Help;
    QTest::newRow("Hexdump") << "Hexdump" << keys::Debug;
    QTest::newRow("splash") << "splash"
                            << "";
}

void TestAccessibleNames::everyControlIsNamed_data()
{
    // Walks the same window rows as the other data functions that call addWindowRows.
    addWindowRows();
}

void TestAccessibleNames::everyControlIsNamed()
{
    QFETCH(QString, window);
    QFETCH(QString, child);
    QWidget *top = open(window);
    QVERIFY(top);
    // Confirms the command really opened the child first, so a walk that found nothing of it
    // cannot pass unnoticed.
    if (!child.isEmpty())
        QVERIFY2(m_h->main->context().workspace.find(child), qPrintable(child + " did not open"));

    // For child rows the walk starts at the main window, so its own controls are checked on every
    // row too.
    const QList<QWidget *> controls = ReachableControls(top);
    QStringList faults;
    for (QWidget *control : controls) {
        const QString fault = Fault(control);
        // Each fault reads as object name, class and reason; a check box named " 5" is reported as
        // named "5", no word, because the name was trimmed first.
        if (!fault.isEmpty())
            faults
                << QStringLiteral("%1 (%2): %3").arg(control->objectName(), control->metaObject()->className(), fault);
    }
    // All faults are gathered before failing, so one failure lists every badly named control of
    // the window.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // The window's own controls were walked, not just the frame around them.
    if (!child.isEmpty()) {
        QWidget *content = m_h->main->context().workspace.find(child);
        const bool ownControl =
            std::any_of(controls.begin(), controls.end(), [content](QWidget *w) { return content->isAncestorOf(w); });
        // The progress window's key is the one child exempt from needing a walked control of its
        // own.
        QVERIFY2(ownControl || child == keys::ProgressBar, "none of the window's controls was walked");
    }
}

void TestAccessibleNames::namesInTheWordsShown_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    // clang-format off
    QTest::newRow("channel 1 enabled") << "Channel Data" << "cbEnable0" << "Channel 1 enabled";
    QTest::newRow("channel 5 enabled") << "Channel Data" << "cbEnable4" << "Channel 5 enabled";
    QTest::newRow("channel 5 frequency") << "Channel Data" << "mbChan4" << "Channel 5 frequency";
    QTest::newRow("channel 5 squelch type") << "Channel Data" << "cmbSquelch4" << "Channel 5 squelch type";
    QTest::newRow("channel 5 code") << "Channel Data" << "cmbCode4" << "Channel 5 code";
    QTest::newRow("channel 16 frequency") << "Channel Data" << "mbChan15" << "Channel 16 frequency";
    QTest::newRow("channel OK") << "Channel Data" << "cmdOK" << "OK";
    QTest::newRow("channel Cancel") << "Channel Data" << "cmdCancel" << "Cancel";
    QTest::newRow("radio name") << "System Data" << "MB_File" << "Radio name";
    QTest::newRow("band") << "System Data" << "cmbBand" << "Band";
    QTest::newRow("COR high") << "System Data" << "optCOR1_0" << "COR Polarity High";
    QTest::newRow("COR low") << "System Data" << "optCOR1_1" << "COR Polarity Low";
    QTest::newRow("scan speed") << "System Data" << "cmbScanSpeed" << "Scan speed";
    QTest::newRow("CTCSS dwell") << "System Data" << "cmbToneTime" << "CTCSS dwell";
    QTest::newRow("DCS dwell") << "System Data" << "cmbDCSTime" << "DCS dwell";
    QTest::newRow("system OK") << "System Data" << "btnOK" << "OK";
    QTest::newRow("com port") << "Com Port" << "cmbPort" << "Com port";
    QTest::newRow("com Ok") << "Com Port" << "btnOK" << "Ok";
    QTest::newRow("com Cancel") << "Com Port" << "btnCancel" << "Cancel";
    QTest::newRow("check port") << "Check Cable" << "lblPort" << "Port";
    QTest::newRow("check steps") << "Check Cable" << "tblFindings" << "Steps of the check";
    QTest::newRow("check advice") << "Check Cable" << "lblAdvice" << "Advice";
    QTest::newRow("check Start") << "Check Cable" << "btnStart" << "Start";
    QTest::newRow("check Stop") << "Check Cable" << "btnStop" << "Stop";
    QTest::newRow("check Keep This Image") << "Check Cable" << "btnKeep" << "Keep This Image";
    QTest::newRow("check Close") << "Check Cable" << "btnClose" << "Close";
    QTest::newRow("many: start") << "Program Many Radios" << "btnStart" << "Start";
    QTest::newRow("many: other port") << "Program Many Radios" << "txtPath" << "Other port";
    QTest::newRow("many: the image in the program") << "Program Many Radios" << "optProgramImage" << "The Image in the Program";
    QTest::newRow("help text") << "Help" << "List1" << "Help text";
    QTest::newRow("help Close") << "Help" << "btnClose" << "Close";
    QTest::newRow("hex dump") << "Hexdump" << "Text1" << "Hexdump";
    QTest::newRow("progress bar") << "Transfer Progress" << "ProgressBar1" << "Transfer progress";
    QTest::newRow("splash") << "splash" << "frmSplash" << "QTX750";
    QTest::newRow("toolbar Open") << "main" << "tbOpen" << "Open File";
    QTest::newRow("toolbar Save") << "main" << "tbSave" << "Save File";
    QTest::newRow("toolbar Print") << "main" << "tbPrint" << "Print";
    QTest::newRow("toolbar System Data") << "main" << "tbEditSysData" << "Edit Common Data";
    QTest::newRow("toolbar Channel Data") << "main" << "tbEditChanData" << "Edit Channel Data";
    QTest::newRow("toolbar Read") << "main" << "tbUpload" << "Read From QTX-750";
    QTest::newRow("toolbar Send") << "main" << "tbDownload" << "Send Data to QTX-750";
    QTest::newRow("toolbar Help") << "main" << "tbHelp" << "Help";
    QTest::newRow("toolbar blank") << "main" << "tbBlank" << "Blank";
    // clang-format on
}

void TestAccessibleNames::namesInTheWordsShown()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QWidget *top = open(window);
    QVERIFY(top);
    // The splash row names the top-level widget itself, which findChild would miss because it
    // searches only descendants.
    QWidget *found = top->objectName() == control ? top : top->findChild<QWidget *>(control);
    QVERIFY2(found, qPrintable(control));
    // Compared exactly, so case matters: "Ok" on Com Port against "OK" in the other windows.
    QCOMPARE(SpokenName(found), name);
}

void TestAccessibleNames::labelsLeadToTheirFields_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    // Each row pairs a QLabel's object name with the field it must point at.
    QTest::newRow("file name") << "System Data"
                               << "lblFile"
                               << "MB_File";
    QTest::newRow("band") << "System Data"
                          << "lblBand"
                          << "cmbBand";
    QTest::newRow("scan speed") << "System Data"
                                << "lblScanSpeed"
                                << "cmbScanSpeed";
    QTest::newRow("CTCSS") << "System Data"
                           << "lblToneTime"
                           << "cmbToneTime";
    QTest::newRow("DCS") << "System Data"
                         << "lblDCSTime"
                         << "cmbDCSTime";
    QTest::newRow("com port") << "Com Port"
                              << "Label1"
                              << "cmbPort";
    QTest::newRow("many: other port") << "Program Many Radios"
                                      << "lblPath"
                                      << "txtPath";
}

void TestAccessibleNames::labelsLeadToTheirFields()
{
    QFETCH(QString, window);
    QFETCH(QString, label);
    QFETCH(QString, field);
    QWidget *top = open(window);
    QVERIFY(top);
    auto *shown = top->findChild<QLabel *>(label);
    auto *target = top->findChild<QWidget *>(field);
    QVERIFY(shown && target);
    // buddy() is the link that moves keyboard focus from the label's mnemonic to the field.
    QCOMPARE(shown->buddy(), target);
    // A screen reader finds the label through the field's relations too.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(target);
    QVERIFY(iface);
    bool labelled = false;
    // relations(Label) lists the interfaces that label the field; the check passes if any of them
    // wraps the shown QLabel.
    for (const auto &relation : iface->relations(QAccessible::Label))
        labelled = labelled || relation.first->object() == shown;
    QVERIFY(labelled);
}

// Unlike the settings test, this needs a full QApplication, because the tests build and show real
// widgets.
QTEST_MAIN(TestAccessibleNames)
#include "tst_accessible_names.moc"
