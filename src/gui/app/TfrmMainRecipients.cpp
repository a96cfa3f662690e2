#include "app/TfrmMain.h"

#include "app/RecipientRow.h"

#include "app/RecipientLine.h"
#include "app/RecipientTableModel.h"
#include "platform/HourGlass.h"
#include "platform/MessageBox.h"
#include "platform/csv/CsvDatabase.h"
#include "platform/odbc/OpenQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace {

// A line of lbxResult with the recipient record it shows.
class RecipientItem : public QListWidgetItem
{
public:
    static constexpr int Type = QListWidgetItem::UserType + 1;
    RecipientItem(const QString &text, TPerson *person) : QListWidgetItem(text, nullptr, Type), m_person(person) {}
    TPerson *person() const { return m_person; }

private:
    TPerson *m_person;
};

TPerson *personOf(const QListWidgetItem *item)
{
    return item && item->type() == RecipientItem::Type ? static_cast<const RecipientItem *>(item)->person() : nullptr;
}

// Adjacent rows of a list: first, first + 1, ..., first + count - 1.
struct RowRun
{
    int first;
    int count;
    int end() const { return first + count; }
};

// The selected rows of list as runs, top to bottom, each row once (ranges of the
// selection may overlap). Costs as many steps as the selection has ranges, not rows.
std::vector<RowRun> selectedRuns(const QListWidget *list)
{
    std::vector<RowRun> ranges;
    for (const QItemSelectionRange &range : list->selectionModel()->selection())
        if (range.isValid())
            ranges.push_back({range.top(), range.bottom() - range.top() + 1});
    std::sort(ranges.begin(), ranges.end(), [](const RowRun &a, const RowRun &b) { return a.first < b.first; });
    std::vector<RowRun> runs;
    for (const RowRun &range : ranges) {
        if (!runs.empty() && range.first <= runs.back().end())
            runs.back().count = qMax(runs.back().end(), range.end()) - runs.back().first;
        else
            runs.push_back(range);
    }
    return runs;
}

// Beyond this many runs, filling the list anew is cheaper than removing run by run:
// each removal moves every line below it (measured with bench_recipients: 1,000 runs of
// a 100,000-line list take about as long in place as one refill).
constexpr size_t MaxRunsRemovedInPlace = 1000;

// Fills list anew with its lines outside runs (same texts, same records, same order),
// keeps the scroll position and puts the current row where the first removed line was.
void refillWithout(QListWidget *list, const std::vector<RowRun> &runs)
{
    const int scrolled = list->verticalScrollBar()->value();
    std::vector<std::pair<QString, TPerson *>> kept;
    kept.reserve(size_t(list->count()));
    auto run = runs.begin();
    for (int row = 0; row < list->count(); ++row) {
        if (run != runs.end() && row == run->first) {
            row = run->end() - 1;
            ++run;
            continue;
        }
        const QListWidgetItem *item = list->item(row);
        kept.emplace_back(item->text(), personOf(item));
    }
    list->clear();
    for (const auto &[text, person] : kept)
        list->addItem(new RecipientItem(text, person));
    if (list->count() > 0)
        list->setCurrentRow(qMin(runs.front().first, list->count() - 1), QItemSelectionModel::NoUpdate);
    list->doItemsLayout();
    list->verticalScrollBar()->setValue(scrolled);
}

} // namespace

void TfrmMain::connectDatabase()
{
    if (!HdbcDatabase.Connected())
        HdbcDatabase.SetDataSource(datasource());
    HdbcDatabase.Connect();
}

void TfrmMain::showQueryStatus(const QString &text)
{
    m_queryStatus = text;
    StatusBar->showMessage(text);
}

void TfrmMain::cbSqlClick()
{
    // As typed: table names (MariaDB on Linux), quoted names (PostgreSQL) and quoted
    // values are case-sensitive.
    const QString statement = cbSql->currentText();
    HourGlass hourGlass;
    if (CsvDatabase::IsCsvSource(datasource())) {
        runCsvQuery(statement);
        return;
    }

    try {
        connectDatabase();
    } catch (const EODBCError &error) {
        showQueryStatus(error.message());
        MessageBox::showMessage(tr("Could not connect to datasource!"));
        return;
    }

    if (!OpenQuery(qryResult, statement)) {
        btnSend->setEnabled(false);
        // No message box, but the status bar says why.
        showQueryStatus(qryResult.LastError());
        return;
    }
    takeRecipients(qryResult, statement);
    m_resultOrigins = qryResult.ColumnOrigins();
    m_resultReadOnly.clear();
}

void TfrmMain::runCsvQuery(const QString &statement)
{
    std::unique_ptr<CsvDatabase> csv;
    try {
        csv = std::make_unique<CsvDatabase>(datasource());
    } catch (const Exception &error) {
        // A malformed row: no recipients from a file half read.
        showQueryStatus(error.message());
        MessageBox::showMessage(error.message());
        return;
    }
    if (!csv->Open(statement)) {
        btnSend->setEnabled(false);
        showQueryStatus(csv->LastError());
        return;
    }
    takeRecipients(csv->Rows(), statement);
    m_resultReadOnly = tr("The rows come from a CSV file, which is only read, so they are read-only here.");
}

