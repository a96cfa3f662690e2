/*
 * Makes private keys with the openssl tool and has a Python script verify signed messages against
 * published records. Keys and batches share one temporary folder; records collect in memory and
 * are written out anew for each verification, so they must be published before it.
 */
#include "DkimCheck.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

DkimCheck::DkimCheck() = default;

// "-algorithm" stands last in the common arguments so that each branch can append its value;
// openssl wants "-pkeyopt" after it. A tool that cannot start, overruns 60 seconds or exits with
// an error gives an empty name.
QString DkimCheck::makeKey(Key kind, const QString &name)
{
    const QString file = QDir(m_dir.path()).filePath(name);
    QStringList args{QStringLiteral("genpkey"), QStringLiteral("-out"), file, QStringLiteral("-algorithm")};
    if (kind == Key::Ed25519)
        args << QStringLiteral("ed25519");
    else
        args << QStringLiteral("RSA") << QStringLiteral("-pkeyopt")
             << (kind == Key::Rsa2048 ? QStringLiteral("rsa_keygen_bits:2048") : QStringLiteral("rsa_keygen_bits:1024"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        qWarning() << "openssl genpkey failed:" << openssl.readAllStandardError();
        return QString();
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file;
}

QList<DkimCheck::Verdict> DkimCheck::verify(const QList<QByteArray> &messages, bool wireForm)
{
    // A new number per call keeps the files of earlier batches apart.
    const QString folder = QDir(m_dir.path()).filePath(QStringLiteral("batch%1").arg(++m_batch));
    QDir().mkpath(folder);
    QJsonObject records;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        records.insert(it.key(), it.value());
    const QString recordsFile = QDir(folder).filePath(QStringLiteral("records.json"));
    QFile out(recordsFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(records).toJson()) < 0)
        return {};
    // Closing flushes the buffered records before the script reads them; the message files are
    // closed at the end of each loop pass.
    out.close();

    QStringList args{TestSupport::sourceDir() + QStringLiteral("/tests/support/dkim_check.py"), recordsFile};
    for (int i = 0; i < messages.size(); ++i) {
        const QString name = QDir(folder).filePath(QStringLiteral("%1.%2").arg(i).arg(wireForm ? QStringLiteral("wire") : QStringLiteral("eml")));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(messages.at(i)) != messages.at(i).size())
            return {};
        args << name;
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    if (!python.waitForFinished(120000)) {
        python.kill();
        python.waitForFinished();
        return {};
    }
    const QByteArray error = python.readAllStandardError();
    if (!error.isEmpty())
        qWarning() << error;
    QList<Verdict> verdicts;
    // Verdicts follow the order of the script's output, and "fail xyz" gives the reason "xyz".
    // Other lines are ignored, so callers should compare the count with the number of messages.
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        if (line.startsWith("ok "))
            verdicts.append({true, QString()});
        else if (line.startsWith("fail "))
            verdicts.append({false, QString::fromUtf8(line.mid(5))});
    }
    return verdicts;
}
