// Every window in the user's language (LANG=de_DE.UTF-8 or fr_FR.UTF-8 under Xvfb), with a
// screenshot of each: not one text a person reads is left in English. The windows are made
// once without a translation and once with the built .qm files; a text that reads the same
// in both is English left over, unless its translation is the same word (the .ts says so).
#include "gui/app/AppWindows.h"
#include "core/platform/Translations.h"
#include "GuiTestScope.h"
#include "ProgramWindows.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

using Texts = QMap<QString, QString>;

// Blank text never gets an entry, so the later comparison only sees keys that hold something to
// read. An insert replaces what stands under the same key, so callers must make every key unique.
void addText(Texts &texts, const QString &key, const QString &text)
{
    if (!text.trimmed().isEmpty())
        texts.insert(key, text);
}

// Keys grow with the nesting: the first entry of a submenu on a widget's second action ends in
// "/action1/action0".
void addActions(Texts &texts, const QString &key, const QList<QAction *> &actions)
{
    for (int i = 0; i < actions.size(); ++i) {
        const QAction *action = actions[i];
        const QString at = QStringLiteral("%1/action%2").arg(key).arg(i);
        addText(texts, at + QStringLiteral(".text"), action->text());
        // Without a tool tip of its own, a QAction derives one from its text. For "&Send" that is
        // "Send", which equals the stripped text and is passed on as empty, so one leftover is not
        // reported twice.
        addText(texts, at + QStringLiteral(".toolTip"), action->toolTip() == QString(action->text()).remove(QLatin1Char('&')) ? QString() : action->toolTip());
        addText(texts, at + QStringLiteral(".statusTip"), action->statusTip());
        if (action->menu())
            addActions(texts, at, action->menu()->actions());
    }
}

// Every text of the window and its widgets a person reads or hears, by the widget's place.
Texts textsOf(QWidget *window)
{
    Texts texts;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (int i = 0; i < widgets.size(); ++i) {
        QWidget *w = widgets[i];
        // The position keeps unnamed widgets of one class apart, as in "QLabel#5()". Both passes
        // must build the same widgets in the same order, or a text does not meet its counterpart.
        const QString key = QStringLiteral("%1#%2(%3)").arg(QLatin1String(w->metaObject()->className())).arg(i).arg(w->objectName());
        if (w->isWindow())
            addText(texts, key + QStringLiteral(".windowTitle"), w->windowTitle());
        addText(texts, key + QStringLiteral(".toolTip"), w->toolTip());
        addText(texts, key + QStringLiteral(".statusTip"), w->statusTip());
        addText(texts, key + QStringLiteral(".accessibleName"), w->accessibleName());
        addText(texts, key + QStringLiteral(".accessibleDescription"), w->accessibleDescription());
        if (auto *label = qobject_cast<QLabel *>(w))
            addText(texts, key + QStringLiteral(".text"), label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            addText(texts, key + QStringLiteral(".text"), button->text());
        if (auto *box = qobject_cast<QGroupBox *>(w))
            addText(texts, key + QStringLiteral(".title"), box->title());
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            addText(texts, key + QStringLiteral(".placeholder"), edit->placeholderText());
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int t = 0; t < tabs->count(); ++t)
                addText(texts, key + QStringLiteral(".tab%1").arg(t), tabs->tabText(t));
        }
        // Entries of an editable combo box can be typed in by the user, so they are not treated as
        // program text.
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && !combo->isEditable()) {
            for (int c = 0; c < combo->count(); ++c)
                addText(texts, key + QStringLiteral(".item%1").arg(c), combo->itemText(c));
        }
        if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
            for (int c = 0; c < tree->columnCount(); ++c)
                addText(texts, key + QStringLiteral(".header%1").arg(c), tree->headerItem()->text(c));
        }
        if (auto *browser = qobject_cast<QTextBrowser *>(w))
            addText(texts, key + QStringLiteral(".documentTitle"), browser->documentTitle());
        if (auto *menu = qobject_cast<QMenu *>(w))
            addText(texts, key + QStringLiteral(".title"), menu->title());
        addActions(texts, key, w->actions());
    }
    return texts;
}

// The sources whose translation in the .ts file is the source itself ("OK", "SQL", "Info").
QSet<QString> sameInTranslation(const QString &tsFile)
{
    QSet<QString> same;
    QFile file(tsFile);
    // An unreadable file gives an empty set, which the check for "&SQL" in initTestCase() turns
    // into a failure.
    if (!file.open(QIODevice::ReadOnly))
        return same;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Relies on a message's source coming before its translation: the last source read is the
        // one compared. Child elements are included because readElementText() otherwise reports
        // nested markup as an error.
        if (xml.name() == QLatin1String("source"))
            source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.name() == QLatin1String("translation") && xml.readElementText(QXmlStreamReader::IncludeChildElements) == source)
            same.insert(source);
    }
    if (xml.hasError())
        qWarning("%s: %s at line %lld", qPrintable(tsFile), qPrintable(xml.errorString()), xml.lineNumber());
    return same;
}

