// The charts' menu: how it opens on either chart, the statistics window it
// leads to (following readings, paging, "new" and the full store), and the
// chart exported and copied as it is shown.
#include "mainformharness.h"

#include "ui/chartmenu.h"
#include "ui/chartpanel.h"
#include "ui/chartsurface.h"
#include "ui/graphform.h"
#include "ui/statisticsform.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

class ChartMenuTest : public MainFormHarness
{
protected:
    void SetUp() override
    {
        MainFormHarness::SetUp();
        menu = std::make_unique<ChartMenu>(session, dialogs);
        createOnline();
        menu->setMainWindow(window.get());
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMenu *>(w))
                m->close();
        menu.reset();
        MainFormHarness::TearDown();
    }

    ChartPanel &panel() { return *show().findChild<ChartPanel *>(); }

    // Volts: 1.0000, 1.0001, ... (count 10000 + i on the 4 V range).
    void feedVolts(int n, int first = 0)
    {
        for (int i = first; i < first + n; ++i)
            feed({.function = 1, .range = 1, .count = 10000 + i});
    }

    QMenu *openMenu()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                return m;
        return nullptr;
    }

    std::unique_ptr<ChartMenu> menu;
};

QStringList actionTexts(const QMenu *m)
{
    QStringList texts;
    for (const QAction *a : m->actions())
        texts << a->text();
    return texts;
}

} // namespace

TEST_F(ChartMenuTest, OpensOnTheRightButtonTheMenuKeyAndShiftF10OnEitherChart)
{
    const QStringList expected{QStringLiteral("Statistics"), QStringLiteral("Export chart\u2026"),
                               QStringLiteral("Copy chart")};
    window->show();
    ChartSurface *surface = show().Picture1;
    using Open = std::function<void()>;
    const std::pair<const char *, Open> ways[] = {
        {"right button",
         [&] {
             QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(40, 40),
                                 surface->mapToGlobal(QPoint(40, 40)));
             QApplication::sendEvent(surface, &e);
         }},
        {"menu key",
         [&] {
             QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                 surface->mapToGlobal(QPoint(10, 10)));
             QApplication::sendEvent(surface, &e);
         }},
        {"Shift+F10", [&] { QTest::keyClick(surface, Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const auto &[name, open] : ways) {
        SCOPED_TRACE(name);
        open();
        QMenu *m = nullptr;
        ASSERT_TRUE(uitesting::waitUntil([&] { return (m = openMenu()) != nullptr; }));
        EXPECT_EQ(actionTexts(m), expected);
        m->close();
        uitesting::settle(20);
    }
    // The chart takes focus from a click, never from Tab.
    EXPECT_EQ(surface->focusPolicy(), Qt::ClickFocus);

    // The graph window's chart has the same menu.
    GraphWindowHost host(state);
    host.attach(window->trendView);
    GraphForm &graph = host.instance();
    std::unique_ptr<QMenu> graphMenu(menu->makeMenu(*graph.findChild<ChartPanel *>(), &graph));
    EXPECT_EQ(actionTexts(graphMenu.get()), expected);
    graphMenu.reset();
    host.unload();
}

TEST_F(ChartMenuTest, StatisticsWindowFollowsReadingsPagingNewAndTheFullStore)
{
    window->show();
    feedVolts(3);
    feed({.function = 4, .count = 235}); // 23.5 C
    feedVolts(150, 3);
    menu->showStatistics();
    StatisticsForm &form = *menu->statisticsForm();
    ASSERT_TRUE(form.isVisible());
    // Beside the main window: right of it, else left of it, else at the screen's right edge.
    const QRect main(100, 50, 950, 700);
    const QSize size(500, 400);
    EXPECT_EQ(StatisticsForm::besidePosition(main, size, {0, 0, 1920, 1080}), QPoint(1058, 50));
    EXPECT_EQ(StatisticsForm::besidePosition(main.translated(800, 0), size, {0, 0, 1920, 1080}),
              QPoint(392, 50));
    EXPECT_EQ(StatisticsForm::besidePosition(main, size, {0, 0, 1280, 1024}), QPoint(780, 50));
    using R = StatisticsForm::Row;
    EXPECT_EQ(form.cell(R::Group, 0), QStringLiteral("VDC  V"));
    EXPECT_EQ(form.cell(R::Count, 0), QStringLiteral("153"));
    EXPECT_EQ(form.cell(R::Count, 1), QStringLiteral("54")); // page 101 .. 154
    EXPECT_EQ(form.cell(R::Min, 0), QStringLiteral("1.0000"));
    EXPECT_EQ(form.cell(R::MinAt, 0), QStringLiteral("#1  2:03:09 PM"));
    EXPECT_EQ(form.cell(R::Max, 1), QStringLiteral("1.0152"));
    EXPECT_EQ(form.cell(R::Mean, 1), QStringLiteral("1.01255"));
    EXPECT_TRUE(form.othersText().contains(QStringLiteral("TEMP"))) << form.othersText().toStdString();

    // Readings come faster than the window refreshes: one refresh for many.
    const int before = form.refreshes();
    feedVolts(20, 200);
    EXPECT_EQ(form.cell(R::Count, 0), QStringLiteral("153"));
    ASSERT_TRUE(uitesting::waitUntil([&] { return form.cell(R::Count, 0) == QStringLiteral("173"); }));
    EXPECT_EQ(form.refreshes(), before + 1);

    // Paging shows the page's figures.
    window->trendView.firstPage(TrendView::Chart::Display);
    ASSERT_TRUE(uitesting::waitUntil([&] { return form.cell(R::Count, 1) == QStringLiteral("99"); }));
    EXPECT_EQ(form.cell(R::Min, 1), QStringLiteral("1.0000"));
    window->trendView.newestPage(TrendView::Chart::Display);

    // "new" empties the figures.
    window->dataForm->Toolbar1_ButtonClick(QStringLiteral("new"));
    EXPECT_EQ(form.cell(R::Count, 0), QStringLiteral("-"));
    EXPECT_EQ(form.othersText(), QString());
    feedVolts(2);
    ASSERT_TRUE(uitesting::waitUntil([&] { return form.cell(R::Count, 0) == QStringLiteral("2"); }));

    // So does the full store (answered No: the log is dropped).
    prefill(SharedState::kCapacity - 1 - state.gRecordCount());
    feedVolts(1);
    ASSERT_EQ(state.gRecordCount(), 0);
    EXPECT_EQ(menu->statistics().readings(), 0);
    EXPECT_EQ(form.cell(R::Count, 0), QStringLiteral("-"));
}

TEST_F(ChartMenuTest, ExportedPictureIsTheChartAsShownInEachChosenType)
{
    window->show();
    feedVolts(60);
    feed({.function = 1, .range = 1, .count = 40001}); // .OL
    ChartPanel &p = panel();
    ChartSurface *surface = show().Picture1;
    // The pointer over the chart: the cursor shows, but is not exported.
    surface->pointerMoved(QPointF(100, 50));
    ASSERT_TRUE(show().Line1->isVisible());

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    dialogs.fileNames = {png};
    ASSERT_TRUE(menu->exportChart(p));
    EXPECT_TRUE(show().Line1->isVisible()); // shown again afterwards
    const QImage exported(png);
    const QRect area = p.chartArea();
    ASSERT_EQ(exported.size(), area.size());
    // The surface as it grabs itself, cursor hidden, at its place in the picture.
    show().Line1->hide();
    show().Label12->hide();
    const QImage chart = surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = surface->geometry().topLeft() - area.topLeft();
    EXPECT_EQ(exported.copy(QRect(at, chart.size())).convertToFormat(QImage::Format_RGB32), chart);
    // The type is the one chosen; the other two are drawings.
    const QString svg = dir.filePath(QStringLiteral("chart.svg"));
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    dialogs.fileNames = {svg, pdf};
    ASSERT_TRUE(menu->exportChart(p));
    ASSERT_TRUE(menu->exportChart(p));
    QFile svgFile(svg), pdfFile(pdf);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly) && pdfFile.open(QIODevice::ReadOnly));
    const QByteArray svgBytes = svgFile.readAll(), pdfBytes = pdfFile.readAll();
    EXPECT_TRUE(svgBytes.contains("<svg") && svgBytes.contains(QByteArray::number(area.width())));
    EXPECT_TRUE(svgBytes.contains(">100<")) << "the X labels as text";
    EXPECT_TRUE(pdfBytes.startsWith("%PDF-") && pdfBytes.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(dialogs.asked.contains(QStringLiteral("save:Export chart|PNG image (*.png)|*.png")));

    // Copy: the clipboard holds the same picture.
    menu->copyChart(p);
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              exported.convertToFormat(QImage::Format_RGB32));
}

