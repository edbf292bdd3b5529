#include "port/com_form.h"

#include "kit/accessible_names.h"
#include "kit/app_state.h"
#include "kit/form_layout.h"
#include "kit/help_topics.h"
#include "kit/text_fit.h"
#include "kit/window_keys.h"
#include "kit/workspace.h"
#include "link/radio_line.h"
#include "link/serial_port_link.h"
#include "port/port_error.h"
#include "settings/settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace qtx {

namespace {

// Wide enough for a /dev/serial/by-id name in the port box and the list.
constexpr QSize kClientTwips(10200, 5160);
constexpr TwipsRect kFrame{120, 60, 9960, 1335};
constexpr TwipsRect kLabel1{240, 300, 2055, 255};  // inside Frame1, given in window coordinates
constexpr TwipsRect kCmbPort{240, 720, 9720, 315};
constexpr TwipsRect kLblDevices{120, 1515, 4500, 255};
constexpr TwipsRect kLstDevices{120, 1800, 9960, 2640};
constexpr TwipsRect kBtnOk{120, 4620, 1455, 435};
constexpr TwipsRect kBtnCancel{8625, 4620, 1455, 435};

const QString kStoredMark = QStringLiteral("*");

// Whether `device` is the one the stored port setting names: by the same
// name, or by another that leads to the same device (a stable name, "1" for
// /dev/ttyS0).
bool IsStoredPort(const SerialDevice &device, const QString &setting)
{
    const QString named = SerialPortLink::deviceForPort(setting);
    if (named.isEmpty())
        return false;
    if (named == device.path || named == device.stablePath)
        return true;
    const QString target = QFileInfo(named).canonicalFilePath();
    return !target.isEmpty() && target == DeviceKeyOf(device.path);
}

// "may open", "no permission" or who holds it, in the words of `qtx750-cli
// ports`. The port this program has open is not another program in the way.
QString AccessText(const SerialDevice &device)
{
    const qint64 self = QCoreApplication::applicationPid();
    if (device.holder == QStringLiteral("process %1").arg(self)
        || (device.holder.endsWith(QStringLiteral(" (process %1)").arg(self))
            && !device.holder.contains(QLatin1Char(','))))
        return QStringLiteral("open in this program");
    if (!device.holder.isEmpty())
        return QStringLiteral("in use by ") + device.holder;
    return device.mayOpen ? QStringLiteral("may open") : QStringLiteral("no permission");
}

void FillRow(QTreeWidgetItem *item, const SerialDevice &device, bool stored)
{
    item->setData(ComForm::MarkColumn, ComForm::kPathRole, device.path);
    item->setData(ComForm::MarkColumn, ComForm::kPortNameRole, device.portName());
    item->setText(ComForm::MarkColumn, stored ? kStoredMark : QString());
    item->setToolTip(ComForm::MarkColumn, stored ? QStringLiteral("The programmer's port") : QString());
    item->setText(ComForm::DeviceColumn, device.path);
    item->setText(ComForm::AccessColumn, AccessText(device));
    item->setText(ComForm::DetailsColumn, device.details());
    item->setText(ComForm::StableNameColumn, device.stablePath);
    // The last columns may run past the list's edge: their whole text shows on a hover.
    item->setToolTip(ComForm::DetailsColumn, device.details());
    item->setToolTip(ComForm::StableNameColumn, device.stablePath);
    // Read out as one line, the mark in words.
    QStringList spoken{device.portName()};
    if (!device.stablePath.isEmpty())
        spoken << device.path;
    if (!device.details().isEmpty())
        spoken << device.details();
    spoken << AccessText(device);
    if (stored)
        spoken << QStringLiteral("the programmer's port");
    item->setData(ComForm::DeviceColumn, Qt::AccessibleTextRole, spoken.join(QStringLiteral(", ")));
}

}  // namespace

