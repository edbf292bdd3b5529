// The hex dump window: its text for the default image and for the bytes at the
// edges of the character column, its layout, and how it opens.
#include "diag/debug_form.h"
#include "image/hexdump.h"
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/workspace.h"

#include "support/workspace_harness.h"

#include <QFontInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

using namespace qtx;

class TestDebugForm : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a new 900×700 window fixture, so an image edit in one test never reaches the
    // next; cleanup drops it before the following init builds another.
    void init();
    void cleanup();

    void defaultImageRows();
    void characterColumnEdges_data();
    void characterColumnEdges();
    void layoutAsDrawn();
    void opensClosingOthersWithSnapshot();

private:
    // Reads the dump from any window holding a text box named Text1, so it serves both a DebugForm
    // built here and the widget ShowDebug returns.
    QString textOf(QWidget *form) const { return form->findChild<QTextEdit *>("Text1")->toPlainText(); }

    std::unique_ptr<test::WorkspaceHarness> m_h;
};

void TestDebugForm::init()
{
    m_h = std::make_unique<test::WorkspaceHarness>(QSize(900, 700));
}

void TestDebugForm::cleanup()
{
    m_h.reset();
}

void TestDebugForm::defaultImageRows()
{
    // Built straight from the document's image, without ShowDebug, so only the dump's formatting
    // is under test.
    DebugForm form(m_h->state.document->image());
    const QStringList lines = textOf(&form).split('\n');
    // Eight rows of sixteen bytes: the dump covers the first 128 bytes of the image.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QStringLiteral("05 10 0A 00 05 19 22 2D 51 54 58 37 35 30 20 20 ......\"-QTX750.. "));
    const QString channelRow = QStringLiteral("A0 A2 01 01 ").repeated(4) + QStringLiteral(".").repeated(16) + " ";
    const QString emptyRow = QStringLiteral("00 ").repeated(16) + QStringLiteral(".").repeated(16) + " ";
    for (int r = 1; r <= 4; ++r)
        QCOMPARE(lines[r], channelRow);
    for (int r = 5; r <= 7; ++r)
        QCOMPARE(lines[r], emptyRow);
    // Each row is 16 hex fields of three characters (48), then 16 characters, then one space: 48 +
    // 16 + 1 = 65.
    for (const QString &line : lines)
        QCOMPARE(line.size(), 65);
}

void TestDebugForm::characterColumnEdges_data()
{
    // clang-format off
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QChar>("shown");
    // 0x20 is shown as a dot, so the character column starts at 0x21; 0x7F is still shown, and
    // 0x80 and above, like 0x00, become dots.
    QTest::newRow("blank 0x20") << 0x20 << "20" << QChar('.');
    QTest::newRow("0x21 first shown") << 0x21 << "21" << QChar('!');
    QTest::newRow("0x7F shown as itself") << 0x7F << "7F" << QChar(0x7F);
    QTest::newRow("0x80") << 0x80 << "80" << QChar('.');
    QTest::newRow("0xFF") << 0xFF << "FF" << QChar('.');
    QTest::newRow("0x00") << 0x00 << "00" << QChar('.');
    // clang-format on
}

void TestDebugForm::characterColumnEdges()
{
    QFETCH(int, byte);
    QFETCH(QString, hex);
    QFETCH(QChar, shown);
    // Byte 3 of row 2: hex at column 3, character at 48 + 3.
    test::EditImage(*m_h->state.document, [&](MemoryImage &image) { image.set(2 * 16 + 3, uint8_t(byte)); });
    DebugForm form(m_h->state.document->image());
    const QString row = textOf(&form).split('\n').value(2);
    // Byte 3's hex field starts at 3 × 3 = 9 and runs three characters, its trailing space
    // included.
    QCOMPARE(row.mid(9, 3), hex + " ");
    QCOMPARE(row.at(48 + 3), shown);
    QCOMPARE(row.size(), 65);
}

