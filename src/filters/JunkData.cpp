#include "filters/JunkData.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/FileUtils.h"
#include "app/LogFile.h"
#include "app/SafeFile.h"
#include "filters/JunkAddress.h"
#include "filters/JunkClassifierFile.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QString junkDataTr(const char *text)
{
    return QCoreApplication::translate("JunkData", text);
}

struct BayesPaths
{
    QString file;
    QString crash;
    QString backup;
};

bool bayesPaths(BayesPaths &paths)
{
    paths.file = QStringLiteral("Bayes");
    if (!configFilePath(paths.file, false))
        return false;
    paths.crash = paths.file + QStringLiteral(".crash");
    paths.backup = paths.file + QStringLiteral(".backup");
    return true;
}

bool readWholeFile(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

void readIgnoredHeaders()
{
    QSet<QString> names;
    const QString path = configPathOrEmpty(QStringLiteral("BayesIgnore"), false);
    if (!path.isEmpty()) {
        const QString text = readTextFileOrWarn(path, nullptr).toLower();
        for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            // Lines may end in CR LF; a header name never holds white space.
            const QStringView name = line.trimmed();
            if (!name.isEmpty())
                names.insert(name.toString());
        }
    }
    junkClassifier().setIgnoredHeaders(names);
}

void pruneAtStartup(JunkClassifier &classifier)
{
    const int limit = configInt(Cfg::BayesMaxTokens);
    if (limit <= 0 || qsizetype(classifier.tokens().size()) < limit)
        return;
    const BusyCursor busy;
    classifier.prune(limit, JunkClassifier::currentDay());
}

// Reads the classifier from "Bayes" (or, when it is missing, its backup)
// under the crash guard.
bool loadBayes()
{
    JunkClassifier &classifier = junkClassifier();
    BayesPaths paths;
    if (!bayesPaths(paths))
        return false;
    if (QFile::exists(paths.crash) && !QFile::remove(paths.crash))
        return false;
    // The backup is copied, never moved: should this read be cut off, the
    // next start still has it.
    if (QFile::exists(paths.file)) {
        if (!replaceFile(paths.file, paths.crash))
            return false;
    } else if (QFile::exists(paths.backup)) {
        if (!copyFile(paths.backup, paths.crash, false))
            return false;
    }
    if (!QFile::exists(paths.crash))
        return true;

    QByteArray bytes;
    if (!readWholeFile(paths.crash, bytes)) {
        (void)replaceFile(paths.crash, paths.file);
        showWarning(junkDataTr("Unable to read bayesian state data"));
        return false;
    }
    const JunkFileState state = readJunkClassifier(bytes, classifier);
    if (!replaceFile(paths.crash, paths.file))
        return false;
    classifier.setDirty(false);

    if (state == JunkFileState::Complete)
        return copyFile(paths.file, paths.backup, false);

    // Damaged: the backup (never overwritten by a damaged file) stands in,
    // and "Bayes" is written again from it at the next save.
    const QString text = junkDataTr("Junk filter data %1 is damaged").arg(paths.file);
    writeGlobalLog(text);
    qWarning("%s", qPrintable(text));
    QByteArray backupBytes;
    if (QFile::exists(paths.backup) && readWholeFile(paths.backup, backupBytes)
        && backupBytes != bytes) {
        JunkClassifier fromBackup;
        if (readJunkClassifier(backupBytes, fromBackup) == JunkFileState::Complete) {
            classifier.tokens() = std::move(fromBackup.tokens());
            for (int c = 0; c < JunkClassifier::CounterCount; ++c) {
                const auto which = JunkClassifier::Counter(c);
                classifier.setCounter(which, fromBackup.counter(which));
            }
            classifier.setVersion(fromBackup.version());
            classifier.setDirty(true);
        }
    }
    return true;
}

} // namespace

bool loadJunkData()
{
    if (!loadSendersAtStartup())
        return false;
    if (!loadBayes())
        return false;
    // Read also when there is no "Bayes" yet, so that the first message
    // ever learnt already leaves the ignored header lines out.
    readIgnoredHeaders();
    pruneAtStartup(junkClassifier());
    return true;
}

bool saveJunkData(bool)
{
    if (!saveSenders())
        return false;
    JunkClassifier &classifier = junkClassifier();
    if (!classifier.isDirty())
        return true;
    BayesPaths paths;
    if (!bayesPaths(paths))
        return false;
    QString error;
    if (!writeFileAtomically(paths.file, junkClassifierBytes(classifier), &error)) {
        if (!error.isEmpty())
            qWarning("Bayes save failed: %s", qPrintable(error));
        showWarning(junkDataTr("Unable to write bayesian state data"));
        return false;
    }
    classifier.setDirty(false);
    return true;
}

void clearJunkData()
{
    clearClassifierData();
}
