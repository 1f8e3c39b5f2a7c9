/*
 * Supplies input events, event processing and awkward file contents for compose tests, with one
 * message that carries both files as attachments.
 */
#include "support/ComposeFixtures.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPoint>
#include <QTest>
#include <QWidget>

void doubleClick(QWidget *viewport, const QPoint &position)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, position);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, position);
    QTest::mousePress(viewport, Qt::LeftButton, {}, position);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, position);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, position);
}

void settleWindows()
{
    // Handling events can post new ones, and deleting a window can too, hence several rounds.
    // Deferred deletions are sent by name because processEvents alone may leave them waiting.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QByteArray everyByteValue()
{
    QByteArray binary;
    for (int round = 0; round < 8; ++round) {
        for (int value = 0; value < 256; ++value)
            binary.append(char(value));
        // Adds a lone dot on a line, with both kinds of line ending, which mail transfer could
        // take for the end. Each round is 256 + 8 bytes, 2112 in total.
        binary.append("\r\n.\r\n\n.\n");
    }
    return binary;
}

QByteArray notesFileText()
{
    // Trailing spaces, a lone dot and a line starting with "From " are details that mail handling
    // may alter.
    return "first line  \r\nsecond\r\n.\r\nFrom the top\r\n";
}

QByteArray messageWithTwoFiles()
{
    // Base64 keeps both files' bytes and line endings intact inside a message that itself uses
    // bare newlines.
    return "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nSubject: Files\n"
           "Message-ID: <files@example.org>\nDate: Mon, 14 Dec 2026 10:00:00 +0000\n"
           "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
           "--b\nContent-Type: text/plain\n\nTwo files.\n"
           "--b\nContent-Type: application/octet-stream; name=\"all-bytes.bin\"\n"
           "Content-Transfer-Encoding: base64\n\n"
            + everyByteValue().toBase64()
            + "\n--b\nContent-Type: text/plain; name=\"notes.txt\"\n"
              "Content-Transfer-Encoding: base64\n\n"
            + notesFileText().toBase64() + "\n--b--\n";
}
