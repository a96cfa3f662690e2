#include "core/recipients/RecipientStore.h"

#include <cstring>

// A row's bytes: its ID, its layout's number, which named fields it holds itself (one bit
// each), the number of values, the values, then the fields it holds itself. Numbers are
// written 7 bits to a byte; a text as a number (0 for NULL, else length * 4 + 1, + 2 when
// its characters take two bytes each) and its characters.
namespace {

// Big enough that a block's bookkeeping does not show per row, small enough to stay in the heap.
constexpr qsizetype BlockSize = 64 * 1024 - 64;

void putNumber(QByteArray &out, quint64 number)
{
    while (number >= 0x80) {
        out.append(char(number | 0x80));
        number >>= 7;
    }
    out.append(char(number));
}

quint64 takeNumber(const char *&p)
{
    quint64 number = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        number |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return number;
    }
}

void putText(QByteArray &out, const QString &text)
{
    if (text.isNull()) {
        out.append('\0');
        return;
    }
    const QChar *chars = text.constData();
    const qsizetype length = text.size();
    bool narrow = true;
    for (qsizetype i = 0; i < length && narrow; ++i)
        narrow = chars[i].unicode() < 0x100;
    putNumber(out, quint64(length) * 4 + (narrow ? 1 : 3));
    const qsizetype at = out.size();
    if (narrow) {
        out.resize(at + length);
        char *to = out.data() + at;
        for (qsizetype i = 0; i < length; ++i)
            to[i] = char(chars[i].unicode());
    } else {
        out.resize(at + length * 2);
        std::memcpy(out.data() + at, chars, size_t(length) * 2);
    }
}

QString takeText(const char *&p)
{
    const quint64 header = takeNumber(p);
    if (header == 0)
        return QString();
    const auto length = qsizetype(header >> 2);
    if (!(header & 2)) {
        const QString text = QString::fromLatin1(p, length);
        p += length;
        return text;
    }
    QString text(length, Qt::Uninitialized);
    std::memcpy(text.data(), p, size_t(length) * 2);
    p += length * 2;
    return text;
}

void skipText(const char *&p)
{
    const quint64 header = takeNumber(p);
    if (header != 0)
        p += qsizetype(header >> 2) * ((header & 2) ? 2 : 1);
}

// A row's head: where its values begin.
struct RowHead
{
    qint32 Id;
    int Layout;
    unsigned Own;
    int Values;
};

RowHead takeHead(const char *&p)
{
    RowHead head;
    head.Id = qint32(quint32(takeNumber(p)));
    head.Layout = int(takeNumber(p));
    head.Own = static_cast<unsigned char>(*p++);
    head.Values = int(takeNumber(p));
    return head;
}

// The same text, NULL and empty told apart.
bool sameText(const QString &a, const QString &b)
{
    return a.isNull() == b.isNull() && a == b;
}

} // namespace

struct RecipientStore::Rows
{
    std::vector<Layout> Layouts;
    std::vector<QByteArray> Blocks;
    std::vector<RowRef> Refs;
    // Bytes of rows no longer listed (removed or replaced), until the blocks are packed anew.
    qint64 Unused = 0;
    qint64 Used = 0;

    // Copies a row's bytes into the last block, or a fresh one where they do not fit, and
    // returns where they begin.
    RowRef Put(const char *bytes, qsizetype length)
    {
        if (Blocks.empty() || Blocks.back().size() + length > BlockSize) {
            Blocks.emplace_back();
            Blocks.back().reserve(std::max(BlockSize, length));
        }
        QByteArray &block = Blocks.back();
        const RowRef ref = (RowRef(Blocks.size() - 1) << 32) | RowRef(block.size());
        block.append(bytes, length);
        Used += length;
        return ref;
    }
};

RecipientStore::RecipientStore() = default;

RecipientStore::RecipientStore(std::initializer_list<Recipient> people)
{
    reserve(qsizetype(people.size()));
    for (const Recipient &person : people)
        append(person);
}

RecipientStore::RecipientStore(const QList<Recipient> &people)
{
    reserve(people.size());
    for (const Recipient &person : people)
        append(person);
}

qsizetype RecipientStore::size() const
{
    return d ? qsizetype(d->Refs.size()) : 0;
}

