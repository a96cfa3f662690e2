/*
 * Looks up fixed English texts by number: an array of number and text pairs becomes a hash on the
 * first call, and later calls only read that hash.
 */
#include "core/platform/NumberedStrings.h"

#include <QHash>

namespace {

struct Entry
{
    int id;
    const char *text;
};

// Texts of the transport (57000-57006), and of the message and the SMTP client (57100-57106).
const Entry kEntries[] = {
    {57000, "Operation timed out"},
    {57001, "Operation has been canceled"},
    {57002, "Server property is required"},
    {57004, "Error resolving remote host"},
    {57005, "Service name is required"},
    {57006, "Connection closed by server"},
    {57100, "The address of sender is required"},
    {57101, "At least one Recipient of CC must be entered"},
    {57102, "MailMessage property must be assigned"},
    {57106, "This is a multipart message in MIME format"},
};

} // namespace

QString LoadStr(int id)
{
    static const QHash<int, QString> table = [] {
        QHash<int, QString> h;
        for (const Entry &e : kEntries)
            h.insert(e.id, QString::fromLatin1(e.text));
        return h;
    }();
    // A number without an entry, such as 57003, gives a null QString, which also counts as empty.
    return table.value(id);
}
