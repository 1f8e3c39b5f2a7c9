/*
 * Tests the keyring window against the real gpg program, using two separate homes. m_home, which
 * PGP is pointed at, starts with Alice and Bob; Carol's key is made in m_other and exported to a
 * file, so that there is something to import. The file dialogs are replaced by functions that
 * count their calls and return the path a test has chosen. The keys in m_home outlast each test
 * and the tests run in the order declared: the early ones count on two keys, importAndExport()
 * adds Carol and removeAsksUnlessTold() takes her out again.
 */
#include "../message/GnuPGHome.h"
#include "app/Config.h"
#include "app/FileUtils.h"
#include "message/PGP.h"
#include "settings/PGPManager.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "widgets/OpenFileName.h"
#include "widgets/kQTreeWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestKeyring : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void listsKeysSortedByUserId();
    void nothingSelectedDoesNothing();
    void importAndExport();
    void removeAsksUnlessTold();
    void openingTwiceShowsTheSameWindow();

private:
    QStringList userIds(PGPManager *dialog);
    void select(PGPManager *dialog, const QString &userIdStart);

    std::unique_ptr<GnuPGHome> m_home;
    std::unique_ptr<GnuPGHome> m_other;
    QString m_aliceFpr, m_bobFpr, m_carolFpr;
    QString m_carolFile;
    // What the replaced dialogs return; empty stands for Cancel. init() doesn't reset them, so
    // each test sets the one it depends on.
    QString m_chosenOpen, m_chosenSave;
    int m_openAsked = 0, m_saveAsked = 0;
    QString m_openStart;
};

void TestKeyring::initTestCase()
{
    // Skipping here skips all the tests, since none of them can do without gpg.
    if (!GnuPGHome::gpgInstalled())
        QSKIP("gpg is not installed");
    QVERIFY(createPGP());
    m_home = std::make_unique<GnuPGHome>();
    m_other = std::make_unique<GnuPGHome>();
    QVERIFY(m_home->isValid() && m_other->isValid());
    m_aliceFpr = m_home->generateKey(u"Alice Example"_s, u"alice@example.org"_s);
    m_bobFpr = m_home->generateKey(u"Bob Example"_s, u"bob@example.org"_s);
    m_carolFpr = m_other->generateKey(u"Carol Example"_s, u"carol@example.org"_s);
    // A full fingerprint in hex digits; a key generation that returned nothing is caught here as
    // well.
    QCOMPARE(m_carolFpr.size(), 40);
    QVERIFY(QDir().mkpath(TestEnvironment::base() + u"/keys"_s));
    m_carolFile = TestEnvironment::base() + u"/keys/carol.txt"_s;
    QByteArray armoured;
    QCOMPARE(m_other->gpg({u"--armor"_s, u"--export"_s, m_carolFpr}, {}, &armoured), 0);
    QFile file(m_carolFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(armoured);
    // Closed so that the whole key is on disk before gpg or the window reads the file.
    file.close();

    setOpenFileDialog([this](QWidget *, const QString &caption, const QString &start, const QString &filter) {
        ++m_openAsked;
        m_openStart = start;
        Q_UNUSED(caption);
        // Files without an extension must show: "All Files" is "*".
        if (!filter.contains(u"All Files (*)"_s))
            return QString();
        // The branch above returns an empty path, the same as Cancel, so a missing "All Files"
        // filter shows up as an import that adds no key.
        return m_chosenOpen;
    });
    setSaveFileDialog([this](QWidget *, const QString &, const QString &, const QString &, QString *) {
        ++m_saveAsked;
        return m_chosenSave;
    });
}

void TestKeyring::init()
{
    // Undoes the "don't ask again" bit and the remembered import folder that an earlier test may
    // have left in the config.
    resetConfigDefaults();
    PGP::instance()->setHomeDirectory(m_home->path());
    m_openAsked = m_saveAsked = 0;
}

void TestKeyring::cleanup()
{
    // The window deletes itself on close, but the tests leave it open, so it is removed here and
    // the next test lists the keys afresh.
    if (PGPManager *dialog = keyringDialog())
        delete dialog;
}

void TestKeyring::cleanupTestCase()
{
    // Both functions hold a pointer to this object and must not outlive it.
    setOpenFileDialog(nullptr);
    setSaveFileDialog(nullptr);
    m_home.reset();
    m_other.reset();
}

QStringList TestKeyring::userIds(PGPManager *dialog)
{
    QStringList ids;
    kQTreeWidget *list = dialog->keyList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        ids << list->topLevelItem(i)->text(0);
    return ids;
}

// Selects each row whose user id starts with the text and nothing else. Without a match the
// selection is empty, and the export and remove slots then do nothing.
void TestKeyring::select(PGPManager *dialog, const QString &userIdStart)
{
    kQTreeWidget *list = dialog->keyList();
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0).startsWith(userIdStart))
            list->topLevelItem(i)->setSelected(true);
    }
}

