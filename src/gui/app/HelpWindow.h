#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;

// The help window: the short guide shipped with the program, and the way to the About box.
class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // The guide inside the program's resources.
    static const QString GuideUrl;
    // The guide in the language ("de", "fr") where there is one, else the English guide.
    static QString guideUrlFor(const QString &language);

    QTextBrowser *txtGuide;
    QPushButton *btnAbout;
    QPushButton *btnClose;

signals:
    // "About" was pressed.
    void aboutRequested();
};
