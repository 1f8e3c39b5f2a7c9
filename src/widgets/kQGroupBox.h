#pragma once

#include <QGroupBox>

class QVBoxLayout;

// A titled box whose content stacks from the top: spare height goes below
// the content (unless built without the stretch).
class kQGroupBox : public QGroupBox
{
public:
    explicit kQGroupBox(const QString &title, QWidget *parent = nullptr);
    kQGroupBox(bool addStretch, const QString &title, QWidget *parent = nullptr);

    void addWidget(QWidget *w, int stretch = 0);
    QVBoxLayout *contentLayout() const { return m_contentLayout; }

private:
    void init(bool addStretch);

    QVBoxLayout *m_contentLayout = nullptr;
};
