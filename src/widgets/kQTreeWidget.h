#pragma once

#include <QStringList>
#include <QTreeWidget>

// A tree widget that keeps its header labels, so columns can be added one
// at a time with their widths.
class kQTreeWidget : public QTreeWidget
{
public:
    explicit kQTreeWidget(QWidget *parent = nullptr);

    // Appends a header label and sets that column's width in pixels.
    void addColumn(const QString &label, int width);
    QStringList headerLabels() const { return m_labels; }

private:
    QStringList m_labels;
};
