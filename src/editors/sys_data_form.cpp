#include "editors/sys_data_form.h"

#include "editors/name_box.h"
#include "help/help_commands.h"
#include "image/memory_image.h"
#include "kit/accessible_names.h"
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/form_layout.h"
#include "kit/text_fit.h"
#include "kit/window_keys.h"
#include "kit/workspace.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qtx {

namespace {

constexpr int kClientWidth = 7620;
constexpr int kClientHeight = 3885;

// Positions inside Frame3 and Frame1 are relative to the frame.
constexpr TwipsRect kFrame3{240, 120, 5415, 735};
constexpr TwipsRect kLblFile{240, 285, 855, 255};
constexpr TwipsRect kMbFile{1080, 240, 1095, 315};
constexpr TwipsRect kBtnOk{6120, 840, 1095, 495};
constexpr TwipsRect kFrame1{240, 1080, 5415, 2295};
constexpr TwipsRect kLblBand{240, 275, 495, 200};
constexpr TwipsRect kCmbBand{240, 480, 1575, 315};
constexpr TwipsRect kLblChannels{2040, 435, 975, 195};
constexpr TwipsRect kLblStep{3480, 435, 1695, 195};
constexpr TwipsRect kLblIf{2040, 675, 1215, 195};
constexpr TwipsRect kLblScan{3480, 675, 1335, 195};
constexpr TwipsRect kLblCorPol{240, 1080, 975, 195};
constexpr TwipsRect kOptCorHigh{240, 1320, 735, 255};
constexpr TwipsRect kOptCorLow{240, 1560, 735, 255};
constexpr TwipsRect kLblDwell{3120, 1080, 1575, 195};

// The three timing lists, in kTimingFields order.
struct TimingControls
{
    const char *labelName;
    const char *labelText;
    TwipsRect label;
    const char *listName;
    TwipsRect list;
    HelpTopic topic;
    const char *spokenName;  // what a screen reader says for the list
};

// clang-format off
constexpr std::array<TimingControls, 3> kTimingControls{{
    {"lblScanSpeed", "Scan Speed", {1560, 1320, 975, 195}, "cmbScanSpeed", {1560, 1560, 855, 315}, HelpTopic::ScanSpeed, "Scan speed"},
    {"lblToneTime", "CTCSS", {3000, 1320, 615, 195}, "cmbToneTime", {2880, 1560, 855, 315}, HelpTopic::ToneTime, "CTCSS dwell"},
    {"lblDCSTime", "DCS", {4320, 1320, 495, 195}, "cmbDCSTime", {4080, 1560, 855, 315}, HelpTopic::DcsTime, "DCS dwell"},
}};
// clang-format on

constexpr const char *kBandQuestion = "This will reset all frequency\r\ninformation!";
constexpr const char *kBlankName = "HALCYON ";
constexpr const char *kNameTitle = "Data Entry Error";

QLabel *MakeLabel(QWidget *parent, const char *name, const char *text, const TwipsRect &r)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    PlaceInTwips(label, r);
    return label;
}

}  // namespace

SysDataForm::SysDataForm(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    m_ctx.workspace.closeOtherForms(keys::SysData);
    setObjectName(QStringLiteral("frmSysData"));
    setWindowTitle(QStringLiteral("System Data"));
    buildControls();
    load();
}

