#pragma once

#include "core/mail/MessageSigner.h"
#include "core/platform/Exceptions.h"

#include <QByteArrayList>
#include <QString>

#include <memory>

struct evp_pkey_st;

// A DKIM signature cannot be made (no key, unreadable or weak key, bad domain or selector).
class EDkimError : public Exception
{
public:
    using Exception::Exception;
};

// Signs messages with DKIM (RFC 6376; Ed25519 as RFC 8463 adds it): relaxed/relaxed, over the
// header fields a receiver judges a mailing by, From signed once more than it occurs so that no
// second From can be added. The cryptography is OpenSSL's.
class DkimSigner : public MessageSigner
{
public:
    // The header fields signed when present, in this order; "from" ends the list once more.
    static const QByteArrayList SignedFields;
    static constexpr int MinRsaBits = 2048;

    // Reads the private key (PEM, RSA of MinRsaBits bits or more, or Ed25519) from keyFile.
    // Throws EDkimError with the reason when the settings or the key cannot sign.
    static std::shared_ptr<DkimSigner> Load(const QString &domain, const QString &selector, const QString &keyFile);
    ~DkimSigner() override;

    QByteArray SignatureLines(QIODevice &wire) const override;

    // The ASCII form of the signing domain (d=) and the selector (s=).
    const QByteArray &Domain() const { return m_domain; }
    const QByteArray &Selector() const { return m_selector; }
    // "selector._domainkey.example.org": where the public key is published.
    QString DnsName() const;
    // The TXT record to publish there: "v=DKIM1; k=rsa; p=..." (k=ed25519 for an Ed25519 key).
    QString DnsRecord() const;
    bool IsEd25519() const;

    // A warning when others than the owner may read keyFile ("" when not): a private key
    // that others can read is no longer private.
    static QString KeyFileExposure(const QString &keyFile);

private:
    struct KeyDeleter
    {
        void operator()(evp_pkey_st *key) const;
    };
    DkimSigner(QByteArray domain, QByteArray selector, std::unique_ptr<evp_pkey_st, KeyDeleter> key);

    QByteArray Sign(const QByteArray &data) const;

    QByteArray m_domain;
    QByteArray m_selector;
    std::unique_ptr<evp_pkey_st, KeyDeleter> m_key;
};
