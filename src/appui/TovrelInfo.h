#pragma once

#include "widgets/kQDialog.h"

class QLabel;

// The "About" box: product, version, Qt version and modules.
void showAboutBox(QWidget *parent);

class TovrelInfo : public kQDialog
{
    Q_OBJECT
public:
    explicit TovrelInfo(QWidget *parent = nullptr);
    void updateText();

private:
    QLabel *m_text;
};
