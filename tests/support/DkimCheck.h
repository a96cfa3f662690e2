#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// Keys made with the openssl tool, and dkimpy (tests/support/dkim_check.py) as the verifier,
// handed the public keys through its DNS hook.
class DkimCheck
{
public:
    enum class Key { Rsa2048, Rsa1024, Ed25519 };

    DkimCheck();

    // A new private key file (PEM, mode 0600) in the check's folder; empty when openssl failed.
    QString makeKey(Key kind, const QString &name);
    // Publishes record (a "v=DKIM1; ..." TXT value) under dnsName for later verifications.
    void publish(const QString &dnsName, const QString &record) { m_records.insert(dnsName, record); }

    struct Verdict
    {
        bool ok = false;
        // dkimpy's words when it refused the signature.
        QString reason;
    };
    // Each message verified with dkimpy. A message in wire form (dot-stuffed, as it goes into
    // DATA) is un-stuffed first; otherwise it is taken as the receiver keeps it.
    QList<Verdict> verify(const QList<QByteArray> &messages, bool wireForm);
    // The folder of the keys, for files a test adds.
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QMap<QString, QString> m_records;
    int m_batch = 0;
};
