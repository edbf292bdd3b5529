/*
 * Drives the System Data window through an EditorHarness and checks what it leaves behind. Each
 * test opens the window with ShowSysData on the harness context and finds its controls by object
 * name. It then checks the document's memory image, its saved flag, the help topic and the dialogs
 * recorded by the scripted dialog service. A band change is confirmed or cancelled through a
 * scripted answer and reaches the image at once, while the name, COR option and timing lists reach
 * it only on OK. Closing the window or pressing Escape leaves those pending edits out. Image
 * changes that the window must load are made with EditImage before open().
 */
#include "editor_harness.h"

#include "editors/editor_windows.h"
#include "editors/sys_data_form.h"
#include "image/help_section.h"
#include "image/system_edit.h"
#include "support/scripted_dialog_service.h"
#include "support/string_line_source.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace qtx;
using qtx::test::EditImage;
using qtx::test::EditorHarness;
using qtx::test::ScriptedDialogService;
using qtx::test::StringLineSource;

// Qt Test runs the private slots in declaration order, with init before each and cleanup after
// each. Each _data slot feeds rows to the slot of the same name.
class TestSysDataForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void defaultImageDisplay();
    void listContents();
    void layoutInTwips();
    void loadClosesOtherWindows();
    void focusOrderAndTopics();
    void optionPairIsOneStopOnTheChoice_data();
    void optionPairIsOneStopOnTheChoice();
    void bandChangeConfirmed();
    void bandChangeCancelled();
    void bandChangeStaysAfterClose();
    void nameOnOk_data();
    void nameOnOk();
    void okWithoutChange();
    void okWritesPickedFields();
    void closingDiscardsEdits();
    void untouchedTimingCodesKept_data();
    void untouchedTimingCodesKept();
    void untouchedOddNameKept();
    void storedBlankNameBecomesHalcyon();
    void oddNameReplacedWhenEdited();
    void nameBoxTakesOnlyWhatANameHolds_data();
    void nameBoxTakesOnlyWhatANameHolds();
    void storedNameShownAsStored_data();
    void storedNameShownAsStored();
    void leftOverCharacterRefusedOnOk();
    void keys_data();
    void keys();

private:
    // Keeps the shown window in m_form, so later checks can see it become null once the window is
    // gone.
    SysDataForm *open();
    // Looks a control up by object name under the current form through the harness, whose
    // control<T> sets the type.
    QWidget *w(const QString &name) const { return m_h->control<QWidget>(m_form, name); }
    template <class T>
    T *c(const QString &name) const
    {
        return m_h->control<T>(m_form, name);
    }

    // Rebuilt by init for every test, so the document, workspace, state and dialog records never
    // carry over between tests.
    std::unique_ptr<EditorHarness> m_h;
    // QPointer turns null when the form is destroyed, which the closing tests check with !m_form.
    QPointer<SysDataForm> m_form;
};

void TestSysDataForm::init()
{
    m_h = std::make_unique<EditorHarness>();
}

void TestSysDataForm::cleanup()
{
    m_h.reset();
}

SysDataForm *TestSysDataForm::open()
{
    // qobject_cast gives null if ShowSysData returns a widget of another class, so QVERIFY(open())
    // fails at once instead of crashing later.
    m_form = qobject_cast<SysDataForm *>(ShowSysData(m_h->ctx));
    return m_form;
}

void TestSysDataForm::defaultImageDisplay()
{
    QVERIFY(open());
    QCOMPARE(m_form->windowTitle(), QStringLiteral("System Data"));
    // The name box shows all eight stored characters, trailing blanks included.
    QCOMPARE(c<QLineEdit>("MB_File")->displayText(), QStringLiteral("QTX750  "));
    // The default image holds band index 0, the first list entry; lblIF and lblStep show that
    // band's IF offset and step.
    QCOMPARE(c<QComboBox>("cmbBand")->currentText(), QStringLiteral("VHF 150-174"));
    QCOMPARE(c<QLabel>("lblIF")->text(), QStringLiteral("IF Freq:+45 MHz"));
    QCOMPARE(c<QLabel>("lblStep")->text(), QStringLiteral("Chan Step: 5kHz"));
    QVERIFY(!c<QRadioButton>("optCOR1_0")->isChecked());
    QVERIFY(c<QRadioButton>("optCOR1_1")->isChecked());
    QCOMPARE(c<QComboBox>("cmbScanSpeed")->currentText(), QStringLiteral("50mS"));
    QCOMPARE(c<QComboBox>("cmbToneTime")->currentText(), QStringLiteral("250mS"));
    QCOMPARE(c<QComboBox>("cmbDCSTime")->currentText(), QStringLiteral("340mS"));
    // Setting the loaded band raises the change handler, which asks nothing.
    QVERIFY(m_h->dialogs.shown.empty());

    // Pairs of label object name and expected caption, checked one by one by the loop below.
    const std::pair<const char *, const char *> captions[] = {
        {"lblFile", "File Name:"},         {"lblBand", "Band"},           {"lblChannels", "16 Channels"},
        {"lblScan", "Scan Enabled"},       {"lblCORPOL", "COR Polarity"}, {"lblScanSpeed", "Scan Speed"},
        {"lblDwell", "Decode Dwell Time"}, {"lblToneTime", "CTCSS"},      {"lblDCSTime", "DCS"},
    };
    for (const auto &[name, text] : captions)
        QCOMPARE(c<QLabel>(QString::fromLatin1(name))->text(), QString::fromLatin1(text));
    QCOMPARE(c<QGroupBox>("Frame3")->title(), QStringLiteral("File"));
    QCOMPARE(c<QGroupBox>("Frame1")->title(), QStringLiteral("Global Data"));
    QCOMPARE(c<QPushButton>("btnOK")->text(), QStringLiteral("OK"));
    QCOMPARE(c<QRadioButton>("optCOR1_0")->text(), QStringLiteral("High"));
    QCOMPARE(c<QRadioButton>("optCOR1_1")->text(), QStringLiteral("Low"));
}

