#pragma once

#include "core/recipients/Recipient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

// The recipients of a result or a mailing, held compactly: the column names of a result
// once, every row's texts in shared blocks of bytes (Latin-1 where a text allows it, UTF-16
// otherwise, NULL kept apart from empty), and a named field (first name, last name, e-mail,
// info) only where it is not simply the text of its column. A value: copies share the rows
// until one of them changes. Rows come out as Recipient, made when asked for.
class RecipientStore
{
public:
    // The columns of a result that hold the named fields; -1: the result has none.
    struct Fields
    {
        int Firstname = -1;
        int Lastname = -1;
        int Email = -1;
        int Info = -1;
    };

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Recipient;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = Recipient;

        const_iterator(const RecipientStore *list, qsizetype index) : m_list(list), m_index(index) {}
        Recipient operator*() const { return m_list->at(m_index); }
        const_iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator &other) const { return m_index != other.m_index; }

    private:
        const RecipientStore *m_list;
        qsizetype m_index;
    };

    RecipientStore();
    RecipientStore(std::initializer_list<Recipient> people);
    // So that any list of people can stand where recipients are asked for.
    RecipientStore(const QList<Recipient> &people);

    qsizetype size() const;
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    // The recipient at index (0..size()-1), made from its row.
    Recipient at(qsizetype index) const;
    Recipient operator[](qsizetype index) const { return at(index); }
    Recipient first() const { return at(0); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void append(const Recipient &person);
    RecipientStore &operator<<(const Recipient &person)
    {
        append(person);
        return *this;
    }
    // Appends a row of a result: its position in the result, the result's column names (the
    // same list for every row of a result, so that it is kept once) and the row's values.
    void appendRow(qint32 id, const QStringList &names, const Fields &fields, const QStringList &values);
    // Puts person in place of the recipient at index.
    void replace(qsizetype index, const Recipient &person);
    // Takes the recipients at these indexes out (ascending, each once); the others keep their order.
    void removeRows(const std::vector<qsizetype> &indexes);
    // Takes count recipients from first on out (clipped to the list).
    void removeRange(qsizetype first, qsizetype count);
    void reserve(qsizetype rows);
    void clear();

    // Single texts of a row without making the whole recipient.
    qint32 id(qsizetype index) const;
    QString value(qsizetype index, int column) const;
    QString firstname(qsizetype index) const { return field(index, FirstnameField); }
    QString lastname(qsizetype index) const { return field(index, LastnameField); }
    QString email(qsizetype index) const { return field(index, EmailField); }
    QString info(qsizetype index) const { return field(index, InfoField); }

private:
    enum FieldSlot { FirstnameField, LastnameField, EmailField, InfoField, FieldCount };
    struct Layout
    {
        QStringList Names;
        int Columns[FieldCount];
    };
    struct Rows;
    // Where a row's bytes begin: block number in the high half, offset in the low one.
    using RowRef = quint64;

    QString field(qsizetype index, FieldSlot slot) const;
    const char *rowBytes(qsizetype index) const;
    int layoutFor(const QStringList &names, const int (&columns)[FieldCount]);
    // Writes a row and returns where it begins.
    RowRef store(qint32 id, int layout, const QStringList &values, const QString *const (&own)[FieldCount]);
    void appendPerson(const Recipient &person);
    // Packs the rows into fresh blocks once most of the blocks' bytes are no longer used.
    void packIfMostlyUnused();
    Rows &writable();

    std::shared_ptr<Rows> d;
};
