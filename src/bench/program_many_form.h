#pragma once

// Transfer > Program Many Radios: the fleet in a window. The technician ticks
// the cables of a batch of radios, and every radio is written and read back at
// once (or read and compared with the image in the program), each on its own
// thread and port, as `qtx750-cli fleet write` does; the window only looks at
// the run's statuses now and then, so it stays light however many radios run.
#include "fleet/fleet_runner.h"
#include "image/memory_image.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

namespace qtx {

struct AppContext;

// Makes a radio's line on the radio's own thread (FleetOptions::openLink);
// the program's makes a serial port, a test its scripted radios.
using FleetLineFactory = std::function<std::unique_ptr<RadioLine>(const FleetRadio &radio)>;

class ProgramManyForm : public QWidget
{
    Q_OBJECT
public:
    // `busyChanged` is called as a run starts and ends (AppState::fleetBusy),
    // so the main window locks and frees the single transfers. `programmer`
    // is the main window's own line: when a run takes its port, the line is
    // closed for the run and opened again after it, as it was.
    ProgramManyForm(AppContext &ctx, FleetLineFactory lines, std::function<void()> busyChanged,
                    RadioLine *programmer = nullptr, QWidget *parent = nullptr);
    ~ProgramManyForm() override;

    // A port added by hand (a path the device list does not show), ticked.
    void addPort(const QString &port);
    // Ticks or unticks the row of `port`, with a label; false when no row has it.
    bool tick(const QString &port, bool ticked, const QString &label = QString());
    QStringList ports() const;  // every row's port, in the order shown

    void start();
    void stop();
    bool running() const { return m_run != nullptr; }
    // Looks at the run once (the timer does it every ~100 ms).
    void refresh();
    // The main window's single transfer began or ended: no run starts meanwhile.
    void transferBusyChanged();

    // The last run's radios and statuses (for the report), in the order run.
    const std::vector<FleetRadio> &lastRadios() const { return m_lastRadios; }
    const std::vector<FleetStatus> &lastStatuses() const { return m_lastStatuses; }
    FleetAction lastAction() const { return m_lastAction; }
    // The compare mode's differences in words, one block per radio that differs.
    QString differencesText() const;
    // What the row of `port` shows in column `column` (kColumn...).
    QString cellText(const QString &port, int column) const;
    QProgressBar *progressOf(const QString &port) const;

    QRadioButton *writeMode() const { return m_write; }
    QRadioButton *compareMode() const { return m_compare; }
    QRadioButton *programImage() const { return m_programImage; }
    QRadioButton *fileImage() const { return m_fileImage; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *printButton() const { return m_print; }
    QTableWidget *table() const { return m_table; }
    QTimer *refreshTimer() const { return m_timer; }

    void saveReport();
    void printReport();
    void chooseFile();

    enum Column { kColumnPort, kColumnLabel, kColumnProgress, kColumnResult, kColumnCause, kColumnHolds };

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Row
    {
        QString port;
        QCheckBox *tick;
        QLineEdit *label;
        QProgressBar *progress;
    };

    void fillDevices();
    Row *rowOf(const QString &port);
    const Row *rowOf(const QString &port) const;
    int addRow(const QString &port, const QString &details);
    void setCell(int row, int column, const QString &text);
    void finishRun();
    void releaseProgrammersPort(const std::vector<FleetRadio> &radios);
    void updateButtons();
    void showHelp();
    // The image a run uses and the name the report gives it; nothing (and the
    // user told why) when there is none to use.
    bool chosenImage(MemoryImage &image, std::string &file);

    AppContext &m_ctx;
    FleetLineFactory m_lines;
    std::function<void()> m_busyChanged;
    std::optional<MemoryImage> m_fileImageData;
    QString m_filePath;

    QRadioButton *m_programImage;
    QRadioButton *m_fileImage;
    QLineEdit *m_file;
    QPushButton *m_browse;
    QRadioButton *m_write;
    QRadioButton *m_compare;
    QTableWidget *m_table;
    QLineEdit *m_path;
    QPushButton *m_add;
    QPushButton *m_refreshDevices;
    QLabel *m_summary;
    QPlainTextEdit *m_differences;
    QPushButton *m_start;
    QPushButton *m_stop;
    QPushButton *m_save;
    QPushButton *m_print;
    QPushButton *m_close;
    QTimer *m_timer;

    std::vector<Row> m_rows;
    std::atomic<bool> m_stopFlag{false};
    std::unique_ptr<FleetRun> m_run;
    std::vector<int> m_runRows;  // the table row of each radio of the run
    std::vector<FleetRadio> m_lastRadios;
    std::vector<FleetStatus> m_lastStatuses;
    FleetAction m_lastAction = FleetAction::Write;
    bool m_closeWhenDone = false;
    RadioLine *m_programmer;
    // While a run has the programmer's port.
    std::optional<LineSetAside> m_programmerSetAside;
};

// Shows the window, or brings it forward. `lines` makes each radio's line.
QWidget *ShowProgramMany(AppContext &ctx, FleetLineFactory lines, std::function<void()> busyChanged,
                         RadioLine *programmer = nullptr);

namespace keys {
inline const QString ProgramMany = QStringLiteral("ProgramMany");
}

}  // namespace qtx
