#pragma once

#include "core/statistics.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class ChartPanel;
class Dialogs;
class MeterSession;
class QMenu;
class QWidget;
class StatisticsForm;

// The charts' own menu, the same on either chart: "Statistics", "Export
// chart…" and "Copy chart". It keeps the whole log's statistics (a consumer
// of the session: every reading stored, emptied with the store) and the
// statistics window. One per program; the charts find it through instance().
// Nothing of the documented windows changes: the menu is the only way in.
class ChartMenu : public QObject
{
    Q_OBJECT
public:
    static inline const QString kStatisticsText = QStringLiteral("Statistics");
    static inline const QString kExportText = QStringLiteral("Export chart\u2026");
    static inline const QString kCopyText = QStringLiteral("Copy chart");
    static inline const QString kExportTitle = QStringLiteral("Export chart");
    // Shown when an export cannot be written; its detail names the file and the reason.
    static inline const QString kExportFailedText = QStringLiteral("The chart could not be exported.");
    // The file types offered, in the save dialog's order.
    enum class Format { Png, Svg, Pdf };
    static const QStringList &exportFilters();

    ChartMenu(MeterSession &session, Dialogs &dialogs, QObject *parent = nullptr);
    ~ChartMenu() override;

    // The program's menu, or nullptr (windows made without one).
    static ChartMenu *instance();
    // The statistics window is placed beside this window.
    void setMainWindow(QWidget *window) { m_mainWindow = window; }

    // The menu for `panel`'s chart, opened at a global position.
    void popup(ChartPanel &panel, const QPoint &globalPos);
    // The menu as popup() opens it (the caller owns it), for tests.
    QMenu *makeMenu(ChartPanel &panel, QWidget *parent);

    // "Statistics": opens (or raises) the window.
    void showStatistics();
    // "Export chart…": asks where and as what, then writes it; false when
    // nothing was written (cancelled, refused, failed: the user was told).
    bool exportChart(const ChartPanel &panel);
    // Writes `panel`'s chart to `path` as `format` through the save checks;
    // on failure the reason, otherwise "".
    static QString writeChart(const ChartPanel &panel, const QString &path, Format format);
    // "Copy chart": the clipboard gets the chart as an image.
    void copyChart(const ChartPanel &panel);

    const stats::Statistics &statistics() const { return m_stats; }
    StatisticsForm *statisticsForm() const;

private:
    void onStoreEmptied();

    MeterSession &m_session;
    Dialogs &m_dialogs;
    stats::Statistics m_stats;
    QPointer<QWidget> m_mainWindow;
    QPointer<StatisticsForm> m_form;
};