TEST_F(ChartMenuTest, ExportGoesThroughTheSaveChecks)
{
    window->show();
    feedVolts(5);
    QTemporaryDir dir;
    // A folder is refused: nothing written, the user told why.
    const QString folder = dir.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkdir(folder));
    dialogs.fileNames = {folder};
    EXPECT_FALSE(menu->exportChart(panel()));
    ASSERT_FALSE(dialogs.asked.isEmpty());
    EXPECT_TRUE(dialogs.asked.last().startsWith(QStringLiteral("tell:The chart could not be exported.|")))
        << dialogs.asked.last().toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A link is followed to its file and stays a link.
    const QString file = dir.filePath(QStringLiteral("real.pdf"));
    const QString link = dir.filePath(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(file, link));
    dialogs.fileNames = {link};
    EXPECT_TRUE(menu->exportChart(panel()));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_GT(QFileInfo(file).size(), 0);
    // Cancelled: nothing.
    EXPECT_FALSE(menu->exportChart(panel()));
}

// The real save dialog: the type chosen in its list, a suffix added to a bare
// name, and a name typed with another offered suffix taken as that type.
TEST(ExportDialog, TypeFollowsTheChosenFilterOrTheTypedSuffix)
{
    QTemporaryDir dir;
    QtDialogs dialogs;
    const auto run = [&](const QString &typed, int filter, int &type) {
        QTimer timer;
        bool done = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || done)
                return;
            done = true;
            dialog->selectNameFilter(dialog->nameFilters().value(filter));
            Q_EMIT dialog->filterSelected(dialog->nameFilters().value(filter));
            QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->setText(dir.filePath(typed));
            QTest::keyClick(name, Qt::Key_Return);
        });
        timer.start(10);
        return dialogs.saveFileNameOfType(nullptr, ChartMenu::kExportTitle, ChartMenu::exportFilters(), type);
    };
    const struct
    {
        const char *typed;
        int filter;
        const char *path;
        int type;
    } cases[] = {
        {"chart", 1, "chart.svg", 1},
        {"chart", 2, "chart.pdf", 2},
        {"chart.png", 0, "chart.png", 0},
        {"chart.pdf", 0, "chart.pdf", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        int type = -1;
        EXPECT_EQ(run(QLatin1String(c.typed), c.filter, type), dir.filePath(QLatin1String(c.path)));
        EXPECT_EQ(type, c.type);
    }
}