// Texts that are data or names, the same in every language: addresses, placeholders, numbers.
bool isData(QString text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // Addresses, placeholders, SQL, host and domain names, file names: the same in every language.
    static const QRegularExpression data(QStringLiteral("@|%%|^https?:|^mailto:|^/|^(select|SELECT|UPDATE) |^\\S*[.0-9]\\S*$"));
    // Tags and the program name go first, so that their letters do not count as words: "<b>12</b>"
    // becomes "12", which has no two letters in a row and is data.
    text.remove(tag).remove(QStringLiteral("Lettrovia"));
    return !word.match(text).hasMatch() || data.match(text).hasMatch();
}

// A tool tip's key in brackets is written in the words of the language for the keys.
QString withoutKey(QString text)
{
    // Only a bracket at the very end is cut: "Send (Ctrl+S)" and "Send (Strg+S)" both become
    // "Send". Compared whole, they would differ and the untranslated word would go unnoticed.
    static const QRegularExpression key(QStringLiteral("\\s*\\([^()]*\\)$"));
    return text.remove(key);
}

} // namespace

class TestTranslatedLook : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    QString m_language;
    // By window name, then by the key from textsOf(); filled before the translation is installed
    // and only read afterwards.
    QMap<QString, Texts> m_english;
    QSet<QString> m_same;
    // The data rows carry an index into this list, so it must not change once they are added.
    QList<ProgramWindows::Window> m_windows;

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<GuiTestScope>();
        // Takes the part before the underscore: "de_DE" gives "de".
        m_language = QLocale().name().section(QLatin1Char('_'), 0, 0);
        QVERIFY2(m_language == QLatin1String("de") || m_language == QLatin1String("fr"), qPrintable(QLocale().name()));

        // The English pass has to come before the translator is installed. The windows are then
        // destroyed and made anew, so that their texts are looked up again in the new language.
        AppWindows::createAll();
        for (const ProgramWindows::Window &w : ProgramWindows::all()) {
            if (QWidget *shown = w.open()) {
                m_english.insert(w.name, textsOf(shown));
                w.close(shown);
            }
        }
        AppWindows::destroyAll();

        QCOMPARE(Translations::install(*qApp, QLocale(), {QStringLiteral(LETTROVIA_QM_DIR)}), m_language);
        m_same = sameInTranslation(TestSupport::sourceDir() + QStringLiteral("/translations/lettrovia_%1.ts").arg(m_language));
        // Proves that the .ts file was found and read; with an empty set, every word that is
        // rightly the same would be reported as English.
        QVERIFY2(m_same.contains(QStringLiteral("&SQL")), qPrintable(QStringLiteral("%1 same of %2").arg(m_same.size()).arg(TestSupport::sourceDir())));
        AppWindows::createAll();
        m_windows = ProgramWindows::all();
    }

    void cleanupTestCase()
    {
        AppWindows::destroyAll();
        m_dir.reset();
    }

    void noEnglishLeft_data()
    {
        ProgramWindows::addRows(m_windows);
    }

    void noEnglishLeft()
    {
        QFETCH(int, window);
        const ProgramWindows::Window &w = m_windows[window];
        QWidget *shown = w.open();
        if (!shown)
            QSKIP("no such page");
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QString folder = qEnvironmentVariable("LETTROVIA_ARTIFACT_DIR", QDir::currentPath());
        QDir().mkpath(folder);
        const QString file = QStringLiteral("%1/%2-%3.png").arg(folder, m_language, QString(w.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY2(shown->grab().save(file), qPrintable(file));

        // Read while the window is still open, as in the English pass.
        const Texts translated = textsOf(shown);
        w.close(shown);
        const Texts english = m_english.value(w.name);
        // Without recorded English texts the loop below would compare nothing and the row would
        // pass.
        QVERIFY(!english.isEmpty());
        QStringList left;
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            const QString now = translated.value(it.key());
            // A text is left over only if it is unchanged, is not data and is not listed as the
            // same in the .ts file. That list is asked with and without the bracket, since the key
            // may not be part of the source text. "OK" in both passes is let through once the file
            // translates it as "OK".
            if (withoutKey(now) == withoutKey(it.value()) && !isData(now) && !m_same.contains(now) && !m_same.contains(withoutKey(now)))
                left << QStringLiteral("%1: \"%2\"").arg(it.key(), now);
        }
        // Fails after the loop, so that one run names every leftover of the window.
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("English left in %1:\n  ").arg(w.name) + left.join(QStringLiteral("\n  "))));
    }
};

QTEST_MAIN(TestTranslatedLook)
#include "test_translatedlook.moc"