void SysDataForm::buildControls()
{
    FixClientSizeInTwips(this, kClientWidth, kClientHeight);
    setFont(FormFont());

    auto *fileFrame = new QGroupBox(QStringLiteral("File"), this);
    fileFrame->setObjectName(QStringLiteral("Frame3"));
    PlaceInTwips(fileFrame, kFrame3);
    QLabel *nameLabel = MakeLabel(fileFrame, "lblFile", "File Name:", kLblFile);
    m_name = new NameBox(fileFrame);
    m_name->setObjectName(QStringLiteral("MB_File"));
    PlaceInTwips(m_name, kMbFile);
    nameLabel->setBuddy(m_name);
    // Left to itself a screen reader names the box after its frame, "File".
    NameForScreenReader(m_name, QStringLiteral("Radio name"), QStringLiteral("Up to eight letters, digits or blanks"));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    PlaceInTwips(m_ok, kBtnOk);

    auto *globalFrame = new QGroupBox(QStringLiteral("Global Data"), this);
    globalFrame->setObjectName(QStringLiteral("Frame1"));
    PlaceInTwips(globalFrame, kFrame1);
    QLabel *bandLabel = MakeLabel(globalFrame, "lblBand", "Band", kLblBand);
    m_band = new QComboBox(globalFrame);
    m_band->setObjectName(QStringLiteral("cmbBand"));
    bandLabel->setBuddy(m_band);
    NameForScreenReader(m_band, QStringLiteral("Band"));
    for (const BandRow &row : kBands)
        m_band->addItem(QString::fromLatin1(row.listText));
    PlaceInTwips(m_band, kCmbBand);
    MakeLabel(globalFrame, "lblChannels", "16 Channels", kLblChannels);
    m_step = MakeLabel(globalFrame, "lblStep", "Chan Step: 5kHz", kLblStep);
    m_if = MakeLabel(globalFrame, "lblIF", "IF Freq: 45 MHz", kLblIf);
    MakeLabel(globalFrame, "lblScan", "Scan Enabled", kLblScan);
    MakeLabel(globalFrame, "lblCORPOL", "COR Polarity", kLblCorPol);
    m_corHigh = new QRadioButton(QStringLiteral("High"), globalFrame);
    m_corHigh->setObjectName(QStringLiteral("optCOR1_0"));
    PlaceInTwips(m_corHigh, kOptCorHigh);
    m_corLow = new QRadioButton(QStringLiteral("Low"), globalFrame);
    m_corLow->setObjectName(QStringLiteral("optCOR1_1"));
    PlaceInTwips(m_corLow, kOptCorLow);
    // The options' own labels say only "High" and "Low"; the heading above them says of what.
    NameForScreenReader(m_corHigh, QStringLiteral("COR Polarity High"));
    NameForScreenReader(m_corLow, QStringLiteral("COR Polarity Low"));
    MakeLabel(globalFrame, "lblDwell", "Decode Dwell Time", kLblDwell);
    for (size_t k = 0; k < kTimingControls.size(); ++k) {
        const TimingControls &c = kTimingControls[k];
        const TimingField &field = kTimingFields[k];
        QLabel *label = MakeLabel(globalFrame, c.labelName, c.labelText, c.label);
        auto *list = new QComboBox(globalFrame);
        list->setObjectName(QString::fromLatin1(c.listName));
        label->setBuddy(list);
        NameForScreenReader(list, QString::fromLatin1(c.spokenName));
        for (int position = 0; position < field.count; ++position)
            list->addItem(QString::fromStdString(TimingText(field.offset + position)));
        PlaceInTwips(list, c.list);
        // The lists were drawn narrow: give their text the room the frame padding takes.
        list->setStyleSheet(QStringLiteral("QComboBox { padding-left: 2px; padding-right: 0px; }"));
        m_timing[k] = list;
        m_focusTopics.insert(list, HelpTopicText(c.topic));
    }

    TabThrough({m_name, m_band, m_corHigh, m_corLow, m_timing[0], m_timing[1], m_timing[2], m_ok});

    m_focusTopics.insert(m_name, HelpTopicText(HelpTopic::FileName));
    m_focusTopics.insert(m_band, HelpTopicText(HelpTopic::Band));
    m_focusTopics.insert(m_corHigh, HelpTopicText(HelpTopic::Cor));
    m_focusTopics.insert(m_corLow, HelpTopicText(HelpTopic::Cor));
    m_focusTopics.insert(m_ok, HelpTopicText(HelpTopic::About));

    // Every text whole, the band's labels for every band they may show.
    FitTextsToBoxes(this);
    QStringList ifTexts, stepTexts;
    for (const BandRow &row : kBands) {
        ifTexts << QString::fromLatin1(row.ifLabel);
        stepTexts << QString::fromLatin1(row.stepLabel);
    }
    FitLabelTexts(m_if, ifTexts);
    FitLabelTexts(m_step, stepTexts);
    for (auto it = m_focusTopics.cbegin(); it != m_focusTopics.cend(); ++it)
        it.key()->installEventFilter(this);
}

