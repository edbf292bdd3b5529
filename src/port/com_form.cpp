#include "port/com_form.h"

#include "kit/accessible_names.h"
#include "kit/app_state.h"
#include "kit/form_layout.h"
#include "kit/window_keys.h"
#include "kit/workspace.h"
#include "link/radio_line.h"
#include "link/serial_port_link.h"
#include "port/port_error.h"
#include "settings/settings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qtx {

namespace {

constexpr QSize kClientTwips(3480, 2280);
constexpr TwipsRect kFrame{120, 60, 3240, 1335};
constexpr TwipsRect kLabel1{240, 300, 2055, 255};  // inside Frame1, given in window coordinates
constexpr TwipsRect kCmbPort{240, 720, 2895, 315};
constexpr TwipsRect kBtnOk{120, 1620, 1455, 435};
constexpr TwipsRect kBtnCancel{1905, 1620, 1455, 435};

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

    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &ComForm::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ComForm::cancel);
}

void ComForm::accept()
{
    m_ctx.state.portSetting = m_port->currentText().trimmed();
    // Stored before the port is tried, so a port that will not open now is
    // still the one the next start tries.
    m_ctx.settings.setPort(m_ctx.state.portSetting);
    m_link.close();
    if (!m_link.open(m_ctx.state.portSetting, kPortWindowBaud)) {
        ShowPortError(m_ctx.dialogs, this, m_link.openFailure().detail());
        return;
    }
    m_ctx.workspace.close(keys::Com);
}

void ComForm::keyPressEvent(QKeyEvent *event)
{
    if (!AnswerDialogKey(event, this, m_ok, [this] { m_cancel->click(); }))
        QWidget::keyPressEvent(event);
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
