/*
 * Edits a list of further mail servers in a table whose cells are live input widgets. Those
 * widgets are the sole store: setServers rebuilds the rows from a list, the two buttons add and
 * remove rows, and servers() reads the widgets back. setRow decides which widget type sits in
 * which column, and both reading methods cast to exactly these types, so a change of type must be
 * made in all of them. Passwords travel apart from the servers, through typedPasswords.
 */
#include "gui/config/ServerList.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The security choices of a row; the first takes the main server's.
const QList<std::optional<SmtpSecurity>> SecurityChoices = {std::nullopt, SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls};

// The range is set before the value because a new QSpinBox ends at 99: a weight of 500 set first
// would be cut to 99. The box has no parent yet; setCellWidget hands it to the table. A non-empty
// special text stands in for the number at the minimum.
QSpinBox *spin(int minimum, int maximum, int value, const QString &special = QString())
{
    auto *box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setValue(value);
    if (!special.isEmpty())
        box->setSpecialValueText(special);
    return box;
}

} // namespace

ServerList::ServerList(QWidget *parent) : QWidget(parent)
{
    tblServers = new QTableWidget(0, ColumnCount, this);
    tblServers->setObjectName(QStringLiteral("tblServers"));
    tblServers->setHorizontalHeaderLabels({tr("Server"), tr("Security"), tr("User name"),
                                           tr("Weight"), tr("Connections"), tr("Password")});
    tblServers->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all sections, which would otherwise overwrite the stretch of this
    // one.
    tblServers->horizontalHeader()->setSectionResizeMode(ColServer, QHeaderView::Stretch);
    // Wide enough for every column of a row without scrolling.
    tblServers->setMinimumWidth(tblServers->fontMetrics().averageCharWidth() * 90);
    tblServers->verticalHeader()->setVisible(false);
    // One line of titles: the header's hint would ask for a square.
    tblServers->horizontalHeader()->setMaximumHeight(tblServers->horizontalHeader()->sizeHint().height());
    tblServers->setToolTip(tr("More submission servers: the messages are spread over them by weight; a server that "
                                          "refuses connections, fails TLS or answers 421 is set aside for a while and the others "
                                          "take its messages. Empty: the mail server of the EMail page alone."));
    btnAddServer = new QPushButton(tr("Add server"), this);
    btnAddServer->setObjectName(QStringLiteral("btnAddServer"));
    // Push buttons in a dialog are auto-default, so Enter typed in a field could press this one.
    btnAddServer->setAutoDefault(false);
    btnRemoveServer = new QPushButton(tr("Remove"), this);
    btnRemoveServer->setObjectName(QStringLiteral("btnRemoveServer"));
    btnRemoveServer->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAddServer);
    buttons->addWidget(btnRemoveServer);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tblServers);
    layout->addLayout(buttons);
    connect(btnAddServer, &QPushButton::clicked, this, &ServerList::addRow);
    connect(btnRemoveServer, &QPushButton::clicked, this, [this] {
        // currentRow is -1 while no cell is current; the click then does nothing.
        if (tblServers->currentRow() >= 0)
            tblServers->removeRow(tblServers->currentRow());
    });
}

// Fills a row that already exists, so callers insert it first. The table takes ownership of each
// widget passed to setCellWidget.
void ServerList::setRow(int row, const SubmissionServer &server)
{
    auto *host = new QLineEdit(server.Server);
    host->setPlaceholderText(QStringLiteral("relay.example.org:587"));
    tblServers->setCellWidget(row, ColServer, host);
    auto *security = new QComboBox;
    // The texts stand in the order of SecurityChoices, since the index alone links the two:
    // "STARTTLS" at index 2 reads back as SmtpSecurity::StartTls. A new choice must go to the same
    // place in both.
    security->addItems({tr("as the main server"), tr("None"), tr("STARTTLS"), tr("TLS")});
    // indexOf gives -1 for a value that isn't in the list; max turns that into 0, the main
    // server's security.
    security->setCurrentIndex(std::max(0, int(SecurityChoices.indexOf(server.Security))));
    tblServers->setCellWidget(row, ColSecurity, security);
    auto *user = new QLineEdit(server.Username);
    user->setPlaceholderText(tr("as the main server"));
    tblServers->setCellWidget(row, ColUsername, user);
    tblServers->setCellWidget(row, ColWeight, spin(1, 1000, server.Weight));
    tblServers->setCellWidget(row, ColConnections, spin(0, DeliveryOptions::MaxConnections, server.Connections, tr("as set")));
    // Starts blank whatever the server, so text found here was entered after the row was made.
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(tr("unchanged"));
    tblServers->setCellWidget(row, ColPassword, password);
}

void ServerList::setServers(const QList<SubmissionServer> &servers)
{
    // Dropping the rows deletes their widgets too, so passwords typed but not yet fetched are gone
    // after this.
    tblServers->setRowCount(0);
    for (const SubmissionServer &server : servers) {
        tblServers->insertRow(tblServers->rowCount());
        setRow(tblServers->rowCount() - 1, server);
    }
}

void ServerList::addRow()
{
    tblServers->insertRow(tblServers->rowCount());
    setRow(tblServers->rowCount() - 1, SubmissionServer());
    tblServers->cellWidget(tblServers->rowCount() - 1, ColServer)->setFocus();
}

QList<SubmissionServer> ServerList::servers() const
{
    QList<SubmissionServer> list;
    for (int row = 0; row < tblServers->rowCount(); ++row) {
        SubmissionServer server;
        server.Server = qobject_cast<QLineEdit *>(tblServers->cellWidget(row, ColServer))->text().trimmed();
        // A row whose server is blank or just spaces gives no entry, whatever its other cells
        // hold.
        if (server.Server.isEmpty())
            continue;
        // For an index outside the list, value() returns an empty optional, which equals the first
        // choice.
        server.Security = SecurityChoices.value(qobject_cast<QComboBox *>(tblServers->cellWidget(row, ColSecurity))->currentIndex());
        server.Username = qobject_cast<QLineEdit *>(tblServers->cellWidget(row, ColUsername))->text().trimmed();
        server.Weight = qobject_cast<QSpinBox *>(tblServers->cellWidget(row, ColWeight))->value();
        server.Connections = qobject_cast<QSpinBox *>(tblServers->cellWidget(row, ColConnections))->value();
        list << server;
    }
    return list;
}

// Pairs table rows with the entries of servers(), which leaves out blank rows, so "at" counts just
// the rows that name a server. With rows A, blank, B, the password in row 2 goes with entry 1,
// which is B. Both methods must skip rows by the same test, or passwords would end up with the
// wrong server.
QList<QPair<SubmissionServer, QString>> ServerList::typedPasswords() const
{
    QList<QPair<SubmissionServer, QString>> typed;
    const QList<SubmissionServer> all = servers();
    int at = 0;
    for (int row = 0; row < tblServers->rowCount(); ++row) {
        if (qobject_cast<QLineEdit *>(tblServers->cellWidget(row, ColServer))->text().trimmed().isEmpty())
            continue;
        const QString password = qobject_cast<QLineEdit *>(tblServers->cellWidget(row, ColPassword))->text();
        // The password isn't trimmed, unlike the server and user name, as spaces may belong to it.
        // An empty box adds no pair, yet "at" still moves on because the row has its entry.
        if (!password.isEmpty())
            typed.append({all.at(at), password});
        ++at;
    }
    return typed;
}
