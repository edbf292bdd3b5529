/*
 * Programs or compares many radios at once and reports on each. Rows hold a port tick box, a label
 * and a progress bar. start() turns each ticked row into a FleetRadio and records in m_runRows
 * which table row each radio belongs to. It then starts a FleetRun and a timer. refresh() polls
 * the run's statuses on each tick, mirrors them into the rows, and calls finishRun() once the run
 * reports finished. The last run's radios, statuses and action are kept for the summary, the
 * difference listing, the CSV report and the printout. AppState's transferBusy, cableCheckBusy and
 * fleetBusy flags keep this window and the other port users apart.
 */
#include "bench/program_many_form.h"

#include "files/file_commands.h"
#include "fleet/fleet_report.h"
#include "help/help_commands.h"
#include "image/data_file.h"
#include "image/image_text.h"
#include "kit/accessible_names.h"
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/form_layout.h"
#include "kit/window_keys.h"
#include "kit/workspace.h"
#include "link/serial_devices.h"
#include "link/serial_port_link.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qtx {

namespace {

// The smallest client area in twips; the window is laid out, so it may grow beyond this.
constexpr QSize kClientTwips(10500, 6600);
// Often enough that a radio's bar moves block by block (a block takes a
// quarter of a second or more), seldom enough that the window costs nothing.
constexpr int kRefreshMs = 100;

const QString kTitle = QStringLiteral("Program Many Radios");
const QString kOpenFilter = QStringLiteral("QTX750 Files (*.QTX)");
const QString kReportFilter = QStringLiteral("CSV Files (*.csv)");
// What the report's file column says of the image held in the program.
const std::string kProgramImageName = "(the image in the program)";

// One table column: its caption and starting width in twips.
struct ColumnRow
{
    const char *caption;
    int widthTwips;
};

// Six columns, in the order of the kColumn indices; the last stretches to the window's edge.
constexpr std::array<ColumnRow, 6> kColumns{{
    {"Port", 2100},
    {"Label", 1300},
    {"Progress", 1300},
    {"Result", 1500},
    {"Cause", 2400},
    {"Radio Holds", 2000},
}};

QString Text(const std::string &text)
{
    return QString::fromStdString(text);
}

std::string LocalPath(const QString &path)
{
    // Paths go to the file layer in the local filesystem encoding rather than as UTF-16.
    return QFile::encodeName(path).toStdString();
}

// A radio's bar: blocks in a write (eight, then the read-back's 128 bytes
// counted as eight more), bytes in a read.
int ProgressOf(const FleetStatus &s, FleetAction action)
{
    // With the eight blocks and 128 bytes the comment above gives, a write bar spans 0 to 16 and a
    // read bar 0 to 128.
    const int whole = action == FleetAction::Write ? 2 * kBlockCount : kImageSize;
    // An Ok radio shows a full bar whatever phase it last reported.
    if (s.result == FleetResult::Ok)
        return whole;
    switch (s.phase) {
    case FleetPhase::Writing:
        return s.blocksWritten;
    case FleetPhase::Verifying:
        // Read-back bytes are scaled onto the second half of the bar: 64 bytes checked gives 8 +
        // 64 * 8 / 128 = 12 of 16.
        return kBlockCount + s.progress * kBlockCount / kImageSize;
    case FleetPhase::Reading:
        return s.progress;
    case FleetPhase::Finished:
        // A radio that ended short of Ok keeps the bar where it stopped: blocks for a write,
        // verified bytes for a read.
        return action == FleetAction::Write ? s.blocksWritten : s.verifiedBytes;
    default:
        return 0;
    }
}

// The device a port names, links followed, so two spellings of one port are
// one port; a name that is no device stays as it is.
QString DeviceOf(const QString &port)
{
    // An empty key means the name resolved to no device.
    const QString key = DeviceKeyOf(port);
    return key.isEmpty() ? port : key;
}

}  // namespace

