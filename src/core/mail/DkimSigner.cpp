/*
 * Loads a private key, describes the DNS record that publishes its public half, and produces the
 * DKIM-Signature header for a finished message. Load checks domain, selector and key before a
 * signer exists, so the other methods rely on them. SignatureLines reads the message once from the
 * start, header first and then body, hashes the body in relaxed form, and has Sign sign the chosen
 * header fields together with the new header itself. Failures in loading and signing are raised as
 * EDkimError.
 */
#include "core/mail/DkimSigner.h"

#include "core/mail/DkimCanonical.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QUrl>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>

namespace {

// Header and signature lines are folded before this many characters.
constexpr int FoldAt = 76;

// Takes the oldest queued error and empties the queue, so that a later failure does not report a
// leftover from this one.
QString openSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown error");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

// A header field as it stands in the message: its first line and its continuation lines.
struct Field
{
    QByteArray name;
    QByteArray text;
};

// LF goes before CR, so "\r\n", "\n" and a lone "\r" at the end are all removed, once each.
QByteArray withoutLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// A mail line as the server hands it on: one leading dot of the SMTP transparency removed.
QByteArray unstuffed(QByteArray line)
{
    if (line.startsWith('.'))
        line.remove(0, 1);
    return line;
}

// The tags joined into lines no longer than FoldAt where the tags allow, each further line
// begun with a tab (folding white space, which the relaxed form makes one space). A list of
// field names too long for one line is folded after its colons.
QByteArray folded(const QByteArray &start, const QByteArrayList &tags)
{
    QByteArray out = start;
    qsizetype lineLength = out.size();
    const auto place = [&out, &lineLength](const QByteArray &piece, bool spaced) {
        // Lengths count the joining space. "DKIM-Signature:" with "v=1;" makes 20, "a=rsa-sha256;"
        // 34, "c=relaxed/relaxed;" 53, "d=example.com;" 68 and "s=mail;" exactly 76, which still
        // fits; the next tag starts a new line, where the tab stands in for the space.
        if (lineLength + (spaced ? 1 : 0) + piece.size() > FoldAt) {
            out += "\r\n\t";
            lineLength = 1;
        } else if (spaced) {
            out += ' ';
            ++lineLength;
        }
        out += piece;
        lineLength += piece.size();
    };
    for (const QByteArray &tag : tags) {
        // A tag that fits on a line of its own after the tab stays whole. With all nine signed
        // names and the second from, the h= tag has 104 characters and is split.
        if (tag.size() + 1 <= FoldAt || !tag.contains(':')) {
            place(tag, true);
            continue;
        }
        const QByteArrayList names = tag.split(':');
        // Each name keeps its colon, so a fold falls after one. Only the first piece is spaced
        // from the tag before it.
        for (qsizetype i = 0; i < names.size(); ++i)
            place(i + 1 < names.size() ? names.at(i) + ':' : names.at(i), i == 0);
    }
    return out;
}

// Accepts several labels joined by dots; hyphens and underscores may stand only inside a label.
bool isSelector(const QByteArray &selector)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9_-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9_-]*[A-Za-z0-9])?)*$"));
    return pattern.match(QString::fromLatin1(selector)).hasMatch();
}

// Needs at least two labels, so a bare host name fails, as does the empty result toAce gives for a
// name it cannot convert.
bool isAsciiDomain(const QByteArray &domain)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z0-9-]{2,63}$"));
    return domain.size() <= 253 && pattern.match(QString::fromLatin1(domain)).hasMatch();
}

} // namespace

// The names are in lower case because SignatureLines compares them with lowered field names. Their
// order here is the order of both the signed data and the h= tag, which must agree.
const QByteArrayList DkimSigner::SignedFields = {"from", "to", "subject", "date", "message-id", "mime-version",
                                                 "content-type", "list-unsubscribe", "list-unsubscribe-post"};

void DkimSigner::KeyDeleter::operator()(evp_pkey_st *key) const { EVP_PKEY_free(key); }

DkimSigner::DkimSigner(QByteArray domain, QByteArray selector, std::unique_ptr<evp_pkey_st, KeyDeleter> key)
    : m_domain(std::move(domain)), m_selector(std::move(selector)), m_key(std::move(key))
{
}

DkimSigner::~DkimSigner() = default;

