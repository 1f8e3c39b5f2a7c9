// The compose window's formatting, text-mode, wrapping, encoding, option
// and character-set commands, what the sent message carries of them, and
// printing the message being written to PDF.

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "appui/ConfigValues.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowAttachmentView.h"
#include "composer/SendWindowTextEdit.h"
#include "message/Message.h"
#include "store/Group.h"
#include "support/FetcherRecorder.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/MessageHighlighter.h"
#include "widgets/AddressEdit.h"
#include "widgets/kQPopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolBar>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only the mode and the source message vary between tests; the other seven arguments stay null,
// zero, empty or false. The caller owns the returned window. The source goes in by pointer, so the
// tests declare the Message before the window and it outlives the window.
SendWindow *openWindow(int mode, const Message *source = nullptr)
{
    return new SendWindow(mode, source, nullptr, 0, QString(), false, nullptr, QString(),
                          QString());
}

// A new mail window in rich text holding three paragraphs.
SendWindow *richWindow()
{
    SendWindow *window = openWindow(1);
    window->slotRichText(true);
    // The word "middle" sits inside the second of three paragraphs, so a format that spills over
    // to the neighbouring words or to the paragraph before or after shows up in the result.
    window->bodyEditor()->setPlainText(u"one\ntwo middle three\nfour"_s);
    return window;
}

// Selects the first occurrence of word, or from it to the end.
void select(SendWindowTextEdit *editor, const QString &word, bool toEnd = false)
{
    // find() returns a cursor with the match already selected, anchor at its start. Moving to the
    // end with the anchor kept stretches that selection: from "middle" it then covers the rest of
    // paragraph two and all of "four". The word must occur in the text, because a failed find
    // gives a null cursor.
    QTextCursor cursor = editor->document()->find(word);
    if (toEnd)
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

// The caret inside word, nothing selected.
void placeIn(SendWindowTextEdit *editor, const QString &word)
{
    QTextCursor cursor = editor->document()->find(word);
    // A caret takes its format from the character before it. Right at the start of "middle" that
    // would be the unformatted space, so the caret goes two characters in, between "mi" and
    // "ddle". The word needs at least two letters.
    cursor.setPosition(cursor.selectionStart() + 2);
    editor->setTextCursor(cursor);
}

bool isChecked(SendWindow *window, const char *name)
{
    // An action that does not exist reads as unchecked, so a misspelt name makes a test fail only
    // where a checked state is expected.
    const QAction *action = window->action(QString::fromLatin1(name));
    return action && action->isChecked();
}

// The formatting entries that only rich text offers.
const char *const formatting[] = {"Bold",         "Italic",        "Underline",
                                  "Colour",       "LeftJustify",   "CentreJustify",
                                  "RightJustify", "Justified",     "BulletList",
                                  "NumberList"};

// Whether any fragment of the document carries a weight, colour or family
// of its own.
bool hasCharacterFormatting(const QTextDocument *document)
{
    // Walks each text fragment of each block and looks for properties set on the fragment itself.
    // The document's default font is not such a property, and highlighter colours live in the
    // block layouts, so neither counts. Italic, underline and size are not looked at, nor are
    // paragraph formats. An empty document gives false.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.hasProperty(QTextFormat::FontWeight)
                || format.hasProperty(QTextFormat::ForegroundBrush)
                || format.hasProperty(QTextFormat::FontFamilies))
                return true;
        }
    }
    return false;
}

// Runs pdftotext with "-" as its output file, so the text arrives on standard output. If the
// program does not start, takes over 30 seconds or exits with an error, the result is "<failed>",
// which holds none of the texts the caller looks for and so shows up in the failure message.
QString pdfText(const QString &path)
{
    QProcess process;
    // The -layout option keeps the page's columns, so a header's label and its value come out side
    // by side, which suits patterns such as "To:\s+Bo".
    process.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return u"<failed>"_s;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The one caller ignores the returned pointer; cleanup() calls Account::clearAll() after each
// test, so an account made here does not carry over into the next one.
Account *makeSmtpAccount()
{
    AccountSettings settings;
    settings.name = u"smtp"_s;
    settings.type = Account::Smtp;
    settings.host = u"localhost"_s;
    settings.port = 25;
    return new Account(settings);
}

} // namespace

