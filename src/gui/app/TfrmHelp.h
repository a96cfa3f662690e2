#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;

// The help window: the short guide shipped with the program, and the way to the About box.
class TfrmHelp : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmHelp(QWidget *parent = nullptr);
    ~TfrmHelp() override;

    // The guide inside the program's resources.
    static const QString GuideUrl;

    QTextBrowser *txtGuide;
    QPushButton *btnAbout;
    QPushButton *btnClose;
};

extern TfrmHelp *frmHelp;
