#pragma once

#include "core/recipients/RecipientStore.h"
#include "core/recipients/Recipient.h"

#include <vector>

// The recipient list of the window: the rows of the current result, kept in the order they
// were added, each with its ID. The rows are held compactly; a record is made when asked for.
class RecipientList
{
public:
    // Appends a record whose ID is the current Count() and returns it.
    Recipient Add(const QString &lastname, const QString &firstname, const QString &email);
    // Takes the first record with this ID out of the list; false if none.
    bool Remove(qint32 id);
    // Takes the records at these positions (ascending, each once) out of the list, in one pass;
    // the others keep their order. Returns how many were taken out.
    int RemoveRows(const std::vector<qsizetype> &rows);
    // Takes count records from first on out of the list.
    void RemoveRun(qsizetype first, qsizetype count);
    // Takes every record out.
    void Clear();
    int Count() const { return int(m_rows.size()); }
    // The record at index (from 0); throws EListError outside 0..Count()-1.
    Recipient Item(int index) const;
    // The rows themselves: filled from a result, shown by the list, shared with a mailing.
    const RecipientStore &Rows() const { return m_rows; }
    // Rows appended here must come with rising IDs (as a result's positions do).
    RecipientStore &Rows() { return m_rows; }

private:
    RecipientStore m_rows;
    // While IDs rise along the list (always, within one filling), Remove can search by halves.
    bool m_idsAscending = true;
};
