#include "diag/debug_form.h"

#include "image/hexdump.h"
#include "kit/accessible_names.h"
#include "kit/app_state.h"
#include "kit/form_layout.h"
#include "kit/workspace.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace qtx {

namespace {

constexpr QSize kClientTwips(8775, 3330);
constexpr TwipsRect kLabel1{540, 360, 5775, 375};
constexpr TwipsRect kLabel2{120, 660, 255, 1575};
constexpr TwipsRect kText1{480, 600, 7935, 1695};
// The rows stand 195 twips apart, as the row header's height (1575 for eight
// numbers) was drawn for; at the font's own line spacing the eighth row would
// fall below the box.
constexpr int kRowPitchTwips = 195;

QFont DumpFont()
{
    QFont font(QStringLiteral("Courier"));
    font.setPointSizeF(9.75);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// The row numbers, one under the other at the dump's row pitch, so each stands
// beside its row.
class RowHeader : public QLabel
{
public:
    RowHeader(const QString &text, QWidget *parent) : QLabel(text, parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const int pitch = TwipsToPixels(kRowPitchTwips, this);
        const QStringList numbers = text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i < numbers.size(); ++i)
            p.drawText(QRect(0, i * pitch, width(), pitch), Qt::AlignLeft | Qt::AlignVCenter, numbers[i]);
    }
};

}  // namespace

DebugForm::DebugForm(const MemoryImage &image, QWidget *parent)
    : QWidget(parent)
    , m_columnHeader(new QLabel(QString::fromLatin1(kDumpColumnHeader), this))
    , m_rowHeader(new RowHeader(QString::fromLatin1(kDumpRowHeader), this))
    , m_text(new QTextEdit(this))
{
    setObjectName(QStringLiteral("frmDebug"));
    setWindowTitle(QStringLiteral("Hexdump"));
    FixClientSizeInTwips(this, kClientTwips.width(), kClientTwips.height());

    m_columnHeader->setObjectName(QStringLiteral("Label1"));
    m_columnHeader->setFont(DumpFont());
    m_columnHeader->setTextFormat(Qt::PlainText);
    // Keep the header's leading blank: a label would otherwise look the same
    // but the digits would no longer sit over the bytes. The dump box overlaps
    // the header's lower part, so the digits stand at its top, clear of the box.
    m_columnHeader->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_rowHeader->setObjectName(QStringLiteral("Label2"));
    m_rowHeader->setTextFormat(Qt::PlainText);
    m_rowHeader->setFont(DumpFont());

    m_text->setObjectName(QStringLiteral("Text1"));
    NameForScreenReader(m_text, QStringLiteral("Hexdump"), QStringLiteral("The memory image, sixteen bytes a row"));
    m_text->setFont(DumpFont());
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    // The first row's top meets the row header's first number.
    m_text->document()->setDocumentMargin(TwipsToPixels(kLabel2.top - kText1.top, this) - m_text->frameWidth());
    m_text->setPlainText(QString::fromLatin1(DumpLines(image).c_str()));
    QTextBlockFormat rows;
    rows.setLineHeight(TwipsToPixels(kRowPitchTwips, this), QTextBlockFormat::FixedHeight);
    QTextCursor all(m_text->document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(rows);

    PlaceInTwips(m_columnHeader, kLabel1);
    PlaceInTwips(m_rowHeader, kLabel2);
    PlaceInTwips(m_text, kText1);
}

QWidget *ShowDebug(AppContext &ctx)
{
    ctx.workspace.closeOtherForms(keys::Debug);
    return ctx.workspace.show(keys::Debug, [&ctx] { return new DebugForm(ctx.state.document->image()); });
}

}  // namespace qtx
