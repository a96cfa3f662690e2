#pragma once

#include <QTemporaryFile>

// A new, empty file "ms…" in the system's folder for temporary files (mode 0600), open
// for reading and writing. The file has no name in that folder while it is open, so that
// a crash leaves no personal message behind; it goes with its last handle.
class TempFileStream : public QTemporaryFile
{
    Q_OBJECT
public:
    // Raises EFCreateError when the file cannot be created (or its name not removed).
    TempFileStream();
    ~TempFileStream() override;

    // A path that reaches the open file ("/proc/self/fd/N"); empty once it is closed.
    // Asking for it never gives the file a name in the temporary folder.
    QString fileName() const override;
    QString FileName() const { return fileName(); }
};