ProgramManyForm::ProgramManyForm(AppContext &ctx, FleetLineFactory lines, std::function<void()> busyChanged,
                                 RadioLine *programmer, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_lines(std::move(lines))
    , m_busyChanged(std::move(busyChanged))
    , m_programImage(new QRadioButton(QStringLiteral("The Image in the &Program"), this))
    , m_fileImage(new QRadioButton(QStringLiteral("A &File:"), this))
    , m_file(new QLineEdit(this))
    , m_browse(new QPushButton(QStringLiteral("&Browse..."), this))
    , m_write(new QRadioButton(QStringLiteral("&Write and Verify"), this))
    , m_compare(new QRadioButton(QStringLiteral("Read and &Compare"), this))
    , m_table(new QTableWidget(0, int(kColumns.size()), this))
    , m_path(new QLineEdit(this))
    , m_add(new QPushButton(QStringLiteral("&Add Port"), this))
    , m_refreshDevices(new QPushButton(QStringLiteral("&Look Again"), this))
    , m_summary(new QLabel(this))
    , m_differences(new QPlainTextEdit(this))
    , m_start(new QPushButton(QStringLiteral("&Start"), this))
    , m_stop(new QPushButton(QStringLiteral("S&top"), this))
    , m_save(new QPushButton(QStringLiteral("Sa&ve Report..."), this))
    , m_print(new QPushButton(QStringLiteral("P&rint Report..."), this))
    , m_close(new QPushButton(QStringLiteral("Close"), this))
    , m_timer(new QTimer(this))
    , m_programmer(programmer)
{
    setObjectName(QStringLiteral("frmProgramMany"));
    setWindowTitle(kTitle);
    // A minimum, not a fixed size, since the layouts size every control to its text.
    setMinimumSize(TwipsToPixels(kClientTwips.width(), this), TwipsToPixels(kClientTwips.height(), this));

    m_programImage->setObjectName(QStringLiteral("optProgramImage"));
    m_fileImage->setObjectName(QStringLiteral("optFileImage"));
    m_file->setObjectName(QStringLiteral("txtFile"));
    m_browse->setObjectName(QStringLiteral("btnBrowse"));
    m_write->setObjectName(QStringLiteral("optWrite"));
    m_compare->setObjectName(QStringLiteral("optCompare"));
    m_table->setObjectName(QStringLiteral("tblRadios"));
    m_path->setObjectName(QStringLiteral("txtPath"));
    m_add->setObjectName(QStringLiteral("btnAdd"));
    m_refreshDevices->setObjectName(QStringLiteral("btnLookAgain"));
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_differences->setObjectName(QStringLiteral("txtDifferences"));
    m_start->setObjectName(QStringLiteral("btnStart"));
    m_stop->setObjectName(QStringLiteral("btnStop"));
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_print->setObjectName(QStringLiteral("btnPrint"));
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_timer->setObjectName(QStringLiteral("tmrRefresh"));

    auto *imageBox = new QGroupBox(QStringLiteral("Image"), this);
    auto *imageGrid = new QGridLayout(imageBox);
    imageGrid->addWidget(m_programImage, 0, 0, 1, 3);
    imageGrid->addWidget(m_fileImage, 1, 0);
    imageGrid->addWidget(m_file, 1, 1);
    imageGrid->addWidget(m_browse, 1, 2);
    m_file->setReadOnly(true);
    // The program's image is the default, so Start works without choosing a file.
    m_programImage->setChecked(true);

    auto *modeBox = new QGroupBox(QStringLiteral("Mode"), this);
    auto *modeLayout = new QVBoxLayout(modeBox);
    modeLayout->addWidget(m_write);
    modeLayout->addWidget(m_compare);
    m_write->setChecked(true);

    QStringList captions;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        captions << QString::fromLatin1(kColumns[c].caption);
        m_table->setColumnWidth(int(c), TwipsToPixels(kColumns[c].widthTwips, this));
    }
    m_table->setHorizontalHeaderLabels(captions);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);

    auto *radiosLabel = new QLabel(QStringLiteral("Ra&dios:"), this);
    radiosLabel->setObjectName(QStringLiteral("lblRadios"));
    radiosLabel->setBuddy(m_table);
    auto *pathLabel = new QLabel(QStringLiteral("&Other port:"), this);
    pathLabel->setObjectName(QStringLiteral("lblPath"));
    pathLabel->setBuddy(m_path);
    // Only a hint; the field starts empty and addPort ignores an empty name.
    m_path->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));

    auto *top = new QHBoxLayout;
    top->addWidget(imageBox, 3);
    top->addWidget(modeBox, 1);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(pathLabel);
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_add);
    pathRow->addWidget(m_refreshDevices);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {m_start, m_stop, m_save, m_print})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    m_differences->setReadOnly(true);
    // Caps the difference listing so the table keeps most of the height.
    m_differences->setMaximumHeight(TwipsToPixels(1200, this));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(radiosLabel);
    layout->addWidget(m_table, 1);
    layout->addLayout(pathRow);
    layout->addWidget(m_summary);
    layout->addWidget(m_differences);
    layout->addLayout(buttons);

    NameForScreenReader(m_programImage, QStringLiteral("The Image in the Program"));
    NameForScreenReader(m_fileImage, QStringLiteral("A File"));
    NameForScreenReader(m_file, QStringLiteral("File"), QStringLiteral("The data file every radio gets"));
    NameForScreenReader(m_browse, QStringLiteral("Browse"));
    NameForScreenReader(m_write, QStringLiteral("Write and Verify"));
    NameForScreenReader(m_compare, QStringLiteral("Read and Compare"));
    NameForScreenReader(m_table, QStringLiteral("Radios"));
    NameForScreenReader(m_path, QStringLiteral("Other port"), QStringLiteral("A device such as /dev/ttyUSB0"));
    NameForScreenReader(m_add, QStringLiteral("Add Port"));
    NameForScreenReader(m_refreshDevices, QStringLiteral("Look Again"),
                        QStringLiteral("Lists the serial devices again"));
    NameForScreenReader(m_summary, QStringLiteral("Summary"));
    NameForScreenReader(m_differences, QStringLiteral("Differences"));
    NameForScreenReader(m_start, QStringLiteral("Start"));
    NameForScreenReader(m_stop, QStringLiteral("Stop"));
    NameForScreenReader(m_save, QStringLiteral("Save Report"));
    NameForScreenReader(m_print, QStringLiteral("Print Report"));
    NameForScreenReader(m_close, QStringLiteral("Close"));

    TabThrough({m_programImage, m_fileImage, m_browse, m_write, m_compare, m_table, m_path, m_add, m_refreshDevices,
                m_start, m_stop, m_save, m_print, m_close, m_differences});

    m_start->setDefault(true);
    connect(m_browse, &QPushButton::clicked, this, &ProgramManyForm::chooseFile);
    connect(m_add, &QPushButton::clicked, this, [this] {
        addPort(m_path->text().trimmed());
        // The field is cleared even when the port was already listed and was just ticked again.
        m_path->clear();
    });
    connect(m_refreshDevices, &QPushButton::clicked, this, &ProgramManyForm::fillDevices);
    connect(m_start, &QPushButton::clicked, this, &ProgramManyForm::start);
    connect(m_stop, &QPushButton::clicked, this, &ProgramManyForm::stop);
    connect(m_save, &QPushButton::clicked, this, &ProgramManyForm::saveReport);
    connect(m_print, &QPushButton::clicked, this, &ProgramManyForm::printReport);
    connect(m_close, &QPushButton::clicked, this, [this] { CloseChildWindow(this); });
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &ProgramManyForm::refresh);

    // Laid out, not placed: every control is as wide as its text at any dpi,
    // so nothing needs narrowing to fit.
    fillDevices();
    // Runs after the device list fills, so the new rows' tick boxes are enabled to match the idle
    // state.
    updateButtons();
}

