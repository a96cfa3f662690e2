#include "TfrmMain.h"

#include "RecipientLine.h"
#include "mail/TmsMessage.h"
#include "platform/HourGlass.h"
#include "platform/MessageBox.h"
#include "platform/odbc/OpenQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <vector>

namespace {

const QString AccessDriver = QStringLiteral("Microsoft Access-Treiber (*.mdb)");
constexpr int MaxSqlHistory = 8;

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

// Upper case for the ASCII letters a to z only; everything else stays as typed.
QString asciiUpper(QString text)
{
    for (QChar &c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - u'a' + u'A');
    return text;
}

} // namespace

void TfrmMain::connectDatabase()
{
    if (!HdbcDatabase.Connected()) {
        HdbcDatabase.SetDataSource(datasource());
        HdbcDatabase.SetDriver(AccessDriver);
    }
    HdbcDatabase.Connect();
}

void TfrmMain::showQueryStatus(const QString &text)
{
    m_queryStatus = text;
    StatusBar->showMessage(text);
}

void TfrmMain::cbSqlClick()
{
    const QString statement = asciiUpper(cbSql->currentText());
    cbSql->setEditText(statement);
    HourGlass hourGlass;

    try {
        connectDatabase();
    } catch (const EODBCError &error) {
        showQueryStatus(error.message());
        MessageBox::showMessage(QStringLiteral("Could not connect to datasource!"));
        return;
    }

    if (!OpenQuery(qryResult, statement)) {
        btnSend->setEnabled(false);
        // No message box, but the status bar says why.
        showQueryStatus(qryResult.LastError());
        return;
    }
    if (!m_queryStatus.isEmpty() && StatusBar->currentMessage() == m_queryStatus)
        StatusBar->clearMessage();
    m_queryStatus.clear();

    lbxResult->clear();
    msMessage->Recipients().Clear();
    EmailListe.Clear();

    const bool allRead = readRecipients();
    if (allRead) {
        bool known = false;
        for (int i = 0; i < cbSql->count() && !known; ++i)
            known = cbSql->itemText(i).compare(statement, Qt::CaseInsensitive) == 0;
        if (!statement.isEmpty() && !known) {
            if (cbSql->count() == MaxSqlHistory)
                cbSql->removeItem(0);
            insertSqlHistoryEntry(statement);
        }
        // Changing the list may have moved the current item: keep the statement shown.
        cbSql->setEditText(statement);
    }
    btnSend->setEnabled(true);
}

bool TfrmMain::readRecipients()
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

    // The configured names, looked up once per result (without regard to case).
    const int firstnameColumn = qryResult.ColumnIndex(FieldFirstname);
    const int lastnameColumn = qryResult.ColumnIndex(FieldLastname);
    const int emailColumn = qryResult.ColumnIndex(FieldEmail);
    const int infoColumn = qryResult.ColumnIndex(FieldInfo);
    // Every column of the row rides along for the placeholders; the names are one shared list.
    const QStringList columnNames = qryResult.ColumnNames();
    auto column = [this](int index) {
        if (index < 0)
            return QString(); // a column the result does not have gives an empty value
        try {
            return qryResult.ColValue(index);
        } catch (const EODBCError &) {
            return QString(); // so does a read that fails; the row is taken all the same
        }
    };

    try {
        while (qryResult.Fetch()) {
            const QString firstname = column(firstnameColumn);
            const QString lastname = column(lastnameColumn);
            const QString email = column(emailColumn);
            const QString info = column(infoColumn);
            TPerson *person = EmailListe.Add(lastname, firstname, email);
            person->ColumnNames = columnNames;
            person->ColumnValues.reserve(columnNames.size());
            for (int c = 0; c < columnNames.size(); ++c)
                person->ColumnValues << column(c);
            lines.push_back({RecipientLine(int(lines.size()) + 1, firstname, lastname, email, info), person});
            // Keep the windows painted on long results; input waits until the query ends.
            if ((lines.size() & 63) == 0 && sinceRepaint.elapsed() >= 50) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                sinceRepaint.restart();
            }
        }
    } catch (const EODBCError &error) {
        allRead = false;
        showQueryStatus(error.message());
    }

    // Sorting once and appending in order keeps a long result from costing one sorted
    // insertion per row.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return RecipientLineLess(a.text, b.text); });
    // Every line is one line of text: the view need not measure each of them.
    lbxResult->setUniformItemSizes(true);
    lbxResult->setUpdatesEnabled(false);
    for (const Line &line : lines)
        lbxResult->addItem(new RecipientItem(line.text, line.person));
    lbxResult->setUpdatesEnabled(true);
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
    lbxResult->setUpdatesEnabled(false);
    for (int row = lbxResult->count() - 1; row >= 0; --row) {
        QListWidgetItem *item = lbxResult->item(row);
        if (!item->isSelected())
            continue;
        if (TPerson *person = personOf(item))
            EmailListe.Remove(person->ID);
        delete lbxResult->takeItem(row);
    }
    lbxResult->setUpdatesEnabled(true);
}
