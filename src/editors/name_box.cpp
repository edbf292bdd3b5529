#include "editors/name_box.h"

#include "image/system_edit.h"

#include <QValidator>

namespace qtx {

// Judges only what an edit put into the box: the head and the tail it left as
// they were may hold stored characters that a name cannot, which OK refuses
// with a message rather than the box dropping them unseen.
class NameValidator : public QValidator
{
public:
    explicit NameValidator(NameBox *box) : QValidator(box), m_box(box) {}

    State validate(QString &input, int &) const override
    {
        if (m_box->m_showing)
            return Acceptable;
        const QString &before = m_box->m_previous;
        int head = 0;
        while (head < before.size() && head < input.size() && before[head] == input[head])
            ++head;
        int tail = 0;
        while (tail < before.size() - head && tail < input.size() - head
               && before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        for (int i = head; i < input.size() - tail; ++i) {
            if (!IsNameCharacter(input[i].unicode()))
                return Invalid;
        }
        // Once edited, the whole name is what the name can hold: upper-case letters.
        for (QChar &c : input) {
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = c.toUpper();
        }
        return Acceptable;
    }

private:
    NameBox *m_box;
};

NameBox::NameBox(QWidget *parent) : QLineEdit(parent)
{
    // Eight optional positions, a blank where nothing was typed: the text is
    // always eight characters long. The mask takes any printable character so a
    // stored name shows as it is; the validator decides what typing may add.
    setInputMask(QStringLiteral("xxxxxxxx; "));
    setValidator(new NameValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this] { m_previous = displayText(); });
}

void NameBox::showName(const QString &text)
{
    m_showing = true;
    setText(text);
    m_showing = false;
    m_previous = displayText();
}

}  // namespace qtx