ProgramManyForm::~ProgramManyForm()
{
    // The workers use this window's stop flag: they finish their block first.
    m_stopFlag = true;
    // The run is dropped here while m_stopFlag, which its options point at, still exists, and
    // after the flag is raised so the workers stop after their current block.
    m_run.reset();
}

void ProgramManyForm::fillDevices()
{
    // With no device service the table starts empty, and ports come only from Add Port.
    if (!m_ctx.devices)
        return;
    for (const SerialDevice &device : m_ctx.devices->devices()) {
        const QString port = device.portName();
        // Ports already listed are skipped, so Look Again adds new devices and keeps existing
        // ticks and labels.
        if (!rowOf(port))
            addRow(port, device.details());
    }
}

int ProgramManyForm::addRow(const QString &port, const QString &details)
{
    // The new entry in m_rows lands at the same index as this table row; cellText, addPort and
    // refresh rely on that match.
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto *tick = new QCheckBox(port, m_table);
    tick->setObjectName(QStringLiteral("chkPort%1").arg(row));
    tick->setToolTip(details);
    NameForScreenReader(tick, QStringLiteral("Port %1").arg(port), details);
    auto *label = new QLineEdit(m_table);
    label->setObjectName(QStringLiteral("txtLabel%1").arg(row));
    NameForScreenReader(label, QStringLiteral("Label of %1").arg(port));
    auto *progress = new QProgressBar(m_table);
    progress->setObjectName(QStringLiteral("prgRadio%1").arg(row));
    progress->setTextVisible(false);
    // A placeholder range until start() sets the real one for the chosen action.
    progress->setRange(0, 1);
    progress->setValue(0);
    NameForScreenReader(progress, QStringLiteral("Progress of %1").arg(port));
    m_table->setCellWidget(row, kColumnPort, tick);
    m_table->setCellWidget(row, kColumnLabel, label);
    m_table->setCellWidget(row, kColumnProgress, progress);
    // Result, Cause and Radio Holds get empty items up front, because setCell only changes items
    // that exist.
    for (int c = kColumnResult; c <= kColumnHolds; ++c)
        m_table->setItem(row, c, new QTableWidgetItem);
    m_rows.push_back(Row{port, tick, label, progress});
    return row;
}

