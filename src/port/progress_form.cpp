/*
 * Builds the progress window and moves it for a transfer: the observer opens it through the
 * workspace under keys::ProgressBar, handing over a factory for when none is open, resets its bar
 * each time it is shown, and later looks it up by the same key, so value updates do nothing once
 * the user has closed it.
 */
#include "port/progress_form.h"

#include "kit/accessible_names.h"
#include "kit/form_layout.h"
#include "kit/workspace.h"

#include <QLabel>
#include <QProgressBar>

namespace qtx {

namespace {

// All sizes are in twips. Label2 ends at 3945 + 615 = 4560, where the bar (120 + 4440) ends too,
// so "100%" sits over the bar's right edge.
constexpr QSize kClientTwips(4680, 1215);
constexpr TwipsRect kLabel1{120, 120, 615, 255};
constexpr TwipsRect kLabel2{3945, 120, 615, 255};
constexpr TwipsRect kBar{120, 480, 4440, 375};

}  // namespace

ProgressForm::ProgressForm(QWidget *parent)
    : QWidget(parent)
    , m_label1(new QLabel(QStringLiteral("0%"), this))
    , m_label2(new QLabel(QStringLiteral("100%"), this))
    , m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("frmProgressBar"));
    // "Tranfer" is this window's caption as users know it; keep the spelling.
    setWindowTitle(QStringLiteral("Tranfer Progress"));
    FixClientSizeInTwips(this, kClientTwips.width(), kClientTwips.height());

    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, kProgressMax);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    NameForScreenReader(m_bar, QStringLiteral("Transfer progress"));

    PlaceInTwips(m_label1, kLabel1);
    PlaceInTwips(m_label2, kLabel2);
    PlaceInTwips(m_bar, kBar);
}

void ProgressWindowObserver::progressShown()
{
    auto *form = qobject_cast<ProgressForm *>(m_ctx.workspace.show(keys::ProgressBar, [] { return new ProgressForm; }));
    // qobject_cast gives null when the key holds some other widget, so only a ProgressForm's bar
    // is reset.
    if (form)
        form->bar()->setValue(0);
}

void ProgressWindowObserver::progressValue(int value)
{
    if (auto *form = m_ctx.workspace.findAs<ProgressForm>(keys::ProgressBar))
        form->bar()->setValue(value);
}

void ProgressWindowObserver::close()
{
    m_ctx.workspace.close(keys::ProgressBar);
}

}  // namespace qtx
