#include "gui/app/MainWindow.h"

#include "core/recipients/RecipientRow.h"

#include "core/recipients/RecipientListModel.h"
#include "core/recipients/RecipientTableModel.h"
#include "gui/platform/HourGlass.h"
#include "gui/platform/MessageBox.h"
#include "core/platform/csv/CsvDatabase.h"
#include "core/platform/odbc/OpenQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace {

// The selected rows of list, top to bottom, each once (ranges of the selection may overlap).
std::vector<qsizetype> selectedRows(const QListView *list)
{
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange &range : list->selectionModel()->selection())
        if (range.isValid())
            ranges.emplace_back(range.top(), range.bottom());
    std::sort(ranges.begin(), ranges.end());
    std::vector<qsizetype> rows;
    for (const auto &[top, bottom] : ranges)
        for (qsizetype row = rows.empty() ? top : std::max<qsizetype>(top, rows.back() + 1); row <= bottom; ++row)
            rows.push_back(row);
    return rows;
}

} // namespace

void MainWindow::connectDatabase()
{
    if (!HdbcDatabase.Connected())
        HdbcDatabase.SetDataSource(datasource());
    HdbcDatabase.Connect();
}

void MainWindow::showQueryStatus(const QString &text)
{
    m_queryStatus = text;
    StatusBar->showMessage(text);
}

void MainWindow::cbSqlClick()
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

void MainWindow::runCsvQuery(const QString &statement)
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

void MainWindow::takeRecipients(ResultRows &rows, const QString &statement)
{
    if (!m_queryStatus.isEmpty() && StatusBar->currentMessage() == m_queryStatus)
        StatusBar->clearMessage();
    m_queryStatus.clear();

    // The database window shows the recipients: never a table of records gone.
    emit recipientTableDropped();
    m_resultTable.reset();
    m_resultLines->Clear();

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

bool MainWindow::readRecipients(ResultRows &rows)
{
    bool allRead = true;
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();

    const RecipientRow row(rows, m_settings.FieldFirstname, m_settings.FieldLastname, m_settings.FieldEmail, m_settings.FieldInfo);
    // Straight into the list that the lines are made from, in the order of the result: the
    // statement's own "order by" decides.
    RecipientStore &list = EmailListe.Rows();
    try {
        while (rows.Fetch()) {
            row.AppendTo(list, qint32(list.size()));
            // Keep the windows painted on long results, the rows read so far shown; input waits
            // until the query ends.
            if ((list.size() & 63) == 0 && sinceRepaint.elapsed() >= 50) {
                m_resultLines->ShowNewRows();
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                sinceRepaint.restart();
            }
        }
    } catch (const Exception &error) {
        allRead = false;
        showQueryStatus(error.message());
    }
    m_resultLines->ShowNewRows();
    showRecipientCount();
    return allRead;
}

int MainWindow::selectedRecipientIndex() const
{
    const QModelIndex current = lbxResult->currentIndex();
    return current.isValid() ? current.row() : 0;
}

bool MainWindow::cbSqlKeyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    cbSqlClick();
    // Taken here: the box's own Enter handling would choose a matching history entry
    // and run the statement a second time.
    return true;
}

void MainWindow::lbxResultKeyUp(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete)
        DeleteClick();
}

void MainWindow::PopupMenuShown()
{
    actDelete->setEnabled(lbxResult->selectionModel()->hasSelection());
}

void MainWindow::DeleteClick()
{
    const std::vector<qsizetype> rows = selectedRows(lbxResult);
    if (rows.empty())
        return;
    const int scrolled = lbxResult->verticalScrollBar()->value();
    lbxResult->setUpdatesEnabled(false);
    // Every selected line goes: without a selection left to adjust, each removal costs the
    // same, however many runs there are.
    lbxResult->selectionModel()->clearSelection();
    // The database window's table goes before its records do.
    m_resultTable.reset();
    m_resultLines->RemoveRows(rows);
    // Where the first removed line was, the view where it stood.
    if (EmailListe.Count() > 0 && !lbxResult->currentIndex().isValid())
        lbxResult->selectionModel()->setCurrentIndex(
            m_resultLines->index(int(std::min<qsizetype>(rows.front(), EmailListe.Count() - 1))), QItemSelectionModel::NoUpdate);
    lbxResult->verticalScrollBar()->setValue(scrolled);
    lbxResult->setUpdatesEnabled(true);
    showRecipientCount();
}

QString MainWindow::recipientCountText(int count)
{
    return count == 1 ? tr("1 recipient") : tr("%L1 recipients").arg(count);
}

void MainWindow::showRecipientCount()
{
    lblCount->setText(recipientCountText(EmailListe.Count()));
}

void MainWindow::refreshRecipientLine(int row)
{
    m_resultLines->RowChanged(row);
}
