/*
 * Drives the channel data editor window through a test harness and checks it against the
 * document's memory image. Each test seeds channel records with SetRecord inside EditImage, opens
 * the window with open(), and works its controls with simulated keys, clicks, wheel turns and
 * focus changes. It then compares the shown text, the focus widget, the help topic, the messages
 * logged by the harness's dialog service and the image bytes. A new harness is built in init and
 * dropped in cleanup, so nothing carries from one test to the next. The expected bytes fix the
 * record layout: four bytes per row from image offset 16, made of a big-endian frequency word, a
 * flags byte and a 1-based code byte.
 */
#include "editor_harness.h"

#include "editors/chan_data_form.h"
#include "editors/editor_windows.h"
#include "image/help_section.h"
#include "support/string_line_source.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace qtx;
using qtx::test::EditImage;
using qtx::test::EditorHarness;
using qtx::test::StringLineSource;

namespace {

// Lets a test pass the four record bytes directly. b0 and b1 are the high and low bytes of the
// frequency word, since untouchedFieldsKept passes word >> 8 and then word. Bit 0 of flags is the
// enable bit, and the squelch type sits above it. code is the 1-based position in the row's code
// list, with 0 meaning none.
void SetRecord(MemoryImage &image, int row, uint8_t b0, uint8_t b1, uint8_t flags, uint8_t code)
{
    WriteChannel(image, row, ChannelRecord{b0, b1, flags, code});
}

// Refusal text for band 0, which the document uses unless a test calls applyBand. frequencyCheck
// accepts exactly 150 and 174, so both ends of the range are inclusive.
const QString kRangeBand0 = QStringLiteral("Data must be in the range of 150-174");

}  // namespace

// QtTest runs each private slot between init and cleanup. A slot ending in _data supplies the rows
// for the slot of the same name without the suffix, which reads them with QFETCH.
class TestChanDataForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultImageDisplay();
    void layoutAndFonts();
    void tabOrderAndTopics();
    void loadDecodesRecords();
    void frequencyCheck_data();
    void frequencyCheck();
    void frequencyCheckOtherBands_data();
    void frequencyCheckOtherBands();
    void typedFrequencyStoredOnOk();
    void clickOnButtonsRefusedWhileOutOfBand_data();
    void clickOnButtonsRefusedWhileOutOfBand();
    void okChecksBoxLeftForAnotherWindow();
    void refusalIntoAnotherOutOfBandBox_data();
    void refusalIntoAnotherOutOfBandBox();
    void wheelOverAnotherListWhileRefused();
    void enableToggling();
    void squelchSwitches();
    void okWithoutChange();
    void cancelAndCloseLeaveImage();
    void untouchedFieldsKept_data();
    void untouchedFieldsKept();
    void pickedCodeReplacesUnknownByte();
    void boxTakesAsciiDigitsOnly_data();
    void boxTakesAsciiDigitsOnly();
    void typeChangeWithoutSelectionWritesZero();
    void storedWordKeptUnlessTypedOutOfBand_data();
    void storedWordKeptUnlessTypedOutOfBand();
    void keys_data();
    void keys();

    void screenshots();

private:
    // Returns null when the window could not be opened as a ChanDataForm; each caller wraps it in
    // QVERIFY so the test stops there.
    ChanDataForm *open();
    template <class T>
    T *c(const QString &name) const
    {
        // Finds a child of the open form by object name. The row accessors below build those names
        // from a 0-based row index.
        return m_h->control<T>(m_form, name);
    }
    // The row index in these names is 0-based, while the enable check box text shows the row plus
    // one.
    QLineEdit *box(int row) const { return c<QLineEdit>(QStringLiteral("mbChan%1").arg(row)); }
    QComboBox *squelch(int row) const { return c<QComboBox>(QStringLiteral("cmbSquelch%1").arg(row)); }
    QComboBox *code(int row) const { return c<QComboBox>(QStringLiteral("cmbCode%1").arg(row)); }
    QCheckBox *enable(int row) const { return c<QCheckBox>(QStringLiteral("cbEnable%1").arg(row)); }
    QPushButton *ok() const { return c<QPushButton>(QStringLiteral("cmdOK")); }
    QPushButton *cancel() const { return c<QPushButton>(QStringLiteral("cmdCancel")); }

    // Holds the document, the dialog log, the help state and the workspace that every assertion
    // reads.
    std::unique_ptr<EditorHarness> m_h;
    // A QPointer becomes null once the form object is destroyed, which is how tests see that OK,
    // Cancel or a key closed the window.
    QPointer<ChanDataForm> m_form;
};

void TestChanDataForm::init()
{
    m_h = std::make_unique<EditorHarness>();
}

void TestChanDataForm::cleanup()
{
    m_h.reset();
}

ChanDataForm *TestChanDataForm::open()
{
    // qobject_cast yields null if ShowChanData returned another kind of widget, so a wrong window
    // fails the caller's QVERIFY instead of being used.
    m_form = qobject_cast<ChanDataForm *>(ShowChanData(m_h->ctx));
    return m_form;
}

// On an untouched image every row is enabled and shows word 0xA0A2, which is 41122 steps of 5 kHz
// minus 45 MHz, or 160.61 MHz. Each row is Carrier, with a disabled one-entry code list showing
// ----.
void TestChanDataForm::defaultImageDisplay()
{
    QVERIFY(open());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("QTX-750 Channel Data"));
    QCOMPARE(c<QLabel>("lblChanNum")->text(), QStringLiteral("Channel #"));
    QCOMPARE(c<QLabel>("lblFreq")->text(), QStringLiteral("RX Frequency"));
    QCOMPARE(c<QLabel>("lblSquelch")->text(), QStringLiteral("Squelch Type"));
    QCOMPARE(c<QLabel>("lblCode")->text(), QStringLiteral("Code"));
    QCOMPARE(ok()->text(), QStringLiteral("OK"));
    QCOMPARE(cancel()->text(), QStringLiteral("Cancel"));
    for (int i = 0; i < kChannelCount; ++i) {
        // A field width of 2 right-aligns the number, so row 0 reads " 1" and row 15 reads "16",
        // as the checks after the loop confirm.
        QCOMPARE(enable(i)->text(), QStringLiteral("%1").arg(i + 1, 2));
        QVERIFY(enable(i)->isChecked());
        QCOMPARE(box(i)->displayText(), QStringLiteral("160.61000"));
        QCOMPARE(squelch(i)->count(), 4);
        QCOMPARE(squelch(i)->currentText(), QStringLiteral("Carrier"));
        QCOMPARE(code(i)->count(), 1);
        QCOMPARE(code(i)->currentText(), QStringLiteral("----"));
        QVERIFY(!code(i)->isEnabled());
        QVERIFY(box(i)->isVisible() && squelch(i)->isVisible() && code(i)->isVisible());
        QVERIFY(!squelch(i)->isEditable() && !code(i)->isEditable());
    }
    QCOMPARE(enable(0)->text(), QStringLiteral(" 1"));
    QCOMPARE(enable(15)->text(), QStringLiteral("16"));
    const QStringList types{"Carrier", "CTCSS", "DCS", "INV DCS"};
    for (int t = 0; t < 4; ++t)
        QCOMPARE(squelch(7)->itemText(t), types[t]);
    // Filling the boxes when the window opens must not trigger the range check.
    QVERIFY(m_h->dialogs.shown.empty());
}

