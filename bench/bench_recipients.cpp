// bench_recipients: 100,000 rows from an SQLite data source, once through a bare ODBC
// fetch loop (SQLFetch + SQLGetData of the four columns as UTF-16) and once through the
// main window's query path into lbxResult (offscreen), in interleaved rounds. Prints both
// median times, their ratio and the heap growth per listed row (of the first fill). Then deletes lines of the 100,000-row list the way
// the Delete key does: one line (after a first delete; median of several) and every
// other line at once, each next to a plain QListWidget with the same texts that Qt
// alone changes (one row removed; the kept half put in with one addItems).
#include "BenchDataSource.h"
#include "gui/app/MainWindow.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/MessageBox.h"
#include "core/platform/odbc/OpenQuery.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

constexpr int Rows = 100000;

bool createRows()
{
    OdbcConnection db;
    db.SetDataSource(QStringLiteral("BenchMailing"));
    OdbcStatement st(db);
    const QString statements[] = {
        QStringLiteral("CREATE TABLE mailing (EMail VARCHAR(255), Firstname VARCHAR(100), Lastname VARCHAR(100), "
                       "Info VARCHAR(255))"),
        // (The SQLite driver takes a statement that begins with WITH for a query.)
        QStringLiteral("INSERT INTO mailing WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                       "WHERE n < %1) SELECT 'recipient' || n || '@example.com', 'Jürgen' || n, "
                       "'Müller-Łukasiewicz' || (n * 7919 % %1), 'Customer ' || n || ', newsletter 中文' FROM c")
            .arg(Rows),
    };
    for (const QString &sql : statements) {
        if (!OpenQuery(st, sql)) {
            std::fprintf(stderr, "setup failed: %s\n", qPrintable(st.LastError()));
            return false;
        }
    }
    return true;
}

// The bare loop: the driver manager's calls only, values into one reused buffer.
qint64 bareFetch(int *rows, qint64 *chars)
{
    OdbcConnection db;
    db.SetDataSource(QStringLiteral("BenchMailing"));
    db.Connect();
    SQLHSTMT h = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, db.handle(), &h);
    QElapsedTimer timer;
    timer.start();
    const QString sql = QStringLiteral("SELECT * FROM MAILING");
    SQLExecDirectW(h, Odbc::wide(sql), SQL_NTS);
    SQLWCHAR buffer[1024];
    *rows = 0;
    *chars = 0;
    while (SQL_SUCCEEDED(SQLFetch(h))) {
        for (SQLUSMALLINT c = 1; c <= 4; ++c) {
            SQLLEN indicator = 0;
            SQLGetData(h, c, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
            if (indicator > 0)
                *chars += indicator / 2;
        }
        ++*rows;
    }
    const qint64 ms = timer.nsecsElapsed();
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return ms;
}

// Selects the rows of the list given by pick (one selection call) and times DeleteClick
// with the repaint after it.
template <typename Pick>
qint64 timeDelete(MainWindow &window, Pick pick)
{
    QListView *list = window.findChild<QListView *>(QStringLiteral("lbxResult"));
    QItemSelection selection;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (pick(row))
            selection.select(list->model()->index(row, 0), list->model()->index(row, 0));
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    window.DeleteClick();
    QApplication::processEvents();
    return timer.nsecsElapsed();
}

// The reference list: the same texts in a plain QListWidget, shown beside the window.
void fillReference(QListWidget &reference, const QListView &from)
{
    QStringList texts;
    const QAbstractItemModel &lines = *from.model();
    texts.reserve(lines.rowCount());
    for (int row = 0; row < lines.rowCount(); ++row)
        texts << lines.index(row, 0).data().toString();
    reference.clear();
    reference.addItems(texts);
    QApplication::processEvents();
}

qint64 timeReferenceRemoveOne(QListWidget &reference, int row)
{
    QElapsedTimer timer;
    timer.start();
    reference.model()->removeRows(row, 1);
    QApplication::processEvents();
    return timer.nsecsElapsed();
}

qint64 timeReferenceKeepHalf(QListWidget &reference)
{
    QElapsedTimer timer;
    timer.start();
    QStringList kept;
    kept.reserve(reference.count() / 2 + 1);
    for (int row = 0; row < reference.count(); row += 2)
        kept << reference.item(row)->text();
    reference.clear();
    reference.addItems(kept);
    QApplication::processEvents();
    return timer.nsecsElapsed();
}

double medianMs(std::vector<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2] / 1e6;
}

