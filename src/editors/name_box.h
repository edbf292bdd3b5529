#pragma once

#include <QLineEdit>

namespace qtx {

// The eight positions of the system block's name. It takes only what a name can
// hold: the letters A to Z (typed letters upper-cased), the digits 0 to 9 and
// blanks; any other key is refused. It shows a stored name as it is (lower-case
// letters and punctuation included) until the user edits it; then the name's
// lower-case letters turn upper-case, and what the box shows is the name that OK
// writes (or refuses, for a stored character a name cannot hold).
class NameBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit NameBox(QWidget *parent = nullptr);

    // Shows a name as given, not as typed: nothing is refused or upper-cased.
    void showName(const QString &text);

private:
    friend class NameValidator;
    bool m_showing = false;
    QString m_previous;  // the text before the edit being validated
};

}  // namespace qtx
