/*
 * Checks how files, URLs and attachments are opened, when an attachment is asked about, and how
 * sounds, file type pixmaps and window positions are handled. init() replaces the URL opener with
 * one that records into m_opened and returns m_openerResult, so the tests see what would be handed
 * to the desktop without starting a program. Files are made by makeFile() with exact permission
 * bits in m_dir, which all tests share, so names left behind by one row can meet those of the
 * next. Message boxes are answered by a MessageBoxRecorder, whose answer must be queued before the
 * call that may ask.
 */
#include "app/Config.h"
#include "app/ShellUtils.h"
#include "widgets/Desktop.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <sys/stat.h>

namespace {
// The literal is split after \x7f because a hex escape takes in all hex digits that follow, and
// the E of ELF is one. The length 7 leaves out the terminating zero.
const QByteArray elfHeader("\x7f"
                           "ELF\x02\x01\x01",
                           7);

// Writes a file with the given content and permission bits (octal).
bool makeFile(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    // A short write counts as failure, and an existing file of that name is emptied first.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(content) != content.size())
        return false;
    file.close();
    // Set explicitly after closing, since the mode a new file gets depends on the umask.
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Gives the permission bits without the file type, so a regular file of 0100644 yields 0644. It
// follows links, and 0 stands for a file that cannot be examined.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Spelled out in full so that a change to the wording of the question fails here. The attachment's
// name follows directly after the last blank.
const char openText[]
        = "Attachments can contain viruses or cause your computer to perform undesirable\n"
          "actions without your consent.  Please verify that the attachment was sent from\n"
          "a trusted source and that the details shown below don't appear suspicious\n"
          "before confirming that you want to continue with opening this attachment.\n\n"
          "File name: ";
// Expected in front of openText when the attachment counts as deceptive, and absent otherwise.
const char deceptiveWarning[]
        = "WARNING: This attachment's type may be deceptive - treat with extra care!\n\n";
} // namespace

class TestShellUtils : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensDataFilesAndUrls_data();
    void opensDataFilesAndUrls();
    void neverOpensPrograms_data();
    void neverOpensPrograms();
    void reportsDesktopFailure();
    void attachmentMadePrivateBeforeOpening();
    void attachmentMustBeARegularFile();

    void attachmentConfirmation_data();
    void attachmentConfirmation();
    void confirmationTextForUnknownAttachment();

    void soundWithoutFileStartsNothing_data();
    void soundWithoutFileStartsNothing();
    void undecodableSoundIsReleased();

    void fileTypePixmapAlwaysGiven_data();
    void fileTypePixmapAlwaysGiven();

    void windowPlacement_data();
    void windowPlacement();

private:
    // Lives as long as the test object, not just for one test, and its files are deleted with it.
    QTemporaryDir m_dir;
    QList<QUrl> m_opened;
    // What the recording opener reports back; false plays a desktop that could not open the URL.
    bool m_openerResult = true;
};

void TestShellUtils::init()
{
    QVERIFY(m_dir.isValid());
    installDesktopServices();
    // Undoes settings changed by the previous test or row, such as the widened SafeExtensions list
    // of neverOpensPrograms().
    resetConfigDefaults();
    m_opened.clear();
    m_openerResult = true;
    // The lambda holds this, which is why cleanup() takes it out again.
    setUrlOpener([this](const QUrl &url) {
        m_opened.append(url);
        return m_openerResult;
    });
}

void TestShellUtils::cleanup()
{
    setUrlOpener({});
}

void TestShellUtils::opensDataFilesAndUrls_data()
{
    QTest::addColumn<QString>("name"); // created in the test directory; empty for none
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("argument"); // "%1" is the created file's path
    QTest::addColumn<QUrl>("expected"); // empty: the file URL of the created file

    QTest::newRow("text file") << QStringLiteral("notes.txt") << QByteArray("hello\n")
                               << QStringLiteral("%1") << QUrl();
    QTest::newRow("pdf file") << QStringLiteral("paper.pdf") << QByteArray("%PDF-1.4\n")
                              << QStringLiteral("%1") << QUrl();
    QTest::newRow("file without extension")
            << QStringLiteral("README") << QByteArray("plain words\n") << QStringLiteral("%1")
            << QUrl();
    // The path is absolute and brings its own leading slash, so the result has the usual three
    // slashes after "file:".
    QTest::newRow("file URL") << QStringLiteral("photo.png") << QByteArray("\x89PNG\r\n")
                              << QStringLiteral("file://%1") << QUrl();
    // Taken as a URL, everything after the # would be a fragment. The path must be recognised as a
    // local file and converted with fromLocalFile(), which keeps the # as part of the name.
    QTest::newRow("name with blanks and hash") << QStringLiteral("my #1 list.txt")
                                               << QByteArray("x") << QStringLiteral("%1") << QUrl();
    // Without a file name the argument is passed on as it stands, and query and fragment must come
    // through unchanged.
    QTest::newRow("web URL") << QString() << QByteArray()
                             << QStringLiteral("https://example.org/a?b=c#d")
                             << QUrl(QStringLiteral("https://example.org/a?b=c#d"));
    QTest::newRow("mailto URL") << QString() << QByteArray()
                                << QStringLiteral("mailto:someone@example.org")
                                << QUrl(QStringLiteral("mailto:someone@example.org"));
}

