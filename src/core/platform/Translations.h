#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

// The program speaks the user's language: English is written in the code, German and French
// come from lettrovia_<language>.qm, Qt's own texts (standard buttons, file dialogs, the
// command-line parser) from Qt's qtbase_<language>.qm.
namespace Translations {

// Where an executable at executablePath finds its .qm files: in an installed tree the data
// folder's "translations", in the build folder the "translations" folder beside the executable.
QStringList folders(const QString &executablePath);

// Installs the translators for the locale's languages on app, the program's from the first of
// folders that has them (default: folders() of the running executable). Returns the language
// taken ("de", "fr"), empty when the program speaks English.
QString install(QCoreApplication &app, const QLocale &locale = QLocale(), const QStringList &folders = {});

// The language install() took last; empty for English.
QString language();

} // namespace Translations
