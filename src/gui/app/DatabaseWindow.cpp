/*
 * Shows a query result in a table through a sorting and filtering proxy. The constructor builds
 * the widgets and ties the view to the proxy for good; SetResult then only swaps the proxy's
 * source model and resets what belonged to the previous result. The result's origin decides
 * whether cells can be edited, and failed writes come back as a signal that opens a message box.
 */
#include "gui/app/DatabaseWindow.h"

#include "core/recipients/RecipientTableModel.h"
#include "gui/platform/MessageBox.h"

#include <QHeaderView>
#include <QVBoxLayout>

DatabaseWindow::DatabaseWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmdbedit"));
    setWindowTitle(tr("View/Edit Database"));
    resize(640, 360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    paFrame = new QFrame(this);
    paFrame->setObjectName(QStringLiteral("Panel1"));
    paFrame->setFrameShape(QFrame::NoFrame);
    paFrame->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(paFrame);

    auto *panel = new QVBoxLayout(paFrame);
    panel->setContentsMargins(0, 0, 0, 0);
    edFilter = new QLineEdit(paFrame);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setPlaceholderText(tr("Filter"));
    edFilter->setClearButtonEnabled(true);
    edFilter->setToolTip(tr("Shows only the rows with this text in any column"));
    grdResult = new QTableView(paFrame);
    grdResult->setObjectName(QStringLiteral("grdResult"));
    grdResult->setAccessibleName(tr("Result"));
    grdResult->setSortingEnabled(true);
    grdResult->horizontalHeader()->setSectionsMovable(true);
    grdResult->setAlternatingRowColors(true);
    lblReadOnly = new QLabel(paFrame);
    lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
    lblReadOnly->setWordWrap(true);
    panel->addWidget(edFilter);
    panel->addWidget(grdResult, 1);
    panel->addWidget(lblReadOnly);

    m_filtered.setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_filtered.setSortCaseSensitivity(Qt::CaseInsensitive);
    // Column -1 makes the proxy search all columns instead of one.
    m_filtered.setFilterKeyColumn(-1);
    grdResult->setModel(&m_filtered);
    // The typed text is matched literally, so a dot finds a dot and not any character.
    connect(edFilter, &QLineEdit::textChanged, &m_filtered, &QSortFilterProxyModel::setFilterFixedString);
}

void DatabaseWindow::SetResult(RecipientTableModel *result)
{
    // Drops the handler of the previous result; otherwise setting the same model twice would show
    // two boxes for one failure. The new connection is queued, so its box opens from the event
    // loop and not in the middle of the model's write.
    disconnect(m_failures);
    m_result = result;
    m_filtered.setSourceModel(result);
    // The proxy keeps its sort column when the source changes; -1 returns to the order of the
    // result itself. Clearing the filter below likewise brings all rows back.
    grdResult->sortByColumn(-1, Qt::AscendingOrder);
    edFilter->clear();
    if (!result) {
        lblReadOnly->setText(tr("No query has run yet."));
        lblReadOnly->show();
        return;
    }
    // The cell shows its old value again; the box says why.
    m_failures = connect(
        result, &RecipientTableModel::writeFailed, this,
        [](const QString &reason) { MessageBox::showMessage(tr("The change was not written:\n%1").arg(reason)); },
        Qt::QueuedConnection);
    // An empty reason means that the result can be edited. Otherwise the label shows the reason
    // and the view gets no edit triggers.
    const QString reason = result->Origin().ReadOnlyReason();
    lblReadOnly->setText(reason);
    lblReadOnly->setVisible(!reason.isEmpty());
    grdResult->setEditTriggers(reason.isEmpty() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                                      | QAbstractItemView::AnyKeyPressed
                                                : QAbstractItemView::NoEditTriggers);
    grdResult->resizeColumnsToContents();
}