void TestShellUtils::opensDataFilesAndUrls()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, argument);
    QFETCH(QUrl, expected);

    QString path;
    if (!name.isEmpty()) {
        path = m_dir.filePath(name);
        QVERIFY(makeFile(path, content));
        argument = argument.arg(path);
        expected = QUrl::fromLocalFile(path);
    }
    QVERIFY(shellOpen(argument));
    // Comparing the whole list also proves that the opener was called exactly once.
    QCOMPARE(m_opened, QList<QUrl>{expected});
}

void TestShellUtils::neverOpensPrograms_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    // A link named linkName pointing at name; the link is what is opened.
    QTest::addColumn<QString>("linkName");

    const QByteArray launcher("[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n");
    // None of the launcher rows has an execute bit; the extension alone must be enough to refuse
    // them, in capitals too.
    QTest::newRow("launcher") << QStringLiteral("viewer.desktop") << launcher << 0644 << QString();
    QTest::newRow("launcher in capitals")
            << QStringLiteral("VIEWER.DESKTOP") << launcher << 0600 << QString();
    QTest::newRow("shell script without execute bit")
            << QStringLiteral("setup.sh") << QByteArray("echo hi\n") << 0600 << QString();
    QTest::newRow("windows program")
            << QStringLiteral("invoice.exe") << QByteArray("MZ\x90") << 0600 << QString();
    QTest::newRow("batch file") << QStringLiteral("run.BAT") << QByteArray("echo\r\n") << 0600
                                << QString();
    QTest::newRow("java archive") << QStringLiteral("app.jar") << QByteArray("PK\x03\x04") << 0600
                                  << QString();
    QTest::newRow("python script")
            << QStringLiteral("tool.py") << QByteArray("print(1)\n") << 0600 << QString();
    QTest::newRow("appimage") << QStringLiteral("Thing.AppImage") << elfHeader << 0600 << QString();
    QTest::newRow("execute bit on a text name")
            << QStringLiteral("notes.txt") << QByteArray("hello\n") << 0700 << QString();
    // In 0610 the owner may not execute the file, but the group may. A test of the owner's bit
    // alone would miss it.
    QTest::newRow("group execute bit only")
            << QStringLiteral("notes.txt") << QByteArray("hello\n") << 0610 << QString();
    // Name and permissions are harmless in this row and the next, so the refusal has to come from
    // the first bytes of the content.
    QTest::newRow("ELF program named as text")
            << QStringLiteral("notes.txt") << elfHeader << 0600 << QString();
    QTest::newRow("script named as picture")
            << QStringLiteral("cat.jpg") << QByteArray("#!/bin/sh\nrm -rf ~\n") << 0600
            << QString();
    QTest::newRow("script without extension")
            << QStringLiteral("install") << QByteArray("#!/usr/bin/perl\n") << 0600 << QString();
    // The two link rows are a pair: in the first the target gives the program away, in the second
    // the link's own name does. Either one must lead to a refusal.
    QTest::newRow("text-named link to a launcher")
            << QStringLiteral("viewer.desktop") << launcher << 0600 << QStringLiteral("notes.txt");
    QTest::newRow("launcher-named link to text")
            << QStringLiteral("notes.txt") << QByteArray("hello\n") << 0600
            << QStringLiteral("evil.desktop");
}