void TestSysDataForm::listContents()
{
    QVERIFY(open());
    auto *band = c<QComboBox>("cmbBand");
    // Six bands; the two 800 entries have two blanks after 800, and the comparison needs them
    // exactly.
    QCOMPARE(band->count(), 6);
    const char *bands[] = {"VHF 150-174", "VHF 150-174 Offset", "UHF 405-425",
                           "UHF 450-470", "800  806-824",       "800  850-870"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(band->itemText(i), QString::fromLatin1(bands[i]));

    struct List
    {
        const char *name;
        int count;
        const char *first;
        const char *last;
    };
    // Each timing list with its entry count and its first and last texts, e.g. 20mS to 200mS in
    // steps of 10 gives 19 entries.
    const List lists[] = {{"cmbScanSpeed", 19, "20mS", "200mS"},
                          {"cmbToneTime", 21, "150mS", "350mS"},
                          {"cmbDCSTime", 19, "170mS", "350mS"}};
    for (const List &l : lists) {
        auto *list = c<QComboBox>(QString::fromLatin1(l.name));
        QCOMPARE(list->count(), l.count);
        QCOMPARE(list->itemText(0), QString::fromLatin1(l.first));
        QCOMPARE(list->itemText(l.count - 1), QString::fromLatin1(l.last));
        // chopped(2) drops the mS suffix, so a first entry of 20mS requires the second to read
        // 30mS.
        QCOMPARE(list->itemText(1), QStringLiteral("%1mS").arg(list->itemText(0).chopped(2).toInt() + 10));
        // Not editable, so only the listed values can be chosen.
        QVERIFY(!list->isEditable());
    }

    // The mask: eight positions, letters upper-cased, digits and blanks taken.
    auto *name = c<QLineEdit>("MB_File");
    // The hyphen is dropped, the blank kept and the letters upper-cased, and typing stops at eight
    // positions: 'ab-c 9xyzq' shows as 'ABC 9XYZ'.
    EditorHarness::typeInto(name, QStringLiteral("ab-c 9xyzq"));
    QCOMPARE(name->displayText(), QStringLiteral("ABC 9XYZ"));
}

void TestSysDataForm::layoutInTwips()
{
    QVERIFY(open());
    // Expected geometry is written in twips and turned into pixels for this form through
    // TwipsToPixels before comparing.
    auto px = [this](int twips) { return TwipsToPixels(twips, m_form); };
    QCOMPARE(m_form->size(), QSize(px(7620), px(3885)));
    // Equal minimum and maximum sizes mean the window keeps one fixed size.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());

    struct Place
    {
        const char *name;
        const char *parent;
        int left, top, width, height;
    };
    // Each control's parent object name and its left, top, width and height in twips. The two
    // frames sit on frmSysData, and the other controls' positions are relative to their frame.
    const Place places[] = {
        {"Frame3", "frmSysData", 240, 120, 5415, 735},    {"lblFile", "Frame3", 240, 285, 855, 255},
        {"MB_File", "Frame3", 1080, 240, 1095, 315},      {"btnOK", "frmSysData", 6120, 840, 1095, 495},
        {"Frame1", "frmSysData", 240, 1080, 5415, 2295},  {"lblBand", "Frame1", 240, 275, 495, 200},
        {"cmbBand", "Frame1", 240, 480, 1575, 315},       {"lblChannels", "Frame1", 2040, 435, 975, 195},
        {"lblStep", "Frame1", 3480, 435, 1695, 195},      {"lblIF", "Frame1", 2040, 675, 1215, 195},
        {"lblScan", "Frame1", 3480, 675, 1335, 195},      {"lblCORPOL", "Frame1", 240, 1080, 975, 195},
        {"optCOR1_0", "Frame1", 240, 1320, 735, 255},     {"optCOR1_1", "Frame1", 240, 1560, 735, 255},
        {"lblScanSpeed", "Frame1", 1560, 1320, 975, 195}, {"cmbScanSpeed", "Frame1", 1560, 1560, 855, 315},
        {"lblDwell", "Frame1", 3120, 1080, 1575, 195},    {"lblToneTime", "Frame1", 3000, 1320, 615, 195},
        {"cmbToneTime", "Frame1", 2880, 1560, 855, 315},  {"lblDCSTime", "Frame1", 4320, 1320, 495, 195},
        {"cmbDCSTime", "Frame1", 4080, 1560, 855, 315},
    };
    for (const Place &p : places) {
        QWidget *control = w(QString::fromLatin1(p.name));
        // QVERIFY2 names the missing control in the failure message.
        QVERIFY2(control, p.name);
        QCOMPARE(control->parentWidget()->objectName(), QString::fromLatin1(p.parent));
        QCOMPARE(control->geometry(), QRect(px(p.left), px(p.top), px(p.width), px(p.height)));
    }
}

void TestSysDataForm::loadClosesOtherWindows()
{
    auto *other = new QWidget;
    m_h->workspace->show(keys::Help, [other] { return other; });
    QPointer<QWidget> help(other);
    QVERIFY(m_h->workspace->find(keys::Help));
    // Opening System Data removes the Help window already in the workspace and registers itself
    // under keys::SysData.
    QVERIFY(open());
    QVERIFY(!m_h->workspace->find(keys::Help));
    QCOMPARE(m_h->workspace->find(keys::SysData), m_form.data());
    // Asking again brings the same window forward.
    QCOMPARE(ShowSysData(m_h->ctx), m_form.data());
}

void TestSysDataForm::focusOrderAndTopics()
{
    QVERIFY(open());
    // Focusing a control sets its help topic, here ~FILE NAME for the name box.
    w("MB_File")->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), w("MB_File"));
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~FILE NAME"));

    struct Stop
    {
        const char *name;
        const char *topic;
    };
    // The option pair is one stop: Tab enters it once and leaves it with the next Tab.
    // The default image has Low chosen.
    const Stop order[] = {{"cmbBand", "~BAND"},          {"optCOR1_1", "~COR"},       {"cmbScanSpeed", "~SCAN SPEED"},
                          {"cmbToneTime", "~TONE TIME"}, {"cmbDCSTime", "~DCS TIME"}, {"btnOK", "~ABOUT"},
                          {"MB_File", "~FILE NAME"}};
    // Each Tab must land on the next stop and set that stop's topic. OK's topic is ~ABOUT, and the
    // last Tab wraps back to the name box.
    for (const Stop &s : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget()->objectName().startsWith(QString::fromLatin1(s.name)),
                 qPrintable(QApplication::focusWidget()->objectName()));
        QCOMPARE(m_h->state.helpTopic, QString::fromLatin1(s.topic));
    }

    // The other COR button sets the same topic.
    m_h->state.helpTopic.clear();
    // The topic was cleared just before, so seeing ~COR proves optCOR1_0 sets it too.
    w("optCOR1_0")->setFocus(Qt::MouseFocusReason);
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~COR"));
    // Moving the focus never opened a dialog.
    QVERIFY(m_h->dialogs.shown.empty());
}

