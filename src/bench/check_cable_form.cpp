/*
 * Runs a read-only cable check on the programmer's own port and shows its steps as they happen.
 * The constructor lays out fixed twips boxes and wires the buttons. start() marks the form busy,
 * takes the port from the programmer's line, and runs a RadioSession probe whose per-step callback
 * adds a table row. It then shows the advice and marks the form idle again. The busy flag lives
 * both here and in AppState::cableCheckBusy, so Start stays off while a transfer or a fleet run
 * holds the port, and a close during a check becomes a stop followed by a deferred close.
 */
#include "bench/check_cable_form.h"

#include "files/file_commands.h"
#include "kit/accessible_names.h"
#include "kit/app_state.h"
#include "kit/form_layout.h"
#include "kit/text_fit.h"
#include "kit/window_keys.h"
#include "kit/workspace.h"
#include "link/radio_line.h"
#include "link/radio_session.h"
#include "link/serial_port_link.h"
#include "settings/settings.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace qtx {

namespace {

// Client size and boxes in twips, turned into pixels by the layout helpers; FixClientSizeInTwips
// in the constructor fixes the client size, so every box must fit inside it.
constexpr QSize kClientTwips(9600, 5280);
constexpr TwipsRect kPortCaption{120, 120, 600, 255};
constexpr TwipsRect kPort{720, 120, 8760, 255};
constexpr TwipsRect kReadOnly{120, 420, 9360, 255};
constexpr TwipsRect kFindings{120, 780, 9360, 2760};
constexpr TwipsRect kAdviceCaption{120, 3660, 840, 255};
constexpr TwipsRect kAdvice{960, 3660, 8520, 510};
constexpr TwipsRect kKept{120, 4230, 9360, 420};
constexpr TwipsRect kStart{120, 4680, 1215, 435};
constexpr TwipsRect kStop{1455, 4680, 1215, 435};
constexpr TwipsRect kKeep{2790, 4680, 1935, 435};
constexpr TwipsRect kClose{8265, 4680, 1215, 435};
// Step and Verdict get these fixed widths; What was seen takes the rest because the header
// stretches its last section.
constexpr int kStepColumnTwips = 900;
constexpr int kVerdictColumnTwips = 900;

// Findings table columns, in the order addFinding fills its cells.
enum Column { StepColumn, VerdictColumn, SeenColumn };

// The port as the check opens it: its device, as the tool names it.
QString DeviceOf(const QString &portSetting)
{
    // An empty answer means the tool names no device for this setting, so the setting itself is
    // shown as typed.
    const QString device = SerialPortLink::deviceForPort(portSetting);
    return device.isEmpty() ? portSetting : device;
}

}  // namespace

