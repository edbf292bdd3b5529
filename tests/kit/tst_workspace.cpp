// The dialog service, CenterChildForm and CloseOtherForms: the helpers every
// window is built on.
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/workspace.h"
#include "support/workspace_harness.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QtTest>

using namespace qtx;
using qtx::test::ScriptedDialogService;

namespace {

// A child window that writes its load and unload into a shared log.
class LoggingChild : public QWidget
{
public:
    // Logs its load as it is built, so the log shows when a factory passed to show() really runs;
    // the fixed 120 by 80 size gives the subwindow a known size.
    LoggingChild(const QString &key, QStringList &log) : m_key(key), m_log(log)
    {
        m_log << QStringLiteral("load ") + key;
        setFixedSize(120, 80);
    }

protected:
    // Logs before the base handler runs, so close() and closeOtherForms can be checked by the
    // order of the unload lines.
    void closeEvent(QCloseEvent *event) override
    {
        m_log << QStringLiteral("unload ") + m_key;
        QWidget::closeEvent(event);
    }

private:
    QString m_key;
    // Held by reference, so the list must outlive the child; cleanup() releases the harness and
    // its windows after each test.
    QStringList &m_log;
};

}  // namespace

class TestWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scriptedServiceRecordsAndAnswers();
    void scriptedServiceDefaultAnswers_data();
    void scriptedServiceDefaultAnswers();

    void centerChildPosition_data();
    void centerChildPosition();
    void twipsConversion();

    void closeOtherForms_data();
    void closeOtherForms();
    void closeOtherFormsEmptyWithNothingOpen();
    void showBuildsAtMostOnce();
    void closedWindowLoadsAfresh();
    void childWindowSizeIsTheShownSize();
    void focusedControlIsScrolledIntoView_data();
    void focusedControlIsScrolledIntoView();

private:
    void openAll(const QStringList &keys);

    std::unique_ptr<test::WorkspaceHarness> m_h;
    QStringList m_log;
};

// Every test gets a new 800 by 600 harness and an empty log, so no window or log line carries over
// from an earlier test.
void TestWorkspace::init()
{
    m_h = std::make_unique<test::WorkspaceHarness>(QSize(800, 600));
    m_log.clear();
}

void TestWorkspace::cleanup()
{
    // Releases the harness and its windows before the next init builds another.
    m_h.reset();
}

void TestWorkspace::openAll(const QStringList &keys)
{
    // Each key gets its own factory, which show() calls only when no window of that key is open
    // yet.
    for (const QString &key : keys)
        m_h->workspace->show(key, [this, key] { return new LoggingChild(key, m_log); });
    // Cleared after opening, so a test sees only the unload lines its own calls cause.
    m_log.clear();
}

void TestWorkspace::scriptedServiceRecordsAndAnswers()
{
    ScriptedDialogService dialogs;
    DialogService &service = dialogs;  // the defaults are the interface's
    dialogs.answers = {DialogService::No};
    dialogs.inputs = {QStringLiteral("typed")};
    // One scripted answer: the first box returns No, while the second, with none left, gets the
    // default answer for Ok alone, which is Ok.
    QCOMPARE(service.message(nullptr, "Question?", "Own Title", DialogService::Yes | DialogService::No,
                             DialogService::Icon::Exclamation),
             DialogService::No);
    QCOMPARE(service.message(nullptr, "Told", QString(), DialogService::Ok), DialogService::Ok);
    QCOMPARE(dialogs.inputText(nullptr, "Prompt", "Input Title", true), std::optional<QString>("typed"));
    // With the one scripted input used up, this prompt returns no text yet is still recorded,
    // which makes four entries in shown.
    QCOMPARE(dialogs.inputText(nullptr, "Prompt", "Input Title", false), std::optional<QString>());

    QCOMPARE(dialogs.shown.size(), size_t(4));
    QCOMPARE(dialogs.shown[0].title, QStringLiteral("Own Title"));
    QCOMPARE(dialogs.shown[0].icon, DialogService::Icon::Exclamation);
    QCOMPARE(dialogs.shown[0].buttons, DialogService::Buttons(DialogService::Yes | DialogService::No));
    // A box without a title of its own carries the program's title.
    QCOMPARE(dialogs.shown[1].title, QStringLiteral("QTX750"));
    // The third entry is the first input prompt, recorded as masked because inputText was called
    // with true.
    QVERIFY(dialogs.shown[2].masked);
    QCOMPARE(dialogs.shown[2].kind, ScriptedDialogService::Shown::Input);
    // messageTexts lists only the message boxes, leaving out the two input prompts.
    QCOMPARE(dialogs.messageTexts(), QStringList({"Question?", "Told"}));
}

