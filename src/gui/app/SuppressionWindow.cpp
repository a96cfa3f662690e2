/*
 * Shows the suppression list kept in the file at m_path and changes it by hand or from CSV. Each
 * handler opens its own SuppressionList on that path, makes its change and calls reload(), which
 * fills the table from the list again, so the table is only a view and holds no unsaved state.
 * Import and export get their file from askFile() and report a file they cannot open or write by
 * throwing, out through the guarded() wrapper that the constructor puts around each handler.
 */
#include "gui/app/SuppressionWindow.h"

#include "core/audience/SuppressionCsv.h"
#include "core/audience/SuppressionList.h"
#include "core/mail/MailboxSyntax.h"
#include "gui/platform/Application.h"
#include "core/platform/Exceptions.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/ObjectName.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

SuppressionWindow::SuppressionWindow(const QString &path, QWidget *parent) : QDialog(parent), m_path(path)
{
    setObjectName(QStringLiteral("SuppressionWindow"));
    setWindowTitle(tr("Suppression list"));
    edSearch = named(new QLineEdit(this), "edSearch");
    edSearch->setPlaceholderText(tr("Search addresses"));
    edSearch->setClearButtonEnabled(true);
    tvSuppression = named(new QTableWidget(0, 4, this), "tvSuppression");
    tvSuppression->setHorizontalHeaderLabels({tr("Address"), tr("Reason"), tr("Since"),
                                              tr("From")});
    tvSuppression->setAccessibleName(tr("Suppressed addresses"));
    tvSuppression->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvSuppression->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSuppression->horizontalHeader()->setStretchLastSection(true);
    tvSuppression->verticalHeader()->hide();
    lblCount = named(new QLabel(this), "lblCount");
    edNewAddress = named(new QLineEdit(this), "edNewAddress");
    edNewAddress->setPlaceholderText(tr("Address to add"));
    btnAdd = named(new QPushButton(tr("&Add"), this), "btnAdd");
    btnRemove = named(new QPushButton(tr("&Remove"), this), "btnRemove");
    btnImport = named(new QPushButton(tr("&Import CSV ..."), this), "btnImport");
    btnExport = named(new QPushButton(tr("&Export CSV ..."), this), "btnExport");
    btnClose = named(new QPushButton(tr("Close"), this), "btnClose");

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(edSearch);
    layout->addWidget(tvSuppression, 1);
    layout->addWidget(lblCount);
    auto *adding = new QHBoxLayout;
    adding->addWidget(edNewAddress, 1);
    adding->addWidget(btnAdd);
    adding->addWidget(btnRemove);
    layout->addLayout(adding);
    auto *files = new QHBoxLayout;
    files->addWidget(btnImport);
    files->addWidget(btnExport);
    files->addStretch(1);
    files->addWidget(btnClose);
    layout->addLayout(files);
    resize(720, 480);

    connect(edSearch, &QLineEdit::textChanged, this, guarded([this] { reload(); }));
    connect(btnAdd, &QPushButton::clicked, this, guarded([this] { addClick(); }));
    connect(edNewAddress, &QLineEdit::returnPressed, this, guarded([this] { addClick(); }));
    connect(btnRemove, &QPushButton::clicked, this, guarded([this] { removeClick(); }));
    connect(btnImport, &QPushButton::clicked, this, guarded([this] { importClick(); }));
    connect(btnExport, &QPushButton::clicked, this, guarded([this] { exportClick(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    reload();
}

void SuppressionWindow::reload()
{
    const QList<SuppressionEntry> entries = SuppressionList(m_path).Entries(edSearch->text());
    // Shrinking the count drops surplus rows together with their items; in the rows that stay,
    // setItem() below deletes the old item and takes ownership of the new one.
    tvSuppression->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const SuppressionEntry &e = entries.at(row);
        // A source without a mailing number shows its message text alone. With mailing 12 and an
        // empty message the result is "mailing 12 ", whose trailing space trimmed() removes below.
        const QString source = e.SourceMailing > 0 ? tr("mailing %1 %2").arg(e.SourceMailing).arg(e.SourceMessage)
                                                   : e.SourceMessage;
        const QStringList cells{e.Address, suppressionReasonLabel(e), QLocale().toString(e.Time.toLocalTime(), QLocale::ShortFormat),
                                source.trimmed()};
        for (int column = 0; column < cells.size(); ++column)
            tvSuppression->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    tvSuppression->resizeColumnsToContents();
    // The count is that of the rows shown, so during a search it tells the matches, not the size
    // of the list.
    lblCount->setText(edSearch->text().isEmpty() ? tr("%L1 addresses").arg(entries.size())
                                                 : tr("%L1 addresses match").arg(entries.size()));
}

void SuppressionWindow::addClick()
{
    const QString address = edNewAddress->text().trimmed();
    // A rejected text stays in the box, so that it can be corrected instead of typed again.
    if (!MailboxSyntax::isMailbox(address)) {
        MessageBox::showWarning(tr("Not an address: %1").arg(address));
        return;
    }
    SuppressionEntry entry;
    entry.Address = address;
    entry.Reason = SuppressionReason::AddedByHand;
    entry.Time = QDateTime::currentDateTime();
    // Add() returns false for an address already listed; that is only reported, and the box is
    // cleared either way. The reload keeps the search in force, so a new address that does not
    // match it is not visible.
    if (!SuppressionList(m_path).Add(entry))
        MessageBox::showMessage(tr("%1 is in the list already.").arg(address));
    edNewAddress->clear();
    reload();
}

void SuppressionWindow::removeClick()
{
    // The addresses are copied out of the table as text before anything is removed, because
    // reload() replaces the rows they come from. Column 0 must therefore keep holding the plain
    // address.
    QStringList addresses;
    for (const QModelIndex &index : tvSuppression->selectionModel()->selectedRows())
        addresses << tvSuppression->item(index.row(), 0)->text();
    if (addresses.isEmpty())
        return;
    const QString question = addresses.size() == 1
                                 ? tr("Send mail to %1 again?").arg(addresses.first())
                                 : tr("Send mail to these %L1 addresses again?").arg(addresses.size());
    // Removing means that mail goes out to these addresses again, so any answer but Yes leaves the
    // list as it is.
    if (MessageBox::confirm(question) != MessageBox::Answer::Yes)
        return;
    SuppressionList list(m_path);
    for (const QString &address : addresses)
        list.Remove(address);
    reload();
}

QString SuppressionWindow::askFile(bool forExport)
{
    // A set AskFile replaces the file dialogs entirely. Both callers take an empty path, which a
    // cancelled dialog also returns, as the wish to do nothing.
    if (AskFile)
        return AskFile(forExport);
    const QString filter = tr("CSV files (*.csv);;All files (*)");
    return forExport ? QFileDialog::getSaveFileName(this, tr("Export the suppression list"),
                                                    tr("suppression list.csv"), filter)
                     : QFileDialog::getOpenFileName(this, tr("Import addresses"), QString(), filter);
}

void SuppressionWindow::importClick()
{
    const QString path = askFile(false);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
    // The whole file is read and parsed before the first Add(), so a file that cannot be opened
    // changes nothing. Lines with problems do not stop the import; the remaining entries are still
    // added.
    const SuppressionCsv::ReadResult read = SuppressionCsv::Read(file.readAll());
    SuppressionList list(m_path);
    int added = 0;
    // Add() tells new entries from known ones: 10 entries of which 3 are refused give "7 addresses
    // added, 3 in the list already."
    for (const SuppressionEntry &entry : read.Entries)
        added += list.Add(entry) ? 1 : 0;
    reload();
    QString text = tr("%L1 addresses added, %L2 in the list already.").arg(added).arg(read.Entries.size() - added);
    // The number covers all problems but only the first ten are listed, which keeps the message
    // box small: 25 bad lines show "25" and ten of them.
    if (!read.Problems.isEmpty())
        text += tr("\n%L1 lines left out:\n").arg(read.Problems.size()) + read.Problems.mid(0, 10).join(QLatin1Char('\n'));
    MessageBox::showMessage(text);
}

void SuppressionWindow::exportClick()
{
    const QString path = askFile(true);
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file that replaces the target only in commit(), so a failure
    // at an earlier step leaves an existing export untouched.
    QSaveFile file(path);
    // The order matters: access is narrowed to the owner before the first address is written.
    // Entries() gets no search text here, so the export holds the whole list even while the table
    // shows only matches.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(SuppressionCsv::Write(SuppressionList(m_path).Entries())) < 0 || !file.commit())
        throw EFCreateError(path);
}
