#pragma once

#include "widgets/kQDialog.h"

#include <QString>

#include <functional>

class QPushButton;
class TovrelListView;

// The "Templates" window: the templates by name, with "&Add", "&Remove" and
// "&Edit". At most one exists (TemplateManager::instance); it is deleted when
// closed. Its list is reloaded from the folder whenever a template file is
// written or removed (refreshTemplateManager), so it always shows exactly
// the files that exist.
class TemplateManager : public kQDialog
{
    Q_OBJECT
public:
    // Opens a template for editing (name empty: a new template) in the
    // compose window that edits templates; installed by the program.
    using Editor = std::function<void(const QString &name, QWidget *parent)>;

    explicit TemplateManager(QWidget *parent = nullptr);
    ~TemplateManager() override;

    // The open manager, or null.
    static TemplateManager *instance();
    // Without an editor (a null one restores it) a template opens in the
    // desktop's editor for its file, and "&Add" opens the folder.
    static void setEditor(Editor editor);

    // Refills the list from the folder and sets the buttons.
    void reload();
    // Shows, un-minimises, raises and focuses the window.
    void present();

    TovrelListView *list() const { return m_list; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *editButton() const { return m_edit; }

public slots:
    void slotAddTemplate();
    void slotEditTemplate();
    void slotRemoveTemplate();
    void slotSelectionChanged();

private:
    TovrelListView *m_list = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_edit = nullptr;
};
