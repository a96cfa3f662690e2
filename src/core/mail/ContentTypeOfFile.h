#pragma once

#include <QString>

// The MIME type registered for the file's extension (control characters in the name left
// out); "application/octet-stream" when none is known (or the name has no extension).
QString ContentTypeOfFile(const QString &fileName);

// The file-name part of a path: what follows its last "/", "\" or ":".
QString FileNamePart(const QString &path);

// Whether an attachment is an alternative rendering of the body: its name begins with "_alt.".
bool isAlternativeName(const QString &fileName);