RecipientStore::Rows &RecipientStore::writable()
{
    // Copies share the blocks; the first write to a shared block copies that block alone.
    if (!d)
        d = std::make_shared<Rows>();
    else if (d.use_count() > 1)
        d = std::make_shared<Rows>(*d);
    return *d;
}

const char *RecipientStore::rowBytes(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < size());
    const RowRef ref = d->Refs[size_t(index)];
    return d->Blocks[size_t(ref >> 32)].constData() + (ref & 0xffffffffu);
}

int RecipientStore::layoutFor(const QStringList &names, const int (&columns)[FieldCount])
{
    Rows &rows = writable();
    const auto matches = [&names, &columns](const Layout &layout) {
        if (!std::equal(std::begin(columns), std::end(columns), std::begin(layout.Columns)))
            return false;
        return (layout.Names.constData() == names.constData() && layout.Names.size() == names.size())
               || layout.Names == names;
    };
    // Most often the layout of the row before.
    for (auto layout = rows.Layouts.rbegin(); layout != rows.Layouts.rend(); ++layout)
        if (matches(*layout))
            return int(rows.Layouts.rend() - layout) - 1;
    Layout layout;
    layout.Names = names;
    std::copy(std::begin(columns), std::end(columns), std::begin(layout.Columns));
    rows.Layouts.push_back(layout);
    return int(rows.Layouts.size()) - 1;
}

RecipientStore::RowRef RecipientStore::store(qint32 id, int layout, const QStringList &values,
                                           const QString *const (&own)[FieldCount])
{
    thread_local QByteArray row;
    row.clear();
    putNumber(row, quint32(id));
    putNumber(row, quint64(layout));
    unsigned mask = 0;
    for (int slot = 0; slot < FieldCount; ++slot)
        if (own[slot])
            mask |= 1u << slot;
    row.append(char(mask));
    putNumber(row, quint64(values.size()));
    for (const QString &value : values)
        putText(row, value);
    for (const QString *field : own)
        if (field)
            putText(row, *field);

    return writable().Put(row.constData(), row.size());
}

void RecipientStore::appendRow(qint32 id, const QStringList &names, const Fields &fields, const QStringList &values)
{
    const int columns[FieldCount] = {fields.Firstname, fields.Lastname, fields.Email, fields.Info};
    const int layout = layoutFor(names, columns);
    const QString *const own[FieldCount] = {};
    writable().Refs.push_back(store(id, layout, values, own));
}

void RecipientStore::appendPerson(const Recipient &person)
{
    const QString *const fields[FieldCount] = {&person.Firstname, &person.Lastname, &person.Email, &person.Info};
    int columns[FieldCount] = {-1, -1, -1, -1};
    // A person made from a row shares its fields' texts with their columns: the same columns
    // as the row before, or else found by that sharing.
    if (d && !d->Layouts.empty() && d->Layouts.back().Names.constData() == person.ColumnNames.constData()) {
        std::copy(std::begin(d->Layouts.back().Columns), std::end(d->Layouts.back().Columns), std::begin(columns));
    } else {
        for (int slot = 0; slot < FieldCount; ++slot)
            for (int c = 0; c < person.ColumnValues.size() && !fields[slot]->isNull(); ++c)
                if (person.ColumnValues.at(c).constData() == fields[slot]->constData()) {
                    columns[slot] = c;
                    break;
                }
    }
    const QString *own[FieldCount] = {};
    for (int slot = 0; slot < FieldCount; ++slot) {
        const int c = columns[slot];
        if (c < 0 || c >= person.ColumnValues.size() || !sameText(person.ColumnValues.at(c), *fields[slot]))
            own[slot] = fields[slot];
    }
    const int layout = layoutFor(person.ColumnNames, columns);
    const RowRef ref = store(person.ID, layout, person.ColumnValues, own);
    writable().Refs.push_back(ref);
}

void RecipientStore::append(const Recipient &person)
{
    appendPerson(person);
}

namespace {

// How many bytes the row at p takes.
qint64 rowLength(const char *p)
{
    const char *start = p;
    const RowHead head = takeHead(p);
    for (int v = 0; v < head.Values; ++v)
        skipText(p);
    for (unsigned bits = head.Own; bits; bits &= bits - 1)
        skipText(p);
    return p - start;
}

} // namespace