// Runs the focus checks once with Low stored and once with High.
void TestSysDataForm::optionPairIsOneStopOnTheChoice_data()
{
    QTest::addColumn<bool>("high");
    QTest::newRow("Low chosen") << false;
    QTest::newRow("High chosen") << true;
}

void TestSysDataForm::optionPairIsOneStopOnTheChoice()
{
    // Tab into the pair lands on the chosen button, from either side, and the
    // other is never a stop: Space there would flip the setting unasked.
    QFETCH(bool, high);
    // Sets or clears bit 0x02 of byte 0 before the window opens. The names chosen below show that
    // a set bit means High (optCOR1_0) and a clear bit means Low (optCOR1_1).
    EditImage(*m_h->state.document,
              [high](MemoryImage &image) { image.set(0, uint8_t(high ? image.at(0) | 0x02 : image.at(0) & ~0x02)); });
    QVERIFY(open());
    const QString chosen = high ? QStringLiteral("optCOR1_0") : QStringLiteral("optCOR1_1");
    const QString other = high ? QStringLiteral("optCOR1_1") : QStringLiteral("optCOR1_0");
    QVERIFY(c<QRadioButton>(chosen)->isChecked());

    w("cmbBand")->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), chosen);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmbScanSpeed"));
    // Back-tab from the first list lands on the same chosen button, so the pair is entered at the
    // same place from either side.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), chosen);

    // Round the whole window both ways from the name box: the other button is never reached.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        w("MB_File")->setFocus(Qt::MouseFocusReason);
        QStringList stops;
        // Walks the focus chain until it returns to the name box; the cap of 20 stops ends the
        // loop if the chain never comes back.
        do {
            QTest::keyClick(QApplication::focusWidget(), key);
            stops << QApplication::focusWidget()->objectName();
        } while (QApplication::focusWidget() != w("MB_File") && stops.size() < 20);
        // The chosen button is a stop exactly once per round, in each direction.
        QCOMPARE(stops.count(chosen), 1);
        QVERIFY2(!stops.contains(other), qPrintable(stops.join(' ')));
    }
    QVERIFY(c<QRadioButton>(chosen)->isChecked());

    // A click chooses the other button, and the stop goes with the choice.
    QTest::mouseClick(w(other), Qt::LeftButton);
    // A mouse click checks the other button, and Tab from the band list now reaches that button
    // instead.
    QVERIFY(c<QRadioButton>(other)->isChecked());
    w("cmbBand")->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), other);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmbScanSpeed"));
    QVERIFY(m_h->dialogs.shown.empty());
}

