/*
 * Builds an empty titled dialog around one frameless panel and keeps the global frmdbedit pointing
 * at the dialog constructed last.
 */
#include "app/Tfrmdbedit.h"

#include <QVBoxLayout>

Tfrmdbedit *frmdbedit = nullptr;

Tfrmdbedit::Tfrmdbedit(QWidget *parent) : QDialog(parent)
{
    frmdbedit = this;
    setObjectName(QStringLiteral("frmdbedit"));
    setWindowTitle(QStringLiteral("View/Edit Database"));
    resize(461, 208);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Panel1);
}

Tfrmdbedit::~Tfrmdbedit()
{
    // A dialog constructed later may own the pointer by now; it must keep it.
    if (frmdbedit == this)
        frmdbedit = nullptr;
}