std::shared_ptr<DkimSigner> DkimSigner::Load(const QString &domain, const QString &selector, const QString &keyFile)
{
    if (domain.trimmed().isEmpty() || selector.trimmed().isEmpty() || keyFile.trimmed().isEmpty())
        throw EDkimError(QStringLiteral("DKIM signing needs a domain, a selector and a key file"));
    // d= carries the domain's ASCII form; a name of other letters goes as its A-labels.
    const QByteArray ascii = QUrl::toAce(domain.trimmed());
    if (!isAsciiDomain(ascii))
        throw EDkimError(QStringLiteral("The DKIM domain \"%1\" is not a domain name").arg(domain));
    const QByteArray sel = selector.trimmed().toLatin1();
    // toLatin1 replaces characters it cannot hold, so the round trip exposes them before the
    // pattern is tried.
    if (selector.trimmed() != QString::fromLatin1(sel) || !isSelector(sel))
        throw EDkimError(QStringLiteral("The DKIM selector \"%1\" is not a DNS label").arg(selector));

    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EDkimError(QStringLiteral("The DKIM key file %1 cannot be read: %2").arg(keyFile, file.errorString()));
    const QByteArray pem = file.readAll();
    // The BIO reads straight from pem without copying, so pem must live until the key is parsed.
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    if (!bio)
        throw EDkimError(QStringLiteral("The DKIM key file %1 cannot be read: %2").arg(keyFile, openSslError()));
    std::unique_ptr<evp_pkey_st, KeyDeleter> key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!key)
        throw EDkimError(QStringLiteral("The DKIM key file %1 holds no private key in PEM form (%2)").arg(keyFile, openSslError()));
    const int type = EVP_PKEY_get_base_id(key.get());
    if (type == EVP_PKEY_RSA) {
        const int bits = EVP_PKEY_get_bits(key.get());
        if (bits < MinRsaBits)
            throw EDkimError(QStringLiteral("The DKIM key in %1 has %2 bits; an RSA key needs at least %3")
                                 .arg(keyFile)
                                 .arg(bits)
                                 .arg(MinRsaBits));
    } else if (type != EVP_PKEY_ED25519) {
        throw EDkimError(QStringLiteral("The DKIM key in %1 is neither RSA nor Ed25519").arg(keyFile));
    }
    // The domain is stored in lower case; the selector keeps its case.
    return std::shared_ptr<DkimSigner>(new DkimSigner(ascii.toLower(), sel, std::move(key)));
}

bool DkimSigner::IsEd25519() const { return EVP_PKEY_get_base_id(m_key.get()) == EVP_PKEY_ED25519; }

// For selector "mail" and domain "example.com" this is "mail._domainkey.example.com".
QString DkimSigner::DnsName() const
{
    return QString::fromLatin1(m_selector + "._domainkey." + m_domain);
}

QString DkimSigner::DnsRecord() const
{
    QByteArray publicKey;
    if (IsEd25519()) {
        // RFC 8463: the bare 32 bytes of the public key.
        size_t size = 0;
        // The first call, without a buffer, only reports the size.
        if (EVP_PKEY_get_raw_public_key(m_key.get(), nullptr, &size) == 1) {
            publicKey.resize(qsizetype(size));
            if (EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(publicKey.data()), &size) != 1)
                publicKey.clear();
        }
    } else {
        // The SubjectPublicKeyInfo in DER.
        unsigned char *der = nullptr;
        // With a null pointer passed in, OpenSSL allocates the buffer itself; it is freed below
        // once the bytes are copied.
        const int size = i2d_PUBKEY(m_key.get(), &der);
        if (size > 0)
            publicKey = QByteArray(reinterpret_cast<const char *>(der), size);
        OPENSSL_free(der);
    }
    return QStringLiteral("v=DKIM1; k=%1; p=%2")
        .arg(IsEd25519() ? QStringLiteral("ed25519") : QStringLiteral("rsa"), QString::fromLatin1(publicKey.toBase64()));
}

// Returns a warning text, or an empty string when there is nothing to report or the file cannot be
// examined. Group read access counts too: mode 0640 is reported as "0640", while 0600 passes.
QString DkimSigner::KeyFileExposure(const QString &keyFile)
{
    struct stat status {};
    if (keyFile.isEmpty() || ::stat(QFile::encodeName(keyFile).constData(), &status) != 0)
        return QString();
    if ((status.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return QString();
    return QStringLiteral("The DKIM key file %1 can be read by other users (mode %2); make it readable by its owner only (chmod 600)")
        .arg(keyFile)
        .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

QByteArray DkimSigner::Sign(const QByteArray &data) const
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    if (!context)
        throw EDkimError(QStringLiteral("No DKIM signature: %1").arg(openSslError()));
    const auto freeContext = [context] { EVP_MD_CTX_free(context); };
    QByteArray input = data;
    const EVP_MD *digest = EVP_sha256();
    if (IsEd25519()) {
        // RFC 8463: Ed25519 (PureEdDSA) signs the SHA-256 hash of the header data.
        input = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
        // Ed25519 takes no separate digest in OpenSSL; initialising with one would fail.
        digest = nullptr;
    }
    size_t size = 0;
    QByteArray signature;
    // The call without an output buffer yields the largest possible signature size, which the
    // buffer is then made to hold.
    bool done = EVP_DigestSignInit(context, nullptr, digest, nullptr, m_key.get()) == 1
        && EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size())) == 1;
    if (done) {
        signature.resize(qsizetype(size));
        done = EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size,
                              reinterpret_cast<const unsigned char *>(input.constData()), size_t(input.size()))
            == 1;
        // The second call sets size to the length really written.
        signature.resize(qsizetype(size));
    }
    // Fetched before the context is freed and before anything else can change the error queue.
    const QString reason = done ? QString() : openSslError();
    freeContext();
    if (!done)
        throw EDkimError(QStringLiteral("No DKIM signature: %1").arg(reason));
    return signature;
}

