// The channel editor in the main window: at the window's first size it opens
// whole, on a 1366x768 screen at 96 dpi less a 40-pixel taskbar; in a smaller
// window the workspace scrolls so that the control taking the focus (by Tab,
// Shift+Tab or a click) always shows whole, never a field typed into unseen.
#include "main_window_harness.h"

#include "image/channel_record.h"
#include "kit/workspace.h"
#include "support/document_setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;

namespace {

// The screen's free area: 1366x768 less the taskbar. The offscreen platform
// has no taskbar, so its screen is the free area.
constexpr QSize kFreeArea(1366, 728);

// Where `control` lies in the workspace's visible part, and whether whole.
QRect InViewport(QWidget *control, QMdiArea *area)
{
    return QRect(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
}

bool ShowsWhole(QWidget *control, QMdiArea *area)
{
    return area->viewport()->rect().contains(InViewport(control, area));
}

QString Where(QWidget *control, QMdiArea *area)
{
    const QRect r = InViewport(control, area);
    return QStringLiteral("%1 at %2,%3 %4x%5 in a %6x%7 workspace")
        .arg(control->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(area->viewport()->width())
        .arg(area->viewport()->height());
}

}  // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void channelEditorOpensWholeAtFirstSize();
    void focusedControlScrollsIntoView_data();
    void focusedControlScrollsIntoView();
    void clickedControlScrollsIntoView();

private:
    QWidget *openChannelEditor();
    QMdiArea *area() const { return m_h->main->mdiArea(); }
    template <class T>
    T *control(const QString &name) const
    {
        return m_editor ? m_editor->findChild<T *>(name) : nullptr;
    }

    std::unique_ptr<qtx::test::MainWindowHarness> m_h;
    QWidget *m_editor = nullptr;
};

void TestWindowFit::init()
{
    m_h = std::make_unique<qtx::test::MainWindowHarness>();
}

void TestWindowFit::cleanup()
{
    m_h.reset();
    m_editor = nullptr;
}

QWidget *TestWindowFit::openChannelEditor()
{
    m_h->main->show();
    QApplication::setActiveWindow(m_h->main.get());
    if (!QTest::qWaitForWindowActive(m_h->main.get()))
        return nullptr;
    // Every row in use, with a tone, so every field of every row takes the
    // focus (start-up has put the default image in place).
    qtx::test::EditImage(*m_h->state.document, [](MemoryImage &image) {
        for (int i = 0; i < kChannelCount; ++i)
            WriteChannel(image, i, ChannelRecord{0xA0, 0xA2, 0x03, 0x01});
    });
    m_h->main->runCommand(QStringLiteral("mnuChanData"));
    m_editor = m_h->main->context().workspace.find(keys::ChanData);
    return m_editor;
}

void TestWindowFit::channelEditorOpensWholeAtFirstSize()
{
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), kFreeArea);
    QCOMPARE(m_h->main->logicalDpiY(), 96);
    QVERIFY(openChannelEditor());
    // The window keeps its designed width and stays inside the free area.
    QCOMPARE(area()->width(), TwipsToPixels(11085, m_h->main.get()));
    QVERIFY2(m_h->main->frameGeometry().height() <= kFreeArea.height(),
             qPrintable(QString::number(m_h->main->frameGeometry().height())));

    QStringList cut;
    for (int i = 0; i < kChannelCount; ++i) {
        for (const QString &name : {QStringLiteral("cbEnable%1"), QStringLiteral("mbChan%1"),
                                    QStringLiteral("cmbSquelch%1"), QStringLiteral("cmbCode%1")}) {
            QWidget *field = control<QWidget>(name.arg(i));
            QVERIFY2(field, qPrintable(name.arg(i)));
            if (!ShowsWhole(field, area()))
                cut << Where(field, area());
        }
    }
    for (const char *name : {"cmdOK", "cmdCancel"}) {
        if (!ShowsWhole(control<QWidget>(name), area()))
            cut << Where(control<QWidget>(name), area());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    // And the window's frame with it: nothing to scroll to.
    QVERIFY(area()->viewport()->rect().contains(
        m_h->main->context().workspace.find(keys::ChanData)->parentWidget()->geometry()));
    QVERIFY(!area()->verticalScrollBar()->isVisible());
}

