/*
 * Writes and reads values as a kind byte followed by the data, if there is any. Readers check the
 * kind before touching the data and the stream status after each extraction, so a damaged or short
 * stream ends in an exception and not in a default value.
 */
#include "core/mail/ComponentStream.h"

#include "core/platform/Exceptions.h"

#include <QIODevice>

namespace ComponentStream {

namespace {

void checkStatus(const QDataStream &in)
{
    if (in.status() != QDataStream::Ok)
        throw Exception(QStringLiteral("Stream read error"));
}

quint8 readKind(QDataStream &in)
{
    quint8 kind = 0;
    in >> kind;
    // Needed before the kind is used: a failed read leaves 0, which equals vaNull.
    checkStatus(in);
    return kind;
}

[[noreturn]] void invalidValue() { throw Exception(QStringLiteral("Invalid property value")); }

void expectKind(QDataStream &in, ValueKind expected)
{
    if (readKind(in) != expected)
        invalidValue();
}

} // namespace

void writeString(QDataStream &out, const QString &value) { out << quint8(vaString) << value; }

void writeInt(QDataStream &out, qint32 value) { out << quint8(vaInt) << value; }

// The kind byte alone carries the value; no data follows.
void writeBool(QDataStream &out, bool value) { out << quint8(value ? vaTrue : vaFalse); }

void writeListBegin(QDataStream &out) { out << quint8(vaList); }

void writeListEnd(QDataStream &out) { out << quint8(vaNull); }

QString readString(QDataStream &in)
{
    expectKind(in, vaString);
    QString value;
    in >> value;
    checkStatus(in);
    return value;
}

qint32 readInt(QDataStream &in)
{
    expectKind(in, vaInt);
    qint32 value = 0;
    in >> value;
    checkStatus(in);
    return value;
}

bool readBool(QDataStream &in)
{
    const quint8 kind = readKind(in);
    if (kind == vaTrue)
        return true;
    if (kind == vaFalse)
        return false;
    invalidValue();
}

void readListBegin(QDataStream &in) { expectKind(in, vaList); }

// Peeks, so that an item's kind byte stays in place for the reader that comes next. This works on
// the device itself; a stream without one raises the read error.
bool atListEnd(QDataStream &in)
{
    QIODevice *device = in.device();
    char next = 0;
    if (!device || device->peek(&next, 1) != 1)
        throw Exception(QStringLiteral("Stream read error"));
    if (quint8(next) != vaNull)
        return false;
    readKind(in);
    return true;
}

// Names carry no kind byte, unlike the values.
void writePropertyName(QDataStream &out, const QString &name) { out << name; }

QString readPropertyName(QDataStream &in)
{
    QString name;
    in >> name;
    checkStatus(in);
    return name;
}

} // namespace ComponentStream
