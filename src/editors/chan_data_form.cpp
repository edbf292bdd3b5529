#include "editors/chan_data_form.h"

#include "editors/editor_windows.h"
#include "editors/frequency_box.h"
#include "help/help_commands.h"
#include "image/squelch_codes.h"
#include "kit/accessible_names.h"
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/form_layout.h"
#include "kit/text_fit.h"
#include "kit/window_keys.h"
#include "kit/workspace.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace qtx {

namespace {

constexpr int kClientWidth = 7920;
constexpr int kClientHeight = 8610;

struct Heading
{
    const char *name;
    const char *text;
    TwipsRect rect;
};

constexpr std::array<Heading, 4> kHeadings{{
    {"lblChanNum", "Channel #", {120, 240, 855, 200}},
    {"lblFreq", "RX Frequency", {1200, 240, 1095, 195}},
    {"lblSquelch", "Squelch Type", {3240, 240, 1095, 195}},
    {"lblCode", "Code", {4800, 240, 975, 200}},
}};

constexpr int kFirstRowTop = 480;
constexpr int kRowPitch = 480;
constexpr TwipsRect kEnable{360, 0, 495, 375};
constexpr TwipsRect kFrequency{1080, 0, 1335, 345};
constexpr TwipsRect kSquelch{3240, 0, 1215, 315};
constexpr TwipsRect kCode{4800, 0, 975, 315};
constexpr TwipsRect kOk{6360, 480, 1095, 495};
constexpr TwipsRect kCancel{6360, 1200, 1095, 495};

TwipsRect InRow(TwipsRect r, int row)
{
    r.top = kFirstRowTop + kRowPitch * row;
    return r;
}

constexpr const char *kRangeTitle = "Data Entry Error";

// Courier at 12 points is a little wider on some systems than the box was drawn
// for: close up the letters just enough for all nine characters to show.
void FitFrequencyText(QLineEdit *box)
{
    QFont font = box->font();
    const QString widest = QStringLiteral("000.00000");
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    const double room = box->width() - 2 * frame - 2 * 2 - 1;  // QLineEdit keeps 2 pixels each side
    const double needed = QFontMetricsF(font).horizontalAdvance(widest);
    if (needed > room) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, (room - needed) / widest.size());
        box->setFont(font);
    }
}

}  // namespace

QSize ChanDataClientTwips()
{
    return QSize(kClientWidth, kClientHeight);
}

ChanDataForm::ChanDataForm(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    m_ctx.workspace.closeOtherForms(keys::ChanData);
    setObjectName(QStringLiteral("frmChanData"));
    setWindowTitle(QStringLiteral("QTX-750 Channel Data"));
    buildControls();
    load();
}

void ChanDataForm::buildControls()
{
    FixClientSizeInTwips(this, kClientWidth, kClientHeight);
    setFont(FormFont());

    for (const Heading &h : kHeadings) {
        auto *label = new QLabel(QString::fromLatin1(h.text), this);
        label->setObjectName(QString::fromLatin1(h.name));
        PlaceInTwips(label, h.rect);
    }

    QFont boxFont(QStringLiteral("Courier"));
    boxFont.setStyleHint(QFont::TypeWriter);
    boxFont.setPointSize(12);
    QFont listFont(QStringLiteral("Courier"));
    listFont.setStyleHint(QFont::TypeWriter);
    listFont.setPointSizeF(9.75);

    QWidget *previous = nullptr;
    auto chain = [this, &previous](QWidget *w) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    };

    for (int i = 0; i < kChannelCount; ++i) {
        RowControls &c = m_controls[i];
        const QString number = QString::number(i);

        c.enable = new QCheckBox(QStringLiteral("%1").arg(i + 1, 2), this);
        c.enable->setObjectName(QStringLiteral("cbEnable") + number);
        PlaceInTwips(c.enable, InRow(kEnable, i));

        // The first two rows were drawn with a blank prompt, the others with "_".
        c.frequency = new FrequencyBox(this, i < 2 ? QLatin1Char(' ') : QLatin1Char('_'));
        c.frequency->setObjectName(QStringLiteral("mbChan") + number);
        c.frequency->setFont(boxFont);
        PlaceInTwips(c.frequency, InRow(kFrequency, i));
        FitFrequencyText(c.frequency);

        c.squelch = new QComboBox(this);
        c.squelch->setObjectName(QStringLiteral("cmbSquelch") + number);
        c.squelch->setFont(listFont);
        for (const char *text : kSquelchTypeTexts)
            c.squelch->addItem(QString::fromLatin1(text));
        PlaceInTwips(c.squelch, InRow(kSquelch, i));

        c.code = new QComboBox(this);
        c.code->setObjectName(QStringLiteral("cmbCode") + number);
        c.code->setFont(listFont);
        c.code->addItem(QString::fromLatin1(kCarrierCode));
        PlaceInTwips(c.code, InRow(kCode, i));

        // The wheel never takes the focus to a list (and so from a frequency box).
        for (QComboBox *list : {c.squelch, c.code})
            list->setFocusPolicy(Qt::StrongFocus);

        // The headings stand over the columns, the number beside the row: a
        // screen reader hears both, where it would hear "146.52000" or "Carrier".
        const QString channel = QStringLiteral("Channel %1 ").arg(i + 1);
        NameForScreenReader(c.enable, channel + QStringLiteral("enabled"));
        NameForScreenReader(c.frequency, channel + QStringLiteral("frequency"), QStringLiteral("RX Frequency in MHz"));
        NameForScreenReader(c.squelch, channel + QStringLiteral("squelch type"));
        NameForScreenReader(c.code, channel + QStringLiteral("code"),
                            QStringLiteral("The tone or code of the squelch type"));

        chain(c.enable);
        chain(c.frequency);
        chain(c.squelch);
        chain(c.code);
        m_focusTopics.insert(c.enable, HelpTopicText(HelpTopic::Enable));
        m_focusTopics.insert(c.frequency, HelpTopicText(HelpTopic::ChannelData));
        m_focusTopics.insert(c.squelch, HelpTopicText(HelpTopic::SquelchType));
        m_focusTopics.insert(c.code, HelpTopicText(HelpTopic::SquelchCode));
    }

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    PlaceInTwips(m_ok, kOk);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    PlaceInTwips(m_cancel, kCancel);
    chain(m_ok);
    chain(m_cancel);
    FitTextsToBoxes(this);

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
}