void ProgramManyForm::addPort(const QString &port)
{
    // Rows can't change during a run, since m_runRows maps the run's radios to row indices.
    if (port.isEmpty() || running())
        return;
    // Names are compared as spelled, so a second spelling of one device gets a row of its own.
    if (Row *row = rowOf(port)) {
        row->tick->setChecked(true);
        return;
    }
    const int row = addRow(port, QString());
    m_rows[std::size_t(row)].tick->setChecked(true);
}

// Ticks or unticks a listed port and sets its label; returns false when no row has that port.
bool ProgramManyForm::tick(const QString &port, bool ticked, const QString &label)
{
    Row *row = rowOf(port);
    if (!row)
        return false;
    row->tick->setChecked(ticked);
    row->label->setText(label);
    return true;
}

QStringList ProgramManyForm::ports() const
{
    QStringList out;
    for (const Row &row : m_rows)
        out << row.port;
    return out;
}

ProgramManyForm::Row *ProgramManyForm::rowOf(const QString &port)
{
    for (Row &row : m_rows) {
        if (row.port == port)
            return &row;
    }
    return nullptr;
}

const ProgramManyForm::Row *ProgramManyForm::rowOf(const QString &port) const
{
    // Shares the lookup with the non-const overload, which changes nothing.
    return const_cast<ProgramManyForm *>(this)->rowOf(port);
}

QString ProgramManyForm::cellText(const QString &port, int column) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].port != port)
            continue;
        // Port and Label live in widgets rather than items, so they are read from the widgets.
        if (column == kColumnPort)
            return port;
        if (column == kColumnLabel)
            return m_rows[i].label->text();
        const QTableWidgetItem *item = m_table->item(int(i), column);
        return item ? item->text() : QString();
    }
    return QString();
}

QProgressBar *ProgramManyForm::progressOf(const QString &port) const
{
    const Row *row = rowOf(port);
    return row ? row->progress : nullptr;
}

void ProgramManyForm::setCell(int row, int column, const QString &text)
{
    // A missing item is left alone without error.
    QTableWidgetItem *item = m_table->item(row, column);
    // Unchanged cells are left alone: a repaint of eight rows ten times a
    // second is most of what the window would cost.
    if (item && item->text() != text) {
        item->setText(text);
        item->setToolTip(text);
    }
}