void TestShellUtils::neverOpensPrograms()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(QString, linkName);

    const QString path = m_dir.filePath(name);
    QVERIFY(makeFile(path, content, mode_t(mode)));
    QString opened = path;
    if (!linkName.isEmpty()) {
        opened = m_dir.filePath(linkName);
        QVERIFY(QFile::link(path, opened));
    }
    QVERIFY(!shellOpen(opened));
    // The same file again as a file URL, which must not be a way round the check.
    QVERIFY(!shellOpen(QUrl::fromLocalFile(opened).toString()));
    QVERIFY(m_opened.isEmpty());
    // Links are exempt here; for them just the refusal by shellOpen() is required.
    QVERIFY(isExecutableFile(opened) || !linkName.isEmpty());
    // The safe extensions only spare the question: whatever the list names,
    // no program is opened as an attachment either (an attachment loses its
    // execute bits first, so a text with one is opened as the text it is).
    setConfigString(Cfg::SafeExtensions,
                    QStringLiteral(".desktop, .DESKTOP, .sh, .exe, .BAT, .jar, .py, .AppImage, "
                                   ".txt, .jpg, ."));
    const bool attachmentOpened = shellOpenAttachment(opened);
    // Checked after the call, when the execute bits are already gone. The 0700 text file may
    // therefore be opened, while an ELF file under the same name is still executable by its
    // content and may not.
    QVERIFY(!attachmentOpened || !isExecutableFile(opened));
    // The return value and the opener must agree: true exactly when something was handed over.
    QCOMPARE(m_opened.isEmpty(), !attachmentOpened);
    // With all these extensions listed as safe, the rows that may still open are limited to those
    // whose file is called notes.txt.
    QVERIFY(!attachmentOpened || name == QStringLiteral("notes.txt"));
    // The rows reuse names: notes.txt is a link in one row and a plain file in the next. A
    // leftover link would make makeFile() write to its target, and QFile::link() does not replace
    // an existing file. When no link was made, the second remove finds nothing, which does no
    // harm.
    QFile::remove(opened);
    QFile::remove(path);
}

void TestShellUtils::reportsDesktopFailure()
{
    const QString path = m_dir.filePath(QStringLiteral("fine.txt"));
    QVERIFY(makeFile(path, "fine"));
    // The file itself is fine, so the opener is called once and its failure has to reach the
    // caller.
    m_openerResult = false;
    QVERIFY(!shellOpen(path));
    QCOMPARE(m_opened.size(), 1);

    // Nothing that is not there, nor a pipe that would block whoever reads it.
    m_opened.clear();
    m_openerResult = true;
    QVERIFY(!shellOpen(QString()));
    QVERIFY(!shellOpen(m_dir.filePath(QStringLiteral("missing.txt"))));
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.txt"));
    // The name ends in .txt, so the refusal must come from the kind of file and not from its
    // extension.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!shellOpen(fifo));
    QVERIFY(m_opened.isEmpty());

    // A folder is shown, whatever its permission bits say.
    QVERIFY(shellOpen(m_dir.path()));
    // Folders normally carry execute bits, which would stop a file but must not stop a folder.
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_dir.path())});
}

void TestShellUtils::attachmentMadePrivateBeforeOpening()
{
    struct Case
    {
        const char *name;
        mode_t mode;
    };
    // Covers a mode readable by others, one with everything allowed and one that is already
    // private; all three must end as 0600.
    for (const Case c :
         {Case{"report.pdf", 0644}, Case{"report2.pdf", 0777}, Case{"x.png", 0600}}) {
        const QString path = m_dir.filePath(QString::fromLatin1(c.name));
        QVERIFY(makeFile(path, "%PDF-1.4\n", c.mode));
        m_opened.clear();
        // The name is given as the message so that a failure tells which case it was.
        QVERIFY2(shellOpenAttachment(path), c.name);
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    }

    // Made private and still refused: an executable stays unopened.
    const QString program = m_dir.filePath(QStringLiteral("tool.txt"));
    // Clearing the execute bits turns 0755 into 0600, but the ELF header still marks the file as a
    // program. The mode is changed even though the opening is then refused.
    QVERIFY(makeFile(program, elfHeader, 0755));
    m_opened.clear();
    QVERIFY(!shellOpenAttachment(program));
    QCOMPARE(modeOf(program), mode_t(0600));
    QVERIFY(m_opened.isEmpty());
}