void ChanDataForm::load()
{
    const Document &document = *m_ctx.state.document;
    const BandContext &band = document.band();
    for (int i = 0; i < kChannelCount; ++i) {
        ChannelRow &row = m_rows[i];
        RowControls &c = m_controls[i];
        row = LoadChannelRow(document.image(), i);
        c.frequency->setText(QString::fromStdString(RowFrequencyText(row, band)));
        c.squelch->setCurrentIndex(static_cast<int>(row.type));
        showCodeList(i);
        c.enable->setChecked(row.enabled);
        enableClicked(i, row.enabled);
    }

    // Connected only now: loading is not an edit.
    for (int i = 0; i < kChannelCount; ++i) {
        RowControls &c = m_controls[i];
        connect(c.enable, &QCheckBox::toggled, this, [this, i](bool checked) { enableClicked(i, checked); });
        FrequencyBox *box = c.frequency;
        c.frequency->setChecker([this, i, box](const QString &text) {
            // A box the user never typed in still holds the loaded text: only
            // then may a stored word outside the band stay as it is.
            const FrequencyEntry entry = box->unchecked() ? FrequencyEntry::Typed : FrequencyEntry::Untouched;
            const FrequencyCheck check =
                EnterFrequency(m_rows[i], text.toStdString(), m_ctx.state.document->band(), entry);
            return FrequencyBox::Verdict{QString::fromStdString(check.shownText), check.accepted,
                                         QString::fromStdString(check.message)};
        });
        connect(c.frequency, &FrequencyBox::refused, this, [this](const QString &message) {
            m_ctx.dialogs.message(this, message, QString::fromLatin1(kRangeTitle), DialogService::Ok,
                                  DialogService::Icon::None);
        });
        connect(c.squelch, &QComboBox::currentIndexChanged, this, [this, i](int type) { squelchTypeChanged(i, type); });
        connect(c.code, &QComboBox::activated, this, [this, i](int position) { SelectCode(m_rows[i], position); });
    }
    connect(m_ok, &QPushButton::clicked, this, &ChanDataForm::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ChanDataForm::cancel);
}

void ChanDataForm::showCodeList(int row)
{
    const ChannelRow &r = m_rows[row];
    QComboBox *list = m_controls[row].code;
    list->clear();
    for (const std::string &text : RowCodeList(r))
        list->addItem(QString::fromStdString(text));
    // Carrier shows its one "----" entry, greyed out. Otherwise a code byte
    // past the list's end selects nothing; the row keeps that byte.
    const bool carrier = r.type == SquelchType::Carrier;
    const bool listed = r.codePosition >= 0 && r.codePosition < list->count();
    list->setCurrentIndex(carrier ? 0 : (listed ? r.codePosition : -1));
    list->setEnabled(!carrier);
}

void ChanDataForm::enableClicked(int row, bool checked)
{
    m_rows[row].enabled = checked;
    const RowControls &c = m_controls[row];
    c.frequency->setVisible(checked);
    c.squelch->setVisible(checked);
    c.code->setVisible(checked);
}

void ChanDataForm::squelchTypeChanged(int row, int type)
{
    if (type < 0 || type >= static_cast<int>(kSquelchTypeTexts.size()))
        return;
    ChangeSquelchType(m_rows[row], static_cast<SquelchType>(type));
    showCodeList(row);
}

void ChanDataForm::focusChanged(QWidget *now)
{
    const auto it = m_focusTopics.constFind(now);
    if (it != m_focusTopics.cend())
        m_ctx.state.helpTopic = it.value();
}

void ChanDataForm::accept()
{
    // A box typed in but not left (the focus went to another window) is checked
    // now, so an unchecked frequency never reaches the image.
    if (!FrequencyBox::CheckPending(this))
        return;
    // The channels differ from the last file or radio read now.
    m_ctx.state.document->commit([this](MemoryImage &image) {
        for (int i = 0; i < kChannelCount; ++i)
            WriteChannel(image, i, CommitChannelRow(m_rows[i]));
    });
    CloseChildWindow(this);
    m_ctx.state.helpTopic = HelpTopicText(HelpTopic::About);
}

void ChanDataForm::keyPressEvent(QKeyEvent *event)
{
    // Enter is as a click on OK: the box in focus is checked first, and a
    // refusal keeps the window open.
    if (!AnswerDialogKey(
            event, this, m_ok, [this] { m_cancel->click(); }, [this] { ShowHelp(m_ctx); }))
        QWidget::keyPressEvent(event);
}

void ChanDataForm::cancel()
{
    if (!FrequencyBox::CheckPending(this))
        return;
    CloseChildWindow(this);
    m_ctx.state.helpTopic = HelpTopicText(HelpTopic::About);
}

}  // namespace qtx
