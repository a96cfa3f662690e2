#pragma once

#include <QDialog>
#include <QFrame>

// The database window: an empty, sizeable window with one panel.
class Tfrmdbedit : public QDialog
{
    Q_OBJECT

public:
    explicit Tfrmdbedit(QWidget *parent = nullptr);
    ~Tfrmdbedit() override;

    QFrame *Panel1;
};

extern Tfrmdbedit *frmdbedit;