void TestShellUtils::attachmentMustBeARegularFile()
{
    const QString target = m_dir.filePath(QStringLiteral("target.txt"));
    QVERIFY(makeFile(target, "x", 0644));
    const QString link = m_dir.filePath(QStringLiteral("link.txt"));
    // The target is an ordinary text file that could be opened by itself; it is the link that has
    // to be refused.
    QVERIFY(QFile::link(target, link));

    QVERIFY(!shellOpenAttachment(link));
    QCOMPARE(modeOf(target), mode_t(0644)); // never changed through the link
    QVERIFY(!shellOpenAttachment(m_dir.filePath(QStringLiteral("none.txt"))));
    // Unlike shellOpen(), which shows a folder, the attachment path accepts none.
    QVERIFY(!shellOpenAttachment(m_dir.path()));
    QVERIFY(m_opened.isEmpty());
}

// Rows that expect no question mostly queue button 2, the refusal, so a result of true can come
// about only if the box was not shown.
void TestShellUtils::attachmentConfirmation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("questionOff"); // bit 0x2000 of DisabledConfirmations
    QTest::addColumn<int>("button"); // the answer, when asked
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("deceptive");
    QTest::addColumn<bool>("result");

    const QString png = QStringLiteral("image/png");
    const QString octets = QStringLiteral("application/octet-stream");
    QTest::newRow("safe extension")
            << QStringLiteral("photo.png") << png << false << 2 << false << false << false << true;
    // Extensions are compared with the safe list case-sensitively, so .PNG is asked about although
    // .png is not. It is not deceptive, just not listed.
    QTest::newRow("safe extension in capitals is asked")
            << QStringLiteral("photo.PNG") << png << false << 2 << false << true << false << false;
    // Without a name there is no extension to look up, and the declared type decides.
    QTest::newRow("untitled part of a safe type") << QString() << QStringLiteral("image/jpeg")
                                                  << false << 2 << false << false << false << true;
    QTest::newRow("unsafe extension, opened")
            << QStringLiteral("paper.pdf") << QStringLiteral("application/pdf") << false << 1
            << false << true << false << true;
    QTest::newRow("question turned off")
            << QStringLiteral("paper.pdf") << QStringLiteral("application/pdf") << true << 2
            << false << false << false << true;
    // The bit that turns the question off does not apply to a deceptive attachment: it is asked
    // about regardless.
    QTest::newRow("two extensions even with question off")
            << QStringLiteral("invoice.pdf.exe") << octets << true << 1 << false << true << true
            << true;
    QTest::newRow("two extensions, refused") << QStringLiteral("invoice.pdf.exe") << octets << false
                                             << 2 << false << true << true << false;
    // This row and the next fix the limit: five blanks in a row make a name deceptive, four do
    // not.
    QTest::newRow("five blanks") << QStringLiteral("a     b.txt") << QStringLiteral("text/plain")
                                 << false << 2 << false << true << true << false;
    QTest::newRow("four blanks") << QStringLiteral("a    b.txt") << QStringLiteral("text/plain")
                                 << false << 2 << false << false << false << true;
    // The extension is harmless, but the declared type is that of a program, so the mismatch
    // overrides the question being off.
    QTest::newRow("text name, program type")
            << QStringLiteral("readme.txt") << QStringLiteral("application/x-msdownload") << true
            << 2 << false << true << true << false;
    QTest::newRow("script by extension even with question off")
            << QStringLiteral("setup.SH") << QStringLiteral("text/plain") << true << 1 << false
            << true << true << true;
    QTest::newRow("launcher even as a safe extension's type")
            << QStringLiteral("photo.desktop") << png << true << 2 << false << true << true
            << false;
    QTest::newRow("program by declared type, no extension")
            << QStringLiteral("tool") << QStringLiteral("application/x-executable") << true << 2 << false
            << true << true << false;
    // A general type says nothing about the content, so it does not contradict the .txt name.
    QTest::newRow("octet-stream is never deceptive by type")
            << QStringLiteral("readme.txt") << octets << false << 2 << false << false << false
            << true;
    QTest::newRow("type case ignored") << QStringLiteral("photo.png") << QStringLiteral("IMAGE/PNG")
                                       << false << 2 << false << false << false << true;
    // The tick is stored even with a refusal, while this attachment stays unopened.
    QTest::newRow("don't ask again with Don't Open")
            << QStringLiteral("paper.pdf") << QStringLiteral("application/pdf") << false << 2
            << true << true << false << false;
    // Button 0 stands for a box closed without a choice and counts as a refusal.
    QTest::newRow("closed without a button")
            << QStringLiteral("paper.pdf") << QStringLiteral("application/pdf") << false << 0
            << false << true << false << false;
}

