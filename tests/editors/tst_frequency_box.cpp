#include "editor_harness.h"

#include "editors/frequency_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace qtx;
using qtx::test::EditorHarness;

namespace {

// A checker with the shape of the channel editor's: the text cut down to whole
// hundredths and shown every time, accepted from 100 to 199.99 only.
FrequencyBox::Verdict HundredsOnly(const QString &text)
{
    QString number;
    for (const QChar c : text) {
        if (c.isDigit() || c == QLatin1Char('.'))
            number += c;
        else if (c != QLatin1Char(' '))
            break;
    }
    const double value = std::floor(number.toDouble() * 100.0 + 1e-7) / 100.0;
    FrequencyBox::Verdict verdict;
    verdict.shownText = QStringLiteral("%1").arg(value, 9, 'f', 5, QLatin1Char('0'));
    verdict.accepted = value >= 100.0 && value < 200.0;
    if (!verdict.accepted)
        verdict.message = QStringLiteral("Data must be in the range of 100-199");
    return verdict;
}

}  // namespace

class TestFrequencyBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void acceptedTextShownCutDown();
    void refusalKeepsFocus_data();
    void refusalKeepsFocus();
    void refusedClickIsDropped();
    void laterClickIsNotDropped();
    void twoRefusingBoxes();
    void wheelWhileRefused();
    void okAndCancelWithUncheckedBox_data();
    void okAndCancelWithUncheckedBox();
    void anotherWindowIsNotLeaving();
    void onlyAsciiDigits_data();
    void onlyAsciiDigits();
    void inputMethodDigits();

private:
    void typeInto(FrequencyBox *box, const QString &text) { EditorHarness::typeInto(box, text); }
    // On its indicator: a check box takes a click only there and on its text.
    void clickCheckBox() { QTest::mouseClick(m_check, Qt::LeftButton, {}, QPoint(6, m_check->height() / 2)); }

    // top holds the boxes' window (their parent) and a line edit outside it.
    std::unique_ptr<QWidget> m_top;
    QWidget *m_window = nullptr;
    FrequencyBox *m_a = nullptr;
    FrequencyBox *m_b = nullptr;
    QCheckBox *m_check = nullptr;
    QComboBox *m_list = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QLineEdit *m_elsewhere = nullptr;
    QStringList m_messages;
    int m_okDone = 0;
    int m_cancelDone = 0;
};

void TestFrequencyBox::init()
{
    m_messages.clear();
    m_okDone = 0;
    m_cancelDone = 0;
    m_top = std::make_unique<QWidget>();
    auto *outer = new QVBoxLayout(m_top.get());
    m_window = new QWidget(m_top.get());
    outer->addWidget(m_window);
    m_elsewhere = new QLineEdit(m_top.get());
    m_elsewhere->setObjectName(QStringLiteral("elsewhere"));
    outer->addWidget(m_elsewhere);

    auto *layout = new QVBoxLayout(m_window);
    m_a = new FrequencyBox(m_window);
    m_b = new FrequencyBox(m_window, QLatin1Char(' '));
    m_check = new QCheckBox(QStringLiteral("enable"), m_window);
    m_list = new QComboBox(m_window);  // a list as Qt makes it: the wheel may give it the focus
    m_list->addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    m_ok = new QPushButton(QStringLiteral("OK"), m_window);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_window);
    for (QWidget *w : std::initializer_list<QWidget *>{m_a, m_b, m_check, m_list, m_ok, m_cancel})
        layout->addWidget(w);
    for (FrequencyBox *box : {m_a, m_b}) {
        box->setText(QStringLiteral("150.00000"));
        box->setChecker(HundredsOnly);
        connect(box, &FrequencyBox::refused, this, [this](const QString &message) { m_messages << message; });
    }
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (FrequencyBox::CheckPending(m_window))
            ++m_okDone;
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (FrequencyBox::CheckPending(m_window))
            ++m_cancelDone;
    });
    m_top->show();
    QApplication::setActiveWindow(m_top.get());
    QVERIFY(QTest::qWaitForWindowActive(m_top.get()));
}

void TestFrequencyBox::cleanup()
{
    m_top.reset();
}