void TestWorkspace::scriptedServiceDefaultAnswers_data()
{
    // clang-format off
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("expected");
    // With no scripted answers, the service answers Ok wherever Ok is offered and Yes for a Yes/No
    // box.
    QTest::newRow("ok alone") << int(DialogService::Ok) << int(DialogService::Ok);
    QTest::newRow("ok cancel") << int(DialogService::Ok | DialogService::Cancel) << int(DialogService::Ok);
    QTest::newRow("yes no") << int(DialogService::Yes | DialogService::No) << int(DialogService::Yes);
    // clang-format on
}

void TestWorkspace::scriptedServiceDefaultAnswers()
{
    QFETCH(int, buttons);
    QFETCH(int, expected);
    ScriptedDialogService dialogs;
    DialogService &service = dialogs;
    QCOMPARE(int(service.message(nullptr, "t", QString(), DialogService::Buttons(buttons))), expected);
}

void TestWorkspace::centerChildPosition_data()
{
    // clang-format off
    QTest::addColumn<double>("parentW");
    QTest::addColumn<double>("parentH");
    QTest::addColumn<double>("childW");
    QTest::addColumn<double>("childH");
    QTest::addColumn<QPoint>("expected");
    // The rows fit left = (parentW - childW) / 2 and top = (parentH - childH) / 2 - parentH / 6:
    // here 3000 = (12000 - 6000) / 2 and 750 = 2250 - 1500.
    QTest::newRow("worked example") << 12000.0 << 9000.0 << 6000.0 << 4500.0 << QPoint(3000, 750);
    // The top works out to 600 - 1000 = -400, and a negative top is set to 500.
    QTest::newRow("negative top becomes 500") << 6000.0 << 6000.0 << 3000.0 << 4800.0 << QPoint(1500, 500);
    // The left is not clamped: (6000 - 8000) / 2 = -1000 stands, and the top is 3000 - 1500 =
    // 1500.
    QTest::newRow("wider child sticks out left") << 6000.0 << 9000.0 << 8000.0 << 3000.0 << QPoint(-1000, 1500);
    // A top of 1000 - 1000 = 0 is not negative, so it stays 0 rather than becoming 500.
    QTest::newRow("top exactly 0 stays") << 6000.0 << 6000.0 << 2000.0 << 4000.0 << QPoint(2000, 0);
    // 2500.5 and 1500.5 round to the even neighbour.
    QTest::newRow("halves to even") << 5001.0 << 4503.0 << 0.0 << 1.0 << QPoint(2500, 1500);
    // clang-format on
}

void TestWorkspace::centerChildPosition()
{
    QFETCH(double, parentW);
    QFETCH(double, parentH);
    QFETCH(double, childW);
    QFETCH(double, childH);
    QFETCH(QPoint, expected);
    QCOMPARE(CenterChildPosition(parentW, parentH, childW, childH), expected);
}

void TestWorkspace::twipsConversion()
{
    // A twip is 1/1440 inch, so pixels = twips * dpi / 1440: 345 * 96 / 1440 = 23, and 1440 twips
    // at 144 dpi gives 144 pixels.
    QCOMPARE(TwipsToPixels(1440, 96.0), 96);
    QCOMPARE(TwipsToPixels(345, 96.0), 23);
    QCOMPARE(TwipsToPixels(1440, 144.0), 144);
    // The reverse, twips = pixels * 1440 / dpi, gives a double: 232 * 1440 / 96 = 3480.
    QCOMPARE(PixelsToTwips(232, 96.0), 3480.0);
}

