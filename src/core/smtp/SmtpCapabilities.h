#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The service extensions a server announces in its reply to EHLO: each line after the first
// is a keyword with optional parameters ("250-AUTH PLAIN LOGIN", "250 STARTTLS").
class SmtpCapabilities
{
public:
    // Reads the lines of one EHLO reply (codes and "-"/" " separators included); the first line
    // names the server and is kept as Greeting. Malformed lines are skipped.
    static SmtpCapabilities Parse(const QStringList &replyLines);

    // True when the keyword was announced (case ignored).
    bool Has(const QString &keyword) const;
    // The parameters announced with the keyword, in upper case; empty when it has none or is absent.
    QStringList Parameters(const QString &keyword) const;
    // True when "AUTH" lists the mechanism (also the old "AUTH=" form some servers send).
    bool OffersAuth(const QString &mechanism) const;
    // The text after the code on the reply's first line (the server's name and greeting).
    const QString &Greeting() const { return m_greeting; }
    // The announced keywords, in upper case, in the server's order.
    const QStringList &Keywords() const { return m_keywords; }

private:
    QString m_greeting;
    QStringList m_keywords;
    QMap<QString, QStringList> m_parameters;
};