void TestFrequencyBox::acceptedTextShownCutDown()
{
    typeInto(m_a, QStringLiteral("123.456"));
    QVERIFY(m_a->unchecked());
    QTest::keyClick(m_a, Qt::Key_Tab);
    QCOMPARE(m_a->displayText(), QStringLiteral("123.45000"));
    QCOMPARE(QApplication::focusWidget(), m_b);
    QVERIFY(!m_a->unchecked());
    QVERIFY(m_messages.isEmpty());

    // Leaving an untouched box checks it too: the cut-down text shows every time.
    m_b->setText(QStringLiteral("1234"));
    QTest::keyClick(m_b, Qt::Key_Tab);
    QCOMPARE(m_b->displayText(), QStringLiteral("123.40000"));
    QCOMPARE(QApplication::focusWidget(), m_check);
}

void TestFrequencyBox::refusalKeepsFocus_data()
{
    // clang-format off
    QTest::addColumn<QString>("how");
    QTest::newRow("tab") << "tab";
    QTest::newRow("click on a check box") << "click";
    QTest::newRow("focus by code") << "code";
    // clang-format on
}

void TestFrequencyBox::refusalKeepsFocus()
{
    QFETCH(QString, how);
    typeInto(m_a, QStringLiteral("250.016"));
    if (how == QLatin1String("tab"))
        QTest::keyClick(m_a, Qt::Key_Tab);
    else if (how == QLatin1String("click"))
        clickCheckBox();
    else
        m_check->setFocus(Qt::OtherFocusReason);

    QCOMPARE(m_messages, QStringList{QStringLiteral("Data must be in the range of 100-199")});
    QCOMPARE(m_a->displayText(), QStringLiteral("250.01000"));  // cut down, also when refused
    QCOMPARE(QApplication::focusWidget(), m_a);
    QVERIFY(m_a->hasFocus());
    QVERIFY(!m_check->isChecked());
    QVERIFY(m_a->unchecked());  // still to be checked

    // Leaving again asks again; a corrected text lets the focus go.
    QTest::keyClick(m_a, Qt::Key_Tab);
    QCOMPARE(m_messages.size(), 2);
    typeInto(m_a, QStringLiteral("199.99"));
    QTest::keyClick(m_a, Qt::Key_Tab);
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(QApplication::focusWidget(), m_b);
}

void TestFrequencyBox::refusedClickIsDropped()
{
    QSignalSpy pressed(m_ok, &QPushButton::pressed);
    typeInto(m_a, QStringLiteral("99"));
    QTest::mouseClick(m_ok, Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(pressed.count(), 0);  // neither press nor release reached the button
    QVERIFY(!m_ok->isDown());
    QCOMPARE(m_okDone, 0);
    QCOMPARE(QApplication::focusWidget(), m_a);

    typeInto(m_a, QStringLiteral("101"));
    QTest::mouseClick(m_ok, Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_okDone, 1);
    QCOMPARE(m_a->displayText(), QStringLiteral("101.00000"));
}

void TestFrequencyBox::laterClickIsNotDropped()
{
    // Only the click that tried to leave is dropped: once the event loop has
    // turned, a click that does not move the focus goes through.
    m_list->setFocusPolicy(Qt::NoFocus);
    typeInto(m_a, QStringLiteral("99"));
    clickCheckBox();
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(!m_check->isChecked());
    QCoreApplication::processEvents();
    m_check->setFocusPolicy(Qt::NoFocus);
    clickCheckBox();
    QVERIFY(m_check->isChecked());
    QCOMPARE(QApplication::focusWidget(), m_a);
    QCOMPARE(m_messages.size(), 1);
}

void TestFrequencyBox::twoRefusingBoxes()
{
    // Both boxes hold a text that their check refuses; b never had the focus.
    typeInto(m_a, QStringLiteral("300"));
    m_b->selectAll();
    QTest::keyClicks(m_b, QStringLiteral("400"));
    QVERIFY(m_b->unchecked());
    QCOMPARE(QApplication::focusWidget(), m_a);

    // A click into b: a refuses and takes the focus back; b, left by the
    // refusal and not by the user, is not checked.
    QTest::mouseClick(m_b, Qt::LeftButton);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(QApplication::focusWidget(), m_a);
    QCOMPARE(m_b->displayText(), QStringLiteral("400.     "));
    QVERIFY(m_b->unchecked());

    // The same by the keyboard.
    QTest::keyClick(m_a, Qt::Key_Tab);
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(QApplication::focusWidget(), m_a);

    // OK checks the box with the focus first and stops there: one message.
    QTest::mouseClick(m_ok, Qt::LeftButton);
    QCOMPARE(m_messages.size(), 3);
    QCOMPARE(QApplication::focusWidget(), m_a);

    // b checked while a holds the focus: b takes it, a is not checked on the way.
    QVERIFY(!m_b->check());
    QCOMPARE(m_messages.size(), 4);
    QCOMPARE(QApplication::focusWidget(), m_b);
    QCOMPARE(m_b->displayText(), QStringLiteral("400.00000"));
    QCOMPARE(m_a->displayText(), QStringLiteral("300.00000"));
    QCOMPARE(m_okDone, 0);
}

void TestFrequencyBox::wheelWhileRefused()
{
    typeInto(m_a, QStringLiteral("250"));
    clickCheckBox();
    QCOMPARE(m_messages.size(), 1);

    auto turn = [](QWidget *target) {
        QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    };
    turn(m_list);
    QCOMPARE(m_list->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), m_a);
    QCOMPARE(m_messages.size(), 1);

    // Accepted at last, the box lets the wheel turn the list again.
    typeInto(m_a, QStringLiteral("150"));
    QTest::keyClick(m_a, Qt::Key_Tab);
    QCOMPARE(m_messages.size(), 1);
    turn(m_list);
    QCOMPARE(m_list->currentIndex(), 1);
}