void TestSysDataForm::bandChangeConfirmed()
{
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    bool untouchedWhileAsking = false;
    // Runs while the question is on screen and records whether the image and the band index were
    // still unchanged then, so any write must wait for the answer.
    m_h->dialogs.onMessage = [&](const ScriptedDialogService::Shown &) {
        untouchedWhileAsking = m_h->state.document->image().bytes() == before
            && m_h->state.document->band().bandIndex == 0;
    };
    // The scripted answer used by the question that the band change raises.
    m_h->dialogs.answers.push_back(DialogService::Ok);

    // A change of index made by code raises the question, just as a pick by the user would.
    c<QComboBox>("cmbBand")->setCurrentIndex(3);

    QCOMPARE(int(m_h->dialogs.shown.size()), 1);
    const auto &box = m_h->dialogs.shown.front();
    QCOMPARE(box.text, QStringLiteral("This will reset all frequency\r\ninformation!"));
    QCOMPARE(box.title, QStringLiteral("QTX750"));
    QCOMPARE(box.buttons, DialogService::Buttons(DialogService::Ok | DialogService::Cancel));
    QCOMPARE(box.icon, DialogService::Icon::Critical);
    QVERIFY(untouchedWhileAsking);

    // In the image at once, before OK.
    const Document &s = *m_h->state.document;
    // Each channel takes four bytes from byte 16: the first two are overwritten with fixed values
    // and the last two keep their old ones.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        QCOMPARE(s.image().at(16 + 4 * ch), uint8_t(0x81));
        QCOMPARE(s.image().at(17 + 4 * ch), uint8_t(0xE1));
        QCOMPARE(s.image().at(18 + 4 * ch), before[18 + 4 * ch]);
        QCOMPARE(s.image().at(19 + 4 * ch), before[19 + 4 * ch]);
    }
    // Only the bits under 0x1C in byte 0 are cleared; every other bit of byte 0 keeps its value.
    QCOMPARE(s.image().at(0) & 0x1C, 0x00);
    QCOMPARE(s.image().at(0) & ~0x1C, before[0] & ~0x1C);
    // Band index 3, UHF 450-470, gives an IF offset of -45 and a 12.5kHz step, and the labels show
    // both at once.
    QCOMPARE(s.band().bandIndex, 3);
    QCOMPARE(s.band().ifOffset, -45);
    QCOMPARE(c<QLabel>("lblIF")->text(), QStringLiteral("IF Freq:-45 MHz"));
    QCOMPARE(c<QLabel>("lblStep")->text(), QStringLiteral("Chan Step: 12.5kHz"));
    QCOMPARE(c<QComboBox>("cmbBand")->currentIndex(), 3);
    // The document turns unsaved and the window stays open, so the band sticks without OK.
    QVERIFY(!s.isSaved());
    QVERIFY(m_h->workspace->find(keys::SysData));
}

void TestSysDataForm::bandChangeCancelled()
{
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    const BandContext band = m_h->state.document->band();
    // Cancel answers the question, and the old selection must come back without a second question.
    m_h->dialogs.answers.push_back(DialogService::Cancel);

    c<QComboBox>("cmbBand")->setCurrentIndex(4);

    QCOMPARE(int(m_h->dialogs.shown.size()), 1);  // putting the selection back asks nothing
    QCOMPARE(m_h->state.document->image().bytes(), before);
    QVERIFY(m_h->state.document->band() == band);
    // The list is back on index 0, and the labels show the old band again.
    QCOMPARE(c<QComboBox>("cmbBand")->currentIndex(), 0);
    QCOMPARE(c<QLabel>("lblIF")->text(), QStringLiteral("IF Freq:+45 MHz"));
    QCOMPARE(c<QLabel>("lblStep")->text(), QStringLiteral("Chan Step: 5kHz"));
    // A cancelled change leaves the document saved.
    QVERIFY(m_h->state.document->isSaved());

    // Choosing the band that is already selected asks nothing either.
    c<QComboBox>("cmbBand")->setCurrentIndex(0);
    // Choosing the index already selected raises no question, so the count stays at one.
    QCOMPARE(int(m_h->dialogs.shown.size()), 1);
}