void ProgramManyForm::chooseFile()
{
    // The first browse starts in the data folder; later ones start at the last file chosen.
    const QString path =
        m_ctx.dialogs.openFileName(this, m_filePath.isEmpty() ? DataFolder(m_ctx) : m_filePath, kOpenFilter);
    if (path.isEmpty())
        return;
    // The same reading as File > Open: a regular file of exactly 128 bytes
    // holding a usable image, or nothing.
    const DataFileResult<MemoryImage> read = ReadDataFile(LocalPath(path));
    if (!read) {
        // On failure the earlier file and its image stay chosen.
        m_ctx.dialogs.message(this, QStringLiteral("%1 cannot be sent: %2").arg(path, Text(read.detail())), kTitle,
                              DialogService::Ok, DialogService::Icon::Exclamation);
        return;
    }
    m_fileImageData = read.value();
    m_filePath = path;
    m_file->setText(path);
    m_fileImage->setChecked(true);
}

bool ProgramManyForm::chosenImage(MemoryImage &image, std::string &file)
{
    // A compare is always against the image in the program.
    if (m_programImage->isChecked() || m_compare->isChecked()) {
        image = m_ctx.state.document->image();
        file = kProgramImageName;
        return true;
    }
    // File is selected but no file has been read yet, so Start stops here with a message.
    if (!m_fileImageData) {
        m_ctx.dialogs.message(this, QStringLiteral("Choose the file every radio gets first."), kTitle,
                              DialogService::Ok, DialogService::Icon::Exclamation);
        return false;
    }
    image = *m_fileImageData;
    file = LocalPath(m_filePath);
    return true;
}

void ProgramManyForm::start()
{
    // Another activity holding a port, or a run already going, makes Start do nothing.
    if (running() || m_ctx.state.transferBusy || m_ctx.state.cableCheckBusy)
        return;
    const FleetAction action = m_compare->isChecked() ? FleetAction::Read : FleetAction::Write;
    MemoryImage image;
    std::string file;
    if (!chosenImage(image, file))
        return;
    std::vector<FleetRadio> radios;
    m_runRows.clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        // Every row is reset, ticked or not, so results from the last run don't linger beside the
        // new one.
        row.progress->setRange(0, action == FleetAction::Write ? 2 * kBlockCount : kImageSize);
        row.progress->setValue(0);
        for (int c = kColumnResult; c <= kColumnHolds; ++c)
            setCell(int(i), c, QString());
        if (!row.tick->isChecked())
            continue;
        FleetRadio radio;
        radio.port = LocalPath(row.port);
        radio.label = row.label->text().trimmed().toStdString();
        radio.file = radio.path = file;
        radio.image = image;
        radio.hasImage = true;
        radio.baud = kPortWindowBaud;
        radios.push_back(radio);
        // m_runRows[k] is the table row of radios[k]; refresh uses it to route status k.
        m_runRows.push_back(int(i));
    }
    if (radios.empty()) {
        m_ctx.dialogs.message(this, QStringLiteral("Tick the port of every radio to program first."), kTitle,
                              DialogService::Ok, DialogService::Icon::Exclamation);
        return;
    }
    FleetOptions options;
    options.action = action;
    options.openLink = m_lines;
    options.stop = &m_stopFlag;
    m_stopFlag = false;
    m_lastAction = action;
    // Copies kept for the report, because the radios themselves are moved into the run below.
    m_lastRadios = radios;
    m_lastStatuses.clear();
    m_differences->clear();
    m_summary->clear();
    // Must come before the run is built, or a radio on the programmer's port would find it in use.
    releaseProgrammersPort(radios);
    m_run = std::make_unique<FleetRun>(std::move(radios), std::move(options));
    // Set before the callback, so the callback sees the run as started.
    m_ctx.state.fleetBusy = true;
    if (m_busyChanged)
        m_busyChanged();
    updateButtons();
    m_run->start();
    // The first poll comes one interval after the run starts.
    m_timer->start();
}

