#pragma once

#include <QByteArray>

// The "relaxed" canonical forms of DKIM (RFC 6376 3.4.2 and 3.4.4), which a verifier computes
// again on its side: what the signature's hashes are taken over.
namespace DkimCanonical {

// One header field (name, colon and value, continuation lines included, without the final
// CR LF) as "name:value\r\n": the name in lower case, the value unfolded, every run of blanks
// one space, none around the colon or at the ends.
QByteArray relaxedHeader(const QByteArray &field);

// The body's relaxed form, fed one line at a time.
class RelaxedBody
{
public:
    // One body line without its CR LF; appends what the line adds to out (empty lines are held
    // back until a line with text follows, so that empty lines at the end count for nothing).
    void addLine(const QByteArray &line, QByteArray &out);

private:
    int m_emptyLines = 0;
};

} // namespace DkimCanonical