void TestChanDataForm::layoutAndFonts()
{
    QVERIFY(open());
    // Expected rectangles are written in twips and converted against the form, so the comparison
    // follows the screen's pixel scale rather than fixed pixel values.
    auto px = [this](int twips) { return TwipsToPixels(twips, m_form); };
    QCOMPARE(m_form->size(), QSize(px(7920), px(8610)));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    QCOMPARE(c<QLabel>("lblChanNum")->geometry(), QRect(px(120), px(240), px(855), px(200)));
    QCOMPARE(c<QLabel>("lblFreq")->geometry(), QRect(px(1200), px(240), px(1095), px(195)));
    QCOMPARE(c<QLabel>("lblSquelch")->geometry(), QRect(px(3240), px(240), px(1095), px(195)));
    QCOMPARE(c<QLabel>("lblCode")->geometry(), QRect(px(4800), px(240), px(975), px(200)));
    QCOMPARE(ok()->geometry(), QRect(px(6360), px(480), px(1095), px(495)));
    QCOMPARE(cancel()->geometry(), QRect(px(6360), px(1200), px(1095), px(495)));
    // Samples the first, second, a middle and the last row. Rows are 480 twips apart starting at
    // 480, so row 9 sits at 480 + 4320 = 4800 twips.
    for (int i : {0, 1, 9, 15}) {
        const int top = 480 + 480 * i;
        QCOMPARE(enable(i)->geometry(), QRect(px(360), px(top), px(495), px(375)));
        QCOMPARE(box(i)->geometry(), QRect(px(1080), px(top), px(1335), px(345)));
        QCOMPARE(squelch(i)->geometry(), QRect(px(3240), px(top), px(1215), px(315)));
        QCOMPARE(code(i)->geometry(), QRect(px(4800), px(top), px(975), px(315)));
    }
    // Fixed-pitch fonts keep the frequency columns lined up.
    QVERIFY(QFontInfo(box(3)->font()).fixedPitch());
    QCOMPARE(box(3)->font().pointSize(), 12);
    QVERIFY(QFontInfo(code(3)->font()).fixedPitch());
    QCOMPARE(code(3)->font().pointSizeF(), 9.75);
    QCOMPARE(squelch(3)->font().pointSizeF(), 9.75);
    // The frequency fits its box.
    const QFontMetrics metrics(box(3)->font());
    // The box's own font is used, so the nine-character text must fit its width at the configured
    // point size.
    QVERIFY(metrics.horizontalAdvance(QStringLiteral("160.61000")) < box(3)->width());
}

void TestChanDataForm::tabOrderAndTopics()
{
    // Tone rows, so their code lists take the focus too.
    EditImage(*m_h->state.document, [](MemoryImage &image) {
        // Flags 0x03 make an enabled CTCSS row, and code 0x01 selects the first tone, so every
        // code list except row 15's is enabled and reachable by Tab.
        for (int i = 0; i < kChannelCount; ++i)
            SetRecord(image, i, 0xA0, 0xA2, 0x03, 0x01);
        SetRecord(image, 15, 0xA0, 0xA2, 0x01, 0x01);  // Carrier: its code list is disabled
    });
    QVERIFY(open());

    // Focusing the first enable box must set its topic before any Tab is pressed.
    enable(0)->setFocus(Qt::MouseFocusReason);
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~ENABLE"));
    QStringList names;
    QStringList topics;
    // 65 presses in total. Row 0 gives 3 stops, rows 1 to 14 give 4 each and row 15 gives 3,
    // because its disabled code list is skipped. That makes 62 stops, then OK, Cancel and the wrap
    // back to cbEnable0.
    for (int step = 0; step < 4 * 16 + 1; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        names << QApplication::focusWidget()->objectName();
        topics << m_h->state.helpTopic;
    }
    QStringList expected;
    QStringList expectedTopics;
    for (int i = 0; i < kChannelCount; ++i) {
        if (i > 0) {
            expected << QStringLiteral("cbEnable%1").arg(i);
            expectedTopics << QStringLiteral("~ENABLE");
        }
        expected << QStringLiteral("mbChan%1").arg(i) << QStringLiteral("cmbSquelch%1").arg(i);
        expectedTopics << QStringLiteral("~CHANNEL DATA") << QStringLiteral("~SQUELCH TYPE");
        if (i < 15) {
            expected << QStringLiteral("cmbCode%1").arg(i);
            expectedTopics << QStringLiteral("~SQUELCH CODE");
        }
    }
    // The buttons set no topic: the last one stays.
    expected << "cmdOK"
             << "cmdCancel"
             << "cbEnable0";
    // Row 15's last stop is its squelch list, so ~SQUELCH TYPE is the topic the two buttons
    // inherit.
    expectedTopics << "~SQUELCH TYPE"
                   << "~SQUELCH TYPE"
                   << "~ENABLE";
    // Both lists hold 65 entries, so mid keeps the whole expected list.
    QCOMPARE(names, expected.mid(0, names.size()));
    QCOMPARE(topics, expectedTopics.mid(0, topics.size()));
    QVERIFY(m_h->dialogs.shown.empty());
}

