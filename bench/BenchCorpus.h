#pragma once

// The messages the benchmarks work on: the SpamAssassin corpus (fetched by
// scripts/fetch-corpora.sh) read in file-name order with CR removed, and
// repeated to the count asked for, each copy with a Message-ID of its own
// so the store sees distinct messages.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The folder of the SpamAssassin corpus below dir (the corpora folder
// itself or the corpus folder).
inline QString spamAssassinFolder(const QString &dir)
{
    const QString below = dir + QStringLiteral("/spamassassin");
    return QDir(below).exists() ? below : dir;
}

inline QList<QByteArray> buildMessages(const QString &corpusDir, int count)
{
    QStringList files;
    QDirIterator it(corpusDir, {QStringLiteral("*.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    QList<QByteArray> corpus;
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            corpus.append(file.readAll().replace("\r", ""));
    }
    QList<QByteArray> messages;
    if (corpus.isEmpty())
        return messages;
    messages.reserve(count);
    const QRegularExpression idHeader(QStringLiteral("^message-id:"),
                                      QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::MultilineOption);
    for (int i = 0; i < count; ++i) {
        QByteArray text = corpus.at(i % corpus.size());
        // The copy's own Message-ID first; an original one is renamed so it
        // is not read instead.
        const qsizetype headerEnd = text.indexOf("\n\n");
        QByteArray head = text.left(headerEnd < 0 ? text.size() : headerEnd);
        QString headText = QString::fromLatin1(head);
        headText.replace(idHeader, QStringLiteral("X-Old-Message-ID:"));
        text = "Message-ID: <" + QByteArray::number(i) + ".bench@quillomar.test>\n"
                + headText.toLatin1() + text.mid(head.size());
        messages.append(text);
    }
    return messages;
}
