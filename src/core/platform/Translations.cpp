/*
 * Chooses the program's language by looking for a translation file that fits the locale, and
 * installs it together with Qt's own texts. The program's translator is loaded first, and its
 * language then decides which Qt translation is sought. The language taken is kept in one static
 * string, which install() sets and language() reads.
 */
#include "core/platform/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

QString &takenLanguage()
{
    static QString language;
    return language;
}

// Loads prefix_<language>.qm for the first of the locale's languages that has one in a folder.
QTranslator *loaded(QCoreApplication &app, const QLocale &locale, const QString &prefix, const QStringList &folders)
{
    auto *translator = new QTranslator(&app);
    for (const QString &folder : folders) {
        // The locale's languages are all tried in one folder before the next folder is looked at,
        // so folder order outranks language order.
        if (translator->load(locale, prefix, QStringLiteral("_"), folder))
            return translator;
    }
    delete translator;
    return nullptr;
}

} // namespace

namespace Translations {

QStringList folders(const QString &executablePath)
{
    const QString exeFolder = QFileInfo(executablePath).absolutePath();
    return {QDir::cleanPath(QDir(exeFolder).filePath(QStringLiteral(LETTROVIA_BIN_TO_DATA "/translations"))),
            QDir(exeFolder).filePath(QStringLiteral("translations"))};
}

QString install(QCoreApplication &app, const QLocale &locale, const QStringList &folderList)
{
    // Cleared first, so that a call that finds no translation reports English and not the language
    // of an earlier call.
    takenLanguage().clear();
    const QStringList programFolders = folderList.isEmpty() ? folders(QCoreApplication::applicationFilePath()) : folderList;
    QTranslator *program = loaded(app, locale, QStringLiteral("lettrovia"), programFolders);
    if (!program)
        return {};  // English: Qt's texts stay English too, so that a window never mixes two languages.
    QCoreApplication::installTranslator(program);
    // Only the part before the underscore is kept: de_AT gives de.
    takenLanguage() = program->language().section(QLatin1Char('_'), 0, 0);
    // Uses the language found, not the locale asked for; when no qtbase file is there, the
    // program's translation stays installed.
    if (QTranslator *qt = loaded(app, QLocale(program->language()), QStringLiteral("qtbase"),
                                 {QLibraryInfo::path(QLibraryInfo::TranslationsPath)}))
        QCoreApplication::installTranslator(qt);
    return takenLanguage();
}

QString language()
{
    return takenLanguage();
}

} // namespace Translations
