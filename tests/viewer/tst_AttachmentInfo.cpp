// "Attachment Properties": what each kind of part shows, as plain text,
// and that a dialog keeps its copy when the message it came from goes.
#include "viewer/AttachmentInfo.h"

#include "support/Pictures.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Three MIME parts, the first with a uuencoded block inside its text. The sizes expected below are
// counted from these bytes, so any edit here changes them. The newline before a delimiter line
// belongs to the delimiter: the first body is 38 bytes up to "--b" and counts as 37.
const QByteArray message = "From: a@example.org\n"
                           "Content-Type: multipart/mixed; boundary=\"b\"\n"
                           "\n"
                           "--b\n"
                           "Content-Type: text/plain\n"
                           "\n"
                           "Hello.\n"
                           "begin 644 note.txt\n"
                           "#:&D*\n"
                           "`\n"
                           "end\n"
                           "--b\n"
                           "Content-Type: application/octet-stream; name=\"data.bin\"\n"
                           "Content-Description: <b>Figures</b> for May\n"
                           "Content-Transfer-Encoding: base64\n"
                           "\n"
                           "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g\n"
                           "--b\n"
                           "Content-Type: text/html; charset=utf-8\n"
                           "\n"
                           "<p>Hi</p>\n"
                           "--b--\n";

} // namespace

class TestAttachmentInfo : public QObject
{
    Q_OBJECT

private slots:
    // The values stand in the dialog's order: name, description, type, character set, size. The
    // first part names no character set and still shows iso-8859-1, while the base64 part, which
    // is no text, shows none.
    void showsWhatTheMessageSays_data()
    {
        QTest::addColumn<int>("part"); // MIME parts from 1, then blocks
        QTest::addColumn<QStringList>("values");
        QTest::newRow("text without a name: empty, not \"Untitled\"")
                << 1 << QStringList{QString(), QString(), u"text/plain"_s, u"iso-8859-1"_s, u"37 B"_s};
        // 44 bytes of base64 text for 33 decoded ones; markup stays text.
        QTest::newRow("base64 attachment: the encoded size")
                << 2
                << QStringList{u"data.bin"_s, u"<b>Figures</b> for May"_s,
                               u"application/octet-stream"_s, QString(), u"44 B"_s};
        QTest::newRow("html") << 3 << QStringList{QString(), QString(), u"text/html"_s, u"utf-8"_s, u"9 B"_s};
        // Counted from "begin" to "end" with the final newline: 19 + 6 + 2 + 4 = 31 bytes. A block
        // has no headers, so description, type and character set stay empty.
        QTest::newRow("uuencoded block: name and size only")
                << 4 << QStringList{u"note.txt"_s, QString(), QString(), QString(), u"31 B"_s};
    }

    // Opens the dialog for one part or block and compares everything it shows. Numbers 1 to 3 pick
    // parts.at(0) to parts.at(2), and 4 picks blocks.at(0).
    void showsWhatTheMessageSays()
    {
        QFETCH(int, part);
        QFETCH(QStringList, values);
        MessageStructure structure;
        structure.parse(message);
        QCOMPARE(structure.parts.size(), 3);
        QCOMPARE(structure.blocks.size(), 1);
        QPointer<AttachmentInfo> dialog
                = part <= 3 ? new AttachmentInfo(structure.parts.at(part - 1), nullptr)
                            : new AttachmentInfo(structure.blocks.at(part - 4), nullptr);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), u"Attachment Properties"_s);
        QCOMPARE(dialog->values(), values);
        if (part == 2)
            QVERIFY(keepPicture(dialog, u"attachment-properties"_s));
        // A QLabel left to guess the format would draw "<b>Figures</b>" in bold and hide the tags.
        // Text taken from a message must be shown as written, so labels with a "<" in them have to
        // be set to plain text.
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->text().contains(u'<'))
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        dialog->close();
        // The deletion comes some time after close(), so this runs the event loop until the
        // guarded pointer is null.
        QTRY_VERIFY(!dialog); // deleted on close
    }

    // Two at once, each with its own copy; they close with their parent.
    void keepsItsCopyAndClosesWithTheViewer()
    {
        auto *viewer = new QWidget;
        QPointer<AttachmentInfo> first, second;
        {
            // The structure lives only in this inner block. When values() is read below it is
            // already destroyed, so a dialog that merely pointed into it would fail here.
            MessageStructure structure;
            structure.parse(message);
            first = new AttachmentInfo(structure.parts.at(1), viewer);
            second = new AttachmentInfo(structure.blocks.at(0), viewer);
        }
        QCOMPARE(first->values().first(), u"data.bin"_s);
        QCOMPARE(second->values().first(), u"note.txt"_s);
        // Deleting a parent widget deletes its children at once, so both pointers must be null
        // without running the event loop.
        delete viewer;
        QVERIFY(!first && !second);
    }
};

QUILLOMAR_TEST_MAIN(TestAttachmentInfo)
#include "tst_AttachmentInfo.moc"
