#pragma once

#include <QByteArray>
#include <QString>

// The messages the crash-safety child stores and the test checks: message n
// has its own Message-ID and a body whose size and make-up vary with n, so
// that some records are compressed and others stored plain, and some are
// large enough to take several writes' worth of time.

inline QString crashTestMessageId(int n)
{
    return QStringLiteral("<%1.crash@quillomar.test>").arg(n);
}

inline QByteArray crashTestMessage(int n)
{
    QByteArray text;
    text += "From: Crash Test <crash@quillomar.test>\n";
    text += "To: someone@quillomar.test\n";
    text += "Subject: crash message " + QByteArray::number(n) + "\n";
    text += "Date: Mon, 3 Jun 2024 10:00:00 +0000\n";
    text += "Message-ID: " + crashTestMessageId(n).toLatin1() + "\n";
    text += "\n";
    // A small linear generator: no two bodies alike, the same on every run.
    quint32 state = quint32(n) * 2654435761u + 12345u;
    const auto nextRandom = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const int lines = 5 + int(nextRandom() % (n % 7 == 0 ? 2000 : 60));
    const bool noisy = n % 3 == 0; // incompressible lines: stored plain
    for (int line = 0; line < lines; ++line) {
        if (noisy) {
            for (int c = 0; c < 70; ++c)
                text += char('!' + nextRandom() % 90);
        } else {
            text += "Line " + QByteArray::number(line) + " of message " + QByteArray::number(n)
                    + " with some repeated words to compress";
        }
        text += '\n';
    }
    return text;
}
