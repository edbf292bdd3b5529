#pragma once

#include "image/channel_edit.h"

#include <QHash>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace qtx {

struct AppContext;
class FrequencyBox;

// frmChanData: one row per channel (enable box, receive frequency, squelch type,
// code). Its constructor is the load handler; only OK writes the rows back into
// the image, Cancel and any other way of closing leave the image as it is.
class ChanDataForm : public QWidget
{
    Q_OBJECT
public:
    explicit ChanDataForm(AppContext &ctx, QWidget *parent = nullptr);

protected:
    // Enter presses OK, Escape presses Cancel, F1 shows the help of the field in focus.
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct RowControls
    {
        QCheckBox *enable = nullptr;
        FrequencyBox *frequency = nullptr;
        QComboBox *squelch = nullptr;
        QComboBox *code = nullptr;
    };

    void buildControls();
    void load();
    void showCodeList(int row);
    void enableClicked(int row, bool checked);
    void squelchTypeChanged(int row, int type);
    void focusChanged(QWidget *now);
    void accept();
    void cancel();

    AppContext &m_ctx;
    std::array<ChannelRow, kChannelCount> m_rows;
    std::array<RowControls, kChannelCount> m_controls;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;

    QHash<QObject *, QString> m_focusTopics;
};

}  // namespace qtx
