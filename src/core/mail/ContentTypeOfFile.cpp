/*
 * Derives a MIME type from a file name alone, without opening the file. The path is cut to its
 * last part and stripped of control characters before the MIME database sees it; a name that gives
 * no useful match falls back to the general binary type.
 */
#include "core/mail/ContentTypeOfFile.h"

#include "core/mail/MailEnums.h"

#include <QMimeDatabase>

QString FileNamePart(const QString &path)
{
    // Stays -1 without a separator, so that mid(0) returns the whole path. "C:\docs\a.pdf" gives
    // "a.pdf"; a path ending in a separator gives an empty name.
    qsizetype cut = -1;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == u'/' || c == u'\\' || c == u':') {
            cut = i;
            break;
        }
    }
    return path.mid(cut + 1);
}

namespace {

// QMimeDatabase does not survive a NUL in a name; no control character belongs in one.
QString withoutControls(const QString &name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 32 && (u < 127 || u > 159))
            result.append(c);
    }
    return result;
}

} // namespace

QString ContentTypeOfFile(const QString &fileName)
{
    const QString name = withoutControls(FileNamePart(fileName));
    const qsizetype dot = name.lastIndexOf(u'.');
    QString result;
    // Both "notes" and "notes." skip the lookup.
    if (dot >= 0 && dot < name.size() - 1) {
        static const QMimeDatabase database;
        const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault())
            result = type.name();
    }
    if (result.isEmpty())
        result = QStringLiteral("application/octet-stream");
    return ShortText::cut(result);
}

bool isAlternativeName(const QString &fileName)
{
    return FileNamePart(fileName).toLower().startsWith(QLatin1String("_alt."));
}
