#pragma once

#include <QColor>
#include <QFrame>
#include <QMap>
#include <QPushButton>

class ColorPickerPopup;
class QGridLayout;

// A cell of the colour grid: its colour, its name (also the tool tip) and
// whether it is marked.
class ColorPickerItem : public QFrame
{
    Q_OBJECT
public:
    ColorPickerItem(const QColor &color, const QString &name, QWidget *parent);

    QColor color() const { return m_color; }
    QString text() const { return m_text; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

public slots:
    void setColor(const QColor &color, const QString &name);
    void setColor(const QColor &color);

signals:
    void selected();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QString m_text;
    bool m_selected = false;
};

// The "..." cell that opens the system colour dialog.
class ColorPickerButton : public QFrame
{
    Q_OBJECT
public:
    explicit ColorPickerButton(QWidget *parent);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// The pop-up grid under the picker button: cells in insertion order, row by
// row, and the optional colour-dialog button after the last cell.
class ColorPickerPopup : public QFrame
{
    Q_OBJECT
public:
    // columns -1: the ceiling of the square root of the number of cells.
    ColorPickerPopup(int columns, bool withColorDialog, QWidget *parent);

    // index -1 appends. A colour already in the grid is only marked.
    void addColor(const QColor &color, const QString &name, int index = -1);
    ColorPickerItem *findColor(const QColor &color) const;
    void rebuildGrid();

    QColor lastSelected() const { return m_lastSelected; }
    // The cell or button at a grid position, null when none.
    QWidget *widgetAt(int row, int column) const;
    int columnCount() const;
    const QList<ColorPickerItem *> &items() const { return m_items; }
    ColorPickerButton *colorDialogButton() const { return m_moreButton; }
    // The marked cell (the last marked one, searching column by column)
    // takes the focus; else the first cell; else the pop-up.
    void focusMarkedCell();

signals:
    void selected(const QColor &color);
    void hid();

public slots:
    void getColorFromDialog();

private slots:
    void updateSelected();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QMap<int, QMap<int, QWidget *>> m_widgetAt;
    QList<ColorPickerItem *> m_items;
    ColorPickerButton *m_moreButton = nullptr;
    QGridLayout *m_grid = nullptr;
    QColor m_lastSelected;
    int m_columns;
    int m_usedColumns = 1;
};

// A push button showing a colour swatch and the colour's name; pressing it
// opens the grid of colours under it. Colours set from code that the grid
// does not hold yet are added as "Custom".
class QtColorPicker : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool colorDialog READ colorDialog WRITE setColorDialog)
public:
    QtColorPicker(QWidget *parent = nullptr, int columns = -1, bool withColorDialog = true);

    void addColor(const QColor &color, const QString &name, int index = -1);
    void addStandardColors();
    QColor currentColor() const { return m_color; }
    void setColorDialog(bool on) { m_colorDialog = on; }
    bool colorDialog() const { return m_colorDialog; }
    ColorPickerPopup *popup() const { return m_popup; }

    // The desktop position the pop-up opens at: under the button, kept
    // inside the screen.
    static QPoint popupPosition(const QRect &desktop, QPoint position, const QSize &size);

public slots:
    void setCurrentColor(const QColor &color);

signals:
    void colorChanged(const QColor &color);

private slots:
    void buttonPressed(bool toggled);
    void popupClosed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorPickerPopup *m_popup;
    QColor m_color = Qt::black;
    bool m_colorDialog = false;
    bool m_dirty = true;
    bool m_firstInserted = false;
};
