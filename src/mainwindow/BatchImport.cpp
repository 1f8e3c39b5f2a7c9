#include "mainwindow/BatchImport.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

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
    // Storing happens between lines; the program's windows are not pumped
    // here, because the import also runs from the timer's transfer step,
    // where a nested event loop must not run.
    const auto store = [&](const QByteArray &message) {
        if (message.isEmpty())
            return true;
        if (target)
            return Group::storeIncomingMessage(target, message, false, account, 0, 0, false,
                                               false, false, mailFilters, newsFilters, false);
        return Group::storeNewsArticle(message, false, account, 0, false, mailFilters,
                                       newsFilters);
    };

    Separator separator = Separator::None;
    QByteArray pending;
    while (!file.atEnd()) {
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
                pending = file.read(count);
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
