// The data table's grid: grid row numbering over a store kept oldest first,
// the grid operations' effects on counts and texts, and the model signals a
// view relies on (checked by Qt's model tester on every change).
#include "ui/flexgridmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Collects the model tester's complaints instead of letting them scroll by.
class ModelTesterLog
{
public:
    // The message list is static and shared by every instance; construction empties it, so each
    // test starts with no complaints, and the handler that was installed before is kept so it can
    // be put back.
    ModelTesterLog()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&ModelTesterLog::handle);
    }
    // Put back the handler this log replaced; the fixture's members are destroyed in reverse
    // order, so this runs after the tester and grid are gone.
    ~ModelTesterLog() { qInstallMessageHandler(m_previous); }
    const QStringList &messages() const { return s_messages; }

private:
    // Keeps only non-debug messages of the qt.modeltest category; every other message is discarded
    // here rather than passed on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type != QtDebugMsg && QLatin1String(context.category) == QLatin1String("qt.modeltest"))
            s_messages << text;
    }
    // Static because a plain function pointer with no captures is what qInstallMessageHandler
    // takes, so the handler can reach only static state.
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

// A grid with a model tester attached for the whole test.
class FlexGridTest : public ::testing::Test
{
protected:
    // Any complaint the model tester raised during the test fails it, with all complaints joined
    // one per line.
    void TearDown() override
    {
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();
    }

    // Inserts readings 1..n the way the receive path does: a row at 1, then its cells.
    void addReadings(int n)
    {
        // Each new reading goes in at row 1 and pushes earlier ones down, so after three readings
        // column 0 reads 3, 2, 1 below the heading.
        for (int i = 1; i <= n; ++i) {
            grid.addItem(QString::number(i), 1);
            grid.setText(1, 2, QStringLiteral("d%1").arg(i));
        }
    }

    QStringList column(int col) const
    {
        QStringList texts;
        for (int row = 0; row < grid.rows(); ++row)
            texts << grid.text(row, col);
        return texts;
    }

    // Declared first so the handler is installed before the tester attaches and runs its first
    // checks.
    ModelTesterLog log;
    FlexGridModel grid;
    // Warning mode makes the tester report through qWarning instead of aborting, which is what the
    // log collects.
    QAbstractItemModelTester tester{&grid, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(FlexGridTest, RowOneIsAlwaysTheNewestAndTheLastRowStaysEmpty)
{
    // A fresh grid holds the heading row and one empty row, five columns wide.
    EXPECT_EQ(column(0), (QStringList{"NO.", ""}));
    EXPECT_EQ(grid.cols(), 5);
    addReadings(3);
    // Three readings plus the heading row and the trailing empty row.
    EXPECT_EQ(grid.rows(), 5);
    EXPECT_EQ(column(0), (QStringList{"NO.", "3", "2", "1", ""}));
    EXPECT_EQ(column(2), (QStringList{"", "d3", "d2", "d1", ""}));
    // The view sees grid row r as its row r - 1, the heading as its header.
    EXPECT_EQ(grid.index(0, 0).data().toString(), QStringLiteral("3"));
    // View row 2 is grid row 3, the oldest reading.
    EXPECT_EQ(grid.index(2, 2).data().toString(), QStringLiteral("d1"));
    EXPECT_TRUE(grid.index(3, 0).data().toString().isEmpty());
}

TEST_F(FlexGridTest, InsertionAndCellWritesSignalTheViewRows)
{
    addReadings(2);
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&grid, &QAbstractItemModel::dataChanged);
    QSignalSpy heading(&grid, &QAbstractItemModel::headerDataChanged);

    grid.addItem(QStringLiteral("3"), 1);
    grid.setText(1, 4, QStringLiteral("t"));
    // Row 0 is the heading, so this write signals headerDataChanged, not dataChanged, leaving a
    // single dataChanged from the row-1 write.
    grid.setText(0, 3, QStringLiteral("UNIT"));

    ASSERT_EQ(inserted.size(), 1);
    // An insertion at grid row 1 arrives as view row 0, first and last alike.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), grid.index(0, 4));
    ASSERT_EQ(heading.size(), 1);
    EXPECT_EQ(grid.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("UNIT"));
}

TEST_F(FlexGridTest, AddItemAtOtherPositionsMovesTheRowsBelowDown)
{
    addReadings(3); // NO., 3, 2, 1, ""
    grid.addItem(QStringLiteral("mid"), 2);
    grid.addItem(QStringLiteral("bottom"), grid.rows());
    grid.addItem(QStringLiteral("heading"), 0); // the heading row stays row 0
    grid.addItem(QStringLiteral("beyond"), grid.rows() + 1);
    // Trace: mid at 2 gives NO.,3,mid,2,1,""; bottom at rows() (6) is appended after the empty
    // row; positions 0 and rows()+1 change nothing.
    EXPECT_EQ(column(0), (QStringList{"NO.", "3", "mid", "2", "1", "", "bottom"}));
}

TEST_F(FlexGridTest, RowsDropsBottomRowsAndAddsEmptyOnes)
{
    addReadings(3);
    grid.setRows(3);
    EXPECT_EQ(column(0), (QStringList{"NO.", "3", "2"}));
    grid.setRows(5);
    EXPECT_EQ(column(0), (QStringList{"NO.", "3", "2", "", ""}));
    EXPECT_EQ(column(2), (QStringList{"", "d3", "d2", "", ""}));
    grid.setRows(2);
    EXPECT_EQ(column(0), (QStringList{"NO.", "3"}));
    // Asking for no rows still leaves the heading row, and the view, which shows the heading as
    // its header, has no rows.
    grid.setRows(0); // the heading row is fixed
    EXPECT_EQ(grid.rows(), 1);
    EXPECT_EQ(grid.rowCount(), 0);
    grid.addItem(QStringLiteral("1"), 1);
    EXPECT_EQ(column(0), (QStringList{"NO.", "1"}));
}

TEST_F(FlexGridTest, ColsDropsRightColumnsAndAddsEmptyOnes)
{
    addReadings(1);
    grid.setText(0, 4, QStringLiteral("TIME"));
    grid.setCols(3);
    EXPECT_EQ(grid.cols(), 3);
    EXPECT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.text(1, 2), QStringLiteral("d1"));
    EXPECT_TRUE(grid.text(1, 3).isEmpty());
    grid.setCols(5);
    EXPECT_TRUE(grid.text(0, 4).isEmpty());
    EXPECT_EQ(grid.text(1, 0), QStringLiteral("1"));
    // Asking for no columns still leaves the fixed column with its heading text.
    grid.setCols(0); // the fixed column stays
    EXPECT_EQ(grid.cols(), 1);
    EXPECT_EQ(grid.text(0, 0), QStringLiteral("NO."));
}