void TfrmMain::takeRecipients(ResultRows &rows, const QString &statement)
{
    if (!m_queryStatus.isEmpty() && StatusBar->currentMessage() == m_queryStatus)
        StatusBar->clearMessage();
    m_queryStatus.clear();

    lbxResult->clear();
    // The database window shows the recipients: never a table of freed records.
    emit recipientTableDropped();
    m_resultTable.reset();
    EmailListe.Clear();

    m_resultColumns = rows.ColumnNames();
    m_haveResult = true;
    btnEdit->setEnabled(true);
    const bool allRead = readRecipients(rows);
    if (allRead) {
        rememberSqlStatement(statement);
        // Changing the list may have moved the current item: keep the statement shown.
        cbSql->setEditText(statement);
    }
    btnSend->setEnabled(true);
}

bool TfrmMain::readRecipients(ResultRows &rows)
{
    struct Line
    {
        QString text;
        TPerson *person;
    };
    std::vector<Line> lines;
    bool allRead = true;
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();

    const RecipientRow row(rows, FSettings.FieldFirstname, FSettings.FieldLastname, FSettings.FieldEmail, FSettings.FieldInfo);

    try {
        while (rows.Fetch()) {
            TPerson *person = EmailListe.Add(QString(), QString(), QString());
            row.Fill(*person);
            lines.push_back({RecipientLine(int(lines.size()) + 1, person->Firstname, person->Lastname, person->Email,
                                           person->Info),
                             person});
            // Keep the windows painted on long results; input waits until the query ends.
            if ((lines.size() & 63) == 0 && sinceRepaint.elapsed() >= 50) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                sinceRepaint.restart();
            }
        }
    } catch (const Exception &error) {
        allRead = false;
        showQueryStatus(error.message());
    }

    // In the order of the result: the statement's own "order by" decides.
    // Every line is one line of text: the view need not measure each of them.
    lbxResult->setUniformItemSizes(true);
    lbxResult->setUpdatesEnabled(false);
    for (const Line &line : lines)
        lbxResult->addItem(new RecipientItem(line.text, line.person));
    lbxResult->setUpdatesEnabled(true);
    showRecipientCount();
    return allRead;
}

int TfrmMain::selectedRecipientIndex() const
{
    const TPerson *person = personOf(lbxResult->currentItem());
    if (!person)
        return 0;
    for (int i = 0; i < EmailListe.Count(); ++i)
        if (EmailListe.Item(i) == person)
            return i;
    return 0;
}

bool TfrmMain::cbSqlKeyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    cbSqlClick();
    // Taken here: the box's own Enter handling would choose a matching history entry
    // and run the statement a second time.
    return true;
}

void TfrmMain::lbxResultKeyUp(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete)
        Delete1Click();
}

void TfrmMain::PopupMenu1Popup()
{
    Delete1->setEnabled(!lbxResult->selectedItems().isEmpty());
}

void TfrmMain::Delete1Click()
{
    const std::vector<RowRun> runs = selectedRuns(lbxResult);
    if (runs.empty())
        return;
    QSet<const TPerson *> records;
    for (const RowRun &run : runs)
        for (int row = run.first; row < run.end(); ++row)
            if (const TPerson *person = personOf(lbxResult->item(row)))
                records.insert(person);

    lbxResult->setUpdatesEnabled(false);
    // Every selected line goes: without a selection left to adjust, each removal costs
    // the same, however many runs there are.
    lbxResult->selectionModel()->clearSelection();
    if (runs.size() <= MaxRunsRemovedInPlace) {
        // From the bottom up, so that the rows of the runs above stay where they are.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            lbxResult->model()->removeRows(run->first, run->count);
    } else {
        refillWithout(lbxResult, runs);
    }
    // The records go after their lines, so that no line ever shows a freed record.
    m_resultTable.reset();
    EmailListe.RemoveAll(records);
    lbxResult->setUpdatesEnabled(true);
    showRecipientCount();
}

QString TfrmMain::recipientCountText(int count)
{
    return count == 1 ? tr("1 recipient") : tr("%L1 recipients").arg(count);
}

void TfrmMain::showRecipientCount()
{
    lblCount->setText(recipientCountText(EmailListe.Count()));
}

void TfrmMain::refreshRecipientLine(const TPerson *person)
{
    for (int row = 0; row < lbxResult->count(); ++row) {
        QListWidgetItem *item = lbxResult->item(row);
        if (personOf(item) != person)
            continue;
        // The line keeps its number.
        const int number = item->text().section(QLatin1Char(':'), 0, 0).toInt();
        item->setText(RecipientLine(number, person->Firstname, person->Lastname, person->Email, person->Info));
        return;
    }
}
