// Every text of both editors shows whole in its control: at the screen's own
// resolution, at twice it (a 192-dpi screen) and at three times it (the printed
// page draws the windows so). A text is cut short when, drawn in the same
// control made wider, it reaches past where the control ends.
#include "editor_harness.h"

#include "editors/editor_windows.h"
#include "image/squelch_codes.h"
#include "kit/text_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest>

using namespace qtx;
using namespace qtx::test;

namespace {

constexpr int kWider = 300;

// The first and last column (in the control's pixels) in which `control`,
// drawn at `scale`, puts ink inside `area`; an empty span when none.
struct Span
{
    int left = -1;
    int right = -1;
    bool empty() const { return right < 0; }
};

Span InkSpan(QWidget *control, qreal scale, const QRect &area)
{
    QImage image(control->size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    control->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    Span span;
    const QRect pixels(area.topLeft() * scale, area.size() * scale);
    const QRect inside = pixels.intersected(image.rect());
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) < 140) {
                if (span.empty())
                    span.left = static_cast<int>(x / scale);
                span.right = static_cast<int>(x / scale);
                break;
            }
        }
    }
    return span;
}

QRect EditField(QComboBox *list)
{
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    option.frame = list->hasFrame();
    return list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
}

// How far (pixels) `control`'s text runs past its end at `scale`; 0 when it fits.
int Overflow(QWidget *control, qreal scale)
{
    const QSize size = control->size();
    int end = size.width() - 1;
    QRect rows(0, 0, size.width() + kWider, size.height());
    if (auto *list = qobject_cast<QComboBox *>(control)) {
        const QRect field = EditField(list);
        end = field.right();
        rows = QRect(field.left(), field.top(), field.width() + kWider, field.height());
    }
    control->resize(size.width() + kWider, size.height());
    const Span ink = InkSpan(control, scale, rows);
    control->resize(size);
    return ink.empty() ? 0 : std::max(0, ink.right - end);
}

// A push button centres its caption: the caption's own width against the room
// inside the button's bevel.
int ButtonOverflow(QPushButton *button, qreal scale)
{
    const QSize size = button->size();
    button->resize(size.width() + kWider, size.height());
    const Span ink = InkSpan(button, scale, QRect(4, 4, size.width() + kWider - 8, size.height() - 8));
    button->resize(size);
    return ink.empty() ? 0 : std::max(0, (ink.right - ink.left + 1) - (size.width() - 8));
}

}  // namespace

class TestTextFit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyTextShowsWhole_data();
    void everyTextShowsWhole();
    void onlyWhatIsTooWideIsNarrowed();

private:
    QStringList overflows(QWidget *window, qreal scale);

    std::unique_ptr<EditorHarness> m_h;
};

void TestTextFit::init()
{
    m_h = std::make_unique<EditorHarness>();
}

void TestTextFit::cleanup()
{
    m_h.reset();
}

