#pragma once

#include "core/statistics.h"

#include <QTimer>
#include <QWidget>
#include <array>

class QLabel;
class QPlainTextEdit;

// The "Statistics" window: a small non-modal window beside the main window.
// The newest reading's group in two columns, the whole log and the page the
// charts show, and the log's other groups listed below. It is refreshed at
// most every kRefreshMs however fast readings come; what it shows is asked
// for through `source` at each refresh.
class StatisticsForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 100;

    struct Source
    {
        const stats::Statistics *whole = nullptr;
        std::function<stats::Groups()> page; // the groups of the page shown
    };

    explicit StatisticsForm(Source source, QWidget *parent = nullptr);

    // Something changed: a refresh within kRefreshMs (one however many come).
    void changed();
    // Shows what the source holds now.
    void refresh();
    // Places the window beside `mainWindow` (right of it, top aligned) and shows it.
    void showBeside(const QWidget *mainWindow);
    // Where a window of `frame` size goes beside `main`: right of it, else
    // left of it, else inside `available` at its right edge; top aligned.
    static QPoint besidePosition(const QRect &main, const QSize &frame, const QRect &available);

    // The rows of the two columns, for tests: figure name -> {whole, page}.
    enum Row { Group, Count, OverRange, Mean, Sd, Min, MinAt, Max, MaxAt, P2p, Span, PerMinute, kRows };
    QString cell(Row row, int column) const;
    QString othersText() const;
    int refreshes() const { return m_refreshes; }

private:
    void showColumn(int column, const stats::Figures *figures);
    static void setText(QLabel *label, const QString &text);

    Source m_source;
    std::array<std::array<QLabel *, 2>, kRows> m_cells{};
    QPlainTextEdit *m_others = nullptr;
    QTimer m_refresh;
    int m_refreshes = 0;
};
