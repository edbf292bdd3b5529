/*
 * Builds the help window: a fixed-size widget holding a single-selection list of the current
 * topic's section and a Close button. The list is filled once, in the constructor, from the help
 * file already open in the application state, and the caption comes from the same topic. Both
 * Close and Escape ask the workspace to close the window under the Help key, so the workspace
 * decides how the window ends.
 */
#include "help/help_form.h"

#include "image/help_section.h"
#include "kit/accessible_names.h"
#include "kit/app_state.h"
#include "kit/window_keys.h"
#include "kit/workspace.h"

#include <QFont>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qtx {

namespace {

// Client area in twips: wide enough for 60 characters of the help text in the
// fixed-pitch font, with room for a screenful of lines.
constexpr int kClientWidthTwips = 8400;
constexpr int kClientHeightTwips = 5400;

// Courier is asked for, but the style hint and fixed pitch let Qt fall back to another monospaced
// font.
QFont HelpTextFont()
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSizeF(9.75);
    return font;
}

}  // namespace

HelpForm::HelpForm(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_list(new QListWidget(this))
    , m_close(new QPushButton(QStringLiteral("Close"), this))
{
    setObjectName(QStringLiteral("frmHelp"));
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setFont(HelpTextFont());
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Ctrl+C copies the chosen line (the list's own copy).
    m_list->setProperty(kTextBoxProperty, true);
    m_close->setObjectName(QStringLiteral("btnClose"));
    NameForScreenReader(m_list, QStringLiteral("Help text"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_close, 0, Qt::AlignHCenter);
    // The size is fixed in twips and turned into pixels for this widget's screen.
    setFixedSize(TwipsToPixels(kClientWidthTwips, this), TwipsToPixels(kClientHeightTwips, this));

    const QString &topic = ctx.state.helpTopic;
    // A leading '~' is dropped from the caption only, so "~X" shows as "QTX-750 Help:   X". The
    // full topic is still used to find the section.
    setWindowTitle(QStringLiteral("QTX-750 Help:   ") + (topic.startsWith(QLatin1Char('~')) ? topic.mid(1) : topic));

    m_list->clear();
    // Without a help file the window still opens, with an empty list.
    if (ctx.state.helpFile) {
        // The help file is plain single-byte text.
        const std::vector<std::string> lines = ReadHelpSection(*ctx.state.helpFile, topic.toLatin1().toStdString());
        for (const std::string &line : lines)
            m_list->addItem(QString::fromLatin1(line.data(), static_cast<int>(line.size())));
    }

    connect(m_close, &QPushButton::clicked, this, [this] { m_ctx.workspace.close(keys::Help); });
}

void HelpForm::keyPressEvent(QKeyEvent *event)
{
    // Escape clicks the button rather than closing directly, so both paths run the same close.
    if (DialogKeyOf(event) == DialogKey::Escape)
        m_close->click();
    else
        QWidget::keyPressEvent(event);
}

}  // namespace qtx