void TestChanDataForm::loadDecodesRecords()
{
    EditImage(*m_h->state.document, [](MemoryImage &image) {
        // Code bytes are positions in the type's list: 0x0D is the 13th of 39 tones, 0x27 the last
        // tone and 0x53 the last of 83 DCS codes.
        SetRecord(image, 2, 0x9C, 0x6D, 0x03, 0x0D);  // 155.225, CTCSS 100.0
        SetRecord(image, 4, 0xA0, 0xA2, 0x0C, 0x53);  // disabled INV DCS 754
        SetRecord(image, 5, 0xA0, 0xA2, 0x07, 0x00);  // DCS, no code chosen
        SetRecord(image, 6, 0xFF, 0xFF, 0xF1, 0x09);  // 282.675, Carrier
        SetRecord(image, 7, 0xA0, 0xA2, 0x03, 0x27);  // CTCSS 250.3
    });
    QVERIFY(open());

    QCOMPARE(box(2)->displayText(), QStringLiteral("155.22500"));
    QCOMPARE(squelch(2)->currentText(), QStringLiteral("CTCSS"));
    // A CTCSS row carries the full 39-entry tone list, while a Carrier row carries only the ----
    // entry.
    QCOMPARE(code(2)->count(), 39);
    QCOMPARE(code(2)->currentText(), QStringLiteral("100.0"));
    QVERIFY(code(2)->isEnabled());

    // A disabled row hides its box and both lists but still fills them from the record; only the
    // check box stays visible.
    QVERIFY(!enable(4)->isChecked());
    QVERIFY(!box(4)->isVisible() && !squelch(4)->isVisible() && !code(4)->isVisible());
    QVERIFY(enable(4)->isVisible());
    QCOMPARE(squelch(4)->currentText(), QStringLiteral("INV DCS"));
    QCOMPARE(code(4)->count(), 83);
    QCOMPARE(code(4)->currentText(), QStringLiteral("754"));

    // Code 0 on a DCS row selects nothing, so the list shows an empty current text rather than the
    // first code.
    QCOMPARE(code(5)->currentIndex(), -1);
    // Flags 0xF1 still read as an enabled Carrier row because the high nibble is ignored. Word
    // 0xFFFF decodes as 65535 * 0.005 - 45 = 282.675 MHz, shown even though it is outside the
    // band.
    QCOMPARE(box(6)->displayText(), QStringLiteral("282.67500"));
    QCOMPARE(code(6)->currentText(), QStringLiteral("----"));
    QCOMPARE(code(7)->currentText(), QStringLiteral("250.3"));
}

void TestChanDataForm::frequencyCheck_data()
{
    // clang-format off
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("accepted");
    // Band 0 steps are 5 kHz and a typed value is cut down to a step, not rounded. 155.2274
    // becomes 155.225, and 149.999 becomes 149.995, which then falls below 150.
    QTest::newRow("between steps") << 3 << "155.2274" << "155.22500" << true;
    QTest::newRow("upper edge") << 3 << "174" << "174.00000" << true;
    QTest::newRow("lower edge") << 3 << "150" << "150.00000" << true;
    // A value outside the band is shown snapped but otherwise left as typed; it is not clamped to
    // the band edge.
    QTest::newRow("above the band") << 3 << "174.005" << "174.00500" << false;
    QTest::newRow("below the band") << 3 << "149.999" << "149.99500" << false;
    QTest::newRow("three digits and the point") << 3 << "155." << "155.00000" << true;
    // An empty box is filled with zeros and is refused like any other out-of-band value.
    QTest::newRow("empty box") << 3 << "" << "000.00000" << false;
    // The same check also runs on rows 0 and 1.
    QTest::newRow("blank prompt row") << 0 << "155." << "155.00000" << true;
    QTest::newRow("blank prompt row refused") << 1 << "174.005" << "174.00500" << false;
    // clang-format on
}

void TestChanDataForm::frequencyCheck()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, accepted);
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();

    // Typing alone neither snaps nor checks; only the Tab below, which leaves the box, does both.
    EditorHarness::typeInto(box(row), typed);
    QCOMPARE(QApplication::focusWidget(), box(row));
    QTest::keyClick(box(row), Qt::Key_Tab);

    QCOMPARE(box(row)->displayText(), shown);
    // An accepted value lets the focus go on to the squelch list. A refused one raises one OK-only
    // message titled Data Entry Error, with no icon, and keeps both the focus and the ~CHANNEL
    // DATA topic on the box.
    if (accepted) {
        QVERIFY(m_h->dialogs.shown.empty());
        QCOMPARE(QApplication::focusWidget(), squelch(row));
        QCOMPARE(m_h->state.helpTopic, QStringLiteral("~SQUELCH TYPE"));
    } else {
        QCOMPARE(int(m_h->dialogs.shown.size()), 1);
        const auto &message = m_h->dialogs.shown.front();
        QCOMPARE(message.text, kRangeBand0);
        QCOMPARE(message.title, QStringLiteral("Data Entry Error"));
        QCOMPARE(message.buttons, DialogService::Buttons(DialogService::Ok));
        QCOMPARE(message.icon, DialogService::Icon::None);
        QCOMPARE(QApplication::focusWidget(), box(row));
        QCOMPARE(m_h->state.helpTopic, QStringLiteral("~CHANNEL DATA"));
        // A click on another control is refused the same way and has no effect.
        const int typeBefore = squelch(row)->currentIndex();
        // The click is swallowed. The check box stays checked, the squelch list keeps its index,
        // and only a second copy of the message appears.
        QTest::mouseClick(enable(row), Qt::LeftButton);
        QCOMPARE(int(m_h->dialogs.shown.size()), 2);
        QCOMPARE(QApplication::focusWidget(), box(row));
        QVERIFY(enable(row)->isChecked());
        QCOMPARE(squelch(row)->currentIndex(), typeBefore);
    }
    // Leaving the box never writes to the image; only OK does.
    QCOMPARE(m_h->state.document->image().bytes(), before);
}

void TestChanDataForm::frequencyCheckOtherBands_data()
{
    // clang-format off
    QTest::addColumn<int>("band");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("band 4") << 4 << "805" << "Data must be in the range of 806-824";
    QTest::newRow("band 2") << 2 << "425.0125" << "Data must be in the range of 405-425";
    // clang-format on
}

void TestChanDataForm::frequencyCheckOtherBands()
{
    QFETCH(int, band);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    // The band is applied before open so the form reads that band's limits. 805 lies just below
    // 806-824, and 425.0125 above 405-425.
    m_h->state.document->applyBand(band);
    QVERIFY(open());
    EditorHarness::typeInto(box(5), typed);
    QTest::keyClick(box(5), Qt::Key_Tab);
    QCOMPARE(m_h->dialogs.messageTexts(), QStringList{message});
    QCOMPARE(QApplication::focusWidget(), box(5));
}

