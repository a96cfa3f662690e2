#pragma once

#include <QTemporaryFile>

// A new, empty file "ms…" in the system's folder for temporary files (mode 0600), open
// for reading and writing, and deleted when the object is destroyed.
class TTempFileStream : public QTemporaryFile
{
    Q_OBJECT
public:
    // Raises EFCreateError when the file cannot be created.
    TTempFileStream();
    ~TTempFileStream() override;

    // Full path of the file.
    QString FileName() const { return fileName(); }
};