void TestDebugForm::layoutAsDrawn()
{
    DebugForm form(m_h->state.document->image());
    QCOMPARE(form.objectName(), QStringLiteral("frmDebug"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Hexdump"));
    // Sizes and places are given in twips and converted for this form, so the checks hold at any
    // screen density.
    auto px = [&form](int twips) { return TwipsToPixels(twips, &form); };
    QCOMPARE(form.size(), QSize(px(8775), px(3330)));

    auto *header = form.findChild<QLabel *>("Label1");
    auto *rows = form.findChild<QLabel *>("Label2");
    auto *text = form.findChild<QTextEdit *>("Text1");
    QVERIFY(header && rows && text);
    QCOMPARE(header->text(), QStringLiteral(" 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F"));
    // Sixteen labels three characters apart, without the last trailing space: 16 × 3 − 1 = 47.
    QCOMPARE(header->text().size(), 47);
    QCOMPARE(rows->text(), QStringLiteral("00 01 02 03 04 05 06 07 "));
    QCOMPARE(header->geometry(), QRect(px(540), px(360), px(5775), px(375)));
    QCOMPARE(rows->geometry(), QRect(px(120), px(660), px(255), px(1575)));
    QCOMPARE(text->geometry(), QRect(px(480), px(600), px(7935), px(1695)));

    QVERIFY(text->isReadOnly());
    QCOMPARE(header->font().pointSizeF(), 9.75);
    QCOMPARE(text->font().pointSizeF(), 9.75);
    QVERIFY(QFontInfo(text->font()).fixedPitch());
    QVERIFY(QFontInfo(header->font()).fixedPitch());

    // Each row fits on its line: the widest row is narrower than the box.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QFontMetrics metrics(text->font());
    // The usable width is the viewport less the document margin on both sides.
    const int room = text->viewport()->width() - 2 * int(text->document()->documentMargin());
    // In the fixed-pitch font checked above every glyph is as wide as 'W', so 65 of them measure
    // the widest row.
    QVERIFY2(metrics.horizontalAdvance(QString(65, 'W')) <= room,
             qPrintable(QStringLiteral("%1 > %2").arg(metrics.horizontalAdvance(QString(65, 'W'))).arg(room)));
    // All eight rows show without scrolling.
    QVERIFY(!text->verticalScrollBar()->isVisible());
    QVERIFY(!text->horizontalScrollBar()->isVisible());

    // The header's line of digits ends above the dump box, which overlaps the
    // header's lower part: none of the digits is hidden behind the box.
    const QImage drawn = header->grab().toImage();
    // The lowest row of pixels with any dark ink (gray below 128) is the bottom of the header's
    // digits.
    int lowestInk = -1;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (qGray(drawn.pixel(x, y)) < 128)
                lowestInk = y;
        }
    }
    QVERIFY(lowestInk >= 0);
    // Mapped into form coordinates so it can be set against the text box's top edge, which is in
    // the same coordinates.
    const int headerBottom = header->mapTo(&form, QPoint(0, lowestInk)).y();
    QVERIFY2(headerBottom < text->y(), qPrintable(QStringLiteral("%1 >= %2").arg(headerBottom).arg(text->y())));
}

void TestDebugForm::opensClosingOthersWithSnapshot()
{
    // Three other windows are opened first so that showing the dump can be seen to close each of
    // them.
    for (const QString &key : {keys::SysData, keys::Help, keys::Com})
        m_h->workspace->show(key, [] { return new QWidget; });
    QWidget *dump = ShowDebug(m_h->ctx);
    QVERIFY(dump);
    QVERIFY(!m_h->workspace->find(keys::SysData));
    QVERIFY(!m_h->workspace->find(keys::Help));
    QVERIFY(!m_h->workspace->find(keys::Com));
    QCOMPARE(m_h->workspace->find(keys::Debug), dump);
    const QString before = textOf(dump);

    // A later change of the image does not reach the open dump.
    test::EditImage(*m_h->state.document, [](MemoryImage &image) { image.set(0, 0xEE); });
    QCOMPARE(textOf(dump), before);
    // Showing it again only brings it forward.
    QCOMPARE(ShowDebug(m_h->ctx), dump);
    QCOMPARE(textOf(dump), before);

    // Opened afresh, it shows the image as it is now.
    QVERIFY(m_h->workspace->close(keys::Debug));
    QWidget *again = ShowDebug(m_h->ctx);
    QVERIFY(textOf(again).startsWith("EE "));
}

QTEST_MAIN(TestDebugForm)
#include "tst_debug_form.moc"
