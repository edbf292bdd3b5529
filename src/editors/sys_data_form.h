#pragma once

#include "image/system_edit.h"

#include <QHash>
#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qtx {

struct AppContext;
class NameBox;

// frmSysData: the band, COR polarity, scan speed, the two decode dwell times
// and the radio's name. Its constructor is the load handler: it closes the other
// child windows and decodes the image. A band change goes into the image as soon
// as the user confirms it; everything else waits for OK.
class SysDataForm : public QWidget
{
    Q_OBJECT
public:
    explicit SysDataForm(AppContext &ctx, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Enter presses OK, Escape closes the window as its close box does, F1
    // shows the help of the field in focus.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void load();
    void showBandLabels(int band);
    void bandChanged(int index);
    void accept();

    AppContext &m_ctx;
    SystemFields m_fields;

    NameBox *m_name = nullptr;
    QComboBox *m_band = nullptr;
    QLabel *m_step = nullptr;
    QLabel *m_if = nullptr;
    QRadioButton *m_corHigh = nullptr;
    QRadioButton *m_corLow = nullptr;
    std::array<QComboBox *, 3> m_timing{};  // kTimingFields order
    QPushButton *m_ok = nullptr;

    QHash<QObject *, QString> m_focusTopics;
};

}  // namespace qtx
