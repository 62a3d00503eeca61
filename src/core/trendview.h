#pragma once

#include "core/sharedstate.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

class GraphWindowLink;

// The trend window both charts show and their common full scale, with their
// refresh duties. Every change is announced per chart; each window relabels
// and redraws itself from the announcement. The graph window hears of a page
// change only while it is showing, except after its own paging buttons.
class TrendView : public QObject
{
    Q_OBJECT
public:
    enum class Chart { Display, Graph };

    TrendView(SharedState &state, GraphWindowLink &graph, QObject *parent = nullptr);

    // Paging steps; `pressedIn` is the window whose button was pressed. A step
    // whose condition fails changes nothing and announces nothing.
    bool firstPage(Chart pressedIn);
    bool previousPage(Chart pressedIn);
    bool newestPage(Chart pressedIn);
    bool nextPage(Chart pressedIn);

    // Trend following for the new reading n: the newest page, both charts
    // refreshed (the graph window only while showing).
    void follow(std::int32_t n);

    // After the store has been emptied: following again, and the display
    // chart redrawn (without points). The window and its labels stay.
    void storeEmptied();

    // The full scale both charts draw at, as the scale boxes show it.
    QString scaleText() const;
    // A scale chosen in a window's list or typed into its box (taken on
    // Enter, on leaving the box, or by a step or graph button). A whole number
    // from 1 to scales::kMaxScale is applied to both charts (to the graph
    // window's only while it is showing; the display's always), each box
    // showing it; any other text changes nothing and the box gets the
    // scale's text back. True when applied.
    bool chooseScale(Chart in, const QString &text);
    // A step button: the box's text taken first when it differs from the
    // scale (and nothing more when refused), then one step to a smaller or
    // larger list entry; nothing at the list's ends, and a scale outside the
    // list stays. True when a scale was applied.
    bool stepScale(Chart in, const QString &boxText, bool larger);
    // The display window's graph button: takes the display box's text as
    // chooseScale does, shows the graph window and hands it the scale's text
    // and Y labels, redrawing nothing (showing it redraws it).
    void openGraph(const QString &text);

    // The X-axis labels of the trend window: slots 1, 50 and 100.
    std::array<QString, 3> xLabels() const;

Q_SIGNALS:
    // The trend window moved: relabel the X axis, erase and redraw.
    void pageShown(TrendView::Chart chart, const std::array<QString, 3> &xLabels);
    // Erase and redraw the chart, labels unchanged.
    void redrawRequested(TrendView::Chart chart);
    // New Y labels, top to bottom (the display's 8; the graph's 17, whose
    // empty entry 8 leaves the "Y:" caption alone); then erase and redraw
    // when `redraw`.
    void scaleLabelsChanged(TrendView::Chart chart, const QStringList &labels, bool redraw);
    // The window's scale box takes this text.
    void scaleTextHandedOver(TrendView::Chart to, const QString &text);

private:
    bool page(bool (*step)(SharedState &), Chart pressedIn);
    void announcePage(bool graphRegardless);
    void announceScale(Chart chart, bool redraw);

    SharedState &m_state;
    GraphWindowLink &m_graph;
    std::array<QString, 3> m_labels;
    std::int32_t m_labelsStart = -1; // the window start m_labels name
};
