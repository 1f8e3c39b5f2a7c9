#pragma once

#include <QWidget>

class QLabel;

// A status-bar indicator: an icon and a text side by side. A double-click
// reports whether Shift was held; the context menu request is reported as
// menuClicked(). The window sets the text, the pixmap and the icon's
// disabled look through the two labels.
class IconTextButton : public QWidget
{
    Q_OBJECT
public:
    IconTextButton(const QPixmap &pixmap, QWidget *parent);
    ~IconTextButton() override;

    QLabel *iconLabel() const { return m_icon; }
    QLabel *textLabel() const { return m_text; }

signals:
    void doubleClicked(bool shift);
    void menuClicked();

protected slots:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QLabel *m_icon;
    QLabel *m_text;
};
