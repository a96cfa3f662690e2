#pragma once

#include <QByteArray>

class QIODevice;

// Signs a finished message: given its text as it goes on the wire, gives the header lines to
// put in front of it. The message writer calls it last, so every way a message leaves the
// program carries the same signature over the same bytes.
class MessageSigner
{
public:
    virtual ~MessageSigner() = default;

    // The signature's header lines in wire form (CR LF line ends) for the text in wire; reads
    // wire from position 0 to its end. Throws Exception when no signature can be made.
    virtual QByteArray SignatureLines(QIODevice &wire) const = 0;
};