CheckCableForm::CheckCableForm(AppContext &ctx, RadioLine &line, CheckBusyChanged busyChanged, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_line(line)
    , m_busyChanged(std::move(busyChanged))
    , m_portCaption(new QLabel(QStringLiteral("Port:"), this))
    , m_port(new QLabel(DeviceOf(ctx.state.portSetting), this))
    , m_readOnly(new QLabel(QStringLiteral("Only the read command is sent, nothing is written to the radio."), this))
    , m_findings(new QTableWidget(0, 3, this))
    , m_adviceCaption(new QLabel(QStringLiteral("Advice:"), this))
    , m_advice(new QLabel(this))
    , m_kept(new QLabel(this))
    , m_start(new QPushButton(QStringLiteral("&Start"), this))
    , m_stop(new QPushButton(QStringLiteral("S&top"), this))
    , m_keep(new QPushButton(QStringLiteral("&Keep This Image"), this))
    , m_close(new QPushButton(QStringLiteral("Close"), this))
{
    setObjectName(QStringLiteral("frmCheckCable"));
    setWindowTitle(QStringLiteral("Check Cable"));
    // The size is fixed, not laid out: the twips boxes below assume exactly this client area.
    FixClientSizeInTwips(this, kClientTwips.width(), kClientTwips.height());

    m_portCaption->setObjectName(QStringLiteral("lblPortCaption"));
    m_port->setObjectName(QStringLiteral("lblPort"));
    m_readOnly->setObjectName(QStringLiteral("lblReadOnly"));
    m_findings->setObjectName(QStringLiteral("tblFindings"));
    m_adviceCaption->setObjectName(QStringLiteral("lblAdviceCaption"));
    m_advice->setObjectName(QStringLiteral("lblAdvice"));
    m_kept->setObjectName(QStringLiteral("lblKept"));
    m_start->setObjectName(QStringLiteral("btnStart"));
    m_stop->setObjectName(QStringLiteral("btnStop"));
    m_keep->setObjectName(QStringLiteral("btnKeep"));
    m_close->setObjectName(QStringLiteral("btnClose"));
    PlaceInTwips(m_portCaption, kPortCaption);
    PlaceInTwips(m_port, kPort);
    PlaceInTwips(m_readOnly, kReadOnly);
    PlaceInTwips(m_findings, kFindings);
    PlaceInTwips(m_adviceCaption, kAdviceCaption);
    PlaceInTwips(m_advice, kAdvice);
    PlaceInTwips(m_kept, kKept);
    PlaceInTwips(m_start, kStart);
    PlaceInTwips(m_stop, kStop);
    PlaceInTwips(m_keep, kKeep);
    PlaceInTwips(m_close, kClose);

    // The findings are long sentences: they wrap in their row, as the advice
    // does, rather than run out of sight.
    m_findings->setHorizontalHeaderLabels(
        {QStringLiteral("Step"), QStringLiteral("Verdict"), QStringLiteral("What was seen")});
    m_findings->verticalHeader()->hide();
    m_findings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_findings->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_findings->setWordWrap(true);
    m_findings->setColumnWidth(StepColumn, TwipsToPixels(kStepColumnTwips, this));
    m_findings->setColumnWidth(VerdictColumn, TwipsToPixels(kVerdictColumnTwips, this));
    m_findings->horizontalHeader()->setStretchLastSection(true);
    // Each row grows to fit its wrapped text instead of cutting it off at one line.
    m_findings->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_advice->setWordWrap(true);
    m_advice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_adviceCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A kept file's path can be long: two lines for it.
    m_kept->setWordWrap(true);
    m_kept->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_advice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_adviceCaption->setBuddy(m_findings);
    m_portCaption->setBuddy(m_start);

    NameForScreenReader(m_port, QStringLiteral("Port"));
    NameForScreenReader(m_findings, QStringLiteral("Steps of the check"),
                        QStringLiteral("Each step, its verdict and what was seen"));
    NameForScreenReader(m_advice, QStringLiteral("Advice"));
    NameForScreenReader(m_start, QStringLiteral("Start"));
    NameForScreenReader(m_stop, QStringLiteral("Stop"));
    NameForScreenReader(m_keep, QStringLiteral("Keep This Image"));
    NameForScreenReader(m_close, QStringLiteral("Close"));

    // Tab: the buttons in the order shown, then the findings to read.
    TabThrough({m_start, m_stop, m_keep, m_close, m_findings});
    // Enter with no button focused presses Start.
    m_start->setDefault(true);

    connect(m_start, &QPushButton::clicked, this, &CheckCableForm::start);
    connect(m_stop, &QPushButton::clicked, this, &CheckCableForm::stop);
    connect(m_keep, &QPushButton::clicked, this, &CheckCableForm::keepImage);
    connect(m_close, &QPushButton::clicked, this, [this] { CloseChildWindow(this); });

    // Runs after every text is set, so it measures the final captions.
    FitTextsToBoxes(this);
    updateButtons();
}

void CheckCableForm::updateButtons()
{
    // The three busy flags are mutually exclusive uses of the serial port; any one of them keeps
    // Start off.
    m_start->setEnabled(!m_running && !m_ctx.state.transferBusy && !m_ctx.state.fleetBusy);
    m_stop->setEnabled(m_running);
    // Keep needs a finished report that carries an image; a check that read nothing leaves it off.
    m_keep->setEnabled(!m_running && m_report && m_report->image);
}

void CheckCableForm::setBusy(bool busy)
{
    // The AppState flag is written before the callback runs, so the callback reads the new state.
    m_running = busy;
    m_ctx.state.cableCheckBusy = busy;
    updateButtons();
    if (m_busyChanged)
        m_busyChanged();
}

void CheckCableForm::start()
{
    // The port belongs to a transfer while one runs; a check already running
    // is not started over.
    if (m_running || m_ctx.state.transferBusy || m_ctx.state.fleetBusy)
        return;
    // Clears the last check's table, advice, kept line and report, so Keep stays off until this
    // check yields an image.
    m_findings->setRowCount(0);
    m_advice->clear();
    m_kept->clear();
    m_report.reset();
    m_stopAsked = false;
    // The setting is read once and used for both the label and the session, so the window names
    // the port the check really opens.
    const QString portSetting = m_ctx.state.portSetting;
    m_port->setText(DeviceOf(portSetting));
    setBusy(true);

    {
        // The programmer's port, given back as it was once the check is done.
        const LineSetAside setAside(m_line);
        // Declared after setAside, so the session is destroyed first and the line is put back only
        // once the session has let go of the port.
        SessionSetup setup;
        setup.portSetting = portSetting;
        setup.fallbackBaud = m_ctx.settings.baudRate();
        // Stop and closeEvent raise this flag; the session watches it between steps.
        setup.stop = &m_stopAsked;
        RadioSession session(m_line, setup);
        m_report =
            session.probe(m_ctx.settings.baudRate(), [this](const ProbeFinding &finding) { addFinding(finding); });
    }

    // Reached only after the block above has ended, so the programmer's port is already restored
    // when the advice shows.
    m_advice->setText(QString::fromStdString(m_report->advice));
    setBusy(false);
    if (m_closeWhenDone) {
        // Not from inside this call: the window goes away when it closes.
        QTimer::singleShot(0, this, [this] { CloseChildWindow(this); });
    }
}

void CheckCableForm::addFinding(const ProbeFinding &finding)
{
    // Appends at the end, so rows stay in the order the probe reports them.
    const int row = m_findings->rowCount();
    m_findings->insertRow(row);
    // "1. port", "ok", and what was seen, as the tool prints them.
    const QString step =
        QStringLiteral("%1. %2").arg(int(finding.step) + 1).arg(QString::fromLatin1(StepName(finding.step)));
    const QStringList cells{step, QString::fromStdString(finding.verdict), QString::fromStdString(finding.text)};
    for (int column = 0; column < cells.size(); ++column) {
        auto *item = new QTableWidgetItem(cells[column]);
        // The tooltip carries the full text of cells that are cut short.
        item->setToolTip(cells[column]);
        m_findings->setItem(row, column, item);
    }
    // Keeps the newest step in view as the table grows.
    m_findings->scrollToItem(m_findings->item(row, 0));
}

void CheckCableForm::stop()
{
    // Outside a check a click does nothing, so a stale stop can't end the next check early;
    // start() also clears the flag.
    if (m_running)
        m_stopAsked = true;
}

void CheckCableForm::keepImage()
{
    if (m_running || !m_report || !m_report->image)
        return;
    // The report outlives this call, since it is held in m_report until the next start.
    const MemoryImage &image = *m_report->image;
    // A blank radio's bytes name nothing to propose; they are kept to be
    // looked at, never loaded.
    const bool blank = m_report->outcome == ProbeOutcome::BlankImage;
    // Any other outcome takes the file name ProposedFileName derives from the image itself.
    const QString proposed = blank ? QStringLiteral("BLANK") : QString::fromLatin1(ProposedFileName(image).c_str());
    // An empty path means nothing was saved, so the kept line keeps its old text.
    const QString path = SaveImageAs(m_ctx, this, image, proposed);
    if (path.isEmpty())
        return;
    m_kept->setText(blank ? QStringLiteral("The blank radio's 128 bytes are kept in %1.").arg(path)
                          : QStringLiteral("The image is kept in %1.").arg(path));
}

void CheckCableForm::keyPressEvent(QKeyEvent *event)
{
    if (DialogKeyOf(event) == DialogKey::Help) {
        // The main window's Help shows the topic set here.
        m_ctx.state.helpTopic = HelpTopicText(HelpTopic::CheckCable);
        // Ignored, the key goes on to the parent widget.
        event->ignore();
        return;
    }
    // Escape goes through the Close button, so it takes the same route as a click.
    if (!AnswerDialogKey(event, this, m_start, [this] { m_close->click(); }))
        QWidget::keyPressEvent(event);
}

void CheckCableForm::closeEvent(QCloseEvent *event)
{
    // The deferred close at the end of start() honours m_closeWhenDone.
    if (m_running) {
        m_stopAsked = true;
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    // Leaving the window points Help back at the general topic.
    m_ctx.state.helpTopic = HelpTopicText(HelpTopic::About);
    event->accept();
}

QWidget *ShowCheckCable(AppContext &ctx, RadioLine &line, const CheckBusyChanged &busyChanged)
{
    // busyChanged is copied into the factory, while ctx and line are captured by reference and so
    // must outlive the window.
    return ctx.workspace.show(keys::CheckCable,
                              [&ctx, &line, busyChanged] { return new CheckCableForm(ctx, line, busyChanged); });
}

}  // namespace qtx