void ProgramManyForm::stop()
{
    // Only raises the flag; the run ends through refresh and finishRun, and updateButtons now
    // turns Stop off.
    if (running())
        m_stopFlag = true;
    updateButtons();
}

void ProgramManyForm::refresh()
{
    if (!m_run)
        return;
    // Asked before the statuses are read, so once done is true the statuses read next are final.
    const bool done = m_run->waitFinished(0);
    const std::vector<FleetStatus> statuses = m_run->statuses();
    // Bounded by both lists, so a status with no row is skipped.
    for (std::size_t i = 0; i < statuses.size() && i < m_runRows.size(); ++i) {
        const FleetStatus &s = statuses[i];
        const int row = m_runRows[i];
        const int value = ProgressOf(s, m_lastAction);
        QProgressBar *bar = m_rows[std::size_t(row)].progress;
        if (bar->value() != value)
            bar->setValue(value);
        setCell(
            row, kColumnResult,
            s.result == FleetResult::Running ? Text(FleetActivity(s)) : QString::fromLatin1(FleetResultWord(s.result)));
        setCell(row, kColumnCause, Text(s.cause));
        setCell(row, kColumnHolds, Text(s.holds));
    }
    if (done) {
        m_lastStatuses = statuses;
        finishRun();
    }
}

void ProgramManyForm::releaseProgrammersPort(const std::vector<FleetRadio> &radios)
{
    // The programmer holds its port open, and a port is held by one line at a
    // time: a radio on it would fail "in use". Its line is put down for the
    // run instead, as the cable check does.
    if (!m_programmer || !m_programmer->isOpen())
        return;
    // Compared as devices, so the programmer's setting and a radio's port match even when spelled
    // differently.
    const QString held = DeviceOf(m_programmer->portSetting());
    const bool taken = std::any_of(radios.begin(), radios.end(), [&held](const FleetRadio &radio) {
        return DeviceOf(QString::fromStdString(radio.port)) == held;
    });
    if (!taken)
        return;
    // The set-aside is held until finishRun resets it, which gives the programmer its port back.
    m_programmerSetAside.emplace(*m_programmer);
}

void ProgramManyForm::finishRun()
{
    // The timer stops first, so no further refresh reaches the dropped run.
    m_timer->stop();
    m_run.reset();
    // The programmer's port is restored only after the run is dropped.
    m_programmerSetAside.reset();
    m_summary->setText(Text(FleetSummary(m_lastStatuses, m_lastAction)));
    m_differences->setPlainText(differencesText());
    // Cleared before the callback so the main window sees the run as ended.
    m_ctx.state.fleetBusy = false;
    updateButtons();
    // Closed first, then the main window told: it may be waiting to quit, and
    // quitting closes every child window, this one included.
    if (m_closeWhenDone)
        CloseChildWindow(this);
    if (m_busyChanged)
        m_busyChanged();
}

QString ProgramManyForm::differencesText() const
{
    std::string out;
    for (std::size_t i = 0; i < m_lastStatuses.size() && i < m_lastRadios.size(); ++i) {
        const FleetStatus &s = m_lastStatuses[i];
        // Only radios that differ and sent an image back are listed.
        if (s.result != FleetResult::Differs || !s.received)
            continue;
        const FleetRadio &radio = m_lastRadios[i];
        BandContext expected;
        BandContext held;
        // Each side gets its own band context, derived from its own bytes.
        DeriveBandContext(radio.image, expected);
        DeriveBandContext(*s.received, held);
        // A blank line separates radios: each block after the first starts with a newline.
        out += (out.empty() ? "" : "\n") + FleetRadioName(radio) + " differs from " + radio.file + ":\n";
        for (const std::string &line : DifferenceLines(radio.image, expected, *s.received, held))
            out += line + "\n";
    }
    return Text(out);
}