void TestKeyring::listsKeysSortedByUserId()
{
    showKeyring(nullptr);
    PGPManager *dialog = keyringDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), u"Keyring"_s);
    QCOMPARE(userIds(dialog), QStringList({u"Alice Example <alice@example.org>"_s,
                                           u"Bob Example <bob@example.org>"_s}));
    auto *alice = dynamic_cast<PGPListViewItem *>(dialog->keyList()->topLevelItem(0));
    QVERIFY(alice);
    QCOMPARE(alice->fingerprint(), m_aliceFpr);
    // The key id is the last 16 of the fingerprint's 40 digits.
    QCOMPARE(alice->keyId(), m_aliceFpr.right(16));
}

void TestKeyring::nothingSelectedDoesNothing()
{
    MessageBoxRecorder boxes;
    showKeyring(nullptr);
    PGPManager *dialog = keyringDialog();
    dialog->keyList()->clearSelection();
    dialog->slotExportKey();
    // Must return before asking: no box is recorded and both keys stay.
    dialog->slotRemoveKey();
    QCOMPARE(m_saveAsked, 0);
    QVERIFY(boxes.requests().isEmpty());
    QCOMPARE(userIds(dialog).size(), 2);

    // Cancelling the import dialog changes nothing.
    m_chosenOpen.clear();
    dialog->slotImportKey();
    QCOMPARE(m_openAsked, 1);
    QCOMPARE(userIds(dialog).size(), 2);
}

void TestKeyring::importAndExport()
{
    showKeyring(nullptr);
    PGPManager *dialog = keyringDialog();
    m_chosenOpen = m_carolFile;
    dialog->slotImportKey();
    // The open window shows Carol in her sorted place without being opened again.
    QCOMPARE(userIds(dialog), QStringList({u"Alice Example <alice@example.org>"_s,
                                           u"Bob Example <bob@example.org>"_s,
                                           u"Carol Example <carol@example.org>"_s}));
    // The next import starts where the last file was.
    m_chosenOpen.clear();
    dialog->slotImportKey();
    QCOMPARE(m_openStart, TestEnvironment::base() + u"/keys"_s);

    select(dialog, u"Carol"_s);
    m_chosenSave = TestEnvironment::base() + u"/keys/exported.txt"_s;
    dialog->slotExportKey();
    QCOMPARE(m_saveAsked, 1);
    // An empty home, so any key listed afterwards can only have come from the exported file.
    GnuPGHome fresh;
    QCOMPARE(fresh.gpg({u"--batch"_s, u"--import"_s, m_chosenSave}), 0);
    QByteArray listing;
    QCOMPARE(fresh.gpg({u"--with-colons"_s, u"--list-keys"_s}, {}, &listing), 0);
    QVERIFY(listing.contains(m_carolFpr.toLatin1()));
    // Alice is in the same keyring but wasn't selected, so she must not be in the file.
    QVERIFY(!listing.contains(m_aliceFpr.toLatin1()));
}

void TestKeyring::removeAsksUnlessTold()
{
    // Carol from the import before, else imported now.
    QCOMPARE(m_home->gpg({u"--batch"_s, u"--import"_s, m_carolFile}), 0);
    showKeyring(nullptr);
    PGPManager *dialog = keyringDialog();
    select(dialog, u"Carol"_s);

    MessageBoxRecorder boxes;
    boxes.queueAnswer(2, true); // "&Don't Remove", "Don't ask me this again" ticked
    dialog->slotRemoveKey();
    QCOMPARE(boxes.requests().size(), 1);
    const MessageBoxRequest &question = boxes.requests().first();
    QCOMPARE(question.text, u"Please confirm that you wish to remove the key 'Carol Example <carol@example.org>'."_s);
    QCOMPARE(question.buttons, QStringList({u"&Remove"_s, u"&Don't Remove"_s}));
    QCOMPARE(question.defaultButton, 2);
    QCOMPARE(userIds(dialog).size(), 3);
    // The tick is remembered even though the answer was not to remove.
    QVERIFY(configInt(Cfg::DisabledConfirmations) & 0x800);

    select(dialog, u"Carol"_s);
    // The answer "Don't Remove" isn't remembered with the tick: without the question, the key is
    // simply removed.
    dialog->slotRemoveKey(); // no question any more
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(userIds(dialog), QStringList({u"Alice Example <alice@example.org>"_s,
                                           u"Bob Example <bob@example.org>"_s}));
}

void TestKeyring::openingTwiceShowsTheSameWindow()
{
    showKeyring(nullptr);
    PGPManager *first = keyringDialog();
    showKeyring(nullptr);
    QCOMPARE(keyringDialog(), first);
    // Closing destroys the window, so a pointer to it must not be used after that.
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
}

QUILLOMAR_TEST_MAIN(TestKeyring)
#include "tst_Keyring.moc"