void TestSysDataForm::bandChangeStaysAfterClose()
{
    QVERIFY(open());
    m_h->dialogs.answers.push_back(DialogService::Ok);
    c<QComboBox>("cmbBand")->setCurrentIndex(5);
    const auto afterBand = m_h->state.document->image().bytes();
    // Closing without OK still keeps the band written by the confirmed change; settle runs before
    // the QPointer check.
    QVERIFY(m_h->workspace->close(keys::SysData));
    EditorHarness::settle();
    QVERIFY(!m_form);
    QCOMPARE(m_h->state.document->image().bytes(), afterBand);
    QCOMPARE(m_h->state.document->band().bandIndex, 5);
    // Closing the window resets the help topic to ~ABOUT.
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~ABOUT"));

    // Reopened, the window shows the new band's labels.
    QVERIFY(open());
    // Index 5 is shown as '800  850-870' with a 6.25kHz step.
    QCOMPARE(c<QComboBox>("cmbBand")->currentText(), QStringLiteral("800  850-870"));
    QCOMPARE(c<QLabel>("lblIF")->text(), QStringLiteral("IF Freq:-45 MHz"));
    QCOMPARE(c<QLabel>("lblStep")->text(), QStringLiteral("Chan Step: 6.25kHz"));
}

void TestSysDataForm::nameOnOk_data()
{
    // clang-format off
    QTest::addColumn<QString>("typed");
    // The eight bytes expected in the image: the typed name upper-cased and padded with blanks to
    // eight. An empty or all-blank name is stored as 'HALCYON '.
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("two letters") << "AB" << QByteArray("AB      ");
    QTest::newRow("lower case") << "ab12" << QByteArray("AB12    ");
    QTest::newRow("inner blank") << "A B" << QByteArray("A B     ");
    QTest::newRow("eight blanks") << "        " << QByteArray("HALCYON ");
    QTest::newRow("emptied") << "" << QByteArray("HALCYON ");
    // Eight characters fill the field with no padding.
    QTest::newRow("full") << "REPEATR9" << QByteArray("REPEATR9");
    // clang-format on
}

void TestSysDataForm::nameOnOk()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    QVERIFY(open());
    EditorHarness::typeInto(c<QLineEdit>("MB_File"), typed);
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    // Compares the kNameLength bytes from kNameFirstByte one by one against the expected bytes.
    for (int i = 0; i < kNameLength; ++i)
        QCOMPARE(m_h->state.document->image().at(kNameFirstByte + i), uint8_t(stored.at(i)));
}

void TestSysDataForm::okWithoutChange()
{
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    QVERIFY(m_h->state.document->isSaved());
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    EditorHarness::settle();
    QCOMPARE(m_h->state.document->image().bytes(), before);
    // OK with nothing changed still marks the document unsaved, although every byte is equal.
    QVERIFY(!m_h->state.document->isSaved());
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~ABOUT"));
    // OK closes the window and removes it from the workspace.
    QVERIFY(!m_form);
    QVERIFY(!m_h->workspace->find(keys::SysData));
}

void TestSysDataForm::okWritesPickedFields()
{
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    // Chooses High, then moves each timing list one entry down from its loaded value.
    QTest::mouseClick(w("optCOR1_0"), Qt::LeftButton);
    QVERIFY(c<QRadioButton>("optCOR1_0")->isChecked());
    for (const char *name : {"cmbScanSpeed", "cmbToneTime", "cmbDCSTime"}) {
        w(QString::fromLatin1(name))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w(QString::fromLatin1(name)), Qt::Key_Down);
    }
    // 50mS plus one step of 10 gives 60mS.
    QCOMPARE(c<QComboBox>("cmbScanSpeed")->currentText(), QStringLiteral("60mS"));
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);

    const MemoryImage &image = m_h->state.document->image();
    // High sets bit 0x02 of byte 0. Bytes 4, 5 and 6 get 6, 26 and 35, which are 60mS, 260mS and
    // 350mS divided by ten.
    QCOMPARE(image.at(0), uint8_t(before[0] | 0x02));
    QCOMPARE(image.at(4), uint8_t(6));
    QCOMPARE(image.at(5), uint8_t(26));
    QCOMPARE(image.at(6), uint8_t(35));
    // Every other byte from index 1 on, the name included, stays as before, since the name box was
    // not edited.
    for (int i = 1; i < kImageSize; ++i) {
        if (i < 4 || i > 6)
            QCOMPARE(image.at(i), before[i]);
    }
}

