#pragma once

#include <QGroupBox>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;

// A titled box of exclusive buttons (radio choices of option pages) that
// re-emits its button group's signals, so pages connect to the box alone.
class kQButtonGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit kQButtonGroupBox(const QString &title, QWidget *parent = nullptr);
    kQButtonGroupBox(bool addStretch, const QString &title, QWidget *parent = nullptr);

    void addButton(QAbstractButton *button);
    QButtonGroup *buttonGroup() const { return m_buttonGroup; }
    // For other widgets placed among the buttons.
    QBoxLayout *contentLayout() const { return m_contentLayout; }

signals:
    void buttonClicked(QAbstractButton *button);
    void buttonClicked(int id);
    void buttonPressed(QAbstractButton *button);
    void buttonPressed(int id);
    void buttonReleased(QAbstractButton *button);
    void buttonReleased(int id);

private:
    void init(bool addStretch);

    QBoxLayout *m_contentLayout = nullptr;
    QButtonGroup *m_buttonGroup = nullptr;
};