void TestChanDataForm::typedFrequencyStoredOnOk()
{
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    // The box is edited but never left by Tab. OK must still snap it, check it and store it.
    EditorHarness::typeInto(box(2), QStringLiteral("155.2274"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    EditorHarness::settle();
    QVERIFY(!m_form);
    QVERIFY(m_h->dialogs.shown.empty());
    // Row 2 starts at 16 + 4 * 2 = 24. 155.225 MHz is (155.225 + 45) / 0.005 = 40045 = 0x9C6D.
    QCOMPARE(m_h->state.document->image().at(24), uint8_t(0x9C));
    QCOMPARE(m_h->state.document->image().at(25), uint8_t(0x6D));
    for (int i = 0; i < kImageSize; ++i) {
        if (i != 24 && i != 25)
            QCOMPARE(m_h->state.document->image().at(i), before[i]);
    }
    // A stored edit marks the document unsaved, and closing returns the topic to ~ABOUT.
    QVERIFY(!m_h->state.document->isSaved());
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~ABOUT"));
}

void TestChanDataForm::clickOnButtonsRefusedWhileOutOfBand_data()
{
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("byMouse");
    // The third row presses OK from code, with no mouse press that could move the focus, so the
    // refusal must come from the button's action as well.
    QTest::newRow("OK clicked") << "cmdOK" << true;
    QTest::newRow("Cancel clicked") << "cmdCancel" << true;
    QTest::newRow("OK pressed by code") << "cmdOK" << false;
    // clang-format on
}

void TestChanDataForm::clickOnButtonsRefusedWhileOutOfBand()
{
    QFETCH(QString, button);
    QFETCH(bool, byMouse);
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    // A marker topic proves the refusal itself sets ~CHANNEL DATA rather than leaving an earlier
    // topic in place.
    m_h->state.helpTopic = QStringLiteral("~UNCHANGED");
    EditorHarness::typeInto(box(6), QStringLiteral("174.005"));
    auto *target = c<QPushButton>(button);
    // Cancel is refused too while the box holds an out-of-band value.
    if (byMouse)
        QTest::mouseClick(target, Qt::LeftButton);
    else
        target->click();
    EditorHarness::settle();

    QVERIFY(m_form);
    QVERIFY(m_h->workspace->find(keys::ChanData));
    QCOMPARE(m_h->dialogs.messageTexts(), QStringList{kRangeBand0});
    QCOMPARE(box(6)->displayText(), QStringLiteral("174.00500"));
    QCOMPARE(QApplication::focusWidget(), box(6));
    // After the refusal the button must not be left drawn as pressed.
    QVERIFY(!target->isDown());
    QCOMPARE(m_h->state.document->image().bytes(), before);
    // Nothing was written, so the document still counts as saved.
    QVERIFY(m_h->state.document->isSaved());
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~CHANNEL DATA"));

    // Corrected, the next click goes through.
    EditorHarness::typeInto(box(6), QStringLiteral("160"));
    QTest::mouseClick(target, Qt::LeftButton);
    EditorHarness::settle();
    QVERIFY(!m_form);
    // The corrected click adds no message, so the log still holds just the one refusal.
    QCOMPARE(int(m_h->dialogs.shown.size()), 1);
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~ABOUT"));
    if (button == QLatin1String("cmdOK")) {
        QCOMPARE(m_h->state.document->image().at(40), uint8_t(0xA0));  // 160 MHz: N = 41000 = A0 28
        QCOMPARE(m_h->state.document->image().at(41), uint8_t(0x28));
    } else {
        // Cancel with a valid box still discards the typed 160 and leaves the image untouched.
        QCOMPARE(m_h->state.document->image().bytes(), before);
    }
}

void TestChanDataForm::okChecksBoxLeftForAnotherWindow()
{
    auto *elsewhere = new QLineEdit;
    // A line edit in the main window's menu area gives a focus target outside the editor window.
    m_h->main.setMenuWidget(elsewhere);  // a control outside the editor
    elsewhere->show();
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    EditorHarness::typeInto(box(7), QStringLiteral("149.999"));
    elsewhere->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), elsewhere);
    QVERIFY(m_h->dialogs.shown.empty());  // leaving the window is not leaving for another control

    // OK checks the box the user left for the other window, snaps 149.999 to 149.995 and refuses
    // it.
    QTest::mouseClick(ok(), Qt::LeftButton);
    EditorHarness::settle();
    QVERIFY(m_form);
    QCOMPARE(m_h->dialogs.messageTexts(), QStringList{kRangeBand0});
    QCOMPARE(box(7)->displayText(), QStringLiteral("149.99500"));
    QCOMPARE(QApplication::focusWidget(), box(7));
    QCOMPARE(m_h->state.document->image().bytes(), before);
}

void TestChanDataForm::refusalIntoAnotherOutOfBandBox_data()
{
    // clang-format off
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("click") << true;
    QTest::newRow("tab") << false;
    // clang-format on
}

void TestChanDataForm::refusalIntoAnotherOutOfBandBox()
{
    // The next box holds a stored frequency outside the band (282.675 MHz): when
    // the focus is put back into the refused box, that box is not being left by
    // the user and must not be checked, snapped or complained about.
    QFETCH(bool, byMouse);
    // Word 0xFFFF on row 4 decodes as 65535 * 0.005 - 45 = 282.675 MHz.
    EditImage(*m_h->state.document, [&](MemoryImage &image) { SetRecord(image, 4, 0xFF, 0xFF, 0x01, 0x01); });
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    QCOMPARE(box(4)->displayText(), QStringLiteral("282.67500"));
    EditorHarness::typeInto(box(3), QStringLiteral("174.005"));
    if (byMouse) {
        QTest::mouseClick(box(4), Qt::LeftButton);
    } else {
        // Tab order from box 3 runs through its two lists and the next enable box.
        box(4)->setFocus(Qt::TabFocusReason);
    }

    // One message only: the refusal on box 3, with nothing for box 4.
    QCOMPARE(m_h->dialogs.messageTexts(), QStringList{kRangeBand0});
    QCOMPARE(QApplication::focusWidget(), box(3));
    QCOMPARE(box(3)->displayText(), QStringLiteral("174.00500"));
    // Box 4 keeps its out-of-band text unsnapped, because it was never really entered.
    QCOMPARE(box(4)->displayText(), QStringLiteral("282.67500"));
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~CHANNEL DATA"));
    QCOMPARE(m_h->state.document->image().bytes(), before);
}

void TestChanDataForm::wheelOverAnotherListWhileRefused()
{
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    EditorHarness::typeInto(box(3), QStringLiteral("174.005"));
    // The click into box 4 is refused and the focus goes back to box 3, with box 3 still out of
    // band.
    QTest::mouseClick(box(4), Qt::LeftButton);
    QCOMPARE(m_h->dialogs.messageTexts(), QStringList{kRangeBand0});
    QCOMPARE(QApplication::focusWidget(), box(3));

    // The wheel turned over row 5's squelch list: no focus move, no new
    // message, no change of the list.
    QWheelEvent wheel(QPointF(5, 5), squelch(5)->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(squelch(5), &wheel);
    QCOMPARE(squelch(5)->currentText(), QStringLiteral("Carrier"));
    QCOMPARE(QApplication::focusWidget(), box(3));
    QCOMPARE(m_h->dialogs.messageTexts(), QStringList{kRangeBand0});
    QCOMPARE(m_h->state.document->image().bytes(), before);

    // A list with the focus still follows the wheel.
    EditorHarness::typeInto(box(3), QStringLiteral("155.225"));
    squelch(3)->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), squelch(3));
    QWheelEvent focusedWheel(QPointF(5, 5), squelch(3)->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(squelch(3), &focusedWheel);
    // One notch down moves Carrier to CTCSS, the next entry.
    QCOMPARE(squelch(3)->currentText(), QStringLiteral("CTCSS"));
}