void TestSysDataForm::closingDiscardsEdits()
{
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    // The name, the COR option and the scan speed are changed but never confirmed.
    EditorHarness::typeInto(c<QLineEdit>("MB_File"), QStringLiteral("XY"));
    QTest::mouseClick(w("optCOR1_0"), Qt::LeftButton);
    w("cmbScanSpeed")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w("cmbScanSpeed"), Qt::Key_Down);
    QCOMPARE(c<QComboBox>("cmbScanSpeed")->currentText(), QStringLiteral("60mS"));
    QVERIFY(m_h->workspace->close(keys::SysData));
    EditorHarness::settle();
    QVERIFY(!m_form);
    // Closing without OK leaves every byte as it was and the document still saved.
    QCOMPARE(m_h->state.document->image().bytes(), before);
    QVERIFY(m_h->state.document->isSaved());
    QCOMPARE(m_h->state.helpTopic, QStringLiteral("~ABOUT"));
}

void TestSysDataForm::untouchedTimingCodesKept_data()
{
    // clang-format off
    QTest::addColumn<int>("byteIndex");
    QTest::addColumn<int>("code");
    // Codes just outside each list. By the ten-millisecond codes seen in okWritesPickedFields,
    // scan speed spans 2 to 20, tone time 15 to 35 and DCS time 17 to 35.
    QTest::newRow("scan speed one below the list") << 4 << 1;
    QTest::newRow("scan speed past the list") << 4 << 21;
    QTest::newRow("tone time one below") << 5 << 14;
    QTest::newRow("tone time 255") << 5 << 255;
    QTest::newRow("dcs time one below") << 6 << 16;
    QTest::newRow("dcs time 0") << 6 << 0;
    // clang-format on
}

void TestSysDataForm::untouchedTimingCodesKept()
{
    QFETCH(int, byteIndex);
    QFETCH(int, code);
    // The odd code goes into the image before open(), and 'before' is taken after it, so OK must
    // keep the odd code.
    EditImage(*m_h->state.document, [&](MemoryImage &image) { image.set(byteIndex, uint8_t(code)); });
    const auto before = m_h->state.document->image().bytes();
    QVERIFY(open());
    const char *lists[] = {"cmbScanSpeed", "cmbToneTime", "cmbDCSTime"};
    // lists[byteIndex - 4] maps bytes 4, 5 and 6 to the scan speed, tone and DCS lists. A code
    // with no entry leaves the list without a current item, index -1.
    QCOMPARE(c<QComboBox>(QString::fromLatin1(lists[byteIndex - 4]))->currentIndex(), -1);
    // OK on an untouched list writes nothing for it, so the whole image still equals 'before'.
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    QCOMPARE(m_h->state.document->image().bytes(), before);

    // Picking an entry writes that entry.
    QVERIFY(open());
    auto *list = c<QComboBox>(QString::fromLatin1(lists[byteIndex - 4]));
    list->setFocus(Qt::TabFocusReason);
    // Down from no selection picks index 0.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex(), 0);
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    // Index 0 is written as the offset from kTimingFields for that field.
    QCOMPARE(int(m_h->state.document->image().at(byteIndex)), kTimingFields[byteIndex - 4].offset);
}

void TestSysDataForm::untouchedOddNameKept()
{
    // Eight bytes that mix lower case, a control byte, a hyphen, a high byte and a trailing blank.
    const char odd[kNameLength] = {'q', 't', '\x01', 'x', '-', '7', '\xff', ' '};
    for (int i = 0; i < kNameLength; ++i)
        EditImage(*m_h->state.document, [&](MemoryImage &image) { image.set(kNameFirstByte + i, uint8_t(odd[i])); });
    const auto before = m_h->state.document->image().bytes();
    QVERIFY(open());
    // Shown as stored where the box can: printable bytes as they are, the others as middle dots.
    QCOMPARE(c<QLineEdit>("MB_File")->displayText(), QString::fromUtf8("qt\u00B7x-7\u00B7 "));
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    // OK with the box untouched writes the stored bytes back unchanged, the unprintable ones
    // included.
    QCOMPARE(m_h->state.document->image().bytes(), before);
}

void TestSysDataForm::storedBlankNameBecomesHalcyon()
{
    // A name of eight blanks read from a file or the radio is a name the box
    // shows as it is; OK gives it the maker's name without the user typing.
    for (int i = 0; i < kNameLength; ++i)
        EditImage(*m_h->state.document, [&](MemoryImage &image) { image.set(kNameFirstByte + i, uint8_t(' ')); });
    QVERIFY(open());
    QCOMPARE(c<QLineEdit>("MB_File")->displayText(), QStringLiteral("        "));
    // A stored name of eight blanks is shown as it is, yet OK replaces it with 'HALCYON ' although
    // nothing was typed.
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    const QByteArray expected("HALCYON ");
    for (int i = 0; i < kNameLength; ++i)
        QCOMPARE(m_h->state.document->image().at(kNameFirstByte + i), uint8_t(expected.at(i)));
}

