#include "shell/splash_form.h"

#include "kit/accessible_names.h"
#include "kit/app_state.h"
#include "kit/artwork.h"
#include "kit/form_layout.h"
#include "kit/workspace.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace qtx {

namespace {

constexpr int kSplashMs = 2000;
constexpr QSize kClientTwips(5355, 3345);

constexpr TwipsRect kProductName{3480, 360, 1935, 615};
constexpr TwipsRect kVersion{3480, 960, 1695, 255};

QFont LabelFont(const QString &family, qreal points)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace

QString VersionLabelText(int major, int minor, int /*patch*/, int tweak)
{
    return QStringLiteral("Version %1.%2.%3").arg(major).arg(minor).arg(tweak);
}

QString BuildVersionLabelText()
{
    return VersionLabelText(QTX_VERSION_MAJOR, QTX_VERSION_MINOR, QTX_VERSION_PATCH, QTX_VERSION_TWEAK);
}

SplashForm::SplashForm(QWidget *mainWindow, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_main(mainWindow)
    , m_picture(SplashPicture())
    , m_productName(new QLabel(QString::fromLatin1(kAppTitle), this))
    , m_version(new QLabel(BuildVersionLabelText(), this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmSplash"));
    FixClientSizeInTwips(this, kClientTwips.width(), kClientTwips.height());
    setFocusPolicy(Qt::StrongFocus);
    // A frameless window has no title to be read by: its two labels say it.
    NameForScreenReader(this, QString::fromLatin1(kAppTitle), m_version->text());

    m_productName->setObjectName(QStringLiteral("lblProductName"));
    m_productName->setFont(LabelFont(QStringLiteral("Times New Roman"), 21.75));
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_version->setFont(LabelFont(QStringLiteral("MS Sans Serif"), 12));
    for (QLabel *label : {m_productName, m_version}) {
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        // A double click on a label is the label's, not the picture's.
        label->installEventFilter(this);
    }
    PlaceInTwips(m_productName, kProductName);
    PlaceInTwips(m_version, kVersion);

    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(kSplashMs);
    connect(m_timer, &QTimer::timeout, this, &SplashForm::handOver);
    m_timer->start();
}

void SplashForm::handOver()
{
    if (m_handedOver)
        return;
    m_handedOver = true;
    m_timer->stop();
    hide();
    if (m_main) {
        m_main->show();
        // The keyboard follows the hand-over, so the menus' shortcuts work at once.
        m_main->activateWindow();
    }
    close();
}

void SplashForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A frameless window is not always given the keyboard by the desktop, and a
    // key can only end the splash when it arrives here.
    activateWindow();
}

void SplashForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(rect(), m_picture);
}

void SplashForm::keyPressEvent(QKeyEvent *event)
{
    if (!event->text().isEmpty()) {
        handOver();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SplashForm::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        handOver();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

bool SplashForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_productName || watched == m_version))
        return true;
    return QWidget::eventFilter(watched, event);
}

}  // namespace qtx
