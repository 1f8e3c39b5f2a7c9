#pragma once

#include "app/Config.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQDialog.h"

#include <QList>
#include <QString>

#include <array>

class ColourEdit;
class ConfigMenu;
class FontEdit;
class GroupEdit;
class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidgetItem;
class SampleEdit;
class TimeEdit;
class kQCheckableListWidgetItem;
class kQGroupBox;
class kQListWidget;

// The program's options dialog: a page list beside a stack of pages, and
// "OK", "Apply" and "Cancel". It is modeless, exists at most once (see
// showOptionsDialog) and deletes itself when closed. Every control starts
// from the option it edits when its page is built; Apply writes every
// control back without saving at once, then tells the open windows what
// changed (ConfigNotices). The pages are built by the builders in
// settings/options/, one file per page or pair of pages.
class ConfigDialog : public kQDialog
{
    Q_OBJECT
public:
    explicit ConfigDialog(QWidget *parent = nullptr);
    ~ConfigDialog() override;

    QPushButton *okButton() const { return m_okButton; }
    QPushButton *applyButton() const { return m_applyButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    ConfigMenu *menu() const { return m_menu; }
    QStackedWidget *pageStack() const { return m_pages; }
    // Chooses the page with that title in the page list and returns it;
    // null (and nothing changes) when there is none.
    QWidget *showPage(const QString &title);

    // The default directory's chooser; empty: the system's directory
    // dialog. Tests answer it without a modal dialog.
    static DirectoryChooser &directoryChooser();

private slots:
    void slotMenuItemClicked(QTreeWidgetItem *item);
    void slotOKButtonPressed();
    void slotApplyButtonPressed();
    void slotWindowColoursChanged();
    void slotDisplaySettingsChanged();
    void slotMainWindowSettingsChanged();
    void slotSeparateWindows();
    void slotDisableMessagePane();
    void slotOverrideSystemFontClicked();
    void slotOverridePrinterFontClicked();
    void slotFadeReadChanged();
    void slotAutoInboxClicked();
    void slotChimeNewMailClicked();
    void slotAutoSaveClicked(bool on);
    void slotDefaultDirClicked();
    void slotCharSetButtonPressed();
    void slotLanguageButtonPressed();

private:
    // ---- page registration and controls (ConfigDialog.cpp) ----
    // A new page on the stack and its entry in the page list; the page's
    // vertical layout has no margin.
    QBoxLayout *addPage(const QString &title, int order);
    // A row of widgets in a group box, added with the stretch factors.
    QWidget *addRow(kQGroupBox *box, const QList<std::pair<QWidget *, int>> &widgets);
    QLabel *buddyLabel(const QString &text, QWidget *buddy, QWidget *parent);
    // Controls filled from their option and written back by Apply.
    QCheckBox *addCheckBox(kQGroupBox *box, const QString &text, Cfg::Key key);
    void bindButton(QAbstractButton *button, Cfg::Key key);
    QSpinBox *spinBox(Cfg::Key key, int minimum, int maximum, int step, QWidget *parent);
    QSpinBox *addSpinRow(kQGroupBox *box, const QString &label, Cfg::Key key, int minimum,
                         int maximum, int step, const QString &unit, int spinStretch,
                         int unitStretch);
    QLineEdit *textField(Cfg::Key key, const QString &text, QWidget *parent);
    QLineEdit *addTextRow(kQGroupBox *box, const QString &label, Cfg::Key key, const QString &text);
    ColourEdit *colourField(Cfg::Key key, QWidget *parent);
    // A four-column grid of label and colour pairs, filled row by row;
    // every field reports to slot.
    struct ColourRow
    {
        const char *label;
        Cfg::Key key;
    };
    void addColourGrid(kQGroupBox *box, const QList<ColourRow> &colours,
                       void (ConfigDialog::*slot)());
    FontEdit *fontField(Cfg::Key key, QWidget *parent);
    GroupEdit *groupField(Cfg::Key key, const QList<int> &types, QWidget *parent);
    kQListWidget *switchList(kQGroupBox *box);
    kQCheckableListWidgetItem *addSwitch(kQListWidget *list, const QString &text, Cfg::Key key);
    // A list of entries that stand for bits of key: checked while the bit
    // is clear.
    struct BitEntry
    {
        const char *text;
        int bit;
    };
    void addBitList(kQGroupBox *box, Cfg::Key key, const QList<BitEntry> &entries);

    // ---- page builders (settings/options/) ----
    void buildMessageDisplayPage();
    void buildWindowDisplayPages();
    void buildMessageEditorPage();
    void buildSendingPages();
    void buildGroupsPage();
    void buildCalendarPage();
    void buildNetiquettePages();
    void buildTransfersPages();

    // ---- Apply ----
    void applyControls();
    void applyMessagesPage();
    void applyMessageEditor();
    void applyCalendar();
    void applySystemTray();
    void applyDictionaryLanguage();
    void notifyWindows();

    ConfigMenu *m_menu;
    QStackedWidget *m_pages;
    QPushButton *m_okButton;
    QPushButton *m_applyButton;
    QPushButton *m_cancelButton;

    // What the next Apply tells the open windows; each is cleared once
    // told, so an Apply repeats no notice of an earlier one.
    bool m_displayChanged = false;
    bool m_mainWindowChanged = false;
    bool m_layoutChanged = false;
    bool m_groupListColoursChanged = false;
    bool m_groupViewerColoursChanged = false;
    bool m_sendWindowColoursChanged = false;

    // The controls Apply writes by kind, each with its option.
    template<typename Control>
    struct Bound
    {
        Control *control;
        Cfg::Key key;
    };
    QList<Bound<QAbstractButton>> m_buttons;
    QList<Bound<kQCheckableListWidgetItem>> m_switches;
    QList<Bound<QSpinBox>> m_spinBoxes;
    QList<Bound<QLineEdit>> m_textFields;
    QList<Bound<ColourEdit>> m_colourFields;
    QList<Bound<FontEdit>> m_fontFields;
    QList<Bound<GroupEdit>> m_groupFields;
    struct BoundBit
    {
        kQCheckableListWidgetItem *entry;
        Cfg::Key key;
        int bit;
    };
    QList<BoundBit> m_bits;

    // Controls other controls switch on and off, and the special cases.
    QCheckBox *m_separateWindows = nullptr;
    QCheckBox *m_disableMessagePane = nullptr;
    QCheckBox *m_overrideSystemFont = nullptr;
    FontEdit *m_appFont = nullptr;
    QCheckBox *m_overridePrinterFont = nullptr;
    FontEdit *m_printerFont = nullptr;
    QAbstractButton *m_fadeReadSpecific = nullptr;
    ColourEdit *m_readFadeColour = nullptr;
    QCheckBox *m_autoDisplayInbox = nullptr;
    GroupEdit *m_autoOpenGroup = nullptr;
    QCheckBox *m_chimeNewMail = nullptr;
    SampleEdit *m_newMailSample = nullptr;
    QButtonGroup *m_readReceipts = nullptr;
    QCheckBox *m_autoSave = nullptr;
    QSpinBox *m_autoSaveInterval = nullptr;
    QLineEdit *m_defaultDirectory = nullptr;
    kQCheckableListWidgetItem *m_systemTray = nullptr;

    // The composer's character set (a MIB number) and the dictionary
    // language, chosen from menus and shown in read-only fields.
    int m_charset = 0;
    QLineEdit *m_charsetField = nullptr;
    QString m_language;
    QLineEdit *m_languageField = nullptr;

    // The working times, Monday first.
    struct WorkDayRow
    {
        QCheckBox *day = nullptr;
        TimeEdit *start = nullptr;
        TimeEdit *end = nullptr;
        // The stored end was the end of the day ("2400"), shown as 23:59.
        bool endsAtMidnight = false;
    };
    std::array<WorkDayRow, 7> m_workDays;
};

// The options dialog exists at most once: the first call creates it with
// parent, every call shows it (unapplied edits survive).
void showOptionsDialog(QWidget *parent);
// The open options dialog, or null.
ConfigDialog *optionsDialog();
// Called by the dialog as it is destroyed; forgets it when it is the one
// held, so a stale dialog never clears a newer one.
void releaseOptionsDialog(ConfigDialog *dialog);

// The current text options the pages and other windows read.
QString configQuotePrefix();
QString configAttributionText();
QString configAttributionTextPersonal();
QString configSafeExtensions();
QString configKeyServer();
QString configDictionaryLanguage();