void TestSysDataForm::oddNameReplacedWhenEdited()
{
    const char odd[kNameLength] = {'q', 't', '\x01', 'x', '-', '7', '\xff', ' '};
    for (int i = 0; i < kNameLength; ++i)
        EditImage(*m_h->state.document, [&](MemoryImage &image) { image.set(kNameFirstByte + i, uint8_t(odd[i])); });
    QVERIFY(open());
    // Once edited, the box's text replaces all eight stored bytes, padded with blanks.
    EditorHarness::typeInto(c<QLineEdit>("MB_File"), QStringLiteral("NEW1"));
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    const QByteArray expected("NEW1    ");
    for (int i = 0; i < kNameLength; ++i)
        QCOMPARE(m_h->state.document->image().at(kNameFirstByte + i), uint8_t(expected.at(i)));
}

void TestSysDataForm::nameBoxTakesOnlyWhatANameHolds_data()
{
    // clang-format off
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Only ASCII letters, digits and blanks get in. 'café' keeps CAF, full-width, Cyrillic and
    // German letters vanish, and punctuation is skipped.
    QTest::newRow("accented letter") << QString::fromUtf8("caf\u00E9") << "CAF     ";
    QTest::newRow("umlauts and sharp s") << QString::fromUtf8("\u00C4\u00D6\u00DC\u00DF1") << "1       ";
    QTest::newRow("cyrillic") << QString::fromUtf8("\u0416\u042F1") << "1       ";
    QTest::newRow("full-width letters and digits") << QString::fromUtf8("\uFF21\uFF11B2") << "B2      ";
    QTest::newRow("punctuation") << "a-b.c!d" << "ABCD    ";
    QTest::newRow("blanks") << "a b  c" << "A B  C  ";
    // clang-format on
}

void TestSysDataForm::nameBoxTakesOnlyWhatANameHolds()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QVERIFY(open());
    auto *name = c<QLineEdit>("MB_File");
    name->setFocus(Qt::MouseFocusReason);
    name->selectAll();
    // Empties the box before the text is typed through typeText.
    QTest::keyClick(name, Qt::Key_Delete);
    EditorHarness::typeText(name, typed);
    QCOMPARE(name->displayText(), shown);

    // OK writes what the box shows.
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    // No error dialog: whatever the box accepted is valid for the name.
    QVERIFY(m_h->dialogs.shown.empty());
    for (int i = 0; i < kNameLength; ++i)
        QCOMPARE(QChar(m_h->state.document->image().at(kNameFirstByte + i)), shown.at(i));
}

void TestSysDataForm::storedNameShownAsStored_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    // Unprintable bytes such as 0, 0xE9, 0xFF and 0x80 show as middle dots; stored lower-case
    // letters are shown as they are, not upper-cased.
    QTest::newRow("eight zero bytes") << QByteArray(8, '\0') << QString(8, QChar(0xB7));
    QTest::newRow("lower case") << QByteArray("qtx750ab") << "qtx750ab";
    QTest::newRow("high bytes") << QByteArray("\xE9T\xFF\x80 12 ") << QString::fromUtf8("\u00B7T\u00B7\u00B7 12 ");
    // clang-format on
}

void TestSysDataForm::storedNameShownAsStored()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    for (int i = 0; i < kNameLength; ++i)
        EditImage(*m_h->state.document,
                  [&](MemoryImage &image) { image.set(kNameFirstByte + i, uint8_t(stored.at(i))); });
    const auto before = m_h->state.document->image().bytes();
    QVERIFY(open());
    QCOMPARE(c<QLineEdit>("MB_File")->displayText(), shown);
    // Untouched stays untouched.
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    QVERIFY(m_h->dialogs.shown.empty());
    // OK on the untouched box leaves even these bytes alone.
    QCOMPARE(m_h->state.document->image().bytes(), before);
}

void TestSysDataForm::leftOverCharacterRefusedOnOk()
{
    // The stored name has lower case and a hyphen, which the box shows while it is untouched.
    EditImage(*m_h->state.document, [](MemoryImage &image) { SetImageName(image, "qtx-750a"); });
    const auto before = m_h->state.document->image().bytes();
    QVERIFY(open());
    auto *name = c<QLineEdit>("MB_File");
    name->setFocus(Qt::MouseFocusReason);
    // Position 7 is the last of the eight. Typing 'b' there replaces 'a' and counts as an edit, so
    // the whole name is upper-cased.
    name->setCursorPosition(7);
    QTest::keyClicks(name, QStringLiteral("b"));
    // Edited, the name's letters turn upper-case; the stored hyphen stays in view.
    QCOMPARE(name->displayText(), QStringLiteral("QTX-750B"));

    // The band list has the focus when OK is clicked, yet the name is checked and the focus
    // returns to the name box.
    w("cmbBand")->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    EditorHarness::settle();
    // The refused OK keeps the window open, shows one Data Entry Error message and writes no byte.
    QVERIFY(m_form);
    QCOMPARE(m_h->dialogs.messageTexts(),
             QStringList{QStringLiteral("The name can hold only the letters A to Z, the digits 0 to 9 and blanks")});
    QCOMPARE(m_h->dialogs.shown.front().title, QStringLiteral("Data Entry Error"));
    QCOMPARE(QApplication::focusWidget(), name);
    QCOMPARE(m_h->state.document->image().bytes(), before);

    // Without the hyphen OK writes the name as shown.
    name->setCursorPosition(3);
    // Delete at position 3 removes the hyphen, and a blank shows in its place.
    QTest::keyClick(name, Qt::Key_Delete);
    QCOMPARE(name->displayText(), QStringLiteral("QTX 750B"));
    QTest::mouseClick(w("btnOK"), Qt::LeftButton);
    EditorHarness::settle();
    QVERIFY(!m_form);
    // ImageName reads the stored name back as a std::string.
    QCOMPARE(QString::fromStdString(ImageName(m_h->state.document->image())), QStringLiteral("QTX 750B"));
}

