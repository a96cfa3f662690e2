#pragma once

#include <QString>

class MailMessage;

// The "write it to a file" beside the SMTP client's "send it": each message goes into a folder
// as one .eml file, byte for byte as it would go on the wire (before the dot-stuffing of DATA),
// named by its number and its first recipient's address.
class MessageFileWriter
{
public:
    // total: how many messages there will be, so that the numbers have one width and sort.
    // Creates the folder; throws EInOutError when it cannot be made.
    MessageFileWriter(const QString &folder, int total);

    // Validates the message as Send does (EMessageError) and writes it as the next number's file; throws
    // EFCreateError when the file cannot be written (no partial file is left).
    void Write(MailMessage &message);

    // "0007-ada.lovelace_example.org.eml": the number (from 1, zero-padded to the width of total),
    // a dash and the address with everything but letters, digits and "@.+-_" made "_".
    static QString FileName(int number, int total, const QString &address);

    const QString &Folder() const { return m_folder; }
    // The path of the file written last; empty before the first.
    const QString &LastFile() const { return m_lastFile; }

private:
    QString m_folder;
    int m_total;
    int m_number = 0;
    QString m_lastFile;
};
