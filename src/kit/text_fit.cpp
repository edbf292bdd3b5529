#include "kit/text_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace qtx {

namespace {

// Text drawn at twice or three times the screen's resolution (a high-density
// screen, the printed page) comes out up to a pixel wider than the screen's
// own measure, and the last letter's edge spills over its advance.
constexpr double kSafetyPixels = 1.5;
// Narrower than this is no longer pleasant to read; a box that needs more is
// left as it is.
constexpr int kNarrowestStretch = 70;

double Needed(const QFont &font, const QStringList &texts)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(QString(text).remove(QLatin1Char('&'))));
    return widest + kSafetyPixels;
}

void FitFont(QWidget *control, const QStringList &texts)
{
    const double room = TextRoom(control);
    QFont font = control->font();
    if (room <= 0 || Needed(font, texts) <= room)
        return;
    int stretch = static_cast<int>(100.0 * room / Needed(font, texts));
    for (font.setStretch(stretch); stretch > kNarrowestStretch && Needed(font, texts) > room;)
        font.setStretch(--stretch);
    control->setFont(font);
}

QStringList Entries(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

}  // namespace

double TextRoom(const QWidget *control)
{
    const QStyle *style = control->style();
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
    if (auto *list = qobject_cast<const QComboBox *>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = list->isEditable();
        option.frame = list->hasFrame();
        return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list).width();
    }
    if (qobject_cast<const QCheckBox *>(control) || qobject_cast<const QRadioButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(control);
        const bool check = qobject_cast<const QCheckBox *>(control) != nullptr;
        return style
            ->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, control)
            .width();
    }
    if (qobject_cast<const QPushButton *>(control)) {
        return control->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, control)
            - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, control);
    }
    return 0;
}

void FitLabelTexts(QLabel *label, const QStringList &texts)
{
    FitFont(label, texts);
}

void FitTextsToBoxes(QWidget *form)
{
    for (QWidget *control : form->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(control))
            FitFont(label, {label->text()});
        else if (auto *list = qobject_cast<QComboBox *>(control))
            FitFont(list, Entries(list));
        else if (auto *button = qobject_cast<QAbstractButton *>(control))
            FitFont(button, {button->text()});
        // A frame's font is its controls' font too: its title is never narrowed.
    }
}

}  // namespace qtx
