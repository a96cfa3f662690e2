/*
 * Keeps the recipients in a RecipientStore and hands them out as copies, so changing a returned
 * record leaves the list as it was. Add tracks whether the IDs still rise, and Remove chooses its
 * search by that.
 */
#include "core/recipients/RecipientList.h"

#include "core/platform/Exceptions.h"

Recipient RecipientList::Add(const QString &lastname, const QString &firstname, const QString &email)
{
    Recipient person;
    person.ID = qint32(m_rows.size());
    person.Lastname = lastname;
    person.Firstname = firstname;
    person.Email = email;
    // After a removal an ID can come twice: with 0, 1, 2 and 0 taken out, the next record gets 2
    // again. Searching by halves then stops until Clear.
    if (!m_rows.isEmpty() && m_rows.id(m_rows.size() - 1) >= person.ID)
        m_idsAscending = false;
    m_rows.append(person);
    return person;
}

bool RecipientList::Remove(qint32 id)
{
    // Deleting line after line of a long list must not walk it once per line.
    qsizetype low = 0, high = m_idsAscending ? m_rows.size() : 0;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (m_rows.id(middle) < id)
            low = middle + 1;
        else
            high = middle;
    }
    // low is now the first row whose ID is not below id, or size() if there is none.
    qsizetype found = m_idsAscending && low < m_rows.size() && m_rows.id(low) == id ? low : -1;
    for (qsizetype i = 0; !m_idsAscending && found < 0 && i < m_rows.size(); ++i)
        if (m_rows.id(i) == id)
            found = i;
    if (found < 0)
        return false;
    m_rows.removeRows({found});
    return true;
}

int RecipientList::RemoveRows(const std::vector<qsizetype> &rows)
{
    std::vector<qsizetype> valid;
    valid.reserve(rows.size());
    // Skips positions outside the list or not above the last one kept: 3, 1, 5 on five rows leaves
    // just 3.
    for (qsizetype row : rows)
        if (row >= 0 && row < m_rows.size() && (valid.empty() || row > valid.back()))
            valid.push_back(row);
    m_rows.removeRows(valid);
    return int(valid.size());
}

void RecipientList::RemoveRun(qsizetype first, qsizetype count)
{
    m_rows.removeRange(first, count);
}

void RecipientList::Clear()
{
    m_rows.clear();
    m_idsAscending = true;
}

Recipient RecipientList::Item(int index) const
{
    // The store checks the index only by Q_ASSERT, which release builds normally leave out.
    if (index < 0 || index >= Count())
        throw EListError::indexOutOfBounds(index);
    return m_rows.at(index);
}