void TestChanDataForm::enableToggling()
{
    // Flags 0x07 with code 0x0A make an enabled DCS row using the 10th code, 065.
    EditImage(*m_h->state.document,
              [&](MemoryImage &image) { SetRecord(image, 3, 0x9C, 0x6D, 0x07, 0x0A); });  // enabled DCS 065
    QVERIFY(open());
    QTest::mouseClick(enable(3), Qt::LeftButton);
    QVERIFY(!enable(3)->isChecked());
    QVERIFY(!box(3)->isVisible() && !squelch(3)->isVisible() && !code(3)->isVisible());
    QVERIFY(enable(3)->isVisible());
    QVERIFY(m_h->dialogs.shown.empty());
    // Byte 30 is row 3's flags byte, at 16 + 4 * 3 + 2; unchecking the box changes only the form
    // until OK.
    QCOMPARE(m_h->state.document->image().at(30), uint8_t(0x07));  // the image waits for OK

    // Checked again, the row shows what it held.
    QTest::mouseClick(enable(3), Qt::LeftButton);
    QVERIFY(box(3)->isVisible() && squelch(3)->isVisible() && code(3)->isVisible());
    QCOMPARE(box(3)->displayText(), QStringLiteral("155.22500"));
    QCOMPARE(code(3)->currentText(), QStringLiteral("065"));

    QTest::mouseClick(enable(3), Qt::LeftButton);  // off again, and two more rows
    QTest::mouseClick(enable(0), Qt::LeftButton);
    QTest::mouseClick(enable(15), Qt::LeftButton);
    QTest::mouseClick(ok(), Qt::LeftButton);
    const MemoryImage &image = m_h->state.document->image();
    // Row 3 keeps its DCS bits and loses only the enable bit, 0x07 becoming 0x06. Rows 0 and 15
    // drop from 0x01 to 0x00, and row 1, left checked, stays 0x01.
    QCOMPARE(ReadChannel(image, 3), (ChannelRecord{0x9C, 0x6D, 0x06, 0x0A}));
    QCOMPARE(ReadChannel(image, 0), (ChannelRecord{0xA0, 0xA2, 0x00, 0x01}));
    QCOMPARE(ReadChannel(image, 15), (ChannelRecord{0xA0, 0xA2, 0x00, 0x01}));
    QCOMPARE(ReadChannel(image, 1), (ChannelRecord{0xA0, 0xA2, 0x01, 0x01}));
}

void TestChanDataForm::squelchSwitches()
{
    EditImage(*m_h->state.document,
              [&](MemoryImage &image) { SetRecord(image, 4, 0xA0, 0xA2, 0x0F, 83); });  // INV DCS 754
    EditImage(*m_h->state.document,
              [&](MemoryImage &image) { SetRecord(image, 9, 0xA0, 0xA2, 0x03, 10); });  // CTCSS 91.5
    EditImage(*m_h->state.document, [&](MemoryImage &image) { SetRecord(image, 11, 0xA0, 0xA2, 0x07, 5); });  // DCS 032
    QVERIFY(open());
    QCOMPARE(code(4)->currentText(), QStringLiteral("754"));
    // A type change keeps the code position where the new list has it. Position 83 is past the 39
    // tones, so CTCSS falls back to its first entry, and DCS then keeps that first position, 023.
    squelch(4)->setCurrentIndex(1);
    QCOMPARE(code(4)->count(), 39);
    QCOMPARE(code(4)->currentText(), QStringLiteral("67.0"));
    squelch(4)->setCurrentIndex(2);
    QCOMPARE(code(4)->count(), 83);
    QCOMPARE(code(4)->currentText(), QStringLiteral("023"));

    QCOMPARE(code(9)->currentText(), QStringLiteral("91.5"));
    // Position 10 exists in both lists, so tone 91.5 becomes the 10th DCS code, 065.
    squelch(9)->setCurrentIndex(2);
    QCOMPARE(code(9)->currentText(), QStringLiteral("065"));

    // To Carrier and back: "----" in a disabled list, then the first entry.
    squelch(11)->setCurrentIndex(0);
    QCOMPARE(code(11)->count(), 1);
    QCOMPARE(code(11)->currentText(), QStringLiteral("----"));
    QVERIFY(!code(11)->isEnabled());
    squelch(11)->setCurrentIndex(3);
    QVERIFY(code(11)->isEnabled());
    QCOMPARE(code(11)->currentText(), QStringLiteral("023"));

    QTest::mouseClick(ok(), Qt::LeftButton);
    const MemoryImage &image = m_h->state.document->image();
    // The written bytes follow what the lists now show. Row 4 becomes DCS code 1, row 9 becomes
    // DCS code 10, and row 11 becomes INV DCS, flags 0x0F, code 1.
    QCOMPARE(ReadChannel(image, 4), (ChannelRecord{0xA0, 0xA2, 0x07, 1}));
    QCOMPARE(ReadChannel(image, 9), (ChannelRecord{0xA0, 0xA2, 0x07, 10}));
    QCOMPARE(ReadChannel(image, 11), (ChannelRecord{0xA0, 0xA2, 0x0F, 1}));
}

