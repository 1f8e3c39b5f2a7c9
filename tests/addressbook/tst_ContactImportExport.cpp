#include "addressbook/ContactManager.h"

#include "addressbook/AddressBookHooks.h"
#include "addressbook/AddressBookWindow.h"
#include "contacts/Contact.h"
#include "addressbook/ContactTreeView.h"
#include "contacts/VCard.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "widgets/OpenFileName.h"
#include "widgets/kQPopupMenu.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Joined by the compiler from adjacent literals, so QUILLOMAR_TEST_DATA has to be a string literal
// itself.
const QString kData = QStringLiteral(QUILLOMAR_TEST_DATA "/contacts/data/");

// One file dialog as the window asked for it.
struct DialogRequest
{
    QString kind; // "open", "open several" or "save"
    QString caption;
    QString startPath;
    QString filter;
};

// A menu's entries as "text=id", separators as "-".
QStringList menuEntries(kQPopupMenu &menu)
{
    // The mnemonic "&" stays in the text, so the expected lists must carry it too, as in "From
    // &Agent...=1".
    QStringList out;
    for (QAction *action : menu.actions())
        out.append(action->isSeparator() ? u"-"_s
                                         : action->text() + u'=' + QString::number(menu.idForAction(action)));
    return out;
}

} // namespace

class TestContactImportExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(m_home.isValid());
        // Both remembered directories start here.
        setConfigString(Cfg::DefaultDirectory, m_home.path(), false);
    }
    // Runs before each test function and each data row, so no contact, recorded request or answer
    // is carried over from one row to the next.
    void init()
    {
        Contact::clearAll();
        m_boxes.clear();
        m_menus.clear();
        m_requests.clear();
        // -1 stands for a menu closed without a choice. A test that forgets to set an id therefore
        // gets no import or export, not the one of the test before it.
        m_menuAnswer = -1;
        m_files.clear();
        // Takes the place of showing the menu, which would otherwise wait for a user. The entries
        // are turned into text at once, so the checks need no menu that is still alive.
        AddressBookHooks::setMenuRunner([this](kQPopupMenu &menu, const QPoint &) {
            m_menus.append(menuEntries(menu));
            return m_menuAnswer;
        });
        setOpenFileDialog([this](QWidget *, const QString &caption, const QString &start,
                                 const QString &filter) {
            m_requests.append({u"open"_s, caption, start, filter});
            // With an empty m_files, value(0) gives an empty string instead of failing, and that
            // is how a cancelled dialog answers.
            return m_files.value(0);
        });
        // Hands back the whole list, in the order the test gave it. An empty list is the cancelled
        // dialog here.
        setOpenFilesDialog([this](QWidget *, const QString &caption, const QString &start,
                                  const QString &filter) {
            m_requests.append({u"open several"_s, caption, start, filter});
            return m_files;
        });
        // The last parameter is left untouched, so the window gets no word of a filter picked in
        // the dialog.
        setSaveFileDialog([this](QWidget *, const QString &caption, const QString &start,
                                 const QString &filters, QString *) {
            m_requests.append({u"save"_s, caption, start, filters});
            return m_files.value(0);
        });
        showAddressBook(nullptr);
        m_window = addressBookWindow();
        QVERIFY(m_window);
    }
    void cleanup()
    {
        // Asked for again instead of using m_window, so a window that is already gone is not
        // closed a second time.
        if (ContactManager *window = addressBookWindow())
            window->close();
        // Deferred deletions normally wait for an event loop. Delivering them here lets a window
        // that deletes itself on closing go before the contacts are cleared and the next one is
        // opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AddressBookHooks::setMenuRunner(nullptr);
        setOpenFileDialog(nullptr);
        setOpenFilesDialog(nullptr);
        setSaveFileDialog(nullptr);
        Contact::clearAll();
    }

    // Each import entry asks for what it needs and calls its importer.
    void importEntries_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("files");
        // An empty "dialog" means that no file dialog may be opened at all; an empty "warning"
        // means that no message box may appear.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("warning");
        const QString all = u"All Files (*)"_s;
        const QString vcards = u"vCard Files (*.vcf);;All Files (*)"_s;
        // Bob Young is expected twice: entries with the same display name are not merged within an
        // import.
        QTest::newRow("vCards, three files in the dialog's order")
                << 7
                << QStringList{kData + u"vcard/v40.vcf"_s, kData + u"vcard/bom.vcf"_s,
                               kData + u"vcard/three-cards.vcf"_s}
                << u"open several"_s << vcards
                << QStringList{u"Ann Marie Lee"_s, u"Bob Young"_s, u"Zoë Ünal"_s, u"Ann Lee"_s,
                               u"Bob Young"_s, u"Cy Zed"_s}
                << QString();
        QTest::newRow("Agent") << 1 << QStringList{kData + u"file-import/agent.txt"_s}
                               << u"open"_s << all
                               << QStringList{u"Ann Lee"_s, u"Bob"_s, u"Zoë Ünal"_s} << QString();
        // Both "Friends" and "friends" are expected, so names that differ in letter case alone
        // stay separate entries.
        QTest::newRow("RISC OS")
                << 3 << QStringList{kData + u"file-import/riscos.txt"_s} << u"open"_s << all
                << QStringList{u"Friends"_s, u"Ann Lee"_s, u"Work"_s, u"Bob Young"_s,
                               u"Cy Zed"_s, u"Dee"_s, u"friends"_s, u"Eve"_s}
                << QString();
        // "Name" is expected as an entry of its own, and the quotes around Bob Young stay part of
        // his name.
        QTest::newRow("Pluto") << 9 << QStringList{kData + u"file-import/pluto.csv"_s}
                               << u"open"_s << all
                               << QStringList{u"Name"_s, u"Ann Lee"_s, u"\"Bob Young\""_s,
                                              u"Cy Zed"_s}
                               << QString();
        // Outlook's data file is asked for; one that is none gives the
        // warning.
        QTest::newRow("Outlook") << 5 << QStringList{kData + u"file-import/agent.txt"_s}
                                 << u"open"_s << u"Outlook Data Files (*.pst);;All Files (*)"_s
                                 << QStringList() << u"Outlook"_s;
        QTest::newRow("Outlook, dialog cancelled")
                << 5 << QStringList() << u"open"_s << u"Outlook Data Files (*.pst);;All Files (*)"_s
                << QStringList() << QString();
        // The empty dialog and the set warning together say that this entry goes straight to a
        // message box without asking for a file.
        QTest::newRow("Windows Address Book") << 6 << QStringList() << QString() << QString()
                                              << QStringList() << u"Windows Address Book"_s;
        // The directory's own dialog opens (checked below), asking nothing.
        QTest::newRow("LDAP") << 8 << QStringList() << QString() << QString() << QStringList()
                              << QString();
        QTest::newRow("no choice") << -1 << QStringList() << QString() << QString()
                                   << QStringList() << QString();
        QTest::newRow("vCards, dialog cancelled") << 7 << QStringList() << u"open several"_s
                                                  << vcards << QStringList() << QString();
        QTest::newRow("Agent, dialog cancelled") << 1 << QStringList() << u"open"_s << all
                                                 << QStringList() << QString();
    }
    void importEntries()
    {
        QFETCH(int, id);
        QFETCH(QStringList, files);
        QFETCH(QString, dialog);
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        QFETCH(QString, warning);
        m_menuAnswer = id;
        m_files = files;
        m_window->button(u"&Import..."_s)->click();
        QCOMPARE(m_menus.size(), 1);
        // Checks texts, order and ids together. The ids do not follow the order on screen, and the
        // answers in the data rows depend on them.
        QCOMPARE(m_menus.first(),
                 (QStringList{u"From &vCard(s)...=7"_s, u"-"_s, u"From &Outlook...=5"_s,
                              u"From &Windows Address Book...=6"_s, u"-"_s,
                              u"From &Agent...=1"_s, u"From RISC OS &Address Book...=3"_s,
                              u"From &Pluto CSV (RISC OS)...=9"_s, u"-"_s,
                              u"From &LDAP Server...=8"_s}));
        if (dialog.isEmpty()) {
            QVERIFY(m_requests.isEmpty());
        } else {
            QCOMPARE(m_requests.size(), 1);
            QCOMPARE(m_requests.first().kind, dialog);
            QCOMPARE(m_requests.first().caption, u"Import Contacts"_s);
            QCOMPARE(m_requests.first().filter, filter);
        }
        // Contact::all() is compared in its own order, so a row fails if the right entries are
        // made in the wrong sequence.
        QStringList made;
        for (Contact *entry : Contact::all())
            made.append(entry->displayName(false));
        QCOMPARE(made, names);
        // Looked up by class name among all top-level widgets, so the test needs no header of the
        // directory window.
        QWidget *directory = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->inherits("LDAPAddressBook"))
                directory = widget;
        }
        // Checks both ways: the directory has to be open for id 8 and must not be open for any
        // other id.
        QCOMPARE(directory != nullptr, id == 8);
        // Closed here because the search covers the whole application, and a directory left open
        // would be found by a later row.
        if (directory)
            directory->close();
        if (warning.isEmpty()) {
            QVERIFY(m_boxes.noneAsked());
        } else {
            QCOMPARE(m_boxes.texts().size(), 1);
            QVERIFY2(m_boxes.texts().first().contains(warning), qPrintable(m_boxes.texts().first()));
        }
    }

    // The import dialogs start where the last import's file was; the
    // export dialog keeps its own directory.
    void rememberedDirectories()
    {
        QTemporaryDir importDir;
        QTemporaryDir exportDir;
        // Read before the first click, not assumed to be m_home, because the imports of earlier
        // tests may already have moved them.
        const QString importStart = ContactManager::lastImportDirectory();
        const QString exportStart = ContactManager::lastExportDirectory();
        QVERIFY(!importStart.isEmpty() && !exportStart.isEmpty());
        const QString book = importDir.filePath(u"book.csv"_s);
        QVERIFY(writeFileBytes(book, "Ann Lee,ann@example.org\n"));

        // The first import reads book.csv and should move the directory. The second is cancelled
        // and serves to show where its dialog starts: request 0 has the old directory, request 1
        // has importDir.
        m_menuAnswer = 9;
        m_files = {book};
        m_window->button(u"&Import..."_s)->click();
        m_menuAnswer = 7;
        m_files.clear();
        m_window->button(u"&Import..."_s)->click();
        QCOMPARE(m_requests.size(), 2);
        QCOMPARE(m_requests.at(0).startPath, importStart);
        QCOMPARE(m_requests.at(1).startPath, importDir.path());

        Contact *ann = Contact::all().value(0);
        QVERIFY(ann);
        m_window->tree()->findItem(ann)->setSelected(true);
        m_window->slotSelectionChanged();
        // The ids belong to each menu separately: 1 is the 3.0 vCard in the export menu but Agent
        // in the import menu.
        m_menuAnswer = 1;
        m_files = {exportDir.filePath(u"ann.vcf"_s)};
        m_window->button(u"E&xport..."_s)->click();
        QCOMPARE(m_requests.size(), 3);
        // The save dialog's start path ends in the suggested file name, so path() takes that off
        // before the directories are compared.
        QCOMPARE(QFileInfo(m_requests.at(2).startPath).path(), exportStart);
        // The selection and the answers are unchanged, so this writes ann.vcf again; what counts
        // is that the dialog now starts in exportDir.
        m_window->button(u"E&xport..."_s)->click();
        QCOMPARE(QFileInfo(m_requests.at(3).startPath).path(), exportDir.path());
        QCOMPARE(ContactManager::lastImportDirectory(), importDir.path());

        // Which importer runs does not matter here. The request's start path shows that the two
        // exports in between left the import directory alone.
        m_menuAnswer = 1;
        m_files = {book};
        m_window->button(u"&Import..."_s)->click();
        QCOMPARE(m_requests.last().startPath, importDir.path());
    }

    // The export writes the vCard of the row's entry (a shared row's shown
    // entry) in the version chosen, under the name suggested from it.
    void exportWritesTheShownEntry_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("shared");
        QTest::newRow("3.0") << 1 << false;
        QTest::newRow("2.1") << 2 << false;
        QTest::newRow("3.0 of a shared entry") << 1 << true;
        QTest::newRow("2.1 of a shared entry") << 2 << true;
    }
    void exportWritesTheShownEntry()
    {
        QFETCH(int, id);
        QFETCH(bool, shared);
        // The comma in the organisation and the line break in the notes are characters that a
        // vCard has to encode, so a plain name and address would test less.
        auto *ann = new Contact(u"Ann Lee"_s, u"ann@example.org"_s, u"Acme, Inc."_s, false);
        ann->setTitle(u"Dr"_s);
        ann->setNotes(u"one\ntwo"_s);
        // A contact built from another's id is a shared row that refers to that entry. The
        // expected file below comes from ann in both cases.
        Contact *row = shared ? new Contact(ann->id()) : ann;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"chosen.vcf"_s);
        m_window->tree()->findItem(row)->setSelected(true);
        // Called directly, so the window has taken in the new selection before the button is
        // clicked; click() does nothing on a disabled button.
        m_window->slotSelectionChanged();
        m_menuAnswer = id;
        m_files = {path};
        m_window->button(u"E&xport..."_s)->click();
        QCOMPARE(m_menus.size(), 1);
        QCOMPARE(m_menus.first(),
                 (QStringList{u"As &vCard (3.0)...=1"_s, u"As vCard (&2.1)...=2"_s}));
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests.first().caption, u"Export Contact"_s);
        QCOMPARE(m_requests.first().filter, u"vCard Files (*.vcf);;All Files (*.*)"_s);
        // The title "Dr" set above does not appear in the suggested name.
        QCOMPARE(QFileInfo(m_requests.first().startPath).fileName(), u"Ann Lee.vcf"_s);
        const QByteArray written = readFileBytes(path);
        // Compares the bytes with a direct export of ann. For id 2 that is version 2.1, and for id
        // 1 it is 3.0.
        QCOMPARE(written, exportVCard(*ann, id == 2 ? VCardVersion::V21 : VCardVersion::V30).toUtf8());
        ContactCard card;
        // Reading the file back shows that it is a usable card, which equal bytes alone would not,
        // as both sides come from exportVCard.
        QVERIFY(parseVCard(QString::fromUtf8(written), card));
        QCOMPARE(card.address, u"ann@example.org"_s);
        QCOMPARE(card.org, u"Acme, Inc."_s);
        QVERIFY(m_boxes.noneAsked());
    }

    // Nothing is written for a root row, a shared entry whose entry is
    // gone, a menu closed without a choice or a cancelled dialog.
    void exportWritesNothing_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("id");
        // "answer" tells whether the file dialog returns a path, "menus" how many menus may have
        // been shown. The 0 for the first two rows means that the export stops before its menu.
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("menus");
        QTest::newRow("a root") << u"root"_s << 1 << true << 0;
        QTest::newRow("a shared entry whose entry is gone") << u"orphan"_s << 1 << true << 0;
        // A path is ready even though no id is chosen, so a file would appear if the window went
        // on after the closed menu.
        QTest::newRow("no choice") << u"person"_s << -1 << true << 1;
        QTest::newRow("dialog cancelled") << u"person"_s << 1 << false << 1;
    }
    void exportWritesNothing()
    {
        QFETCH(QString, row);
        QFETCH(int, id);
        QFETCH(bool, answer);
        QFETCH(int, menus);
        auto *ann = new Contact(u"Ann Lee"_s, u"ann@example.org"_s, QString(), false);
        auto *orphan = new Contact(ann->id());
        // A shared entry keeps the id of its entry in the address. The test relies on no entry
        // having the id 999.
        if (row == u"orphan"_s)
            orphan->setAddress(u"999"_s);
        QTreeWidgetItem *item = row == u"root"_s ? m_window->tree()->yourContactsItem()
                : row == u"orphan"_s            ? m_window->tree()->findItem(orphan)
                                                : m_window->tree()->findItem(ann);
        QVERIFY(item);
        item->setSelected(true);
        m_window->slotSelectionChanged();
        QTemporaryDir dir;
        const QString path = dir.filePath(u"x.vcf"_s);
        m_menuAnswer = id;
        // Otherwise m_files stays empty from init(), which makes the dialog a cancelled one.
        if (answer)
            m_files = {path};
        m_window->slotSelectionChanged();
        // Invoked by name instead of through the button, so the slot's own checks are reached even
        // where the button would be disabled.
        QMetaObject::invokeMethod(m_window, "slotExport");
        QCOMPARE(m_menus.size(), menus);
        QVERIFY(!QFile::exists(path));
        QVERIFY(m_boxes.noneAsked());
    }

    // A write that fails shows the file routine's warning with the path.
    void exportWriteFailureWarns()
    {
        auto *ann = new Contact(u"Ann Lee"_s, u"ann@example.org"_s, QString(), false);
        m_window->tree()->findItem(ann)->setSelected(true);
        m_window->slotSelectionChanged();
        QTemporaryDir dir;
        // The parent folder does not exist, so the file cannot be created there.
        const QString path = dir.filePath(u"no such folder/ann.vcf"_s);
        m_menuAnswer = 1;
        m_files = {path};
        m_window->button(u"E&xport..."_s)->click();
        // Compares the whole list, so a second message box would fail the test as well.
        QCOMPARE(m_boxes.texts(), QStringList{u"Unable to write file '%1'"_s.arg(path)});
    }

    // The suggested name is one file inside the export directory, whatever
    // the display name holds.
    void exportFileName_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("a plain name") << u"Ann Lee"_s << u"Ann Lee.vcf"_s;
        // The separators become "-"; a leading one then becomes "_", as it
        // does in the names of saved attachments.
        QTest::newRow("climbing out") << u"../../x"_s << u"_..-x.vcf"_s;
        QTest::newRow("an absolute path") << u"/etc/passwd"_s << u"_etc-passwd.vcf"_s;
        QTest::newRow("backslashes") << u"..\\..\\x"_s << u"_..-x.vcf"_s;
        QTest::newRow("a leading dash") << u"-rf"_s << u"_rf.vcf"_s;
        // Just the first dash is replaced; the second is no longer at the start and stays.
        QTest::newRow("two leading dashes") << u"--help"_s << u"_-help.vcf"_s;
        // The leading dot and blank go first, which brings the dash to the front, so the dash rule
        // has to look at what is left after them.
        QTest::newRow("a dash behind dots") << u". -x"_s << u"_x.vcf"_s;
        QTest::newRow("a dash inside") << u"Ann-Lee"_s << u"Ann-Lee.vcf"_s;
        QTest::newRow("a hidden name") << u".profile"_s << u"profile.vcf"_s;
        // The tab turns into a blank, while U+0001, the invisible mark U+200E and the line break
        // at the end vanish.
        QTest::newRow("control characters") << u"Ann\tLee\u0001\u200e\n"_s << u"Ann Lee.vcf"_s;
        // When nothing is left after cleaning, the name falls back to "contact", as it does for an
        // empty display name.
        QTest::newRow("dots only") << u"..."_s << u"contact.vcf"_s;
        QTest::newRow("empty") << QString() << u"contact.vcf"_s;
        QTest::newRow("AC/DC") << u"AC/DC"_s << u"AC-DC.vcf"_s;
        // The limit of 100 counts characters without the suffix. Each é takes two bytes in UTF-8,
        // so this name has 204 bytes in that encoding.
        QTest::newRow("very long") << QString(300, u'é') << QString(100, u'é') + u".vcf"_s;
    }
    void exportFileName()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, fileName);
        QCOMPARE(ContactManager::exportFileName(displayName), fileName);
    }

    // End to end through the window: the suggestion for "../../x" lies
    // in the export directory.
    void exportSuggestionStaysInTheDirectory()
    {
        auto *entry = new Contact(u"../../x"_s, u"x@example.org"_s, QString(), false);
        m_window->tree()->findItem(entry)->setSelected(true);
        m_window->slotSelectionChanged();
        // m_files is still empty, so the dialog counts as cancelled and the test looks at the
        // suggestion without writing a file.
        m_menuAnswer = 1;
        m_window->button(u"E&xport..."_s)->click();
        QCOMPARE(m_requests.size(), 1);
        const QFileInfo suggested(m_requests.first().startPath);
        // If ".." or a separator survived in the suggested name, the path's directory part would
        // differ from the export directory.
        QCOMPARE(suggested.absolutePath(),
                 QFileInfo(ContactManager::lastExportDirectory()).absoluteFilePath());
        QVERIFY(!suggested.fileName().startsWith(u'.'));
    }

private:
    QTemporaryDir m_home;
    // Not owned here: init() sets it to the window just opened, and cleanup() closes that window.
    ContactManager *m_window = nullptr;
    MessageBoxRecorder m_boxes;
    QList<QStringList> m_menus;
    QList<DialogRequest> m_requests;
    int m_menuAnswer = -1;
    QStringList m_files;
};

QUILLOMAR_TEST_MAIN(TestContactImportExport)
#include "tst_ContactImportExport.moc"