QStringList TestTextFit::overflows(QWidget *window, qreal scale)
{
    QStringList cut;
    auto check = [&](QWidget *control, const QString &text, int overflow) {
        if (overflow > 0)
            cut << QStringLiteral("%1 \"%2\" by %3 px").arg(control->objectName(), text).arg(overflow);
    };
    for (QLabel *label : window->findChildren<QLabel *>()) {
        // Measured from the left edge, where a left-aligned text begins.
        if (!(label->alignment() & Qt::AlignLeft)) {
            cut << label->objectName() + QStringLiteral(" is not left-aligned");
            continue;
        }
        // The band's labels show the texts of every band in turn.
        QStringList texts{label->text()};
        for (const BandRow &band : kBands) {
            if (label->objectName() == QLatin1String("lblIF"))
                texts << QString::fromLatin1(band.ifLabel);
            if (label->objectName() == QLatin1String("lblStep"))
                texts << QString::fromLatin1(band.stepLabel);
        }
        texts.removeDuplicates();
        const QString shown = label->text();
        for (const QString &text : texts) {
            label->setText(text);
            check(label, text, Overflow(label, scale));
        }
        label->setText(shown);
    }
    for (QAbstractButton *box : window->findChildren<QAbstractButton *>()) {
        if (qobject_cast<QCheckBox *>(box) || qobject_cast<QRadioButton *>(box))
            check(box, box->text(), Overflow(box, scale));
        else if (auto *button = qobject_cast<QPushButton *>(box))
            check(button, button->text(), ButtonOverflow(button, scale));
    }
    for (QGroupBox *frame : window->findChildren<QGroupBox *>())
        check(frame, frame->title(),
              std::max(0, frame->fontMetrics().horizontalAdvance(frame->title()) - frame->width() / 2));

    // Every entry of every list as the closed list shows it; a channel's code
    // list holds the tones or the codes of its squelch type.
    auto checkEntries = [&](QComboBox *list) {
        const QSignalBlocker quiet(list);
        const int current = list->currentIndex();
        for (int i = 0; i < list->count(); ++i) {
            list->setCurrentIndex(i);
            check(list, list->itemText(i), Overflow(list, scale));
        }
        list->setCurrentIndex(current);
    };
    auto *squelch = window->findChild<QComboBox *>(QStringLiteral("cmbSquelch0"));
    auto *code = window->findChild<QComboBox *>(QStringLiteral("cmbCode0"));
    for (QComboBox *list : window->findChildren<QComboBox *>()) {
        if (list != code)
            checkEntries(list);
    }
    if (squelch && code) {
        for (int type = 0; type < squelch->count(); ++type) {
            squelch->setCurrentIndex(type);
            checkEntries(code);
        }
    }
    return cut;
}

void TestTextFit::everyTextShowsWhole_data()
{
    // clang-format off
    QTest::addColumn<bool>("channels");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("system data, 96 dpi") << false << 1.0;
    QTest::newRow("system data, 192 dpi") << false << 2.0;
    QTest::newRow("system data, paper") << false << 3.0;
    QTest::newRow("channel data, 96 dpi") << true << 1.0;
    QTest::newRow("channel data, 192 dpi") << true << 2.0;
    QTest::newRow("channel data, paper") << true << 3.0;
    // clang-format on
}

void TestTextFit::everyTextShowsWhole()
{
    QFETCH(bool, channels);
    QFETCH(qreal, scale);
    QWidget *window = channels ? ShowChanData(m_h->ctx) : ShowSysData(m_h->ctx);
    QVERIFY(window);
    const QStringList cut = overflows(window, scale);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

void TestTextFit::onlyWhatIsTooWideIsNarrowed()
{
    QWidget form;
    form.resize(400, 100);
    auto *roomy = new QLabel(QStringLiteral("Band"), &form);
    roomy->setGeometry(0, 0, 200, 20);
    // A text a tenth wider than its box.
    auto *tight = new QLabel(QStringLiteral("Decode Dwell Time"), &form);
    const double advance = QFontMetricsF(tight->font()).horizontalAdvance(tight->text());
    tight->setGeometry(0, 30, static_cast<int>(advance / 1.1), 20);
    const QFont before = form.font();
    const QSize tightSize = tight->size();
    FitTextsToBoxes(&form);

    QCOMPARE(roomy->font(), before);
    QVERIFY(!roomy->testAttribute(Qt::WA_SetFont));
    QVERIFY(tight->font().stretch() < 100);
    QVERIFY(tight->font().stretch() >= 85);
    QCOMPARE(tight->font().pointSizeF(), before.pointSizeF());
    QCOMPARE(tight->size(), tightSize);  // the box stays as it was drawn
    QVERIFY(QFontMetricsF(tight->font()).horizontalAdvance(tight->text()) <= TextRoom(tight));
    for (qreal scale : {1.0, 2.0, 3.0})
        QCOMPARE(Overflow(tight, scale), 0);
}

QTEST_MAIN(TestTextFit)
#include "tst_text_fit.moc"
