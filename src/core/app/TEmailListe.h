#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// One recipient: the row's position in its query, the three texts a mail needs and every
// column of the row (the names are shared by all rows of one result).
struct TPerson
{
    qint32 ID = 0;
    QString Lastname;
    QString Firstname;
    QString Email;
    // The configured info column's text (the result list shows it; the failure report keeps it).
    QString Info;
    QStringList ColumnNames;
    QStringList ColumnValues;

    // The value of the column named so (without regard to case); empty when the row has none.
    QString Column(const QString &name) const;
    bool HasColumn(const QString &name) const { return ColumnNames.contains(name, Qt::CaseInsensitive); }
    // The recipient as the log names it: "Firstname Lastname: email" in double quotes.
    QString Quoted() const;
};

// The recipient list: owns its records, kept in the order they were added.
class TEmailListe
{
public:
    TEmailListe() = default;
    ~TEmailListe();
    TEmailListe(const TEmailListe &) = delete;
    TEmailListe &operator=(const TEmailListe &) = delete;

    // Appends a record whose ID is the current Count() and returns it; the list owns it.
    TPerson *Add(const QString &lastname, const QString &firstname, const QString &email);
    // Takes the first record with this ID out of the list and frees it; false if none.
    bool Remove(qint32 id);
    // Takes these records out of the list and frees them, in one pass over the list;
    // the others keep their order. Returns how many were taken out.
    int RemoveAll(const QSet<const TPerson *> &records);
    // Frees every record.
    void Clear();
    int Count() const { return int(m_items.size()); }
    // The record at index (from 0); throws EListError outside 0..Count()-1.
    TPerson *Item(int index) const;

private:
    std::vector<std::unique_ptr<TPerson>> m_items;
    // While IDs rise along the list (always, within one filling), Remove can search
    // by halves instead of walking a long list once per deleted line.
    bool m_idsAscending = true;
};