void TestWorkspace::closeOtherForms_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("unloads");
    QTest::addColumn<QStringList>("stillOpen");

    // Every closable kind of window, opened in this order; the expected unload order differs from
    // it, so that order comes from closeOtherForms, not from the opening order.
    const QStringList all{keys::Com, keys::Debug, keys::SysData, keys::Help, keys::ChanData};
    QTest::newRow("SysData keeps only SysData")
        << QStringList{keys::SysData, keys::Help} << QStringLiteral("SysData") << QStringList{"unload Help"}
        << QStringList{keys::SysData};
    // The name is matched with its letter case, so "sysdata" keeps nothing and SysData is closed
    // too.
    QTest::newRow("other letter case closes SysData too")
        << QStringList{keys::SysData, keys::Help} << QStringLiteral("sysdata")
        << QStringList{"unload Help", "unload SysData"} << QStringList{};
    // An empty name keeps no window.
    QTest::newRow("empty closes all, in the fixed order")
        << all << QString()
        << QStringList{"unload ChanData", "unload Help", "unload SysData", "unload Debug", "unload Com"}
        << QStringList{};
    QTest::newRow("Debug keeps Debug")
        << all << QStringLiteral("Debug")
        << QStringList{"unload ChanData", "unload Help", "unload SysData", "unload Com"} << QStringList{keys::Debug};
    // The progress window stays open even under an empty name, which closes everything else.
    QTest::newRow("progress window is never closed")
        << QStringList{keys::ProgressBar, keys::ChanData} << QString() << QStringList{"unload ChanData"}
        << QStringList{keys::ProgressBar};
    // clang-format on
}

void TestWorkspace::closeOtherForms()
{
    QFETCH(QStringList, open);
    QFETCH(QString, name);
    QFETCH(QStringList, unloads);
    QFETCH(QStringList, stillOpen);

    openAll(open);
    m_h->workspace->closeOtherForms(name);
    // Comparing the whole log checks both which windows closed and the order in which they closed.
    QCOMPARE(m_log, unloads);
    // Each opened key must be found exactly when the row lists it as still open.
    for (const QString &key : open)
        QCOMPARE(m_h->workspace->find(key) != nullptr, stillOpen.contains(key));
}

void TestWorkspace::closeOtherFormsEmptyWithNothingOpen()
{
    // With nothing open, the call must neither log anything nor leave a subwindow behind.
    m_h->workspace->closeOtherForms(QString());
    QVERIFY(m_log.isEmpty());
    QVERIFY(m_h->area->subWindowList().isEmpty());
}

void TestWorkspace::showBuildsAtMostOnce()
{
    int built = 0;
    // Counts its calls, so the test can see that a second show() of an open key builds nothing.
    auto make = [&] {
        ++built;
        return new LoggingChild(keys::Help, m_log);
    };
    QWidget *first = m_h->workspace->show(keys::Help, make);
    QWidget *second = m_h->workspace->show(keys::Help, make);
    QCOMPARE(built, 1);
    // The second show() hands back the window already open, and the area still holds one
    // subwindow.
    QCOMPARE(first, second);
    QCOMPARE(m_h->area->subWindowList().size(), 1);
    // Placed by CenterChildForm inside the main window.
    QMdiSubWindow *sub = m_h->area->subWindowList().constFirst();
    // The expected place is worked out from both frame sizes, turned into twips at the main
    // window's horizontal logical dpi, centred, then turned back into pixels.
    const double dpi = m_h->main.logicalDpiX();
    const QPoint twips = CenterChildPosition(
        PixelsToTwips(m_h->main.frameGeometry().width(), dpi), PixelsToTwips(m_h->main.frameGeometry().height(), dpi),
        PixelsToTwips(sub->frameGeometry().width(), dpi), PixelsToTwips(sub->frameGeometry().height(), dpi));
    QCOMPARE(sub->pos(), QPoint(TwipsToPixels(twips.x(), dpi), TwipsToPixels(twips.y(), dpi)));
}

void TestWorkspace::closedWindowLoadsAfresh()
{
    openAll({keys::Com});
    // close() reports true for an open window and removes it from the workspace, so find() then
    // gives null.
    QVERIFY(m_h->workspace->close(keys::Com));
    QVERIFY(!m_h->workspace->find(keys::Com));
    m_h->workspace->show(keys::Com, [this] { return new LoggingChild(keys::Com, m_log); });
    // After closing, the same key builds a new child: its unload comes first, then a fresh load.
    QCOMPARE(m_log, QStringList({"unload Com", "load Com"}));
}

