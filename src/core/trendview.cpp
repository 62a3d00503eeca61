/*
 * Routes paging button presses and new readings through the paging functions on the shared state,
 * then tells each chart to relabel and repaint, caching the X labels by window start. Scale
 * changes are checked by scales::accept, stored in gGraphScale and the plot points are recomputed.
 * The announcements then go first to the chart where the change was made and then to the other.
 * The graph window hears of a change only while it is showing, except after its own buttons or
 * when openGraph shows it.
 */
#include "core/trendview.h"

#include "core/chartpath.h"
#include "core/graphlink.h"
#include "core/scaletable.h"
#include "core/trendpaging.h"

TrendView::TrendView(SharedState &state, GraphWindowLink &graph, QObject *parent)
    : QObject(parent), m_state(state), m_graph(graph)
{
}

bool TrendView::firstPage(Chart pressedIn)
{
    return page(&paging::firstPage, pressedIn);
}

bool TrendView::previousPage(Chart pressedIn)
{
    return page(&paging::previousPage, pressedIn);
}

bool TrendView::newestPage(Chart pressedIn)
{
    return page(&paging::newestPage, pressedIn);
}

bool TrendView::nextPage(Chart pressedIn)
{
    return page(&paging::nextPage, pressedIn);
}

// A step that returns false has left the state untouched, so nothing is emitted; a press in the
// graph window announces to it even while hidden.
bool TrendView::page(bool (*step)(SharedState &), Chart pressedIn)
{
    if (!step(m_state))
        return false;
    announcePage(pressedIn == Chart::Graph);
    return true;
}

void TrendView::follow(std::int32_t n)
{
    paging::showNewest(m_state, n);
    // Passing false means a new reading reaches the graph window only while it is showing.
    announcePage(false);
}

// The display chart first, then the graph window's: after its own buttons,
// or while it is showing.
void TrendView::announcePage(bool graphRegardless)
{
    // The labels name the window's first slot: made anew only when it moves,
    // not for every reading that follows on the same page.
    if (m_labelsStart != m_state.gViewStart) {
        // m_labelsStart starts at -1, so the first announcement always builds labels; readings
        // that keep the window at 101 reuse them until the start moves to 201.
        m_labels = xLabels();
        m_labelsStart = m_state.gViewStart;
    }
    Q_EMIT pageShown(Chart::Display, m_labels);
    if (graphRegardless || m_graph.isShowing())
        Q_EMIT pageShown(Chart::Graph, m_labels);
}

void TrendView::storeEmptied()
{
    // Neither gViewStart nor m_labels is touched, so the X labels stay as they were.
    m_state.gViewBrowsing = false;
    Q_EMIT redrawRequested(Chart::Display);
}

QString TrendView::scaleText() const
{
    return QString::number(m_state.gGraphScale);
}

void TrendView::announceScale(Chart chart, bool redraw)
{
    QStringList labels;
    if (chart == Chart::Display) {
        const std::array<QString, 8> y = scales::displayLabels(m_state.gGraphScale);
        labels = QStringList(y.begin(), y.end());
    } else {
        const std::array<QString, 17> y = scales::graphLabels(m_state.gGraphScale);
        labels = QStringList(y.begin(), y.end());
    }
    Q_EMIT scaleLabelsChanged(chart, labels, redraw);
}

bool TrendView::chooseScale(Chart in, const QString &text)
{
    const std::optional<std::int32_t> scale = scales::accept(text);
    if (!scale) {
        Q_EMIT scaleTextHandedOver(in, scaleText());
        return false;
    }
    m_state.gGraphScale = *scale;
    // Points are recomputed before any chart is told to redraw, so every redraw uses the new
    // scale.
    chart::refreshPlotPoints(m_state);
    const QString shown = scaleText();
    if (text != shown)
        Q_EMIT scaleTextHandedOver(in, shown);
    announceScale(in, true);
    const Chart other = in == Chart::Display ? Chart::Graph : Chart::Display;
    // A hidden graph window is skipped; openGraph hands it the scale when it is shown.
    if (other == Chart::Graph && !m_graph.isShowing())
        return true;
    Q_EMIT scaleTextHandedOver(other, shown);
    announceScale(other, true);
    return true;
}

bool TrendView::stepScale(Chart in, const QString &boxText, bool larger)
{
    bool applied = false;
    if (boxText != scaleText()) {
        if (!chooseScale(in, boxText))
            return false;
        applied = true;
    }
    const QString now = scaleText();
    const std::optional<QString> next = larger ? scales::larger(now) : scales::smaller(now);
    // At a list end, or for a scale outside the list, only the earlier box text may have been
    // applied.
    if (!next || *next == now)
        return applied;
    Q_EMIT scaleTextHandedOver(in, *next);
    return chooseScale(in, *next);
}

void TrendView::openGraph(const QString &text)
{
    if (!m_graph.available())
        return;
    if (text != scaleText())
        chooseScale(Chart::Display, text);
    m_graph.showWindow();
    Q_EMIT scaleTextHandedOver(Chart::Graph, scaleText());
    announceScale(Chart::Graph, false);
}

std::array<QString, 3> TrendView::xLabels() const
{
    return paging::xAxisLabels(m_state);
}