size_t heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    BenchDataSource::registerSqlite(dir.path(), QStringLiteral("BenchMailing"), QStringLiteral("bench.sqlite"));
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    AppPaths::setDataDirectoryOverride(dir.path());
    MessageBox::setTestMode(true);

    if (!createRows())
        return 1;

    int rows = 0;
    qint64 chars = 0;
    bareFetch(&rows, &chars); // warm the file cache

    MainWindow window;
    window.setDatasource(QStringLiteral("BenchMailing"));
    window.show();
    QApplication::processEvents();
    // Connected beforehand, so that only the query path is timed.
    window.connectDatabase();
    window.findChild<QComboBox *>(QStringLiteral("cbSql"))->setEditText(QStringLiteral("select * from mailing"));
    QListView *const lbxResult = window.findChild<QListView *>(QStringLiteral("lbxResult"));

    // The first fill gives the heap per row; then interleaved rounds of the bare fetch and the
    // list, the order switching from round to round, medians.
    const auto fillList = [&window] {
        QElapsedTimer timer;
        timer.start();
        window.cbSqlClick();
        QApplication::processEvents(); // the list's first paint after the fill
        return timer.nsecsElapsed();
    };
    const size_t heapBefore = heapInUse();
    std::vector<qint64> listRounds{fillList()};
    const size_t heapAfter = heapInUse();
    std::vector<qint64> bareRounds;
    for (int round = 0; round < 5; ++round) {
        if (round % 2 == 0) {
            bareRounds.push_back(bareFetch(&rows, &chars));
            listRounds.push_back(fillList());
        } else {
            listRounds.push_back(fillList());
            bareRounds.push_back(bareFetch(&rows, &chars));
        }
        std::printf("round %d bare_fetch_ms=%.1f list_ms=%.1f\n", round + 1, bareRounds.back() / 1e6, listRounds.back() / 1e6);
    }
    // The first fill also paid for the heap's growth; only the interleaved rounds count.
    listRounds.erase(listRounds.begin());
    const double bareMs = medianMs(bareRounds);
    const double listMs = medianMs(listRounds);

    const int listed = lbxResult->model()->rowCount();
    if (rows != Rows || listed != rows || window.recipients().Count() != rows) {
        std::fprintf(stderr, "listed %d of %d rows\n", listed, rows);
        return 1;
    }

    QListWidget reference;
    reference.setUniformItemSizes(true);
    reference.resize(lbxResult->size());
    reference.show();
    fillReference(reference, *lbxResult);

    // One line at a time from the middle, the first delete untimed; rounds interleaved.
    timeDelete(window, [](int row) { return row == Rows / 2; });
    timeReferenceRemoveOne(reference, Rows / 2);
    std::vector<qint64> deleteOneNs, referenceOneNs;
    for (int i = 1; i <= 7; ++i) {
        deleteOneNs.push_back(timeDelete(window, [i](int row) { return row == Rows / 2 - i * 997; }));
        referenceOneNs.push_back(timeReferenceRemoveOne(reference, Rows / 2 - i * 997));
    }
    const bool onePaired = lbxResult->model()->rowCount() == Rows - 8 && window.recipients().Count() == Rows - 8;

    // Every other line of a fresh list at once.
    window.cbSqlClick();
    QApplication::processEvents();
    fillReference(reference, *lbxResult);
    const qint64 deleteHalfNs = timeDelete(window, [](int row) { return row % 2 == 1; });
    const qint64 referenceHalfNs = timeReferenceKeepHalf(reference);
    if (!onePaired || lbxResult->model()->rowCount() != Rows / 2 || window.recipients().Count() != Rows / 2) {
        std::fprintf(stderr, "deleting left %d lines and %d records\n", lbxResult->model()->rowCount(),
                     window.recipients().Count());
        return 1;
    }

    const double ratio = listMs / bareMs;
    const long long bytesPerRow = static_cast<long long>(heapAfter > heapBefore ? (heapAfter - heapBefore) / size_t(listed) : 0);
    std::printf("rows=%d value_chars_per_row=%.1f\n", rows, double(chars) / rows);
    std::printf("bare_fetch_ms=%.1f list_ms=%.1f (medians)\n", bareMs, listMs);
    std::printf("heap_growth_bytes=%lld\n", static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore));
    std::printf("delete_one_ms per round:");
    for (qint64 ns : deleteOneNs)
        std::printf(" %.1f", ns / 1e6);
    std::printf("\nqt_remove_one_ms per round:");
    for (qint64 ns : referenceOneNs)
        std::printf(" %.1f", ns / 1e6);
    std::printf("\n");
    std::printf("RESULT list_vs_fetch=%.2f bytes_per_row=%lld delete_one_ms=%.1f qt_remove_one_ms=%.1f "
                "delete_half_ms=%.1f qt_keep_half_ms=%.1f\n",
                ratio, bytesPerRow, medianMs(deleteOneNs), medianMs(referenceOneNs), deleteHalfNs / 1e6,
                referenceHalfNs / 1e6);
    return 0;
}
