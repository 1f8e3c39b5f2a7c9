#include "mainwindow/BatchImport.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "mainwindow/MainWindow.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <limits>

namespace {

enum class Separator { None, Mailbox, Rmail, Rnews, CtrlA };

Separator separatorOf(const QByteArray &line)
{
    if (line.startsWith("From "))
        return Separator::Mailbox;
    if (line.startsWith("#! rmail"))
        return Separator::Rmail;
    if (line.startsWith("#! rnews"))
        return Separator::Rnews;
    if (line.startsWith('\x01'))
        return Separator::CtrlA;
    return Separator::None;
}

// The byte count of an rmail or rnews separator line; 0 when it has none
// or one too large for a 32-bit count.
qint64 countOf(const QByteArray &line, Separator separator)
{
    static const QRegularExpression rmail(QStringLiteral("#! rmail (\\d+)"));
    static const QRegularExpression rnews(QStringLiteral("#! rnews (\\d+)"));
    const QRegularExpressionMatch match = (separator == Separator::Rmail ? rmail : rnews)
                                                  .match(QString::fromLatin1(line));
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint32 count = match.captured(1).toInt(&ok);
    return ok ? count : 0;
}

QString batchTr(const char *text)
{
    return QCoreApplication::translate("BatchImport", text);
}

} // namespace

bool readBatchFile(const QString &path, Group *target, bool mailFilters, bool newsFilters,
                   Account *account)
{
    BusyCursor busy;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        busy.restore();
        showWarning(batchTr("Unable to open batch file"));
        return false;
    }
    // The import from the menu keeps the windows painted, a few times a
    // second rather than before every line (which would cost more than the
    // reading). The batch-file account imports from the timer's transfer
    // step, where no nested event loop may run, so it never pumps.
    const bool pumpEvents = account == nullptr;
    QElapsedTimer sincePump;
    sincePump.start();
    // The progress bar counts in units that fit its int range.
    const qint64 size = file.size();
    int shift = 0;
    while ((size >> shift) > std::numeric_limits<int>::max())
        ++shift;
    if (mainWindow)
        mainWindow->setProgressMaximum(int(size >> shift));
    const auto resetProgress = qScopeGuard([] {
        if (mainWindow)
            mainWindow->resetProgress();
    });
    Separator separator = Separator::None;
    const auto store = [&](QByteArray message) {
        // MMDF writers put the mailbox's envelope line ("From sender date")
        // first in each Ctrl-A entry; no message starts with "From " (a
        // header name never holds a blank), so it is the envelope's.
        if (separator == Separator::CtrlA && message.startsWith("From ")) {
            const qsizetype end = message.indexOf('\n');
            message.remove(0, end < 0 ? message.size() : end + 1);
        }
        if (message.isEmpty())
            return true;
        if (target)
            return Group::storeIncomingMessage(
                    target, message, false, account, 0, 0,
                    {.filterAsMail = mailFilters, .filterAsNews = newsFilters});
        return Group::storeNewsArticle(message, false, account, 0,
                                       {.filterAsMail = mailFilters, .filterAsNews = newsFilters});
    };

    QByteArray pending;
    while (!file.atEnd()) {
        if (sincePump.elapsed() >= 100) {
            if (mainWindow)
                mainWindow->setProgressValue(int(file.pos() >> shift));
            if (pumpEvents)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sincePump.restart();
        }
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (separator == Separator::None)
            separator = separatorOf(line);
        if (separator != Separator::None && separatorOf(line) == separator) {
            if (!store(pending))
                return false;
            pending.clear();
            const qint64 count = separator == Separator::Rmail || separator == Separator::Rnews
                    ? countOf(line, separator)
                    : 0;
            if (count > 0) {
                // A count beyond the end takes what is left, and never
                // makes room for more than that.
                pending = file.read(qMin(count, qMax<qint64>(0, file.size() - file.pos())));
                if (file.error() != QFileDevice::NoError) {
                    busy.restore();
                    showWarning(batchTr("An error occurred while reading the batch file"));
                    return false;
                }
            }
            continue;
        }
        pending += line;
        pending += '\n';
    }
    file.close();
    if (!store(pending))
        return false;
    flushAllGroups(true);
    return true;
}