void RecipientStore::replace(qsizetype index, const Recipient &person)
{
    Q_ASSERT(index >= 0 && index < size());
    const qint64 old = rowLength(rowBytes(index));
    // Appended anew and put in place: the old bytes stay unused until the blocks are packed.
    appendPerson(person);
    Rows &rows = writable();
    rows.Refs[size_t(index)] = rows.Refs.back();
    rows.Refs.pop_back();
    rows.Unused += old;
    packIfMostlyUnused();
}

void RecipientStore::removeRows(const std::vector<qsizetype> &indexes)
{
    if (indexes.empty())
        return;
    Rows &rows = writable();
    std::vector<RowRef> kept;
    kept.reserve(rows.Refs.size() - std::min(rows.Refs.size(), indexes.size()));
    auto removed = indexes.begin();
    for (qsizetype i = 0; i < qsizetype(rows.Refs.size()); ++i) {
        if (removed != indexes.end() && *removed == i) {
            rows.Unused += rowLength(rowBytes(i));
            ++removed;
        } else {
            kept.push_back(rows.Refs[size_t(i)]);
        }
    }
    rows.Refs.swap(kept);
    packIfMostlyUnused();
}

void RecipientStore::removeRange(qsizetype first, qsizetype count)
{
    first = std::max<qsizetype>(0, first);
    count = std::min(count, size() - first);
    if (count <= 0)
        return;
    Rows &rows = writable();
    for (qsizetype i = first; i < first + count; ++i)
        rows.Unused += rowLength(rowBytes(i));
    rows.Refs.erase(rows.Refs.begin() + first, rows.Refs.begin() + first + count);
    packIfMostlyUnused();
}

void RecipientStore::packIfMostlyUnused()
{
    Rows &rows = *d;
    if (rows.Unused * 2 <= rows.Used)
        return;
    // The rows that remain go into fresh blocks, and the old ones are freed.
    Rows packed;
    packed.Layouts = rows.Layouts;
    packed.Refs.reserve(rows.Refs.size());
    for (qsizetype i = 0; i < qsizetype(rows.Refs.size()); ++i) {
        const char *bytes = rowBytes(i);
        packed.Refs.push_back(packed.Put(bytes, qsizetype(rowLength(bytes))));
    }
    rows = std::move(packed);
}

void RecipientStore::reserve(qsizetype rows)
{
    writable().Refs.reserve(size_t(rows));
}

void RecipientStore::clear()
{
    d.reset();
}

qint32 RecipientStore::id(qsizetype index) const
{
    const char *p = rowBytes(index);
    return takeHead(p).Id;
}

QString RecipientStore::value(qsizetype index, int column) const
{
    const char *p = rowBytes(index);
    const RowHead head = takeHead(p);
    if (column < 0 || column >= head.Values)
        return QString();
    for (int v = 0; v < column; ++v)
        skipText(p);
    return takeText(p);
}

QString RecipientStore::field(qsizetype index, FieldSlot slot) const
{
    const char *p = rowBytes(index);
    const RowHead head = takeHead(p);
    if (head.Own & (1u << slot)) {
        for (int v = 0; v < head.Values; ++v)
            skipText(p);
        for (int before = 0; before < slot; ++before)
            if (head.Own & (1u << before))
                skipText(p);
        return takeText(p);
    }
    const int column = d->Layouts[size_t(head.Layout)].Columns[slot];
    if (column < 0 || column >= head.Values)
        return QString();
    for (int v = 0; v < column; ++v)
        skipText(p);
    return takeText(p);
}

Recipient RecipientStore::at(qsizetype index) const
{
    const char *p = rowBytes(index);
    const RowHead head = takeHead(p);
    const Layout &layout = d->Layouts[size_t(head.Layout)];
    Recipient person;
    person.ID = head.Id;
    person.ColumnNames = layout.Names;
    person.ColumnValues.reserve(head.Values);
    for (int v = 0; v < head.Values; ++v)
        person.ColumnValues.append(takeText(p));
    QString *const fields[FieldCount] = {&person.Firstname, &person.Lastname, &person.Email, &person.Info};
    for (int slot = 0; slot < FieldCount; ++slot) {
        if (head.Own & (1u << slot)) {
            *fields[slot] = takeText(p);
        } else {
            // Shares its column's text, as a person read from a row always did.
            const int column = layout.Columns[slot];
            if (column >= 0 && column < head.Values)
                *fields[slot] = person.ColumnValues.at(column);
        }
    }
    return person;
}