void TestWindowFit::focusedControlScrollsIntoView_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("end");
    QTest::newRow("Tab from row 11 to row 16") << "cbEnable10" << int(Qt::Key_Tab) << "cmbCode15";
    QTest::newRow("Tab on to the buttons") << "cmbCode14" << int(Qt::Key_Tab) << "cmdCancel";
    QTest::newRow("Shift+Tab from Cancel to row 1") << "cmdCancel" << int(Qt::Key_Backtab) << "cbEnable0";
}

void TestWindowFit::focusedControlScrollsIntoView()
{
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(QString, end);
    // The designed size, smaller than the editor: the workspace must scroll.
    m_h->main->resize(TwipsToPixels(11085, m_h->main.get()), TwipsToPixels(7110, m_h->main.get()));
    QVERIFY(openChannelEditor());
    QVERIFY2(m_editor->parentWidget()->height() > area()->viewport()->height(), "the editor fits; nothing to scroll");

    QWidget *first = control<QWidget>(start);
    QVERIFY(first);
    first->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), first);
    QVERIFY2(ShowsWhole(first, area()), qPrintable(Where(first, area())));
    QStringList visited{start};
    int scrolls = 0;
    for (int step = 0; step < 80 && QApplication::focusWidget()->objectName() != end; ++step) {
        const int before = area()->verticalScrollBar()->value();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *now = QApplication::focusWidget();
        QVERIFY(now);
        visited << now->objectName();
        QVERIFY2(ShowsWhole(now, area()), qPrintable(Where(now, area())));
        scrolls += area()->verticalScrollBar()->value() != before;
    }
    QCOMPARE(QApplication::focusWidget()->objectName(), end);
    // The walk went past the workspace's edge, so it had to scroll.
    QVERIFY2(scrolls > 0, qPrintable(visited.join(' ')));
}

void TestWindowFit::clickedControlScrollsIntoView()
{
    m_h->main->resize(TwipsToPixels(11085, m_h->main.get()), TwipsToPixels(7110, m_h->main.get()));
    QVERIFY(openChannelEditor());
    QScrollBar *bar = area()->verticalScrollBar();
    bar->setValue(0);
    // The first frequency box the workspace's lower edge cuts through.
    QLineEdit *cut = nullptr;
    for (int i = 0; i < kChannelCount && !cut; ++i) {
        auto *box = control<QLineEdit>(QStringLiteral("mbChan%1").arg(i));
        const QRect r = InViewport(box, area());
        if (r.bottom() >= area()->viewport()->height() && r.top() < area()->viewport()->height() - 2)
            cut = box;
    }
    if (!cut) {
        // No box on the edge: scroll so the edge falls across one, half of it in sight.
        auto *box = control<QLineEdit>(QStringLiteral("mbChan12"));
        const QRect r = InViewport(box, area());
        bar->setValue(bar->value() + r.center().y() - area()->viewport()->height());
        cut = box;
    }
    QVERIFY2(!ShowsWhole(cut, area()), qPrintable(Where(cut, area())));
    const int seen = area()->viewport()->height() - InViewport(cut, area()).top();
    QVERIFY(seen > 1);
    QTest::mouseClick(cut, Qt::LeftButton, Qt::NoModifier, QPoint(cut->width() / 2, seen / 2));
    QCOMPARE(QApplication::focusWidget(), cut);
    QVERIFY2(ShowsWhole(cut, area()), qPrintable(Where(cut, area())));
}

// The screen is set before the application starts: a 1366x728 screen at 96 dpi.
int main(int argc, char *argv[])
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QStringLiteral(R"({"screens": [{"name": "free area", "x": 0, "y": 0, "width": %1, "height": %2,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(kFreeArea.width())
                   .arg(kFreeArea.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestWindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_fit.moc"