ComForm::ComForm(AppContext &ctx, RadioLine &link, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_link(link)
    , m_frame(new QGroupBox(this))
    , m_label(new QLabel(QStringLiteral("Select Com Port"), this))
    , m_port(new QComboBox(this))
    , m_ok(new QPushButton(QStringLiteral("Ok"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_devicesLabel(new QLabel(QStringLiteral("Serial devices on this machine"), this))
    , m_devices(new QTreeWidget(this))
    , m_refresh(new QTimer(this))
{
    setObjectName(QStringLiteral("frmCom"));
    setWindowTitle(QStringLiteral("Com Port"));
    FixClientSizeInTwips(this, kClientTwips.width(), kClientTwips.height());

    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_label->setObjectName(QStringLiteral("Label1"));
    m_port->setObjectName(QStringLiteral("cmbPort"));
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    PlaceInTwips(m_frame, kFrame);
    PlaceInTwips(m_label, kLabel1);
    PlaceInTwips(m_port, kCmbPort);
    PlaceInTwips(m_ok, kBtnOk);
    PlaceInTwips(m_cancel, kBtnCancel);
    m_frame->lower();
    m_label->setBuddy(m_port);

    // A typed device (/dev/ttyUSB0) is accepted besides the eight numbered ports.
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    // The list and the box typed into are read apart: both are named.
    for (QWidget *port : {static_cast<QWidget *>(m_port), static_cast<QWidget *>(m_port->lineEdit())})
        NameForScreenReader(port, QStringLiteral("Com port"),
                            QStringLiteral("A port number, or a device such as /dev/ttyUSB0"));
    for (int n = 1; n <= 8; ++n)
        m_port->addItem(QString::number(n));
    m_port->setCurrentText(ctx.state.portSetting.trimmed());

    m_devicesLabel->setObjectName(QStringLiteral("lblDevices"));
    m_devices->setObjectName(QStringLiteral("lstDevices"));
    PlaceInTwips(m_devicesLabel, kLblDevices);
    PlaceInTwips(m_devices, kLstDevices);
    m_devicesLabel->setBuddy(m_devices);
    m_devices->setColumnCount(ColumnCount);
    m_devices->setHeaderLabels({QString(), QStringLiteral("Device"), QStringLiteral("Access"),
                                QStringLiteral("Details"), QStringLiteral("Stable name")});
    m_devices->headerItem()->setToolTip(MarkColumn, QStringLiteral("* marks the programmer's port"));
    m_devices->setRootIsDecorated(false);
    m_devices->setUniformRowHeights(true);
    m_devices->setAllColumnsShowFocus(true);
    m_devices->setSelectionMode(QAbstractItemView::SingleSelection);
    m_devices->header()->setStretchLastSection(true);
    NameForScreenReader(m_devices, QStringLiteral("Serial devices on this machine"),
                        QStringLiteral("Choosing one puts its name in the port box"));
    // A row the user moves to (by mouse or arrow key) is the choice; a double
    // click is the choice and OK at once. Enter goes on to the window: OK.
    connect(m_devices, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { choose(item); });
    connect(m_devices, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        choose(item);
        m_ok->click();
    });

    TabThrough({m_port, m_devices, m_ok, m_cancel});

    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &ComForm::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ComForm::cancel);

    FitTextsToBoxes(this);

    refreshDevices();
    // The stored port's row is where the list starts, without changing the box.
    for (int i = 0; i < m_devices->topLevelItemCount(); ++i) {
        if (m_devices->topLevelItem(i)->text(MarkColumn) == kStoredMark) {
            const QSignalBlocker quiet(m_devices);
            m_devices->setCurrentItem(m_devices->topLevelItem(i));
            break;
        }
    }
    m_refresh->setObjectName(QStringLiteral("tmrDevices"));
    m_refresh->setInterval(kRefreshMs);
    connect(m_refresh, &QTimer::timeout, this, &ComForm::refreshDevices);
    if (m_ctx.devices)
        m_refresh->start();
}

void ComForm::refreshDevices()
{
    if (!m_ctx.devices)
        return;
    QList<SerialDevice> now = m_ctx.devices->devices();
    // In the order of their paths, as the rows are kept, whatever the source gives.
    std::stable_sort(now.begin(), now.end(),
                     [](const SerialDevice &a, const SerialDevice &b) { return a.path < b.path; });
    const QString stored = m_ctx.state.portSetting;
    // Most times nothing has changed: the window does no more than ask.
    if (m_listed && now == m_shown && stored == m_markedFor)
        return;

    // The list changes under the user's choice without choosing anything.
    const QSignalBlocker quiet(m_devices);
    const auto pathOf = [](const QTreeWidgetItem *item) { return item->data(MarkColumn, kPathRole).toString(); };
    const QString chosen = m_devices->currentItem() ? pathOf(m_devices->currentItem()) : QString();
    bool chosenStays = false;
    for (int i = m_devices->topLevelItemCount() - 1; i >= 0; --i) {
        const QString path = pathOf(m_devices->topLevelItem(i));
        const bool stays = std::any_of(now.cbegin(), now.cend(), [&](const SerialDevice &d) { return d.path == path; });
        if (!stays)
            delete m_devices->takeTopLevelItem(i);
        chosenStays = chosenStays || (stays && path == chosen);
    }
    // Rows and devices both in the order of their paths: a new device goes where it sorts.
    for (int i = 0; i < now.size(); ++i) {
        QTreeWidgetItem *item = m_devices->topLevelItem(i);
        if (!item || pathOf(item) != now[i].path) {
            item = new QTreeWidgetItem;
            m_devices->insertTopLevelItem(i, item);
        }
        FillRow(item, now[i], IsStoredPort(now[i], stored));
    }
    if (!chosenStays) {
        m_devices->setCurrentItem(nullptr);
        m_devices->clearSelection();
    }
    for (int column = 0; column < ColumnCount - 1; ++column)
        m_devices->resizeColumnToContents(column);
    m_shown = now;
    m_markedFor = stored;
    m_listed = true;
}

void ComForm::choose(QTreeWidgetItem *item)
{
    // Stored as a typed name would be: the stable name when there is one.
    if (item)
        m_port->setCurrentText(item->data(MarkColumn, kPortNameRole).toString());
}

void ComForm::accept()
{
    m_ctx.state.portSetting = m_port->currentText().trimmed();
    // Stored before the port is tried, so a port that will not open now is
    // still the one the next start tries.
    m_ctx.settings.setPort(m_ctx.state.portSetting);
    m_link.close();
    if (!m_link.open(m_ctx.state.portSetting, kPortWindowBaud)) {
        // The window stays: the list marks the port now stored.
        refreshDevices();
        ShowPortError(m_ctx.dialogs, this, m_link.openFailure().detail());
        return;
    }
    m_ctx.workspace.close(keys::Com);
}

void ComForm::keyPressEvent(QKeyEvent *event)
{
    // F1 goes on to the main window's Help, which shows the topic set here.
    const QString topic = HelpTopicText(HelpTopic::ComPort);
    if (DialogKeyOf(event) == DialogKey::Help && m_ctx.state.helpTopic != topic) {
        m_topicBefore = m_ctx.state.helpTopic;
        m_ctx.state.helpTopic = topic;
    }
    if (!AnswerDialogKey(event, this, m_ok, [this] { m_cancel->click(); }))
        QWidget::keyPressEvent(event);
}

void ComForm::closeEvent(QCloseEvent *event)
{
    if (m_ctx.state.helpTopic == HelpTopicText(HelpTopic::ComPort))
        m_ctx.state.helpTopic = m_topicBefore;
    QWidget::closeEvent(event);
}

void ComForm::cancel()
{
    m_ctx.workspace.close(keys::Com);
}

QWidget *ShowComPort(AppContext &ctx, RadioLine &link)
{
    return ctx.workspace.show(keys::Com, [&ctx, &link] { return new ComForm(ctx, link); });
}

}  // namespace qtx
