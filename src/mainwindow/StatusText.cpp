#include "mainwindow/StatusText.h"

#include <QRegularExpression>

QString withoutSecrets(const QString &text)
{
    // Cheap refusal first: status texts arrive for every stored message.
    static const QRegularExpression hint(QStringLiteral("\\b(pass|apop|login|auth)"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (text.isEmpty() || !hint.match(text).hasMatch())
        return text;
    static const QList<QRegularExpression> patterns{
            // POP3 "PASS secret", NNTP "AUTHINFO PASS secret"
            QRegularExpression(QStringLiteral("(\\bPASS\\s+)\\S.*$"),
                               QRegularExpression::CaseInsensitiveOption
                                       | QRegularExpression::MultilineOption),
            // POP3 "APOP user digest"
            QRegularExpression(QStringLiteral("(\\bAPOP\\s+\\S+\\s+)\\S+"),
                               QRegularExpression::CaseInsensitiveOption),
            // IMAP "tag LOGIN user password" (either may be quoted). Our
            // engine sends the command in capitals; a sentence such as
            // "Unable to login to account 'x': ..." is no command.
            QRegularExpression(QStringLiteral("(\\bLOGIN\\s+(?:\"(?:[^\"\\\\]|\\\\.)*\"|\\S+)\\s+)\\S.*$"),
                               QRegularExpression::MultilineOption),
            // SMTP "AUTH PLAIN data", IMAP "AUTHENTICATE PLAIN data"
            QRegularExpression(QStringLiteral("(\\bAUTH(?:ENTICATE)?\\s+\\S+\\s+)\\S.*$"),
                               QRegularExpression::CaseInsensitiveOption
                                       | QRegularExpression::MultilineOption),
    };
    QString result = text;
    for (const QRegularExpression &pattern : patterns)
        result.replace(pattern, QStringLiteral("\\1***"));
    return result;
}
