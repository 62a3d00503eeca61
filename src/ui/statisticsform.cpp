/*
 * Shows a window of statistics on logged readings. A table compares the newest group over the
 * whole log with the group of the same function and unit in the page shown, and a text box lists
 * the other groups. The constructor places every label at fixed pixel positions and fills them
 * once. After that, changed() only arms a single-shot timer while the window is visible, and
 * refresh pulls fresh figures from the Source when the timer fires. besidePosition and showBeside
 * place the window beside the main window when it is first shown.
 */
#include "ui/statisticsform.h"

#include "ui/uikit.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

namespace {

// These are the texts of the table's name column, in the Row order that showColumn writes. The
// blank and "  at" entries stand beside the group line and the places of the minimum and maximum.
const char *const kRowNames[StatisticsForm::kRows] = {
    "",     "Count",   "Over-range", "Mean",         "Std. deviation", "Minimum",
    "  at", "Maximum", "  at",       "Peak-to-peak", "Time span",      "Readings/min"};

// "#12  14:03:09": the reading's number and the time of its time text (the
// date, before the backslash, is in the tooltip).
QString atText(std::int64_t number, const QString &time)
{
    // Only the part after the last backslash is kept. When there is no backslash, lastIndexOf
    // returns -1, mid(0) keeps the whole time text, and 12 becomes "#12  " followed by that text.
    return QStringLiteral("#%1  %2").arg(number).arg(time.mid(time.lastIndexOf(QLatin1Char('\\')) + 1));
}

} // namespace

StatisticsForm::StatisticsForm(Source source, QWidget *parent)
    : QWidget(parent, Qt::Window), m_source(std::move(source))
{
    setWindowTitle(QStringLiteral("Statistics"));
    setObjectName(QStringLiteral("StatisticsForm"));
    const QFont font = uikit::sansSerif();
    setFont(font);

    // Fixed places, no layout: a new figure repaints its own label and
    // nothing is measured or moved again (a layout would ask every label's
    // size at each refresh).
    const int rowHeight = QFontMetrics(font).height() + 3;
    // The columns start at x = 10, 122 and 274, which makes the window 274 + 140 + 10 = 424 pixels
    // wide.
    constexpr int kMargin = 10, kNameWidth = 100, kColumnWidth = 140, kGap = 12;
    const int columnLeft[3] = {kMargin, kMargin + kNameWidth + kGap,
                               kMargin + kNameWidth + 2 * kGap + kColumnWidth};
    const int width = columnLeft[2] + kColumnWidth + kMargin;
    auto place = [&](QLabel *label, int column, int row) {
        // Row 0 holds the headings, so table row r is placed at r + 1. Name cells are 100 pixels
        // wide and value cells 140.
        label->setGeometry(columnLeft[column], kMargin + row * rowHeight,
                           column == 0 ? kNameWidth : kColumnWidth, rowHeight);
    };
    QFont bold = font;
    bold.setBold(true);
    const char *const heads[3] = {"", "Whole log", "Page shown"};
    for (int c = 0; c < 3; ++c) {
        auto *head = new QLabel(QString::fromLatin1(heads[c]), this);
        head->setFont(bold);
        head->setAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        place(head, c, 0);
    }
    for (int r = 0; r < kRows; ++r) {
        place(new QLabel(QString::fromLatin1(kRowNames[r]), this), 0, r + 1);
        for (int c = 0; c < 2; ++c) {
            auto *cell = new QLabel(this);
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cell->setTextInteractionFlags(Qt::TextSelectableByMouse);
            if (r == Group)
                cell->setFont(bold);
            place(cell, c + 1, r + 1);
            m_cells[std::size_t(r)][std::size_t(c)] = cell;
        }
    }
    // The other-groups block starts 8 pixels below the last table row.
    const int othersTop = kMargin + (kRows + 1) * rowHeight + 8;
    auto *othersHead = new QLabel(QStringLiteral("Other groups (whole log)"), this);
    othersHead->setFont(bold);
    othersHead->setGeometry(kMargin, othersTop, width - 2 * kMargin, rowHeight);
    m_others = new QPlainTextEdit(this);
    m_others->setReadOnly(true);
    m_others->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_others->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_others->setPlaceholderText(QStringLiteral("none"));
    m_others->setGeometry(kMargin, othersTop + rowHeight, width - 2 * kMargin, 110);
    // The height ends 10 pixels below the text box's bottom edge; bottom() + 1 turns QRect's
    // inclusive edge into a size.
    setFixedSize(width, m_others->geometry().bottom() + 1 + kMargin);

    // A single-shot timer gathers a burst of changed() calls into one refresh kRefreshMs later.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &StatisticsForm::refresh);
    refresh();
}