void TestSysDataForm::keys_data()
{
    // clang-format off
    QTest::addColumn<QString>("focusOn");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("committed");
    QTest::addColumn<bool>("help");
    // Columns: the control to focus, the key pressed, whether the window closes, whether the
    // pending edits reach the image, and whether a Help window opens.
    QTest::newRow("Enter in the name: OK") << "MB_File" << int(Qt::Key_Return) << true << true << false;
    QTest::newRow("Enter on a list: OK") << "cmbDCSTime" << int(Qt::Key_Return) << true << true << false;
    // Keypad Enter acts like Return, and Enter on a list or an option button still works as OK.
    QTest::newRow("keypad Enter on an option: OK") << "optCOR1_0" << int(Qt::Key_Enter) << true << true << false;
    QTest::newRow("Enter on OK: OK") << "btnOK" << int(Qt::Key_Return) << true << true << false;
    // Escape closes the window without writing anything. F1 leaves the window open and opens help
    // on the focused control's topic.
    QTest::newRow("Escape: closed, nothing kept") << "cmbScanSpeed" << int(Qt::Key_Escape) << true << false << false;
    QTest::newRow("F1 on the band: its help") << "cmbBand" << int(Qt::Key_F1) << false << false << true;
    // clang-format on
}

void TestSysDataForm::keys()
{
    QFETCH(QString, focusOn);
    QFETCH(int, key);
    QFETCH(bool, closed);
    QFETCH(bool, committed);
    QFETCH(bool, help);
    // An in-memory help source with two topics, ~ABOUT and ~BAND, each followed by one line of
    // text, and with helpAvailable set.
    m_h->state.helpFile = std::make_unique<StringLineSource>(
        std::vector<std::string>{"~ABOUT", "QTX750 Programmer", "~BAND", "The radio's band."});
    m_h->state.helpAvailable = true;
    QVERIFY(open());
    const auto before = m_h->state.document->image().bytes();
    // Edits waiting for OK: a name, High, a scan speed.
    EditorHarness::typeInto(c<QLineEdit>("MB_File"), QStringLiteral("AB"));
    QTest::mouseClick(w("optCOR1_0"), Qt::LeftButton);
    w("cmbScanSpeed")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w("cmbScanSpeed"), Qt::Key_Down);

    // 'topic' keeps the topic that focusing the control set, to compare with after the key.
    w(focusOn)->setFocus(Qt::TabFocusReason);
    const QString topic = m_h->state.helpTopic;
    // Qt::Key(key) turns the int column back into a key code.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    EditorHarness::settle();

    // No key path raises a dialog, Enter on OK included.
    QVERIFY(m_h->dialogs.shown.empty());
    QCOMPARE(m_form.isNull(), closed);
    const MemoryImage &image = m_h->state.document->image();
    if (committed) {
        // The eight bytes from index 8 must read 'AB' padded with blanks, and byte 4 must hold 6
        // from the 60mS pick.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&image.bytes()[8]), 8), QByteArray("AB      "));
        QCOMPARE(image.at(0), uint8_t(before[0] | 0x02));
        QCOMPARE(image.at(4), uint8_t(6));
        QVERIFY(!m_h->state.document->isSaved());
    } else {
        QCOMPARE(image.bytes(), before);
        QVERIFY(m_h->state.document->isSaved());
    }
    // Closing resets the topic to ~ABOUT, while F1 keeps the topic that focusing the band set.
    QCOMPARE(m_h->state.helpTopic, closed ? QStringLiteral("~ABOUT") : topic);
    auto *helpWindow = m_h->workspace->find(keys::Help);
    QCOMPARE(helpWindow != nullptr, help);
    if (help)
        QCOMPARE(helpWindow->windowTitle(), QStringLiteral("QTX-750 Help:   BAND"));
}

// QTEST_MAIN supplies main with a QApplication, which the tests need because they show widgets and
// move the focus.
QTEST_MAIN(TestSysDataForm)
#include "tst_sys_data_form.moc"