void TestShellUtils::attachmentConfirmation()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, questionOff);
    QFETCH(int, button);
    QFETCH(bool, tick);
    QFETCH(bool, asked);
    QFETCH(bool, deceptive);
    QFETCH(bool, result);

    // Bits of other questions, which must survive. The value starts as 0x4001, or as 0x6001 with
    // this question turned off.
    const int otherBits = 0x1 | 0x4000;
    setConfigInt(Cfg::DisabledConfirmations, otherBits | (questionOff ? 0x2000 : 0));
    MessageBoxRecorder boxes;
    // Queued for the rows without a question too; there the recorder must end up with no request.
    boxes.queueAnswer(button, tick);

    QCOMPARE(confirmOpenAttachment(nullptr, name, type), result);

    QCOMPARE(boxes.requests().size(), asked ? 1 : 0);
    if (asked) {
        const MessageBoxRequest &request = boxes.requests().first();
        QCOMPARE(request.buttons,
                 (QStringList{QStringLiteral("&Open"), QStringLiteral("&Don't Open")}));
        QCOMPARE(request.defaultButton, 2);
        QCOMPARE(request.text.startsWith(QLatin1String(deceptiveWarning)), deceptive);
        QVERIFY(request.text.contains(QLatin1String(openText) + name
                                      + QLatin1String("\nFile type: ")));
        // A deceptive attachment offers no check box, so its question cannot be turned off from
        // there.
        QCOMPARE(request.checkBoxText,
                 deceptive ? QString() : QStringLiteral("Don't ask me this again"));
    }
    const bool off = questionOff || tick;
    // A tick has the same effect as having started with the question off: 0x4001 becomes 0x6001.
    QCOMPARE(configInt(Cfg::DisabledConfirmations), otherBits | (off ? 0x2000 : 0));
}

void TestShellUtils::confirmationTextForUnknownAttachment()
{
    struct Case
    {
        QString name;
        QString type;
        QString expected;
    };
    const QString start = QLatin1String(openText);
    // A missing name is shown as "Untitled". The general octet-stream type is shown as "Unknown",
    // and a missing type is worked out from the extension if there is one, as with paper.pdf.
    const QList<Case> cases = {
            {QString(), QString(), start + QStringLiteral("Untitled\nFile type: Unknown")},
            {QStringLiteral("data"), QStringLiteral("application/octet-stream"),
             start + QStringLiteral("data\nFile type: Unknown")},
            {QStringLiteral("paper.pdf"), QString(),
             start + QStringLiteral("paper.pdf\nFile type: application/pdf")},
    };
    for (const Case &c : cases) {
        // A new recorder for each case, so texts() holds that case's box alone.
        MessageBoxRecorder boxes;
        boxes.queueAnswer(2);
        QVERIFY(!confirmOpenAttachment(nullptr, c.name, c.type));
        QCOMPARE(boxes.texts(), QStringList{c.expected});
    }
}

void TestShellUtils::soundWithoutFileStartsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty name") << QString();
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/chime.wav");
    // Exists but is no file, so a mere check for existence would let it through.
    QTest::newRow("folder") << QStringLiteral("/");
}

// Only what needs no audio device is checked here: that such names return
// at once without creating a player. Playing a real file depends on the
// machine's sound system.
void TestShellUtils::soundWithoutFileStartsNothing()
{
    QFETCH(QString, name);
    playSound(name);
    // Looks among the children of the application object, where a player would be found.
    QVERIFY(qApp->findChildren<QSoundEffect *>().isEmpty());
}

// Needs no audio device: decoding fails before any output is opened.
void TestShellUtils::undecodableSoundIsReleased()
{
    const QString path = m_dir.filePath(QStringLiteral("broken.wav"));
    // Starts like a WAVE file but has no usable sound data. QByteArrayLiteral keeps the zero
    // bytes, where a conversion from a plain C string would stop at the first one.
    QVERIFY(makeFile(path, QByteArrayLiteral("RIFF\x10\0\0\0WAVEnot really sound")));
    QElapsedTimer timer;
    timer.start();
    playSound(path);
    QVERIFY(timer.elapsed() < 1000); // never waits for the sound system
    // Decoding fails later, from the event loop, so the player may still exist right after the
    // call. The macro keeps processing events until it is gone or the time runs out.
    QTRY_VERIFY(qApp->findChildren<QSoundEffect *>().isEmpty());
}

