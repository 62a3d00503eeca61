/*
 * Backs the charts' context menu. The constructor registers the object as the instance the panels
 * look up. It also feeds every stored reading into running whole-log statistics that the
 * statistics window reads, and clears them when the store is emptied. makeMenu() builds the three
 * actions; writeChart() renders a panel into a file as PNG, SVG or PDF; and exportChart() asks for
 * the path and type, calls writeChart() and reports any failure to the user.
 */
#include "ui/chartmenu.h"

#include "core/metersession.h"
#include "core/savetarget.h"
#include "ui/chartpanel.h"
#include "ui/dialogs.h"
#include "ui/statisticsform.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

namespace {

ChartMenu *&current()
{
    // A function-local static: instance() gives nullptr until a menu is constructed and again
    // after it is destroyed.
    static ChartMenu *menu = nullptr;
    return menu;
}

} // namespace

const QStringList &ChartMenu::exportFilters()
{
    static const QStringList filters{QStringLiteral("PNG image (*.png)|*.png"),
                                     QStringLiteral("SVG drawing (*.svg)|*.svg"),
                                     QStringLiteral("PDF document (*.pdf)|*.pdf")};
    return filters;
}

ChartMenu::ChartMenu(MeterSession &session, Dialogs &dialogs, QObject *parent)
    : QObject(parent), m_session(session), m_dialogs(dialogs)
{
    current() = this;
    // A reading's arrival is taken from the system clock once: the figures'
    // time span and rate.
    connect(&session, &MeterSession::readingStored, this, [this](const StoredReading &stored) {
        m_stats.add(stored.record, QDateTime::currentMSecsSinceEpoch());
        if (m_form)
            m_form->changed();
    });
    connect(&session, &MeterSession::storeEmptied, this, &ChartMenu::onStoreEmptied);
    connect(&session.trendView(), &TrendView::pageShown, this, [this] {
        if (m_form)
            m_form->changed();
    });
}

ChartMenu::~ChartMenu()
{
    // The pointer is cleared only when it is still this object, so a menu built later stays
    // registered.
    if (current() == this)
        current() = nullptr;
    // The form is created without a parent, so it is deleted here. The QPointer is null if the
    // form is already gone, and deleting null does nothing.
    delete m_form.data();
}

StatisticsForm *ChartMenu::statisticsForm() const
{
    return m_form.data();
}

ChartMenu *ChartMenu::instance()
{
    return current();
}

void ChartMenu::onStoreEmptied()
{
    m_stats.clear();
    if (m_form && m_form->isVisible())
        m_form->refresh();
}

QMenu *ChartMenu::makeMenu(ChartPanel &panel, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(kStatisticsText, this, &ChartMenu::showStatistics);
    // The actions hold a QPointer to the panel, so a panel destroyed while the menu is open makes
    // Export and Copy do nothing.
    QPointer<ChartPanel> target(&panel);
    menu->addAction(kExportText, this, [this, target] {
        if (target)
            exportChart(*target);
    });
    menu->addAction(kCopyText, this, [this, target] {
        if (target)
            copyChart(*target);
    });
    return menu;
}

void ChartMenu::popup(ChartPanel &panel, const QPoint &globalPos)
{
    QMenu *menu = makeMenu(panel, panel.window());
    // popup() returns at once, so the menu frees itself when it closes rather than being deleted
    // here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void ChartMenu::showStatistics()
{
    if (!m_form) {
        StatisticsForm::Source source;
        source.whole = &m_stats;
        // Whole-log figures are kept up to date reading by reading; the page's figures are
        // computed from the store each time the form asks.
        source.page = [this] { return m_stats.page(m_session.store()); };
        m_form = new StatisticsForm(std::move(source));
        // The statistics window does not keep the program running once the other windows have
        // closed.
        m_form->setAttribute(Qt::WA_QuitOnClose, false);
    }
    m_form->showBeside(m_mainWindow);
}

QString ChartMenu::writeChart(const ChartPanel &panel, const QString &path, Format format)
{
    // The checked target may refuse the path (its reason is returned as is) and supplies the path
    // that is actually written.
    const SaveTarget target = savetarget::inspect(path);
    if (target.refused())
        return target.refusal;
    // QSaveFile replaces the file only on commit(), so a failed drawing leaves any existing file
    // untouched.
    QSaveFile file(target.writePath);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QSize size = panel.chartArea().size();
    bool drawn = false;
    switch (format) {
    case Format::Png:
        drawn = panel.picture().save(&file, "PNG");
        break;
    case Format::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setResolution(96); // one pixel of the screen a CSS pixel: the same size shown
        svg.setViewBox(QRect(QPoint(), size));
        svg.setTitle(QStringLiteral("Quenvo chart"));
        QPainter painter;
        drawn = painter.begin(&svg);
        if (drawn) {
            panel.render(painter);
            drawn = painter.end();
        }
        break;
    }
    case Format::Pdf: {
        QPdfWriter pdf(&file);
        pdf.setTitle(QStringLiteral("Quenvo chart"));
        pdf.setResolution(96);
        pdf.setPageMargins(QMarginsF());
        // Pixels at 96 dpi become points at 72 per inch: an 800 × 400 chart gives a 600 × 300 pt
        // page. ExactMatch keeps that size instead of snapping it to a standard paper size.
        pdf.setPageSize(
            QPageSize(QSizeF(size) * 72.0 / 96.0, QPageSize::Point, QString(), QPageSize::ExactMatch));
        QPainter painter;
        drawn = painter.begin(&pdf);
        if (drawn) {
            panel.render(painter);
            drawn = painter.end();
        }
        break;
    }
    }
    // A file error is reported in preference to a failed drawing, since it names the cause.
    if (!drawn || file.error() != QFileDevice::NoError) {
        const QString reason = file.error() != QFileDevice::NoError
                                   ? file.errorString()
                                   : QStringLiteral("the picture could not be made");
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

bool ChartMenu::exportChart(const ChartPanel &panel)
{
    int type = 0;
    const QString path = m_dialogs.saveFileNameOfType(panel.window(), kExportTitle, exportFilters(), type);
    if (path.isEmpty())
        return false;
    // The dialog's type index is clamped to the three formats before it becomes a Format.
    const QString reason = writeChart(panel, path, Format(std::clamp(type, 0, 2)));
    if (reason.isEmpty())
        return true;
    // The reason is made into a sentence, e.g. "Permission denied" becomes "Permission denied.",
    // before the advice is appended.
    QString why = reason.trimmed();
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    m_dialogs.tell(panel.window(), kExportFailedText,
                   QStringLiteral("%1: %2 Choose another folder or file name.")
                       .arg(QDir::toNativeSeparators(path), why));
    return false;
}

void ChartMenu::copyChart(const ChartPanel &panel)
{
    QGuiApplication::clipboard()->setImage(panel.picture());
}