void ProgramManyForm::saveReport()
{
    // Save needs a finished run with statuses; during a run or before the first it does nothing.
    if (running() || m_lastStatuses.empty())
        return;
    const QString path = m_ctx.dialogs.saveFileName(this, DataFolder(m_ctx) + QStringLiteral("/report.csv"),
                                                    kReportFilter, QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    const std::string csv = FleetCsv(m_lastRadios, m_lastStatuses, m_lastAction);
    // Through the same writer as a data file: the old report stays whole
    // until the new one is complete, and a data file is never written over by
    // a report with a swapped name.
    if (ReadDataFileBytes(LocalPath(path))) {
        m_ctx.dialogs.message(this, QStringLiteral("%1 holds a radio's image: the report was not written.").arg(path),
                              kTitle, DialogService::Ok, DialogService::Icon::Exclamation);
        return;
    }
    if (const Result<> written = WriteFileAtomically(LocalPath(path), csv.data(), csv.size()); !written)
        m_ctx.dialogs.message(this, QStringLiteral("The report could not be written: %1").arg(Text(written.detail())),
                              kTitle, DialogService::Ok, DialogService::Icon::Exclamation);
}

void ProgramManyForm::printReport()
{
    if (running() || m_lastStatuses.empty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!m_ctx.dialogs.printDialog(this, printer))
        return;
    // The tool's table, as `fleet write` prints it, under the summary.
    QTextDocument page;
    // A fixed-pitch font keeps the tool's table columns aligned on paper.
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(8);
    page.setDefaultFont(font);
    page.setPlainText(
        Text(FleetTable(m_lastRadios, m_lastStatuses, m_lastAction) + "\n" + FleetSummary(m_lastStatuses, m_lastAction)
             + "\n")
        + (m_differences->toPlainText().isEmpty() ? QString() : QStringLiteral("\n") + m_differences->toPlainText()));
    page.print(&printer);
}

void ProgramManyForm::transferBusyChanged()
{
    // Start depends on transferBusy, so a change there must refresh the buttons.
    updateButtons();
}

void ProgramManyForm::updateButtons()
{
    const bool idle = !running();
    m_start->setEnabled(idle && !m_ctx.state.transferBusy && !m_ctx.state.cableCheckBusy);
    // Stop turns off once a stop has been asked, since a second click would do nothing.
    m_stop->setEnabled(!idle && !m_stopFlag);
    m_save->setEnabled(idle && !m_lastStatuses.empty());
    m_print->setEnabled(idle && !m_lastStatuses.empty());
    // The image, mode and port controls are locked during a run, because start() read them once.
    for (QWidget *w : std::initializer_list<QWidget *>{m_programImage, m_fileImage, m_browse, m_write, m_compare,
                                                       m_path, m_add, m_refreshDevices})
        w->setEnabled(idle);
    for (const Row &row : m_rows) {
        row.tick->setEnabled(idle);
        row.label->setEnabled(idle);
    }
}

void ProgramManyForm::showHelp()
{
    m_ctx.state.helpTopic = HelpTopicText(HelpTopic::ProgramMany);
    ShowHelp(m_ctx);
}

void ProgramManyForm::keyPressEvent(QKeyEvent *event)
{
    // Escape stops a run first; a second Escape, once it has ended, closes.
    if (AnswerDialogKey(
            event, this, m_start,
            [this] {
                // Escape during a run asks the run to stop; once idle, Escape closes the window.
                if (running())
                    stop();
                else
                    CloseChildWindow(this);
            },
            [this] { showHelp(); }))
        return;
    QWidget::keyPressEvent(event);
}

void ProgramManyForm::closeEvent(QCloseEvent *event)
{
    // The radios are in the middle of a block: each finishes it, and the
    // window closes once the last one has.
    if (running()) {
        stop();
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    event->accept();
}

QWidget *ShowProgramMany(AppContext &ctx, FleetLineFactory lines, std::function<void()> busyChanged,
                         RadioLine *programmer)
{
    // lines and busyChanged are captured by reference and moved into the window when the factory
    // builds it.
    return ctx.workspace.show(keys::ProgramMany, [&] {
        return new ProgramManyForm(ctx, std::move(lines), std::move(busyChanged), programmer);
    });
}

}  // namespace qtx