// The device must be seekable and hold the message as sent, with its leading dots doubled. It is
// left at its end.
QByteArray DkimSigner::SignatureLines(QIODevice &wire) const
{
    if (!wire.seek(0))
        throw EDkimError(QStringLiteral("No DKIM signature: the message cannot be read back"));

    // The header block, field by field.
    QList<Field> fields;
    while (!wire.atEnd()) {
        const QByteArray line = withoutLineEnd(wire.readLine());
        // The empty line ends the header and is consumed here, so the body loop below starts right
        // at the first body line.
        if (line.isEmpty())
            break;
        if ((line.startsWith(' ') || line.startsWith('\t')) && !fields.isEmpty()) {
            // The fold is kept as it was; relaxedHeader drops the CR LF later and reduces the
            // blanks.
            fields.last().text += "\r\n" + line;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        fields.append({(colon < 0 ? line : line.left(colon)).trimmed().toLower(), line});
    }

    // The body's hash, line by line: a large message is never held whole.
    QCryptographicHash bodyHash(QCryptographicHash::Sha256);
    DkimCanonical::RelaxedBody body;
    QByteArray chunk;
    while (!wire.atEnd()) {
        body.addLine(unstuffed(withoutLineEnd(wire.readLine())), chunk);
        // Hashing in pieces gives the same result as hashing at once and keeps the buffer near 64
        // KiB plus one line.
        if (chunk.size() >= 64 * 1024) {
            bodyHash.addData(chunk);
            chunk.clear();
        }
    }
    // Adds what remains below the limit. Empty lines still held back by body are never added, so a
    // body of empty lines hashes like an empty one.
    bodyHash.addData(chunk);

    // The fields signed: each one present (the last instance of its name, as a verifier picks
    // them), then From once more.
    QByteArray signedData;
    QByteArrayList names;
    for (const QByteArray &name : SignedFields) {
        // Searching from the end finds the last instance. A name the message lacks enters neither
        // signedData nor names, which keeps the two in step.
        for (qsizetype i = fields.size() - 1; i >= 0; --i) {
            if (fields.at(i).name == name) {
                signedData += DkimCanonical::relaxedHeader(fields.at(i).text);
                names << name;
                break;
            }
        }
    }
    // This adds a name but no data. In a message with one From, the verifier finds no second one
    // and counts it as empty; a From added later would fill that place and break the signature.
    names << QByteArray("from");

    // The b= tag has to stay last, because the signature is appended directly after it.
    const QByteArrayList tags = {
        "v=1;",
        IsEd25519() ? QByteArray("a=ed25519-sha256;") : QByteArray("a=rsa-sha256;"),
        "c=relaxed/relaxed;",
        "d=" + m_domain + ';',
        "s=" + m_selector + ';',
        "h=" + names.join(':') + ';',
        "bh=" + bodyHash.result().toBase64() + ';',
        "b=",
    };
    const QByteArray header = folded("DKIM-Signature:", tags);
    // The signature header takes part with an empty b= and without its line end.
    QByteArray ownField = DkimCanonical::relaxedHeader(header);
    ownField.chop(2);
    const QByteArray signature = Sign(signedData + ownField).toBase64();

    QByteArray lines = header;
    // Length of the last line so far; without a line break lastIndexOf gives -1 and the whole
    // header counts.
    qsizetype lineLength = header.size() - header.lastIndexOf('\n') - 1;
    // Folds inside the signature are harmless, as a verifier removes the whole b= value before
    // computing. If the last line holds a tab, the 48 characters of bh=, a space and "b=", it is
    // 52 long: 24 characters fit, and the other 64 of an 88-character Ed25519 signature go on the
    // next line.
    for (qsizetype at = 0; at < signature.size();) {
        if (lineLength >= FoldAt) {
            lines += "\r\n\t";
            lineLength = 1;
        }
        const qsizetype take = qMin<qsizetype>(FoldAt - lineLength, signature.size() - at);
        lines += signature.mid(at, take);
        lineLength += take;
        at += take;
    }
    return lines + "\r\n";
}
