#pragma once

#include "core/settings/Settings.h"

#include <QList>
#include <QPair>
#include <QWidget>

class QPushButton;
class QTableWidget;

// The list of submission servers on the "Delivery" page: per server its host:port, security
// (or the main server's), user name (empty: the main one's), weight, connections (0: the main
// value) and a password for the secret store. An empty list: the main server alone.
class ServerList : public QWidget
{
    Q_OBJECT
public:
    enum Column { ColServer, ColSecurity, ColUsername, ColWeight, ColConnections, ColPassword, ColumnCount };

    explicit ServerList(QWidget *parent = nullptr);

    void setServers(const QList<SubmissionServer> &servers);
    // The rows with a server, in their order.
    QList<SubmissionServer> servers() const;
    // The passwords typed (account's server and user, password), for the secret store; the
    // boxes are left as they are.
    QList<QPair<SubmissionServer, QString>> typedPasswords() const;

    // Appends an empty row and puts the cursor in its server cell.
    void addRow();

    QTableWidget *tblServers;
    QPushButton *btnAddServer;
    QPushButton *btnRemoveServer;

private:
    void setRow(int row, const SubmissionServer &server);
};