void SysDataForm::load()
{
    const Document &document = *m_ctx.state.document;
    m_fields = LoadSystemFields(document.image());

    m_name->showName(QString::fromStdString(ShownName(m_fields.name)));
    showBandLabels(document.band().bandIndex);
    m_band->setCurrentIndex(document.band().bandIndex);
    (m_fields.corHigh ? m_corHigh : m_corLow)->setChecked(true);
    // The pair is one tab stop, on the chosen button: Space on the other would
    // flip the setting. Qt narrows an exclusive pair to one stop only once a
    // button of it has had the focus, and then to that button, so until then
    // Tab would reach High, first in the order, whichever is chosen.
    (m_fields.corHigh ? m_corLow : m_corHigh)->setFocusPolicy(Qt::ClickFocus);
    for (size_t k = 0; k < m_timing.size(); ++k) {
        const int position = TimingPositionOf(m_fields, static_cast<int>(k));
        // A stored code with no entry shows no selection and is kept on OK.
        m_timing[k]->setCurrentIndex(position >= 0 && position < kTimingFields[k].count ? position : -1);
    }

    // Connected only now, so that filling the controls asks nothing.
    connect(m_band, &QComboBox::currentIndexChanged, this, &SysDataForm::bandChanged);
    for (size_t k = 0; k < m_timing.size(); ++k) {
        connect(m_timing[k], &QComboBox::activated, this,
                [this, k](int position) { PickTiming(m_fields, static_cast<int>(k), position); });
    }
    connect(m_ok, &QPushButton::clicked, this, &SysDataForm::accept);
}

void SysDataForm::showBandLabels(int band)
{
    if (band < 0 || band >= kBandCount)
        return;
    m_if->setText(QString::fromLatin1(kBands[band].ifLabel));
    m_step->setText(QString::fromLatin1(kBands[band].stepLabel));
}

void SysDataForm::bandChanged(int index)
{
    Document &document = *m_ctx.state.document;
    if (index < 0 || index == document.band().bandIndex)
        return;
    const DialogService::Button answer = m_ctx.dialogs.message(this, QString::fromLatin1(kBandQuestion), QString(),
                                                               DialogService::Ok | DialogService::Cancel,
                                                               DialogService::Icon::Critical);
    if (answer != DialogService::Ok) {
        // Raises this handler once more, which finds the band unchanged.
        m_band->setCurrentIndex(document.band().bandIndex);
        return;
    }
    // Every channel frequency is reset in the image: the document counts as
    // not saved, so that is not lost silently at the close check or on Open.
    document.applyBand(index);
    showBandLabels(index);
}

void SysDataForm::accept()
{
    if (m_name->displayText().trimmed().isEmpty())
        m_name->showName(QString::fromLatin1(kBlankName));
    // OK writes the name the box shows, or says why it cannot: never a name
    // other than the one on the screen.
    const NameEntry name = EnterName(m_fields, m_name->displayText().toStdString());
    if (!name.accepted) {
        m_name->setFocus(Qt::OtherFocusReason);
        m_ctx.dialogs.message(this, QString::fromStdString(name.message), QString::fromLatin1(kNameTitle),
                              DialogService::Ok, DialogService::Icon::None);
        return;
    }
    m_fields.corHigh = m_corHigh->isChecked();

    m_ctx.state.document->commit([this](MemoryImage &image) { CommitSystemFields(m_fields, image); });
    CloseChildWindow(this);
    m_ctx.state.helpTopic = HelpTopicText(HelpTopic::About);
}

bool SysDataForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto it = m_focusTopics.constFind(watched);
        if (it != m_focusTopics.cend())
            m_ctx.state.helpTopic = it.value();
    }
    return QWidget::eventFilter(watched, event);
}

void SysDataForm::keyPressEvent(QKeyEvent *event)
{
    // The window has no Cancel: Escape closes it, and the edits go with it.
    if (!AnswerDialogKey(
            event, this, m_ok, [this] { CloseChildWindow(this); }, [this] { ShowHelp(m_ctx); }))
        QWidget::keyPressEvent(event);
}

void SysDataForm::closeEvent(QCloseEvent *event)
{
    m_ctx.state.helpTopic = HelpTopicText(HelpTopic::About);
    QWidget::closeEvent(event);
}

}  // namespace qtx
