#pragma once

#include <QString>

// One INI file with the semantics of the classic profile functions: sections and keys
// match without regard to case, values are read trimmed and unquoted and cut at 1023
// characters, a written key replaces its value in place or is added at the end of its
// section (a new section at the end of the file), and keys are never deleted.
// Every call opens, reads or writes, and closes the file; lines the program does not
// own are kept byte for byte.
class IniFile
{
public:
    static constexpr int MaxValueLength = 1023;

    explicit IniFile(const QString &fileName);

    const QString &fileName() const { return m_fileName; }

    // The key's value, or defaultValue when the file, the section or the key is missing.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // The key's value as decimal or "0x" hexadecimal integer, else defaultValue.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // True when the section holds the key.
    bool hasKey(const QString &section, const QString &key) const;

    // Writes the value (line breaks become blanks); throws EIniFileException when the
    // file cannot be written, leaving the file as it was.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);

    // Parses an integer text as readInteger does.
    static int parseInteger(const QString &text, int defaultValue);

private:
    QString m_fileName;
};
