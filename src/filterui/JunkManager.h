#pragma once

#include "filters/JunkAddress.h"
#include "widgets/kQDialog.h"

#include <QHash>
#include <QList>
#include <QStringList>

class JunkStatsModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

// The single "Junk Mail Filtering" window: the junk filter's switches and
// thresholds, the senders' addresses (approved ones entered by hand or
// added automatically, and blocked ones), the user's own addresses and the
// classifier's counts and tokens, which it can clear.
// The address lists change at once; the settings are written by OK. While
// open it follows every entry made or removed elsewhere. It deletes itself
// when closed.
class JunkManager : public kQDialog, private JunkAddressObserver
{
    Q_OBJECT
public:
    explicit JunkManager(QWidget *parent);
    ~JunkManager() override;

    // The open window, or null.
    static JunkManager *instance();

    enum Page { GeneralPage, BasicPage, AdaptivePage, SendersPage, StatisticsPage };
    QTabWidget *pages() const { return m_pages; }
    QTreeWidget *sendersTree() const { return m_senders; }
    QTreeWidget *ownTree() const { return m_own; }
    QTreeView *tokenView() const { return m_tokenView; }
    JunkStatsModel *tokenModel() const { return m_tokenModel; }
    // The eight values of "Message Counts", in order; empty until the
    // Statistics page was first filled.
    QStringList countTexts() const;
    // The row of an entry, or null.
    QTreeWidgetItem *rowOf(const JunkAddress *entry) const { return m_rows.value(entry); }
    // The entry of a row; null for a folder row.
    JunkAddress *entryOf(const QTreeWidgetItem *row) const;

    void addAddressRow(JunkAddress *entry);
    void removeAddressRow(JunkAddress *entry);

    // Writes the settings (run by OK).
    void applySettings();

    // The address prompt ("Add New Address" / "Edit Address"): the text
    // typed, empty when cancelled. Tests put their own in place.
    using AddressPrompt = std::function<QString(QWidget *parent, const QString &title,
                                                const QString &text)>;
    static AddressPrompt &addressPrompt();

private slots:
    void slotAddSender();
    void slotEditSender();
    void slotEditSender(QTreeWidgetItem *item);
    void slotRemoveSender();
    void slotAddRecipient();
    void slotEditRecipient();
    void slotRemoveRecipient();
    void slotSenderSelectionChanged();
    void slotRecipientSelectionChanged();
    void slotClear();
    void slotRefresh(bool all);
    void slotRefresh();
    void slotCurrentChanged(int page);

private:
    QWidget *makeStatisticsPage();
    void senderAdded(JunkAddress *entry) override;
    void senderRemoved(JunkAddress *entry) override;
    void removeSelected(QTreeWidget *tree);
    QTreeWidgetItem *folderRowFor(const JunkAddress *entry) const;

    QTabWidget *m_pages;
    QCheckBox *m_basic, *m_adaptive, *m_checkContacts, *m_checkWhitelist, *m_markRead;
    QCheckBox *m_autoWhitelist;
    QSpinBox *m_threshold, *m_required, *m_maxTokens;
    QTreeWidget *m_senders, *m_own;
    QTreeWidgetItem *m_manualFolder, *m_automaticFolder, *m_blockedFolder;
    QPushButton *m_senderEdit, *m_senderRemove, *m_ownEdit, *m_ownRemove;
    QList<QLabel *> m_counts;
    QTreeView *m_tokenView = nullptr;
    JunkStatsModel *m_tokenModel = nullptr;
    // The Statistics page was filled since the window was made: going back
    // to it shows the last filling instead of walking the tokens again.
    bool m_refreshed = false;
    // Rows by entry; an entry is looked up here, never kept elsewhere, since
    // the lists may destroy it while the window is open.
    QHash<const JunkAddress *, QTreeWidgetItem *> m_rows;
};

// Shows the single junk window, making it with parent when none is open.
void showJunkManager(QWidget *parent);
