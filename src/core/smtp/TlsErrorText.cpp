/*
 * Reduces the errors of a TLS handshake to the one that matters most and words it for the user.
 * Classify and Describe both choose that error through deciding, which ranks the groups problemOf
 * assigns, so category and sentence agree for the same list. No state is kept; dates and names
 * come from the certificate attached to the chosen error.
 */
#include "core/smtp/TlsErrorText.h"

#include <QDateTime>
#include <QMultiMap>
#include <QSslCertificate>
#include <QStringList>

namespace TlsErrorText {

namespace {

// Groups Qt's codes by what the message has to say. Untrusted is wider than an unknown issuer:
// revoked, blacklisted and missing certificates land there too. A code not listed becomes Other,
// so it still produces a message.
Problem problemOf(QSslError::SslError error)
{
    switch (error) {
    case QSslError::NoError:
        return Problem::None;
    case QSslError::CertificateExpired:
    case QSslError::InvalidNotAfterField:
        return Problem::Expired;
    case QSslError::CertificateNotYetValid:
    case QSslError::InvalidNotBeforeField:
        return Problem::NotYetValid;
    case QSslError::HostNameMismatch:
        return Problem::HostMismatch;
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::InvalidCaCertificate:
    case QSslError::CertificateSignatureFailed:
    case QSslError::UnableToDecryptCertificateSignature:
    case QSslError::UnableToDecodeIssuerPublicKey:
    case QSslError::SubjectIssuerMismatch:
    case QSslError::AuthorityIssuerSerialNumberMismatch:
    case QSslError::PathLengthExceeded:
    case QSslError::CertificateRevoked:
    case QSslError::CertificateBlacklisted:
    case QSslError::NoPeerCertificate:
        return Problem::Untrusted;
    default:
        return Problem::Other;
    }
}

// Lower numbers win in deciding; None ends up at 5, behind the real problems.
int rank(Problem problem)
{
    switch (problem) {
    case Problem::Untrusted:
        return 0;
    case Problem::Expired:
        return 1;
    case Problem::NotYetValid:
        return 2;
    case Problem::HostMismatch:
        return 3;
    case Problem::Other:
        return 4;
    case Problem::None:
        break;
    }
    return 5;
}

// Returns a pointer into errors, valid only while that list lives, or null when it is empty or
// holds only NoError entries. The strict comparison keeps the first of equals. With
// HostNameMismatch (3) followed by SelfSignedCertificate (0), 0 < 3 replaces the first choice and
// the result is Untrusted.
const QSslError *deciding(const QList<QSslError> &errors)
{
    const QSslError *best = nullptr;
    for (const QSslError &error : errors) {
        if (problemOf(error.error()) == Problem::None)
            continue;
        if (!best || rank(problemOf(error.error())) < rank(problemOf(best->error())))
            best = &error;
    }
    return best;
}

// The host names a certificate was issued for: its DNS and IP alternative names, else its common name.
QString issuedFor(const QSslCertificate &cert)
{
    QStringList names;
    const auto alternatives = cert.subjectAlternativeNames();
    for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it) {
        // The map can hold several values per type, so contains keeps a repeated name out of the
        // message.
        if ((it.key() == QSsl::DnsEntry || it.key() == QSsl::IpAddressEntry) && !names.contains(it.value()))
            names.append(it.value());
    }
    if (names.isEmpty())
        names = cert.subjectInfo(QSslCertificate::CommonName);
    return names.join(QStringLiteral(", "));
}

// Gives an empty string for an invalid date, which Describe takes as the cue for a sentence
// without one. Converting to UTC keeps the text independent of the local time zone.
QString dateText(const QDateTime &when)
{
    return when.isValid() ? when.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm 'UTC'")) : QString();
}

} // namespace

Problem Classify(const QList<QSslError> &errors)
{
    const QSslError *error = deciding(errors);
    return error ? problemOf(error->error()) : Problem::None;
}

QString Describe(const QList<QSslError> &errors, const QString &host)
{
    const QSslError *error = deciding(errors);
    if (!error)
        return QString();
    const QSslCertificate cert = error->certificate();
    switch (problemOf(error->error())) {
    case Problem::Untrusted:
        // The two-argument arg fills both places in one pass, so a percent sequence inside the
        // host is not taken for a placeholder.
        return QStringLiteral("The certificate of the mail server %1 is not trusted (%2)")
            .arg(host, error->errorString());
    case Problem::Expired: {
        const QString until = dateText(cert.expiryDate());
        return until.isEmpty()
            ? QStringLiteral("The certificate of the mail server %1 has expired").arg(host)
            : QStringLiteral("The certificate of the mail server %1 expired on %2").arg(host, until);
    }
    case Problem::NotYetValid: {
        const QString from = dateText(cert.effectiveDate());
        return from.isEmpty()
            ? QStringLiteral("The certificate of the mail server %1 is not yet valid").arg(host)
            : QStringLiteral("The certificate of the mail server %1 is not valid before %2").arg(host, from);
    }
    case Problem::HostMismatch: {
        const QString names = cert.isNull() ? QString() : issuedFor(cert);
        return names.isEmpty()
            ? QStringLiteral("The certificate of the mail server %1 was issued for another host").arg(host)
            : QStringLiteral("The certificate of the mail server %1 was issued for another host (%2)")
                  .arg(host, names);
    }
    case Problem::Other:
    case Problem::None:
        break;
    }
    // Only Other gets here, as deciding never returns an error of group None.
    return QStringLiteral("The certificate of the mail server %1 was refused (%2)")
        .arg(host, error->errorString());
}

QString HandshakeFailed(const QString &host, const QString &reason)
{
    return QStringLiteral("The TLS handshake with the mail server %1 failed (%2)").arg(host, reason);
}

} // namespace TlsErrorText
