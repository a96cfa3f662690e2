/*
 * Keeps the recipient records in the order they were added and finds them by ID, index or pointer.
 * The list owns each record through a unique_ptr, so a pointer from Add or Item stays valid while
 * the list grows, and ends when that record is removed or the list is cleared.
 */
#include "app/TEmailListe.h"

#include "platform/Exceptions.h"

#include <algorithm>

QString TPerson::Column(const QString &name) const
{
    // Stops at the shorter of the two lists; of several columns with the same name, the first one
    // counts.
    for (qsizetype i = 0; i < ColumnNames.size() && i < ColumnValues.size(); ++i)
        if (ColumnNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return ColumnValues.at(i);
    return QString();
}

QString TPerson::Quoted() const
{
    return QLatin1Char('"') + Firstname + QLatin1Char(' ') + Lastname + QStringLiteral(": ") + Email + QLatin1Char('"');
}

TEmailListe::~TEmailListe()
{
    Clear();
}

TPerson *TEmailListe::Add(const QString &lastname, const QString &firstname, const QString &email)
{
    auto person = std::make_unique<TPerson>();
    person->ID = qint32(m_items.size());
    person->Lastname = lastname;
    person->Firstname = firstname;
    person->Email = email;
    // After a removal, an ID can come up twice: of 0, 1, 2 without 0, two records are left and the
    // next ID is 2 again. From then on Remove has to walk the list until Clear.
    if (!m_items.empty() && m_items.back()->ID >= person->ID)
        m_idsAscending = false;
    m_items.push_back(std::move(person));
    return m_items.back().get();
}

bool TEmailListe::Remove(qint32 id)
{
    auto found = m_items.end();
    if (m_idsAscending) {
        found = std::lower_bound(m_items.begin(), m_items.end(), id,
                                 [](const std::unique_ptr<TPerson> &p, qint32 value) { return p->ID < value; });
        // The search by halves stops at the first ID not below the wanted one: looking for 1 in 0,
        // 2 lands on 2, which must not be removed.
        if (found != m_items.end() && (*found)->ID != id)
            found = m_items.end();
    } else {
        found = std::find_if(m_items.begin(), m_items.end(),
                             [id](const std::unique_ptr<TPerson> &p) { return p->ID == id; });
    }
    if (found == m_items.end())
        return false;
    m_items.erase(found);
    return true;
}

int TEmailListe::RemoveAll(const QSet<const TPerson *> &records)
{
    if (records.isEmpty())
        return 0;
    const auto kept = std::remove_if(m_items.begin(), m_items.end(),
                                     [&records](const std::unique_ptr<TPerson> &p) { return records.contains(p.get()); });
    // Counted before the erase, which moves the end.
    const int removed = int(m_items.end() - kept);
    m_items.erase(kept, m_items.end());
    return removed;
}

void TEmailListe::Clear()
{
    m_items.clear();
    m_idsAscending = true;
}

TPerson *TEmailListe::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError::indexOutOfBounds(index);
    return m_items[size_t(index)].get();
}