void TestShellUtils::fileTypePixmapAlwaysGiven_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("text") << QStringLiteral("notes.txt");
    QTest::newRow("unknown extension") << QStringLiteral("thing.zzqx");
    QTest::newRow("no extension") << QStringLiteral("README");
    QTest::newRow("empty") << QString();
}

void TestShellUtils::fileTypePixmapAlwaysGiven()
{
    QFETCH(QString, name);
    const QPixmap pixmap = fileTypePixmap(name);
    QVERIFY(!pixmap.isNull());
    // The pixmap's size is in device pixels: at a ratio of 2 up to 64 are allowed, which is still
    // 32 on the screen.
    QVERIFY(pixmap.width() <= 32 * pixmap.devicePixelRatio());
    QVERIFY(pixmap.height() <= 32 * pixmap.devicePixelRatio());
}

void TestShellUtils::windowPlacement_data()
{
    QTest::addColumn<bool>("dontCorrect");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("geometry"); // 0 none, 1 saved from a window, 2 garbage
    QTest::addColumn<bool>("result");
    QTest::addColumn<QRect>("expected"); // the window's geometry afterwards

    // The rectangle around all screens, so the rows below hold for any arrangement of monitors.
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    // Must match the geometry windowPlacement() gives the window before the call; rows that fail
    // expect to find it unchanged. Likewise, saved must match the geometry of the source window
    // there.
    const QRect start(5, 5, 111, 77);
    const QRect saved(50, 60, 320, 240);
    const QRect inside(10, 20, 300, 200);
    // Starts 100 pixels beyond the right edge; with a single screen 1920 wide at 0, right() is
    // 1919 and the window would begin at 2019.
    const QRect outside(desktop.right() + 100, desktop.top(), 300, 200);
    // Sticks out 100 pixels to the left and 50 above, leaving 200 by 150 inside the desktop
    // rectangle. That is enough to be taken over as it is, without being moved.
    const QRect overlapping(desktop.left() - 100, desktop.top() - 50, 300, 200);

    QTest::newRow("rect on the desktop") << false << inside << 0 << true << inside;
    QTest::newRow("rect partly off the desktop")
            << false << overlapping << 0 << true << overlapping;
    QTest::newRow("rect wholly off the desktop") << false << outside << 0 << false << start;
    QTest::newRow("rect of zero width") << false << QRect(10, 20, 0, 200) << 0 << false << start;
    QTest::newRow("null rect") << false << QRect() << 0 << false << start;
    QTest::newRow("saved geometry wins") << false << inside << 1 << true << saved;
    QTest::newRow("saved geometry wins over no rect") << false << QRect() << 1 << true << saved;
    // An unreadable geometry text is a failure in itself: the rectangle is not used instead,
    // though it would be valid.
    QTest::newRow("unreadable geometry") << false << inside << 2 << false << start;
    QTest::newRow("no correction: off the desktop") << true << outside << 0 << true << outside;
    // With correction off the rectangle is applied as given and the saved geometry, which would
    // otherwise win, is passed over.
    QTest::newRow("no correction: geometry ignored") << true << inside << 1 << true << inside;
    QTest::newRow("no correction: zero width")
            << true << QRect(10, 20, 0, 200) << 0 << true << QRect(10, 20, 0, 200);
}

void TestShellUtils::windowPlacement()
{
    QFETCH(bool, dontCorrect);
    QFETCH(QRect, rect);
    QFETCH(int, geometry);
    QFETCH(bool, result);
    QFETCH(QRect, expected);

    QString geometryText;
    if (geometry == 1) {
        // Never shown; it serves just to produce a genuine saveGeometry() value, passed on as
        // Base64 text.
        QWidget source;
        source.setGeometry(50, 60, 320, 240);
        geometryText = QString::fromLatin1(source.saveGeometry().toBase64());
    } else if (geometry == 2) {
        // Valid Base64, so the text decodes and it is the decoded content that must be rejected.
        geometryText = QString::fromLatin1(QByteArray("not a geometry").toBase64());
    }
    setConfigBool(Cfg::DontCorrectWindowPositions, dontCorrect);

    QWidget window;
    window.setGeometry(5, 5, 111, 77);
    QCOMPARE(restoreWindowGeometry(&window, rect, geometryText), result);
    // Checked for failing rows as well, where it shows that a refused placement leaves the window
    // where it was.
    QCOMPARE(window.geometry(), expected);
}

QUILLOMAR_TEST_MAIN(TestShellUtils)
#include "tst_ShellUtils.moc"