// Drives real compose windows through their actions and slots, then compares three views of the
// result: the widgets' state, the OutgoingMessage behind the window, and the text, HTML or PDF
// that comes out. QtTest runs init() and cleanup() around each data row, so rows share nothing but
// the identity and the temporary directory. Options are set before the window that should see them
// is opened. Tests that open a dialog arm whenModal() before the command, because the command does
// not return until the dialog closes.
class TestSendWindowFormatting : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object and is removed with it. The rows of the PDF test write the
    // same file name here, one after the other.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        // Made once for the whole run, as init() does not make it again. printsHeadersAndBody()
        // looks for this name in the printed page, so changing it here means changing it there.
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0,
                     {}, {}, 0);
    }

    void init()
    {
        QVERIFY(startFreshStore());
        // The reset comes before the two settings below, which it would otherwise undo. A test
        // that wants other values sets them in its own body, after init() has run.
        resetConfigDefaults();
        setConfigInt(Cfg::SendAutoSaveInterval, 0);
        // The questions before sending have tests of their own.
        setConfigInt(Cfg::DisabledWarnings, -1);
    }

    void cleanup()
    {
        // Pending actions go first, before any window is deleted. A failed test may leave one
        // armed, and the one in printEntriesAreOffered() holds a reference to a local variable
        // that is gone by now.
        dropPendingModalActions();
        setMessageBoxHandler(nullptr);
        // A copy: each window leaves the list as it goes.
        const QList<SendWindow *> windows = SendWindow::sendWindows();
        // Windows held by a unique_ptr have been deleted by now, even when a check failed and left
        // the test early. What can remain is a window held by a plain or guarded pointer, such as
        // the one in richTextIsSentWithItsFormatting() when sending did not close it.
        qDeleteAll(windows);
        // Accounts go last, so no compose window is alive while they are removed.
        Account::clearAll();
    }

    // Each command formats exactly what it is given: the selected word for
    // character formats, the paragraphs of the selection for the paragraph
    // formats. What the editor holds is what goes out as HTML.
    void formattingCommandsOnASelection_data()
    {
        // The commands are action names, except "family" and "size", which stand for slots taking
        // a string. The argument matters for those two and for Colour. The last column is a
        // regular expression matched against the HTML.
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("toEnd");
        QTest::addColumn<QString>("formatted");

        // %1 takes the expected CSS declaration, and the wildcards around it let Qt write further
        // properties in the same style. The plain words on both sides are part of the pattern, so
        // a span reaching beyond "middle" does not match.
        const QString span = u"<p [^>]*>two <span style=\"[^\"]*%1[^\"]*\">middle</span> three</p>"_s;
        QTest::newRow("bold") << QStringList{u"Bold"_s} << QString() << false
                              << span.arg(u"font-weight:700;"_s);
        QTest::newRow("italic") << QStringList{u"Italic"_s} << QString() << false
                                << span.arg(u"font-style:italic;"_s);
        QTest::newRow("underline") << QStringList{u"Underline"_s} << QString() << false
                                   << span.arg(u"text-decoration: underline;"_s);
        QTest::newRow("font family") << QStringList{u"family"_s} << u"Liberation Serif"_s << false
                                     << span.arg(u"font-family:'Liberation Serif';"_s);
        QTest::newRow("font size") << QStringList{u"size"_s} << u"14"_s << false
                                   << span.arg(u"font-size:14pt;"_s);
        QTest::newRow("half point size") << QStringList{u"size"_s} << u"10.5"_s << false
                                         << span.arg(u"font-size:10.5pt;"_s);
        QTest::newRow("colour") << QStringList{u"Colour"_s} << u"#c00000"_s << false
                                << span.arg(u"color:#c00000;"_s);
        // The word is selected afresh and Bold runs again, which must take the weight off. The
        // pattern has no span at all, so a leftover one fails the row.
        QTest::newRow("bold twice") << QStringList{u"Bold"_s, u"Bold"_s} << QString() << false
                                    << u"<p [^>]*>two middle three</p>"_s;
        QTest::newRow("centre") << QStringList{u"CentreJustify"_s} << QString() << false
                                << u"<p align=\"center\"[^>]*>two middle three</p>"_s;
        QTest::newRow("right") << QStringList{u"RightJustify"_s} << QString() << false
                               << u"<p align=\"right\"[^>]*>two middle three</p>"_s;
        QTest::newRow("justify") << QStringList{u"Justified"_s} << QString() << false
                                 << u"<p align=\"justify\"[^>]*>two middle three</p>"_s;
        // Qt writes left alignment as no align attribute. The pattern wants style directly after
        // the tag name, so a paragraph that is still centred, with align in front, does not match.
        QTest::newRow("left again") << QStringList{u"CentreJustify"_s, u"LeftJustify"_s}
                                    << QString() << false << u"<p style=\"[^\"]*\">two middle three</p>"_s;
        // The closing list tag must follow the first item at once, so a list that also swallowed
        // the next paragraph fails.
        QTest::newRow("bulleted") << QStringList{u"BulletList"_s} << QString() << false
                                  << u"<ul[^>]*>\\s*<li[^>]*>two middle three</li></ul>"_s;
        QTest::newRow("numbered") << QStringList{u"NumberList"_s} << QString() << false
                                  << u"<ol[^>]*>\\s*<li[^>]*>two middle three</li></ol>"_s;
        // The selection starts in the middle of paragraph two and ends in paragraph three. Both
        // become whole items, and of one list rather than two.
        QTest::newRow("bullets over two paragraphs")
                << QStringList{u"BulletList"_s} << QString() << true
                << u"<ul[^>]*>\\s*<li[^>]*>two middle three</li>\\s*<li[^>]*>four</li></ul>"_s;
    }

    void formattingCommandsOnASelection()
    {
        QFETCH(QStringList, commands);
        QFETCH(QString, argument);
        QFETCH(bool, toEnd);
        QFETCH(QString, formatted);

        std::unique_ptr<SendWindow> window(richWindow());
        SendWindowTextEdit *editor = window->bodyEditor();
        for (const QString &command : std::as_const(commands)) {
            // Selected anew before each command, so that in rows with two commands the second one
            // gets the same range as the first.
            select(editor, u"middle"_s, toEnd);
            if (command == "family"_L1) {
                window->slotTextFamily(argument);
            } else if (command == "size"_L1) {
                window->slotTextSize(argument);
            } else {
                if (command == "Colour"_L1) {
                    // Armed before the trigger below, which blocks inside the modal dialog. A
                    // failed QVERIFY in here leaves just the lambda, not the test function.
                    whenModal([argument](QWidget *box) {
                        auto *dialog = qobject_cast<QColorDialog *>(box);
                        QVERIFY(dialog);
                        dialog->setCurrentColor(QColor(argument));
                        dialog->accept();
                    });
                }
                QAction *action = window->action(command);
                // Qt ignores a trigger on a disabled action, so without this check a greyed entry
                // would show up later as a puzzling mismatch in the HTML.
                QVERIFY(action && action->isEnabled());
                action->trigger();
            }
        }
        const QString html = window->messageText();
        QVERIFY2(html.contains(QRegularExpression(formatted)), qPrintable(html));
        // The first paragraph is never touched.
        QVERIFY2(html.contains(QRegularExpression(u"<p style=\"[^\"]*\">one</p>"_s)),
                 qPrintable(html));
        // Formats change no characters. This holds for the list rows too, since bullets and
        // numbers are drawn by the list and are not part of the text.
        QCOMPARE(editor->toPlainText(), u"one\ntwo middle three\nfour"_s);
    }

    // A colour dialog cancelled changes nothing.
    void cancelledColourChangesNothing()
    {
        std::unique_ptr<SendWindow> window(richWindow());
        select(window->bodyEditor(), u"middle"_s);
        // The button's icon shows the current colour, so it is rendered before and after the
        // cancelled dialog and the two images are compared pixel by pixel.
        const QImage before = window->action(u"Colour"_s)->icon().pixmap(16, 16).toImage();
        whenModal([](QWidget *box) { qobject_cast<QDialog *>(box)->reject(); });
        window->action(u"Colour"_s)->trigger();
        QVERIFY(!window->messageText().contains(u"color:"_s));
        QCOMPARE(window->action(u"Colour"_s)->icon().pixmap(16, 16).toImage(), before);
    }

    // The buttons and font boxes show the format at the caret, without
    // running a command: nothing is formatted by moving around.
    void buttonsFollowTheCursor_data()
    {
        // An empty family, a size of 0 and an invalid colour mean that the row leaves that
        // property unset; the widgets must then fall back to the compose font and to black. The
        // last two columns are expectations: whether Bold is checked, and the one alignment entry
        // that is.
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("size");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("aligned");

        const QColor none;
        const int left = int(Qt::AlignLeft);
        QTest::newRow("normal") << int(QFont::Normal) << false << false << QString() << 0.0 << none
                                << left << false << u"LeftJustify"_s;
        QTest::newRow("medium is not bold") << int(QFont::Medium) << false << false << QString()
                                            << 0.0 << none << left << false << u"LeftJustify"_s;
        // Marks the border from below. DemiBold is 600, so 599 must leave the Bold button off,
        // while the next row with exactly 600 must switch it on.
        QTest::newRow("just below demibold") << int(QFont::DemiBold) - 1 << false << false
                                             << QString() << 0.0 << none << left << false
                                             << u"LeftJustify"_s;
        QTest::newRow("demibold is bold") << int(QFont::DemiBold) << false << false << QString()
                                          << 0.0 << none << left << true << u"LeftJustify"_s;
        QTest::newRow("bold") << int(QFont::Bold) << false << false << QString() << 0.0 << none
                              << left << true << u"LeftJustify"_s;
        QTest::newRow("black") << int(QFont::Black) << false << false << QString() << 0.0 << none
                               << left << true << u"LeftJustify"_s;
        QTest::newRow("italic underlined") << int(QFont::Normal) << true << true << QString()
                                           << 0.0 << none << left << false << u"LeftJustify"_s;
        QTest::newRow("family and size") << int(QFont::Normal) << false << false
                                         << u"Liberation Serif"_s << 10.5 << none << left
                                         << false << u"LeftJustify"_s;
        // Sets a character format and a paragraph format in one row, so both are followed by the
        // same caret move.
        QTest::newRow("red centred") << int(QFont::Normal) << false << false << QString() << 0.0
                                     << QColor(Qt::red) << int(Qt::AlignHCenter) << false
                                     << u"CentreJustify"_s;
        QTest::newRow("right") << int(QFont::Normal) << false << false << QString() << 0.0 << none
                               << int(Qt::AlignRight) << false << u"RightJustify"_s;
        QTest::newRow("justified") << int(QFont::Normal) << false << false << QString() << 0.0
                                   << none << int(Qt::AlignJustify) << false << u"Justified"_s;
    }

    void buttonsFollowTheCursor()
    {
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QFETCH(bool, underline);
        QFETCH(QString, family);
        QFETCH(double, size);
        QFETCH(QColor, colour);
        QFETCH(int, alignment);
        QFETCH(bool, bold);
        QFETCH(QString, aligned);

        // Rows without a family or size expect these values in the font boxes: "DejaVu Sans Mono"
        // and "9". It is set before the window opens.
        setConfigString(Cfg::SendFont, u"DejaVu Sans Mono,9"_s);
        std::unique_ptr<SendWindow> window(richWindow());
        SendWindowTextEdit *editor = window->bodyEditor();
        QTextCursor cursor = editor->document()->find(u"middle"_s);
        QTextCharFormat format;
        format.setFontWeight(weight);
        format.setFontItalic(italic);
        format.setFontUnderline(underline);
        if (!family.isEmpty())
            format.setFontFamilies({family});
        if (size > 0)
            format.setFontPointSize(size);
        if (colour.isValid())
            format.setForeground(colour);
        // The formats go in through a cursor of the test's own, straight into the document. No
        // window command runs, so whatever the buttons show afterwards must come from the caret.
        cursor.mergeCharFormat(format);
        QTextBlockFormat block;
        block.setAlignment(Qt::Alignment(alignment));
        cursor.mergeBlockFormat(block);
        // Counted after the formatting above, which is undoable itself. From here on the test just
        // moves the caret, so the number must not change.
        const int undoSteps = editor->document()->availableUndoSteps();
        // setChecked() emits toggled() but not triggered(). The spy therefore stays empty when the
        // window merely updates the button, and fills when it runs the command to do so.
        QSignalSpy boldTriggered(window->action(u"Bold"_s), &QAction::triggered);

        placeIn(editor, u"middle"_s);
        QCOMPARE(isChecked(window.get(), "Bold"), bold);
        QCOMPARE(isChecked(window.get(), "Italic"), italic);
        QCOMPARE(isChecked(window.get(), "Underline"), underline);
        // Collects all the checked alignment entries instead of asking for the expected one, so
        // comparing with a list of one name also fails when two are checked or none is.
        const auto checkedAlignments = [&window] {
            QStringList checked;
            for (const char *name : {"LeftJustify", "CentreJustify", "RightJustify", "Justified"}) {
                if (isChecked(window.get(), name))
                    checked << QString::fromLatin1(name);
            }
            return checked;
        };
        QCOMPARE(checkedAlignments(), QStringList{aligned});
        QCOMPARE(window->fontFamilyBox()->currentText(),
                 family.isEmpty() ? u"DejaVu Sans Mono"_s : family);
        // The one row that sets a size uses 10.5, so that is the only other value the box can be
        // expected to show. It must appear with its half point, not rounded.
        QCOMPARE(window->fontSizeBox()->currentText(), size > 0 ? u"10.5"_s : u"9"_s);
        const QImage icon = window->action(u"Colour"_s)->icon().pixmap(16, 16).toImage();
        // Samples the centre of the 16 by 16 icon, which has to carry the text colour. A row
        // without a colour expects black.
        QCOMPARE(QColor(icon.pixel(8, 8)),
                 colour.isValid() ? colour : QColor(Qt::black));

        // Back in plain "one": everything off again, left aligned.
        placeIn(editor, u"one"_s);
        QVERIFY(!isChecked(window.get(), "Bold"));
        QVERIFY(!isChecked(window.get(), "Italic"));
        QCOMPARE(checkedAlignments(), QStringList{u"LeftJustify"_s});
        // Covers both caret moves: into the formatted word and back out to "one".
        QCOMPARE(boldTriggered.size(), 0);
        QCOMPARE(editor->document()->availableUndoSteps(), undoSteps);
    }

    // Rich text on offers the formatting and keeps the text; off takes
    // every format away, sets the compose font and gives the entries back
    // to plain text. No question is asked either way.
    void switchingBetweenRichAndPlainText_data()
    {
        QTest::addColumn<bool>("colouring");
        QTest::newRow("quote colouring on") << true;
        QTest::newRow("quote colouring off") << false;
    }

    void switchingBetweenRichAndPlainText()
    {
        QFETCH(bool, colouring);
        setConfigBool(Cfg::ReadUseColouring, colouring);
        // Differs in size from the 9 points used in other tests; the document's default font is
        // compared with this name and size once rich text is off again.
        setConfigString(Cfg::SendFont, u"DejaVu Sans Mono,11"_s);
        MessageBoxRecorder boxes;
        std::unique_ptr<SendWindow> window(openWindow(1));
        // A toolbar's isVisible() is true only while its window is shown, so the checks below need
        // the window on screen.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SendWindowTextEdit *editor = window->bodyEditor();
        // Checks everything that depends on the text mode in one go, and runs in all three states:
        // fresh window, rich text on, rich text off. A failing check leaves the lambda but not the
        // test, so later failures may follow from the first one reported.
        const auto offersRichText = [&](bool on) {
            for (const char *name : formatting)
                QVERIFY2(window->action(QString::fromLatin1(name))->isEnabled() == on, name);
            QCOMPARE(window->action(u"FormattingToolbar"_s)->isEnabled(), on);
            QCOMPARE(window->action(u"FormattingToolbar"_s)->isChecked(), on);
            QCOMPARE(window->formattingToolbar()->isVisible(), on);
            QCOMPARE(window->fontFamilyBox()->isEnabled(), on);
            // Runs against the others: rewrapping belongs to plain text and is disabled while rich
            // text is on.
            QCOMPARE(window->action(u"RewrapParagraph"_s)->isEnabled(), !on);
            QCOMPARE(window->action(u"UseHTML"_s)->isChecked(), on);
            QCOMPARE(window->message().richText, on);
            QCOMPARE(editor->acceptRichText(), on);
            // Quote colouring needs both the option and plain text. With the option on, the
            // highlighter therefore goes off and on again as the mode is switched.
            QCOMPARE(editor->highlighter()->isEnabled(), colouring && !on);
        };
        offersRichText(false);
        // A key of a greyed entry formats nothing.
        editor->setPlainText(u"> quoted\nplain words\n"_s);
        select(editor, u"words"_s);
        // Sends the Bold shortcut as a real key press to the editor with a word selected, so it
        // also catches the editor handling the key by itself, past the disabled action.
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(!hasCharacterFormatting(editor->document()));

        window->action(u"UseHTML"_s)->trigger();
        offersRichText(true);
        QCOMPARE(editor->toPlainText(), u"> quoted\nplain words\n"_s);
        select(editor, u"words"_s);
        window->action(u"Bold"_s)->trigger();
        // Adds a font family on top of the weight, so the switch back to plain text has two kinds
        // of character format to remove.
        window->slotTextFamily(u"Liberation Serif"_s);
        QVERIFY(hasCharacterFormatting(editor->document()));
        QVERIFY(window->messageText().contains(u"<html>"_s));

        window->action(u"UseHTML"_s)->trigger();
        offersRichText(false);
        QCOMPARE(editor->toPlainText(), u"> quoted\nplain words\n"_s);
        QVERIFY(!hasCharacterFormatting(editor->document()));
        // Compares the document's default font, not a fragment's format: in plain text the compose
        // font applies to the document as a whole and the fragments stay without fonts.
        QCOMPARE(editor->document()->defaultFont().family(), u"DejaVu Sans Mono"_s);
        QCOMPARE(editor->document()->defaultFont().pointSize(), 11);
        // The same call that returned HTML a moment ago now returns the bare text, with its final
        // line end.
        QCOMPARE(window->messageText(), u"> quoted\nplain words\n"_s);
        QVERIFY(boxes.noneAsked());
    }

    // A window opened in rich text takes a reply's quoted text as lines;
    // a reopened HTML message comes back formatted.
    void openingInRichText()
    {
        setConfigBool(Cfg::SendRichTextMail, true);
        const Message source("From: Ann <ann@example.org>\nTo: me@example.org\n"
                             "Subject: Plans\nMessage-ID: <m1@example.org>\n\n"
                             "First line\nSecond line\n");
        std::unique_ptr<SendWindow> reply(openWindow(7, &source));
        QVERIFY(reply->message().richText);
        QVERIFY(reply->action(u"Bold"_s)->isEnabled());
        // Text taken in as HTML would have its line ends folded into spaces, so a line break
        // directly before the quote mark shows that the lines survived.
        const QString quoted = reply->bodyEditor()->toPlainText();
        // Lines, not markup: the quote starts a line of its own.
        QVERIFY2(quoted.contains(u"\n> First line"_s), qPrintable(quoted));
        // Filling in the quote while opening must not count as an edit by the user.
        QVERIFY(!reply->isModified());

        // The option goes off before the second window opens, so that window can get its rich text
        // only from the HTML message.
        setConfigBool(Cfg::SendRichTextMail, false);
        const Message html("From: me@example.org\nTo: bo@example.org\nSubject: Again\n"
                           "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n"
                           "<html><body><p><b>Strong</b> words</p></body></html>\n");
        std::unique_ptr<SendWindow> resend(openWindow(13, &html));
        QVERIFY(resend->message().richText);
        QCOMPARE(resend->bodyEditor()->toPlainText().trimmed(), u"Strong words"_s);
        placeIn(resend->bodyEditor(), u"Strong"_s);
        QVERIFY(isChecked(resend.get(), "Bold"));
        // This window is never shown, so isVisible() would be false whatever the mode.
        // isVisibleTo() tells whether the toolbar would appear if the window did.
        QVERIFY(resend->formattingToolbar()->isVisibleTo(resend.get()));
    }

    // Quote colours come to the lines as they are shown: a long reply
    // opens without every quoted line formatted, and a line scrolled to
    // gets its colour before it is painted.
    void quoteColoursComeWithThePaint()
    {
        setConfigBool(Cfg::ReadUseColouring, true);
        std::unique_ptr<SendWindow> window(openWindow(1));
        SendWindowTextEdit *editor = window->bodyEditor();
        QString text;
        // Three thousand quoted lines are far more than fit into a window 400 pixels high, which
        // leaves a wide gap between colouring what is shown and colouring everything.
        for (int i = 0; i < 3000; ++i)
            text += u"> quoted line %1\n"_s.arg(i);
        editor->setPlainText(text);
        window->resize(600, 400);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const int undoSteps = editor->document()->availableUndoSteps();
        // Counts the blocks whose layout carries extra formats. That is where a syntax highlighter
        // puts its colours; the fragments' own formats stay as they are.
        const auto formattedLines = [editor] {
            int count = 0;
            for (QTextBlock block = editor->document()->begin(); block.isValid();
                 block = block.next())
                count += block.layout()->formats().isEmpty() ? 0 : 1;
            return count;
        };
        const auto shownLineIsFormatted = [editor] {
            // repaint() paints at once, whereas update() would wait for the event loop. The block
            // at the top left corner is looked at straight afterwards, so it has to have been
            // coloured by that paint.
            editor->viewport()->repaint();
            const QTextBlock shown = editor->cursorForPosition(QPoint(5, 5)).block();
            return shown.isValid() && !shown.layout()->formats().isEmpty();
        };
        QVERIFY(shownLineIsFormatted());
        // A generous bound: a tenth of the text, but well above the number of lines on screen.
        QVERIFY2(formattedLines() < 300, qPrintable(QString::number(formattedLines())));
        editor->moveCursor(QTextCursor::End);
        editor->ensureCursorVisible();
        QVERIFY(shownLineIsFormatted());
        // Allows another 300 lines for the end of the text. The lines jumped over in between must
        // still be uncoloured, or the count would run towards 3000.
        QVERIFY(formattedLines() < 600);
        // Colouring is no edit.
        QCOMPARE(editor->document()->availableUndoSteps(), undoSteps);
        QVERIFY(keepPicture(window.get(), u"compose-quote-colours"_s));
    }

    // Word wrap decides how the editor breaks lines and whether the text
    // that goes out is broken at the column, keeping its own line ends.
    void wordWrap_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        // With a column of 15, "aaaa bbbb cccc" fits with its 14 characters, and adding " dddd"
        // would make 19. The line breaks there and the space at the break is dropped.
        const QString line = u"aaaa bbbb cccc dddd eeee ffff"_s;
        QTest::newRow("on") << true << line << u"aaaa bbbb cccc\ndddd eeee ffff"_s;
        // A line end of the text's own is kept once, neither lost nor doubled by the wrapping. The
        // row after it does the same for an empty line between short ones.
        QTest::newRow("on, last line ended") << true << line + u'\n'
                                             << u"aaaa bbbb cccc\ndddd eeee ffff\n"_s;
        QTest::newRow("on, short lines") << true << u"a\n\nb\n"_s << u"a\n\nb\n"_s;
        QTest::newRow("off") << false << line << line;
    }

    void wordWrap()
    {
        QFETCH(bool, on);
        QFETCH(QString, text);
        QFETCH(QString, sent);
        setConfigInt(Cfg::SendWrapWidth, 15);
        // Opens the window with the opposite of what the row wants, so that the single trigger
        // below arrives at the wanted state.
        setConfigBool(Cfg::SendWrapText, !on);
        std::unique_ptr<SendWindow> window(openWindow(1));
        SendWindowTextEdit *editor = window->bodyEditor();
        window->action(u"WordWrap"_s)->trigger();
        QCOMPARE(window->message().wrapText, on);
        QCOMPARE(editor->lineWrapMode(), on ? QTextEdit::FixedColumnWidth : QTextEdit::NoWrap);
        QCOMPARE(editor->wordWrapMode(), on ? QTextOption::WordWrap : QTextOption::NoWrap);
        // The column is set even when wrapping is off, so it must be 15 in all rows.
        QCOMPARE(editor->lineWrapColumnOrWidth(), 15);
        editor->setPlainText(text);
        QCOMPARE(window->messageText(), sent);
    }

    // UseMIME, UseUU and UseYEnc are one choice of three: after every step
    // exactly one is checked and the flags say the same.
    void encodingsAreOneChoice_data()
    {
        QTest::addColumn<int>("mode");
        // The three letters are also what the shown and flags helpers in the test return, so the
        // start and chosen columns compare with them directly.
        QTest::addColumn<QString>("start"); // "M", "U" or "Y"
        // Each step is an action name followed by + to check it or - to uncheck it.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("chosen");

        QTest::newRow("unchecking yEnc selects uuencoding")
                << 6 << u"Y"_s << QStringList{u"UseYEnc-"_s} << u"U"_s;
        QTest::newRow("unchecking uuencoding selects yEnc")
                << 6 << u"U"_s << QStringList{u"UseUU-"_s} << u"Y"_s;
        QTest::newRow("MIME unchecks both") << 6 << u"U"_s << QStringList{u"UseMIME+"_s} << u"M"_s;
        QTest::newRow("MIME from yEnc") << 6 << u"Y"_s << QStringList{u"UseMIME+"_s} << u"M"_s;
        // Starts on yEnc, goes to MIME and then unchecks MIME. The way back must lead to yEnc, not
        // to a fixed choice; the row below proves the same for uuencoding.
        QTest::newRow("MIME off again remembers yEnc")
                << 6 << u"Y"_s << QStringList{u"UseMIME+"_s, u"UseMIME-"_s} << u"Y"_s;
        QTest::newRow("MIME off again remembers uuencoding")
                << 6 << u"U"_s << QStringList{u"UseMIME+"_s, u"UseMIME-"_s} << u"U"_s;
        QTest::newRow("uuencoding from MIME") << 6 << u"M"_s << QStringList{u"UseUU+"_s} << u"U"_s;
        QTest::newRow("yEnc from MIME") << 6 << u"M"_s << QStringList{u"UseYEnc+"_s} << u"Y"_s;
        // This window opens on MIME with the yEnc option off, so there is no earlier choice to
        // return to and uuencoding is what remains.
        QTest::newRow("mail: MIME off gives uuencoding")
                << 1 << u"M"_s << QStringList{u"UseMIME-"_s} << u"U"_s;
        QTest::newRow("mail: unchecking uuencoding")
                << 1 << u"U"_s << QStringList{u"UseUU-"_s} << u"Y"_s;
    }

    void encodingsAreOneChoice()
    {
        QFETCH(int, mode);
        QFETCH(QString, start);
        QFETCH(QStringList, steps);
        QFETCH(QString, chosen);

        const bool mail = mode == 1;
        // Mail and news have separate MIME options, and the one for the window's kind is set.
        // Starting on "U" means both this and the yEnc option are off.
        setConfigBool(mail ? Cfg::UseMIMEForMail : Cfg::UseMIMEForNews, start == "M"_L1);
        setConfigBool(Cfg::UseYEncForNews, start == "Y"_L1);
        std::unique_ptr<SendWindow> window(openWindow(mode));
        // yEnc is for news; a mail window may still land on it.
        QCOMPARE(window->action(u"UseYEnc"_s)->isEnabled(), !mail);
        // Builds a string with one letter for each checked entry: two checked give "MU", none
        // gives an empty string. A length of 1 is thus the test for exactly one choice.
        const auto shown = [&window] {
            QString checked;
            for (const auto &[name, code] : {std::pair{"UseMIME", 'M'}, std::pair{"UseUU", 'U'},
                                              std::pair{"UseYEnc", 'Y'}}) {
                if (isChecked(window.get(), name))
                    checked += QLatin1Char(code);
            }
            return checked;
        };
        const auto flags = [&window] {
            const OutgoingMessage &data = window->message();
            // MIME outranks yEnc, and uuencoding is the case where neither flag is set, since no
            // flag of its own is read for it.
            return QString(data.useMime ? u'M' : data.useYEnc ? u'Y' : u'U');
        };
        QCOMPARE(shown(), start);
        for (const QString &step : std::as_const(steps)) {
            // Cuts the sign off the name, so "UseYEnc-" unchecks UseYEnc. setChecked() emits no
            // triggered(), so a step has an effect on the others only if the window reacts to the
            // changed state itself.
            window->action(step.chopped(1))->setChecked(step.endsWith(u'+'));
            QCOMPARE(shown().size(), 1);
            QCOMPARE(flags(), shown());
        }
        QCOMPARE(shown(), chosen);
    }

    // The message options: importance is high, low or neither; receipt,
    // signing and encryption remember that the user chose them.
    void messageOptions()
    {
        std::unique_ptr<SendWindow> window(openWindow(1));
        QAction *high = window->action(u"HighImportance"_s);
        QAction *low = window->action(u"LowImportance"_s);
        // Low goes first so that checking high has something to clear; then the other way round.
        low->trigger();
        high->trigger();
        QVERIFY(high->isChecked() && !low->isChecked());
        low->trigger();
        QVERIFY(!high->isChecked() && low->isChecked());
        // A second trigger on the checked entry must clear it. An ordinary exclusive action group
        // would not allow that, as it keeps one entry checked.
        low->trigger();
        QVERIFY(!high->isChecked() && !low->isChecked());
        window->readHeaderFields();
        QVERIFY(!window->message().highImportance && !window->message().lowImportance);

        // A reference into the window, so the changes made by the slots below show through it
        // without asking for the message again.
        const OutgoingMessage &data = window->message();
        QVERIFY(!data.receiptSetByUser && !data.signSetByUser && !data.encryptSetByUser);
        window->slotReceipt(true);
        // Choosing "off" is a choice too: the value is false, yet signSetByUser must become true.
        window->slotSign(false);
        window->slotEncrypt(true);
        window->slotArchive(false);
        QVERIFY(data.requestReceipt && data.receiptSetByUser);
        QVERIFY(!data.sign && data.signSetByUser);
        QVERIFY(data.encrypt && data.encryptSetByUser);
        QVERIFY(!data.allowArchiving);
        QVERIFY(window->isModified());
    }

    // The charset menu marks the current set; choosing one changes the
    // message's set and the status bar's label.
    void characterSetChoice()
    {
        std::unique_ptr<SendWindow> window(openWindow(1));
        kQPopupMenu *menu = window->charsetMenu();
        QVERIFY(menu->isEnabled());
        // The menu's ids are IANA MIB numbers, the same ones the message keeps in charsetMib: 106
        // is UTF-8 and 4 is ISO-8859-1.
        QAction *utf8 = menu->actionForId(106);
        QVERIFY(utf8);
        utf8->trigger();
        QCOMPARE(window->message().charsetMib, 106);
        QCOMPARE(window->charsetLabel()->text().toLower(), u"utf-8"_s);
        // Emitted by hand in place of opening the menu, so the mark is checked in the state a user
        // would see when it pops up.
        emit menu->aboutToShow();
        QVERIFY(menu->actionForId(106)->isChecked());
        QAction *latin1 = menu->actionForId(4);
        QVERIFY(latin1 && !latin1->isChecked());
    }

    // A macro goes where the user types: the body, a header line, or
    // nowhere when the attachment list has the focus.
    void macroGoesWhereTheFocusIs_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("body") << u"body"_s;
        QTest::newRow("subject") << u"subject"_s;
        QTest::newRow("attachment list") << u"attachments"_s;
    }

    void macroGoesWhereTheFocusIs()
    {
        QFETCH(QString, focus);
        std::unique_ptr<SendWindow> window(openWindow(1));
        window->addAttachment(u"a.txt"_s, u"text/plain"_s, QString(), QByteArray("a"), false);
        window->show();
        // Keyboard focus belongs to the active window, so being exposed is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->subjectField()->setText(u"Re: "_s);
        // The casts bring the three branches to one pointer type, which the conditional operator
        // requires.
        QWidget *target = focus == "body"_L1      ? static_cast<QWidget *>(window->bodyEditor())
                : focus == "subject"_L1           ? static_cast<QWidget *>(window->subjectField())
                                                  : static_cast<QWidget *>(window->attachmentView());
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // The slot takes the macro from the action's text, so an action on the stack with no menu
        // around it will do. The text goes in as it stands; nothing is expanded at this point.
        QAction macro(u"%SUBJECT"_s);
        window->slotMacroSelected(&macro);
        // Both fields are checked in all rows, so a macro landing in the wrong place fails as well
        // as a missing one. In the subject it follows "Re: " because setText() leaves the caret at
        // the end.
        QCOMPARE(window->bodyEditor()->toPlainText(), focus == "body"_L1 ? u"%SUBJECT"_s : QString());
        QCOMPARE(window->subjectField()->text(),
                 focus == "subject"_L1 ? u"Re: %SUBJECT"_s : u"Re: "_s);
    }

    // Rich text goes out as HTML with the plain rendering beside it, the
    // formatting intact.
    void richTextIsSentWithItsFormatting()
    {
        makeSmtpAccount();
        MessageBoxRecorder boxes;
        // A window that has sent its message deletes itself, so a unique_ptr would delete it
        // twice. The QPointer does not own it and turns null when it goes.
        QPointer<SendWindow> window = richWindow();
        window->toField()->lineEdit()->setText(u"bo@example.org"_s);
        window->subjectField()->setText(u"Formatted"_s);
        select(window->bodyEditor(), u"middle"_s);
        window->action(u"Bold"_s)->trigger();
        window->slotSend();
        QVERIFY(boxes.noneAsked());
        // deleteLater() waits for an event loop, which does not run here. Delivering the deferred
        // deletes by hand lets the check below see the window gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());

        const QList<QByteArray> queued = liveMessageTexts(Group::outbox());
        QCOMPARE(queued.size(), 1);
        QVERIFY2(queued.first().contains("Content-Type: multipart/alternative"),
                 queued.first().constData());
        Message parsed(queued.first());
        // The parts have to be found before textOfPart() is asked for them. Its second argument
        // picks the rendering: false gives the HTML, true the plain text.
        parsed.buildStructure();
        const QString html = parsed.textOfPart(0, false, false);
        QVERIFY2(html.contains(QRegularExpression(
                         u"two <span style=\"[^\"]*font-weight:700;[^\"]*\">middle</span> three"_s)),
                 qPrintable(html));
        const QString plain = parsed.textOfPart(0, true, false);
        QVERIFY2(plain.contains(u"two middle three"_s), qPrintable(plain));
        // The body contains no angle bracket of its own, so any found here would be markup leaking
        // into the plain part.
        QVERIFY2(!plain.contains(u'<'), qPrintable(plain));
    }

    // Printed to PDF and read back: the header table as the fields show
    // it now, unsaved, then the body.
    void printsHeadersAndBody_data()
    {
        QTest::addColumn<bool>("rich");
        QTest::newRow("plain text") << false;
        QTest::newRow("rich text") << true;
    }

    void printsHeadersAndBody()
    {
        QFETCH(bool, rich);
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        std::unique_ptr<SendWindow> window(openWindow(1));
        if (rich)
            window->slotRichText(true);
        window->toField()->lineEdit()->setText(u"Bo <bo@example.org>"_s);
        window->ccField()->lineEdit()->setText(u"cy@example.org"_s);
        // Umlauts test the encoding, and the ampersand and tags test the escaping: if the header
        // table took the subject as markup, "<b>" would vanish from the page instead of being
        // printed.
        window->subjectField()->setText(u"Grüße & <b>plans</b>"_s);
        window->bodyEditor()->setPlainText(u"Body line one\n> quoted line\n"_s);
        // Filling the fields counts as editing, so the flag is cleared here. The check at the end
        // then tells about printing alone.
        window->setModified(false);

        const QString path = m_dir.filePath(u"compose.pdf"_s);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        window->printMessage(&printer);
        const QString text = pdfText(path);
        QVERIFY2(text.contains(QRegularExpression(u"To:\\s+Bo <bo@example.org>"_s)),
                 qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(u"CC:\\s+cy@example.org"_s)), qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(u"Subject:\\s+Grüße & <b>plans</b>"_s)),
                 qPrintable(text));
        QVERIFY2(text.contains(u"Me Myself"_s), qPrintable(text));
        // A missing body line gives -1 and fails this check too, as the subject was found just
        // above.
        QVERIFY2(text.indexOf(u"Subject:"_s) < text.indexOf(u"Body line one"_s), qPrintable(text));
        QVERIFY2(text.contains(u"> quoted line"_s), qPrintable(text));
        // Printing is no edit.
        QVERIFY(!window->isModified());
    }

    // Plain text prints in the printer's font with quote colours only when
    // asked; rich text keeps its own formats and prints no quote colours.
    void printedFontsAndColours_data()
    {
        QTest::addColumn<bool>("rich");
        QTest::addColumn<bool>("colouring");
        QTest::newRow("plain") << false << false;
        QTest::newRow("plain, coloured") << false << true;
        QTest::newRow("rich") << true << false;
        QTest::newRow("rich, colouring asked") << true << true;
    }

    void printedFontsAndColours()
    {
        QFETCH(bool, rich);
        QFETCH(bool, colouring);
        setConfigBool(Cfg::PrintUseColouring, colouring);
        setConfigBool(Cfg::OverridePrinterFont, true);
        // Chosen to differ from the compose font below in family, so the document's default font
        // tells which of the two settings was used.
        setConfigString(Cfg::PrinterFont, u"Liberation Serif,13"_s);
        setConfigString(Cfg::SendFont, u"DejaVu Sans Mono,9"_s);
        std::unique_ptr<SendWindow> window(openWindow(1));
        window->slotRichText(rich);
        window->bodyEditor()->setPlainText(u"two middle three\n> quoted line\n"_s);
        if (rich) {
            select(window->bodyEditor(), u"middle"_s);
            window->action(u"Bold"_s)->trigger();
        }
        // Checks the document that would be printed rather than a PDF, since fonts and highlighter
        // formats can be read from it directly. The caller owns it.
        const std::unique_ptr<QTextDocument> document = window->printDocument();
        QVERIFY(document);
        const QTextCursor middle = document->find(u"middle"_s);
        QVERIFY(!middle.isNull());
        QTextCursor inside(middle);
        // One character into the word, because a cursor reports the format of the character before
        // it; at the very start that would be the space.
        inside.setPosition(middle.selectionStart() + 1);
        // Works in both directions: bold must survive in rich text, and the plain rows must not
        // print the word in bold.
        QCOMPARE(inside.charFormat().fontWeight() >= QFont::Bold, rich);
        QCOMPARE(document->defaultFont().family(),
                 rich ? u"DejaVu Sans Mono"_s : u"Liberation Serif"_s);
        const QTextBlock quoted = document->find(u"> quoted line"_s).block();
        QVERIFY(quoted.isValid());
        // Highlighter colours sit in the block's layout. Of the four rows only "plain, coloured"
        // expects any; in rich text the option has no effect.
        QCOMPARE(!quoted.layout()->formats().isEmpty(), colouring && !rich);
    }

    // Print and preview are offered; the preview opens over the window.
    void printEntriesAreOffered()
    {
        std::unique_ptr<SendWindow> window(openWindow(1));
        QVERIFY(window->action(u"Print"_s)->isEnabled());
        QVERIFY(window->action(u"PrintPreview"_s)->isEnabled());
        bool previewed = false;
        // Rejecting the preview is what lets the trigger below return, so capturing the local by
        // reference works. The class is compared by name, which needs no header for it. If no
        // dialog opens, the flag stays false.
        whenModal([&previewed](QWidget *box) {
            previewed = box->inherits("QPrintPreviewDialog");
            qobject_cast<QDialog *>(box)->reject();
        });
        window->action(u"PrintPreview"_s)->trigger();
        QVERIFY(previewed);
    }

    // For a person to look at: a rich-text message with formatting and
    // its toolbar.
    void picture()
    {
        std::unique_ptr<SendWindow> window(openWindow(1));
        window->slotRichText(true);
        window->toField()->lineEdit()->setText(u"Bo <bo@example.org>"_s);
        window->subjectField()->setText(u"Plans for the week"_s);
        SendWindowTextEdit *editor = window->bodyEditor();
        editor->setPlainText(u"Hello Bo,\nThe plans for the week, most important first:\n"
                             "Monday: the review\nWednesday: the release\nFriday: lunch\n"
                             "Centred closing words\nAnn"_s);
        select(editor, u"most important"_s);
        window->action(u"Bold"_s)->trigger();
        select(editor, u"plans"_s);
        window->action(u"Italic"_s)->trigger();
        // Armed before the Colour command further down; Bold and Italic above it have run already
        // and open no dialog.
        whenModal([](QWidget *box) {
            qobject_cast<QColorDialog *>(box)->setCurrentColor(QColor(0xc0, 0, 0));
            qobject_cast<QDialog *>(box)->accept();
        });
        select(editor, u"release"_s);
        window->action(u"Colour"_s)->trigger();
        // The selection is built by hand because select() can stop only at the end of a word or of
        // the whole text. From "Monday" to the end of "lunch" it covers three paragraphs, which
        // become the list.
        QTextCursor list = editor->document()->find(u"Monday"_s);
        list.setPosition(editor->document()->find(u"lunch"_s).selectionEnd(),
                         QTextCursor::KeepAnchor);
        editor->setTextCursor(list);
        window->action(u"BulletList"_s)->trigger();
        select(editor, u"Centred"_s);
        window->action(u"CentreJustify"_s)->trigger();
        select(editor, u"Friday"_s);
        window->action(u"Underline"_s)->trigger();
        window->resize(760, 560);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Puts the caret into the bold words, which drops the last selection and lets the toolbar
        // show Bold as pressed in the picture.
        placeIn(editor, u"important"_s);
        QVERIFY(keepPicture(window.get(), u"compose-rich-text"_s));
    }
};

// The Q_OBJECT class is defined in a .cpp file rather than a header, so the moc output has to be
// included at the end, after the class is complete.
QUILLOMAR_TEST_MAIN(TestSendWindowFormatting)
#include "tst_SendWindowFormatting.moc"