void StatisticsForm::changed()
{
    // A hidden window is never refreshed here; showBeside refreshes it when it is shown.
    if (isVisible() && !m_refresh.isActive())
        m_refresh.start();
}

void StatisticsForm::setText(QLabel *label, const QString &text)
{
    // Equal text is skipped, so an unchanged figure does not repaint its label.
    if (label->text() != text)
        label->setText(text);
}

void StatisticsForm::showColumn(int column, const stats::Figures *f)
{
    auto put = [&](Row row, const QString &text) {
        setText(m_cells[std::size_t(row)][std::size_t(column)], text);
    };
    // With no figures, every cell shows "-" except the group line, which is left empty.
    if (!f) {
        for (int r = 0; r < kRows; ++r)
            put(Row(r), r == Group ? QString() : QStringLiteral("-"));
        return;
    }
    // With no readings, the minimum, maximum and their places show "-". Mean and standard
    // deviation get one decimal more than the group's own precision.
    const bool any = f->count > 0;
    const int d = f->decimals;
    put(Group, QStringLiteral("%1  %2").arg(f->function, f->unit));
    put(Count, QString::number(f->count));
    put(OverRange, QString::number(f->overRange));
    put(Mean, stats::numberText(f->mean(), d + 1));
    put(Sd, stats::numberText(f->sd(), d + 1));
    put(Min, any ? stats::numberText(f->min, d) : QStringLiteral("-"));
    put(MinAt, any ? atText(f->minNumber, f->minTime) : QStringLiteral("-"));
    // The tooltip carries the full time text, including the date part that atText drops.
    m_cells[MinAt][std::size_t(column)]->setToolTip(any ? f->minTime : QString());
    put(Max, any ? stats::numberText(f->max, d) : QStringLiteral("-"));
    put(MaxAt, any ? atText(f->maxNumber, f->maxTime) : QStringLiteral("-"));
    m_cells[MaxAt][std::size_t(column)]->setToolTip(any ? f->maxTime : QString());
    put(P2p, stats::numberText(f->p2p(), d));
    put(Span, stats::spanText(f->spanSeconds()));
    put(PerMinute, stats::numberText(f->perMinute(), 1));
}

void StatisticsForm::refresh()
{
    ++m_refreshes;
    // Without a whole-log source, both columns show dashes and the other-groups box is emptied.
    const stats::Figures *newest = m_source.whole ? m_source.whole->newest() : nullptr;
    showColumn(0, newest);
    const stats::Figures *inPage = nullptr;
    stats::Groups page;
    if (newest && m_source.page) {
        page = m_source.page();
        // When several groups in the page match, the last one wins.
        for (const stats::Figures &g : page)
            if (g.function == newest->function && g.unit == newest->unit)
                inPage = &g;
    }
    showColumn(1, inPage);

    QString others;
    if (newest) {
        stats::Groups rest = stats::newestFirst(m_source.whole->groups(), newest);
        // The first entry of the reordered list is dropped, and only the remaining groups are
        // tabulated.
        rest.erase(rest.begin());
        if (!rest.empty())
            others = stats::table(rest);
    }
    // The comparison avoids rebuilding the text box's document when nothing has changed.
    if (m_others->toPlainText() != others)
        m_others->setPlainText(others);
}

QPoint StatisticsForm::besidePosition(const QRect &main, const QSize &frame, const QRect &available)
{
    constexpr int kGap = 8;
    const int right = main.right() + 1 + kGap;
    const int left = main.left() - kGap - frame.width();
    int x = right;
    // For example, with the main window's right edge at 799 and a 424-wide frame, x = 808 and the
    // frame ends at 1231. If that passes the available right edge, the window goes left of the
    // main window when it fits; otherwise it is pinned to the right edge, but never past the left
    // edge.
    if (right + frame.width() > available.right() + 1)
        x = left >= available.left() ? left
                                     : std::max(available.left(), available.right() + 1 - frame.width());
    // The top lines up with the main window's top but is kept at or below the available top.
    return {x, std::max(main.top(), available.top())};
}

void StatisticsForm::showBeside(const QWidget *mainWindow)
{
    // Placing happens only while the window is hidden, so a window the user has moved stays where
    // it is.
    if (!isVisible() && mainWindow) {
        const QScreen *screen = mainWindow->screen();
        // With no screen, a very large rectangle stands in for the available area, so the window
        // is never pushed aside.
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
        move(besidePosition(mainWindow->frameGeometry(), frameGeometry().size(), available));
    }
    refresh();
    show();
    // Raising and activating bring the window to the front even when it was already open.
    raise();
    activateWindow();
}

QString StatisticsForm::cell(Row row, int column) const
{
    return m_cells[std::size_t(row)][std::size_t(column)]->text();
}

QString StatisticsForm::othersText() const
{
    return m_others->toPlainText();
}