void TestChanDataForm::okWithoutChange()
{
    EditImage(*m_h->state.document, [](MemoryImage &image) {
        SetRecord(image, 0, 0xA0, 0xA2, 0xF1, 0x37);  // Carrier with a stray code and high bits
        SetRecord(image, 1, 0x9C, 0x6D, 0x3F, 0x05);  // INV DCS, high bits
        SetRecord(image, 2, 0x9C, 0x6D, 0x50, 0x00);  // disabled Carrier, code 0
        SetRecord(image, 3, 0x9C, 0x6D, 0x08, 0x02);  // 0x08 alone reads as INV DCS
        // Byte 100 lies past the channel table, which ends at 16 + 4 * 16 = 80, and marks a byte
        // OK must not touch.
        image.set(100, 0x5A);
    });
    const MemoryImage &image = m_h->state.document->image();
    const auto before = image.bytes();
    QVERIFY(open());
    QTest::mouseClick(ok(), Qt::LeftButton);
    EditorHarness::settle();
    QVERIFY(!m_form);
    QVERIFY(!m_h->state.document->isSaved());
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~ABOUT"));

    // OK rewrites every row from the form even when nothing was edited. High flag bits are
    // cleared, Carrier rows get code 1 whatever was stored, and any INV DCS row is written as 0x0E
    // plus the enable bit.
    QCOMPARE(ReadChannel(image, 0), (ChannelRecord{0xA0, 0xA2, 0x01, 0x01}));
    QCOMPARE(ReadChannel(image, 1), (ChannelRecord{0x9C, 0x6D, 0x0F, 0x05}));
    QCOMPARE(ReadChannel(image, 2), (ChannelRecord{0x9C, 0x6D, 0x00, 0x01}));
    QCOMPARE(ReadChannel(image, 3), (ChannelRecord{0x9C, 0x6D, 0x0E, 0x02}));
    for (int ch = 0; ch < kChannelCount; ++ch)
        QCOMPARE(image.at(18 + 4 * ch) & 0xF0, 0);
    for (int i = 0; i < kImageSize; ++i) {
        // Only bytes 16 to 31, rows 0 to 3, may differ. The untouched default rows 4 to 15 must
        // come back byte for byte.
        if (i < 16 || i >= 32)
            QCOMPARE(image.at(i), before[i]);
    }
}

void TestChanDataForm::cancelAndCloseLeaveImage()
{
    EditImage(*m_h->state.document, [&](MemoryImage &image) { SetRecord(image, 9, 0xA0, 0xA2, 0x03, 10); });
    const auto before = m_h->state.document->image().bytes();
    // The same edits are made twice: once left by Cancel, once by closing the window through the
    // workspace.
    for (bool byCancel : {true, false}) {
        QVERIFY(open());
        m_h->state.helpTopic = QStringLiteral("~EARLIER");
        EditorHarness::typeInto(box(2), QStringLiteral("151.5"));
        QTest::mouseClick(enable(5), Qt::LeftButton);
        squelch(9)->setCurrentIndex(3);
        // Switching row 9 from tone 91.5 to INV DCS kept position 10, which is 065, so the Down
        // key moves to 071.
        code(9)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(code(9), Qt::Key_Down);
        QCOMPARE(code(9)->currentText(), QStringLiteral("071"));  // 065 kept from 91.5, then one down
        if (byCancel)
            QTest::mouseClick(cancel(), Qt::LeftButton);
        else
            QVERIFY(m_h->workspace->close(keys::ChanData));
        // Neither path may write any edit or mark the document unsaved.
        EditorHarness::settle();
        QVERIFY(!m_form);
        QCOMPARE(m_h->state.document->image().bytes(), before);
        QVERIFY(m_h->state.document->isSaved());
        // Cancel sets the topic; closing another way leaves the last one.
        QCOMPARE(m_h->state.helpTopic, byCancel ? QStringLiteral("~ABOUT") : QStringLiteral("~SQUELCH CODE"));
    }
    QVERIFY(m_h->dialogs.shown.empty());
}

void TestChanDataForm::untouchedFieldsKept_data()
{
    // clang-format off
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("codeByte");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("codeText");
    // Each row stores a word the box cannot show in band, or a code byte with no list entry. The
    // record must come through OK byte for byte. An empty shown text checks only the
    // nine-character length, and an empty codeText means no selection.
    QTest::newRow("word 0 in band 0 (-45 MHz)") << 0 << 2 << 0x0000 << 0x01 << 1 << "000.00000" << "----";
    QTest::newRow("word 0x5500 in band 5 (1000 MHz up)") << 5 << 4 << 0x5500 << 0x01 << 1 << "999.99999" << "----";
    QTest::newRow("word 0 in band 5") << 5 << 6 << 0x0000 << 0x03 << 3 << "" << "71.9";
    QTest::newRow("under 10 MHz in band 2") << 2 << 7 << 0x0F50 << 0x01 << 1 << "" << "----";
    // 99 is past the 83 DCS codes, 40 is past the 39 tones, and 0 selects nothing on any type.
    QTest::newRow("code 99 on a DCS row") << 0 << 8 << 0xA0A2 << 0x07 << 99 << "160.61000" << "";
    QTest::newRow("code 40 on a tone row") << 0 << 9 << 0xA0A2 << 0x03 << 40 << "160.61000" << "";
    QTest::newRow("code 0 on an INV DCS row") << 0 << 10 << 0xA0A2 << 0x0F << 0 << "160.61000" << "";
    // clang-format on
}

void TestChanDataForm::untouchedFieldsKept()
{
    QFETCH(int, band);
    QFETCH(int, row);
    QFETCH(int, word);
    QFETCH(int, flags);
    QFETCH(int, codeByte);
    QFETCH(QString, shown);
    QFETCH(QString, codeText);
    if (band != 0)
        m_h->state.document->applyBand(band);
    EditImage(*m_h->state.document, [&](MemoryImage &image) {
        SetRecord(image, row, uint8_t(word >> 8), uint8_t(word), uint8_t(flags), uint8_t(codeByte));
    });
    const ChannelRecord stored = ReadChannel(m_h->state.document->image(), row);
    QVERIFY(open());
    QVERIFY(m_h->dialogs.shown.empty());
    // Whatever the word decodes to, the box shows nine characters, the width of its mask.
    QCOMPARE(box(row)->displayText().size(), 9);
    if (!shown.isEmpty())
        QCOMPARE(box(row)->displayText(), shown);
    QCOMPARE(code(row)->currentText(), codeText);
    QTest::mouseClick(ok(), Qt::LeftButton);
    // OK must not replace an unreadable word or code byte with the value the form displays.
    QCOMPARE(ReadChannel(m_h->state.document->image(), row), stored);
}

