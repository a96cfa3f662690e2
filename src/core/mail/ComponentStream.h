#pragma once

#include <QDataStream>
#include <QString>

// The small tagged form in which the message stores its properties: every value is
// preceded by a one-byte kind, lists run from a list-begin to a list-end marker.
namespace ComponentStream {

enum ValueKind : quint8 { vaNull = 0, vaList = 1, vaInt = 3, vaString = 6, vaFalse = 8, vaTrue = 9 };

void writeString(QDataStream &out, const QString &value);
void writeInt(QDataStream &out, qint32 value);
void writeBool(QDataStream &out, bool value);
void writeListBegin(QDataStream &out);
void writeListEnd(QDataStream &out);

// Readers raise Exception "Invalid property value" on a value of another kind and
// "Stream read error" when the stream ends early.
QString readString(QDataStream &in);
qint32 readInt(QDataStream &in);
bool readBool(QDataStream &in);
void readListBegin(QDataStream &in);
// True (and the marker consumed) when the next byte ends the current list.
bool atListEnd(QDataStream &in);

// A property name; the empty name ends the property sequence.
void writePropertyName(QDataStream &out, const QString &name);
QString readPropertyName(QDataStream &in);

} // namespace ComponentStream
