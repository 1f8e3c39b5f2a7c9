/*
 * Lists the stored templates in a window and lets the user add, edit and remove them. The rows are
 * the only place the names are held: the slots read a row's text and pass it on as the template's
 * name. Adding and editing go to the installed editor or, when none is set, to the desktop.
 * openManager ties the rest of the program to the open window, and reload() brings rows and
 * buttons back in line with the files.
 */
#include "composer/TemplateManager.h"

#include "app/BoxPresenter.h"
#include "app/ShellUtils.h"
#include "composer/Templates.h"
#include "widgets/IconRegistry.h"
#include "widgets/RemovalWalk.h"
#include "widgets/TovrelListView.h"
#include "widgets/TovrelListViewItem.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Bit of DisabledConfirmations that removes templates without asking.
constexpr int NoRemoveTemplateQuestion = 0x40000;

TemplateManager *openManager = nullptr;

TemplateManager::Editor &templateEditor()
{
    // An empty function stands for "no editor installed"; the slots test for that on each call, so
    // setEditor() takes effect on a window already open.
    static TemplateManager::Editor editor;
    return editor;
}

} // namespace

TemplateManager::TemplateManager(QWidget *parent) : kQDialog(parent)
{
    setWindowTitle(tr("Templates"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    openManager = this;

    auto *outer = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    outer->addLayout(row, 1);

    m_list = new TovrelListView(this);
    m_list->setHeaderLabels({tr("Name")});
    m_list->setColumnWidth(0, 150);
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setMinimumSize(m_list->sizeHint());
    // Has to follow setMinimumSize(), which sets a minimum width too and would otherwise overwrite
    // the 350.
    m_list->setMinimumWidth(350);
    row->addWidget(m_list, 1);

    auto *buttons = new QVBoxLayout;
    auto *add = new QPushButton(tr("&Add"), this);
    m_remove = new QPushButton(tr("&Remove"), this);
    m_edit = new QPushButton(tr("&Edit"), this);
    buttons->addWidget(add);
    buttons->addWidget(m_remove);
    buttons->addWidget(m_edit);
    buttons->addStretch(1);
    row->addLayout(buttons);

    addCloseButtonRow(outer);

    connect(add, &QPushButton::clicked, this, &TemplateManager::slotAddTemplate);
    connect(m_remove, &QPushButton::clicked, this, &TemplateManager::slotRemoveTemplate);
    connect(m_edit, &QPushButton::clicked, this, &TemplateManager::slotEditTemplate);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TemplateManager::slotEditTemplate);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &TemplateManager::slotSelectionChanged);
    connect(this, &QDialog::accepted, this, &QWidget::close);

    reload();
}

TemplateManager::~TemplateManager()
{
    // Clears the pointer only if it still refers to this object, so that the end of an older
    // window cannot hide a newer one.
    if (openManager == this)
        openManager = nullptr;
}

TemplateManager *TemplateManager::instance()
{
    return openManager;
}

void TemplateManager::setEditor(Editor editor)
{
    templateEditor() = std::move(editor);
}

void TemplateManager::reload()
{
    // Filled unsorted, then sorted once: the names come sorted by character
    // codes, the list sorts its own way when the user clicks the header.
    m_list->setSortingEnabled(false);
    m_list->clear();
    const QIcon icon = namedIcon(QStringLiteral("template"));
    for (const QString &name : templateNames()) {
        auto *item = new TovrelListViewItem(m_list, name);
        item->setIcon(0, icon);
    }
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, true);
    // The refilled list has no selection, so this disables "Remove" and "Edit" without depending
    // on a selection signal from clear().
    slotSelectionChanged();
}

void TemplateManager::present()
{
    show();
    // Changes just these two bits, so a maximised window is still maximised when it comes back.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void TemplateManager::slotAddTemplate()
{
    if (const Editor &editor = templateEditor()) {
        editor(QString(), this);
        return;
    }
    const QString folder = templatesDirectoryPath();
    if (folder.isEmpty() || !shellOpen(folder))
        showWarning(tr("Unable to open the templates folder"), this);
}

void TemplateManager::slotEditTemplate()
{
    const QTreeWidgetItem *item = m_list->selectedItem(false);
    if (!item)
        return;
    // Copied out first: the editor may cause a reload, which deletes the item.
    const QString name = item->text(0);
    if (const Editor &editor = templateEditor()) {
        editor(name, this);
        return;
    }
    const QString path = templateFilePath(name);
    if (path.isEmpty() || !shellOpen(path))
        showWarning(tr("Unable to open the template"), this);
}

void TemplateManager::slotRemoveTemplate()
{
    // The names first: each removal reloads the list.
    QStringList names;
    for (const QTreeWidgetItem *item : m_list->selectedItemsInOrder())
        names.append(item->text(0));

    // The window can be closed and deleted while a question is open. The guard then turns null,
    // and reload() is not called on a dead object.
    QPointer<TemplateManager> guard(this);
    RemovalWalk walk(this, NoRemoveTemplateQuestion, tr("&Remove"), tr("&Don't Remove"));
    walk.find = [&names](qsizetype index) -> std::optional<RemovalWalk::Record> {
        return RemovalWalk::Record{
                tr("Please confirm that you wish to remove the template '%1.").arg(names.at(index)),
                {}};
    };
    // A file that cannot be deleted keeps its row; nothing is said.
    walk.remove = [&names](qsizetype index) { (void)removeTemplate(names.at(index)); };
    // The functions above hold names by reference, so the list has to stay alive and unchanged
    // until the walk is over.
    walk.run(names.size());
    if (guard)
        reload();
}

void TemplateManager::slotSelectionChanged()
{
    // With no row selected both buttons are off, with one both are on, and with three only
    // "Remove" is, since the editor takes a single name.
    const int selected = m_list->selectedCount();
    m_remove->setEnabled(selected > 0);
    m_edit->setEnabled(selected == 1);
}