TEST_F(FlexGridTest, ClearEmptiesEveryCellAndKeepsTheCounts)
{
    addReadings(3);
    grid.setText(0, 1, QStringLiteral("FUN"));
    grid.clear();
    EXPECT_EQ(grid.rows(), 5);
    EXPECT_EQ(grid.cols(), 5);
    for (int row = 0; row < grid.rows(); ++row)
        for (int col = 0; col < grid.cols(); ++col)
            EXPECT_TRUE(grid.text(row, col).isEmpty()) << row << "," << col;
    // Clearing also empties the heading row, so the view's header text goes too.
    EXPECT_TRUE(grid.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());
}

TEST_F(FlexGridTest, TextArrayIndexIsRowTimesColumnCountPlusColumn)
{
    addReadings(2);
    struct Case
    {
        int cols;
        int index;
        int row;
        int col;
    };
    // Index is row times columns plus column, e.g. with 3 columns index 7 is row 2, column 1, and
    // with 5 columns index 14 is row 2, column 4.
    const Case cases[] = {{5, 0, 0, 0},  {5, 4, 0, 4}, {5, 5, 1, 0}, {5, 7, 1, 2},
                          {5, 14, 2, 4}, {3, 7, 2, 1}, {3, 3, 1, 0}};
    for (const Case &c : cases) {
        grid.setCols(c.cols);
        grid.setTextArray(c.index, QStringLiteral("x"));
        EXPECT_EQ(grid.text(c.row, c.col), QStringLiteral("x")) << c.cols << " cols, index " << c.index;
        // Empties the cell again so the scan below sees an x only if a later write lands
        // somewhere.
        grid.setText(c.row, c.col, QString());
    }
    // Indices beyond the grid change nothing.
    grid.setCols(5);
    grid.setTextArray(-1, QStringLiteral("x"));
    // One past the last cell; the next line writes column 5 of a five-column grid.
    grid.setTextArray(grid.rows() * 5, QStringLiteral("x"));
    grid.setText(1, 5, QStringLiteral("x"));
    for (int col = 0; col < grid.cols(); ++col)
        EXPECT_FALSE(column(col).contains(QStringLiteral("x"))) << col;
}

TEST(FlexGridFull, InsertionAtRowOneWithFiftyThousandRowsKeepsOrderAndMapping)
{
    FlexGridModel grid;
    for (int n = 1; n <= 50000; ++n) {
        grid.addItem(QString::number(n), 1);
        grid.setText(1, 4, QStringLiteral("t%1").arg(n));
    }
    // Fifty thousand readings plus the heading row and the trailing empty row.
    ASSERT_EQ(grid.rows(), 50002);
    EXPECT_EQ(grid.text(1, 0), QStringLiteral("50000"));
    // Grid row r holds reading 50001 − r, so row 25000 holds 25001.
    EXPECT_EQ(grid.text(25000, 0), QStringLiteral("25001"));
    EXPECT_EQ(grid.text(50000, 0), QStringLiteral("1"));
    EXPECT_EQ(grid.text(50000, 4), QStringLiteral("t1"));
    EXPECT_TRUE(grid.text(50001, 0).isEmpty());
    EXPECT_EQ(grid.index(0, 4).data().toString(), QStringLiteral("t50000"));
    // View row 49999 is grid row 50000, the first reading.
    EXPECT_EQ(grid.index(49999, 0).data().toString(), QStringLiteral("1"));

    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    grid.addItem(QStringLiteral("50001"), 1);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(grid.text(1, 0), QStringLiteral("50001"));
    EXPECT_EQ(grid.text(2, 0), QStringLiteral("50000"));
    EXPECT_EQ(grid.text(50001, 0), QStringLiteral("1"));

    // The reset of a full table leaves the heading row and one empty row.
    grid.clear();
    // Clear keeps the counts, so the grid shrinks to the heading row and one empty row here.
    grid.setRows(2);
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_TRUE(grid.text(1, 0).isEmpty());
}

} // namespace