void TestChanDataForm::pickedCodeReplacesUnknownByte()
{
    EditImage(*m_h->state.document, [&](MemoryImage &image) { SetRecord(image, 8, 0xA0, 0xA2, 0x07, 99); });
    QVERIFY(open());
    QCOMPARE(code(8)->currentIndex(), -1);
    code(8)->setFocus(Qt::TabFocusReason);
    // From no selection, Down picks the first DCS code, and OK writes its position 1 in place of
    // 99.
    QTest::keyClick(code(8), Qt::Key_Down);
    QCOMPARE(code(8)->currentText(), QStringLiteral("023"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    QCOMPARE(ReadChannel(m_h->state.document->image(), 8), (ChannelRecord{0xA0, 0xA2, 0x07, 1}));
}

void TestChanDataForm::boxTakesAsciiDigitsOnly_data()
{
    // clang-format off
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shownTyped");
    QTest::addColumn<QString>("shownLeft");
    QTest::addColumn<int>("word");  // -1: refused
    // The Arabic-Indic digit is rejected, so the box fills its remaining places with zeros: 155.22
    // is 40044 steps, 0x9C6C. No full-width digit is taken, so only the fixed point shows and the
    // box becomes zeros, which are refused.
    QTest::newRow("Arabic-Indic five") << QString::fromUtf8("155.22\u0665") << "155.22___" << "155.22000" << 0x9C6C;
    QTest::newRow("full-width digits") << QString::fromUtf8("\uFF11\uFF15\uFF15.\uFF12\uFF12\uFF15") << "___._____"
                                       << "000.00000" << -1;
    QTest::newRow("ASCII digits") << "155.225" << "155.225__" << "155.22500" << 0x9C6D;
    // clang-format on
}

void TestChanDataForm::boxTakesAsciiDigitsOnly()
{
    // What the box shows is what is checked and stored: a digit it cannot read
    // never stands in it.
    QFETCH(QString, typed);
    QFETCH(QString, shownTyped);
    QFETCH(QString, shownLeft);
    QFETCH(int, word);
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    box(5)->setFocus(Qt::MouseFocusReason);
    // The box is emptied before the characters are typed one by one into the mask.
    box(5)->selectAll();
    QTest::keyClick(box(5), Qt::Key_Delete);
    EditorHarness::typeText(box(5), typed);
    QCOMPARE(box(5)->displayText(), shownTyped);
    QTest::keyClick(box(5), Qt::Key_Tab);
    QCOMPARE(box(5)->displayText(), shownLeft);
    QTest::mouseClick(ok(), Qt::LeftButton);
    EditorHarness::settle();
    if (word < 0) {
        // Refused twice, once on Tab and once on OK, and the window stays open.
        QCOMPARE(m_h->dialogs.messageTexts(), (QStringList{kRangeBand0, kRangeBand0}));
        QCOMPARE(m_h->state.document->image().bytes(), before);
        return;
    }
    QVERIFY(!m_form);
    QCOMPARE(int(ReadChannel(m_h->state.document->image(), 5).word()), word);
}

void TestChanDataForm::typeChangeWithoutSelectionWritesZero()
{
    // A tone row whose code byte (50) has no tone shows no selection; switched
    // to DCS it still shows none, and OK writes 0, not the hidden 50 that would
    // reopen as DCS 371.
    EditImage(*m_h->state.document, [&](MemoryImage &image) { SetRecord(image, 6, 0xA0, 0xA2, 0x03, 50); });
    EditImage(*m_h->state.document,
              [&](MemoryImage &image) { SetRecord(image, 7, 0xA0, 0xA2, 0x03, 50); });  // left alone: keeps its byte
    QVERIFY(open());
    QCOMPARE(code(6)->currentIndex(), -1);
    squelch(6)->setCurrentIndex(2);
    QCOMPARE(code(6)->count(), 83);
    QCOMPARE(code(6)->currentIndex(), -1);
    QTest::mouseClick(ok(), Qt::LeftButton);
    EditorHarness::settle();
    QCOMPARE(ReadChannel(m_h->state.document->image(), 6), (ChannelRecord{0xA0, 0xA2, 0x07, 0}));
    // Row 7 was not changed, so its out-of-list byte 50 is kept, while row 6's type change wrote
    // 0.
    QCOMPARE(ReadChannel(m_h->state.document->image(), 7), (ChannelRecord{0xA0, 0xA2, 0x03, 50}));

    // Reopening shows DCS with code 0, so the list again selects nothing.
    QVERIFY(open());
    QCOMPARE(squelch(6)->currentText(), QStringLiteral("DCS"));
    QCOMPARE(code(6)->currentIndex(), -1);
}

void TestChanDataForm::storedWordKeptUnlessTypedOutOfBand_data()
{
    // clang-format off
    // Row 3 loaded from `word`; `typed` typed into its box (null: the box is
    // only visited); the text it shows once left ("" for the loaded one); the
    // refusal said ("" for none).
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QString>("message");
    const QString band5 = QStringLiteral("Data must be in the range of 850-870");
    QTest::newRow("retyped as shown") << 0 << 0xA0A2 << "160.61000" << "" << "";
    // 160.6149 snaps down to 160.610, the stored value, so the record is kept.
    QTest::newRow("snaps onto the stored word") << 0 << 0xA0A2 << "160.6149" << "" << "";
    QTest::newRow("above the band, visited") << 0 << 0xFFFF << QString() << "" << "";
    QTest::newRow("1000 MHz up, visited") << 5 << 0x7FFF << QString() << "" << "";
    QTest::newRow("-45 MHz, visited") << 0 << 0x0000 << QString() << "" << "";
    QTest::newRow("above the band, retyped") << 0 << 0xFFFF << "282.675" << "282.67500" << kRangeBand0;
    QTest::newRow("above the band, typed onto it") << 0 << 0xFFFF << "282.6774" << "282.67500" << kRangeBand0;
    // Retyping 999.99999 in band 5 snaps to 999.99375 and is refused, even though the stored word
    // showed 999.99999.
    QTest::newRow("1000 MHz up, retyped") << 5 << 0x7FFF << "999.99999" << "999.99375" << band5;
    QTest::newRow("-45 MHz, box emptied") << 0 << 0x0000 << "" << "000.00000" << kRangeBand0;
    // Word 0 shows 000.00000, and typing the same text is refused because it is below 150.
    QTest::newRow("-45 MHz, retyped") << 0 << 0x0000 << "000.00000" << "000.00000" << kRangeBand0;
    // clang-format on
}

void TestChanDataForm::storedWordKeptUnlessTypedOutOfBand()
{
    // Retyping what the box shows, or a text that snaps onto it, keeps the
    // record. A stored word outside the band stays through OK while its box is
    // left alone; whatever the user types in its place is checked against the
    // band, also a text that is, or snaps onto, what the box showed.
    QFETCH(int, band);
    QFETCH(int, word);
    QFETCH(QString, typed);
    QFETCH(QString, shownAfter);
    QFETCH(QString, message);
    if (band != 0)
        m_h->state.document->applyBand(band);
    EditImage(*m_h->state.document,
              [&](MemoryImage &image) { SetRecord(image, 3, uint8_t(word >> 8), uint8_t(word), 0x01, 0x01); });
    const auto before = m_h->state.document->image().bytes();
    QVERIFY(open());
    const QString loaded = box(3)->displayText();
    // isNull tells QString(), where the box is only visited, from "", where the box is emptied;
    // isEmpty alone would treat both the same.
    if (typed.isNull())
        box(3)->setFocus(Qt::MouseFocusReason);
    else
        EditorHarness::typeInto(box(3), typed);
    QTest::keyClick(box(3), Qt::Key_Tab);
    QCOMPARE(box(3)->displayText(), shownAfter.isEmpty() ? loaded : shownAfter);
    QTest::mouseClick(ok(), Qt::LeftButton);
    EditorHarness::settle();
    if (message.isEmpty()) {
        QVERIFY(m_h->dialogs.shown.empty());
        QVERIFY(!m_form);
    } else {
        // Refused on leaving the box, and again by OK: the window stays open.
        QCOMPARE(m_h->dialogs.messageTexts(), (QStringList{message, message}));
        QVERIFY(m_form);
        QCOMPARE(QApplication::focusWidget(), box(3));
    }
    // Every case ends with the image unchanged, whether the window closed or not.
    QCOMPARE(m_h->state.document->image().bytes(), before);
}

void TestChanDataForm::keys_data()
{
    // clang-format off
    QTest::addColumn<QString>("typed");    // into row 3's box, the focus left there
    QTest::addColumn<QString>("focusOn");  // then the focus moved here ("" stays)
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("help");
    const QStringList none;
    const QStringList range{kRangeBand0};
    // Enter triggers OK, from the box or a list, but triggers Cancel when Cancel has the focus.
    // Escape triggers Cancel. Both are refused while the box is out of band, and Ctrl+Enter does
    // nothing.
    QTest::newRow("Enter in the box: OK") << "155.2274" << "" << int(Qt::Key_Return) << 0 << true << true << none << false;
    QTest::newRow("keypad Enter: OK") << "155.2274" << "" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << true
                                      << none << false;
    QTest::newRow("Enter on a list: OK") << "155.2274" << "cmbSquelch9" << int(Qt::Key_Return) << 0 << true << true
                                         << none << false;
    QTest::newRow("Enter out of band: refused as a click") << "174.005" << "" << int(Qt::Key_Return) << 0 << false
                                                           << false << range << false;
    QTest::newRow("Enter on Cancel: Cancel") << "155.2274" << "cmdCancel" << int(Qt::Key_Return) << 0 << true << false
                                             << none << false;
    QTest::newRow("Escape: Cancel") << "155.2274" << "" << int(Qt::Key_Escape) << 0 << true << false << none << false;
    QTest::newRow("Escape out of band: refused as Cancel") << "174.005" << "" << int(Qt::Key_Escape) << 0 << false
                                                           << false << range << false;
    // No text is typed, so nothing is refused; F1 opens help on the focused list's topic and
    // leaves the editor open.
    QTest::newRow("F1 on a list: its help") << "" << "cmbSquelch5" << int(Qt::Key_F1) << 0 << false << false << none
                                            << true;
    QTest::newRow("Ctrl+Enter: nothing") << "155.2274" << "" << int(Qt::Key_Return) << int(Qt::ControlModifier)
                                         << false << false << none << false;
    // clang-format on
}

void TestChanDataForm::keys()
{
    QFETCH(QString, typed);
    QFETCH(QString, focusOn);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closed);
    QFETCH(bool, committed);
    QFETCH(QStringList, messages);
    QFETCH(bool, help);
    // A two-topic help source lets F1 find ~SQUELCH TYPE without a help file on disk.
    m_h->state.helpFile = std::make_unique<StringLineSource>(std::vector<std::string>{
        "~ABOUT", "QTX750 Programmer", "~SQUELCH TYPE", "Carrier, CTCSS, DCS or inverted DCS."});
    m_h->state.helpAvailable = true;
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();

    if (!typed.isEmpty())
        EditorHarness::typeInto(box(3), typed);
    if (!focusOn.isEmpty())
        c<QWidget>(focusOn)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    EditorHarness::settle();

    QCOMPARE(m_h->dialogs.messageTexts(), messages);
    QCOMPARE(m_form.isNull(), closed);
    QCOMPARE(m_h->workspace->find(keys::ChanData) == nullptr, closed);
    if (committed) {
        // 16 + 4 * 3 = 28 is row 3's first byte.
        QCOMPARE(m_h->state.document->image().at(16 + 4 * 3), uint8_t(0x9C));  // 155.225 MHz
        QCOMPARE(m_h->state.document->image().at(16 + 4 * 3 + 1), uint8_t(0x6D));
        QVERIFY(!m_h->state.document->isSaved());
    } else {
        QCOMPARE(m_h->state.document->image().bytes(), before);
        QVERIFY(m_h->state.document->isSaved());
    }
    if (closed)
        QCOMPARE(m_h->state.helpTopic, QStringLiteral("~ABOUT"));
    // After a refusal the box keeps the focus as well as its text.
    if (!messages.isEmpty())
        QCOMPARE(QApplication::focusWidget(), box(3));  // the refused box keeps the focus
    // F1 shows the focused field's topic, over the editor, as Help does.
    auto *helpWindow = m_h->workspace->find(keys::Help);
    QCOMPARE(helpWindow != nullptr, help);
    if (help) {
        // The title carries the topic name without its leading tilde.
        QCOMPARE(helpWindow->windowTitle(), QStringLiteral("QTX-750 Help:   SQUELCH TYPE"));
        QVERIFY(m_form);
    }
}

void TestChanDataForm::screenshots()
{
    // Images go to QTX_ARTIFACTS when set, otherwise to the system temp folder.
    const QString folder = qEnvironmentVariable("QTX_ARTIFACTS", QDir::tempPath());
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(open());
    const QImage chan = m_form->grab().toImage();
    // grab returns device pixels, so the image size is the form size times the device pixel ratio.
    QCOMPARE(chan.size(), m_form->size() * chan.devicePixelRatio());
    QVERIFY(chan.save(folder + QStringLiteral("/chan_data_window.png")));
    // Opening the system data window closes the channel form, as the check on m_form after settle
    // shows.
    QWidget *sys = ShowSysData(m_h->ctx);
    QVERIFY(sys);
    EditorHarness::settle();
    QVERIFY(!m_form);
    const QImage sysImage = sys->grab().toImage();
    QVERIFY(sysImage.save(folder + QStringLiteral("/sys_data_window.png")));
    // Something is drawn: text and frames, not one flat colour.
    auto colours = [](const QImage &image) {
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                seen.insert(image.pixel(x, y));
        return seen.size();
    };
    // More than four distinct colours shows that text and frames were drawn, not one flat fill.
    QVERIFY(colours(chan) > 4);
    QVERIFY(colours(sysImage) > 4);
}

// QTEST_MAIN provides main with the application object the widgets need. The .moc include is
// required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestChanDataForm)
#include "tst_chan_data_form.moc"
