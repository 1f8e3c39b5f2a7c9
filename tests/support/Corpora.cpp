/*
 * Turns a corpus name into a usable folder or the reason there is none, checking the environment
 * variable first, then the marker of a finished fetch, then the note a failed one left.
 */
#include "support/Corpora.h"

#include <QDir>
#include <QFile>

CorpusFolder corpusFolder(const QString &name)
{
    CorpusFolder folder;
    const QString base = qEnvironmentVariable("QUILLOMAR_CORPUS_DIR");
    if (base.isEmpty()) {
        folder.notRequested = true;
        folder.problem = QStringLiteral("QUILLOMAR_CORPUS_DIR is not set: run "
                                        "scripts/fetch-corpora.sh and point the variable at its "
                                        "folder (scripts/run-tests.sh does both)");
        return folder;
    }
    const QString path = QDir(base).filePath(name);
    // The marker decides, not the folder, so a fetch broken off halfway does not count.
    if (QFile::exists(path + QStringLiteral("/.complete"))) {
        folder.path = path;
        return folder;
    }
    QFile note(path + QStringLiteral(".missing"));
    if (note.open(QIODevice::ReadOnly))
        folder.problem = QString::fromUtf8(note.readAll()).trimmed();
    // Reached with no note, an unreadable one or a blank one.
    if (folder.problem.isEmpty()) {
        folder.problem = QStringLiteral("the corpus %1 is not in %2: run "
                                        "scripts/fetch-corpora.sh %2 to fetch it")
                                 .arg(name, base);
    }
    return folder;
}