void TestWorkspace::childWindowSizeIsTheShownSize()
{
    // The main window sizes itself for a child window before any is shown.
    const QSize client(300, 520);
    // Asked before any window exists, for the size the subwindow will take around a 300 by 520
    // client.
    const QSize foretold = m_h->workspace->childWindowSize(client);
    m_h->workspace->show(keys::ChanData, [this, client] {
        auto *child = new LoggingChild(keys::ChanData, m_log);
        child->setFixedSize(client);
        return child;
    });
    QMdiSubWindow *sub = m_h->area->subWindowList().constFirst();
    QCOMPARE(foretold, sub->size());
    // The subwindow's frame adds to the client, so the foretold height must exceed 520.
    QVERIFY(foretold.height() > client.height());
}

void TestWorkspace::focusedControlIsScrolledIntoView_data()
{
    QTest::addColumn<QPoint>("at");  // where the box stands in its window
    QTest::newRow("bottom right") << QPoint(560, 560);
    QTest::newRow("bottom left") << QPoint(0, 560);
    QTest::newRow("top right") << QPoint(560, 0);
    QTest::newRow("top left") << QPoint(0, 0);
}

void TestWorkspace::focusedControlIsScrolledIntoView()
{
    // A window larger than the workspace each way, a box in each corner; the
    // workspace is scrolled to the far corner from the box before it takes the focus.
    QFETCH(QPoint, at);
    // A 300 by 250 main window against a 600 by 600 child, so the child overflows the workspace
    // both ways and scrolling is needed.
    m_h->main.resize(300, 250);
    // As the main window has it: the workspace scrolls to windows beyond its edges.
    m_h->area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_h->area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Focus moves only inside the active window, so the main window is activated and the test
    // waits for that before any setFocus.
    QApplication::setActiveWindow(&m_h->main);
    QVERIFY(QTest::qWaitForWindowActive(&m_h->main));
    QWidget *content = m_h->workspace->show(keys::ChanData, [this] {
        auto *child = new LoggingChild(keys::ChanData, m_log);
        child->setFixedSize(600, 600);
        for (const QPoint corner : {QPoint(0, 0), QPoint(560, 0), QPoint(0, 560), QPoint(560, 560)}) {
            auto *box = new QLineEdit(child);
            // Each box is named by its corner, e.g. box560_0 for the top right, so the row's point
            // finds it again.
            box->setObjectName(QStringLiteral("box%1_%2").arg(corner.x()).arg(corner.y()));
            box->setGeometry(QRect(corner, QSize(40, 24)));
        }
        return child;
    });
    QWidget *viewport = m_h->area->viewport();
    QScrollBar *across = m_h->area->horizontalScrollBar();
    QScrollBar *down = m_h->area->verticalScrollBar();
    // The window gave its first box the focus as it opened.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // The workspace sets its scroll range once the window's move has reached it.
    QTRY_VERIFY(across->maximum() > across->minimum() && down->maximum() > down->minimum());
    // Scrolls to the opposite side on each axis: a box at x 560 gets the minimum, one at x 0 the
    // maximum, so the box starts out of view.
    across->setValue(at.x() ? across->minimum() : across->maximum());
    down->setValue(at.y() ? down->minimum() : down->maximum());
    auto *box = content->findChild<QLineEdit *>(QStringLiteral("box%1_%2").arg(at.x()).arg(at.y()));
    QVERIFY(box);
    // The box's rectangle in viewport coordinates before focus; the next check confirms the scroll
    // really hid it, or the test would prove nothing.
    const QRect before(box->mapTo(viewport, QPoint(0, 0)), box->size());
    QVERIFY(!viewport->rect().contains(before));

    // Focus is given with the tab reason, as a keyboard user reaching the box would give it.
    box->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), box);
    const QRect after(box->mapTo(viewport, QPoint(0, 0)), box->size());
    // On failure, the message gives the box's place and the viewport's size.
    QVERIFY2(viewport->rect().contains(after),
             qPrintable(QStringLiteral("%1,%2 in %3x%4")
                            .arg(after.x())
                            .arg(after.y())
                            .arg(viewport->width())
                            .arg(viewport->height())));
}

// Unlike the document test, this builds a full application, which widgets and focus need.
QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