void TestFrequencyBox::okAndCancelWithUncheckedBox_data()
{
    // clang-format off
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("OK clicked") << false << true;
    QTest::newRow("OK by code") << false << false;
    QTest::newRow("Cancel clicked") << true << true;
    QTest::newRow("Cancel by code") << true << false;
    // clang-format on
}

void TestFrequencyBox::okAndCancelWithUncheckedBox()
{
    QFETCH(bool, cancel);
    QFETCH(bool, byMouse);
    QPushButton *button = cancel ? m_cancel : m_ok;
    int &done = cancel ? m_cancelDone : m_okDone;

    // Typed, then the focus went outside the boxes' window: not checked yet.
    typeInto(m_b, QStringLiteral("250"));
    m_elsewhere->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), m_elsewhere);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_b->unchecked());

    if (byMouse)
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
    QCOMPARE(done, 0);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(QApplication::focusWidget(), m_b);
    QCOMPARE(m_b->displayText(), QStringLiteral("250.00000"));

    // An unchecked text that passes is checked and shown cut down on the way.
    typeInto(m_b, QStringLiteral("175.123"));
    m_elsewhere->setFocus(Qt::MouseFocusReason);
    if (byMouse)
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
    QCOMPARE(done, 1);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_b->displayText(), QStringLiteral("175.12000"));
    QVERIFY(!m_b->unchecked());
}

void TestFrequencyBox::anotherWindowIsNotLeaving()
{
    typeInto(m_a, QStringLiteral("250"));
    QWidget other;
    auto *otherEdit = new QLineEdit(&other);
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    otherEdit->setFocus();
    QCOMPARE(QApplication::focusWidget(), otherEdit);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(m_a->unchecked());
    QCOMPARE(m_a->displayText(), QStringLiteral("250.00000").left(3) + QStringLiteral("._____"));
}

void TestFrequencyBox::onlyAsciiDigits_data()
{
    // clang-format off
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << "155.225" << "155.225__";
    QTest::newRow("Arabic-Indic five") << QString::fromUtf8("155.22\u0665") << "155.22___";
    QTest::newRow("full-width digits") << QString::fromUtf8("\uFF11\uFF15\uFF15.\uFF12\uFF12\uFF15") << "___._____";
    QTest::newRow("Devanagari digits") << QString::fromUtf8("1\u0967\u0968") << "1__._____";
    QTest::newRow("letters and signs") << "1a-+,5" << "15_._____";
    // clang-format on
}

void TestFrequencyBox::onlyAsciiDigits()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    m_a->setFocus(Qt::MouseFocusReason);
    m_a->selectAll();
    QTest::keyClick(m_a, Qt::Key_Backspace);
    EditorHarness::typeText(m_a, typed);
    QCOMPARE(m_a->displayText(), shown);
}

void TestFrequencyBox::inputMethodDigits()
{
    m_a->setFocus(Qt::MouseFocusReason);
    m_a->selectAll();
    QTest::keyClick(m_a, Qt::Key_Backspace);
    QInputMethodEvent wide(QString(), {});
    wide.setCommitString(QString::fromUtf8("\uFF11\uFF15\uFF15"));
    QApplication::sendEvent(m_a, &wide);
    QCOMPARE(m_a->displayText(), QStringLiteral("___._____"));
    QInputMethodEvent plain(QString(), {});
    plain.setCommitString(QStringLiteral("155"));
    QApplication::sendEvent(m_a, &plain);
    QCOMPARE(m_a->displayText(), QStringLiteral("155._____"));
}

QTEST_MAIN(TestFrequencyBox)
#include "tst_frequency_box.moc"
