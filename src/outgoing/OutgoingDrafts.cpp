#include "outgoing/OutgoingMessage.h"

#include "app/BoxPresenter.h"
#include "app/SafeFile.h"
#include "app/TextUtils.h"
#include "app/Warnings.h"
#include "outgoing/TemplateFiles.h"
#include "message/Message.h"
#include "store/Group.h"

#include <QCoreApplication>

#include <optional>

namespace {

// Sets a flag for as long as it lives, restoring what it was.
class BusyFlag
{
public:
    explicit BusyFlag(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = m_was; }
    BusyFlag(const BusyFlag &) = delete;
    BusyFlag &operator=(const BusyFlag &) = delete;

private:
    bool &m_flag;
    bool m_was;
};

} // namespace

int OutgoingMessage::saveDraft(bool quiet)
{
    std::optional<UnattendedScope> unattended;
    if (quiet)
        unattended.emplace();
    Group *drafts = Group::drafts();
    if (!drafts) {
        if (!quiet)
            showWarning(tr("Unable to locate drafts folder"), parentWidget);
        return 0;
    }
    const BusyFlag saving(busy);
    const QByteArray bytes = buildSavedCopy(quiet, true);
    if (bytes.isEmpty())
        return 0;
    Message draft(bytes, drafts, 0);
    draft.setRead(true);
    // The new draft goes in first: should storing it fail, the older one is
    // still there.
    const int article = drafts->storeMessage(draft, 0);
    if (article <= 0)
        return 0;
    if (draftArticle != 0 && draftArticle != article)
        (void)drafts->deleteMessage(draftArticle, false, false, true);
    draftArticle = article;
    // Written now, not at the next flush: a program killed between two
    // autosaves would otherwise bring back every draft it had replaced.
    (void)drafts->flushIndex(true);
    if (!quiet)
        modified = false;
    return article;
}

bool OutgoingMessage::saveToFolder(Group *folder)
{
    if (!folder)
        return false;
    const QByteArray bytes = buildSavedCopy(false, false);
    if (bytes.isEmpty())
        return false;
    Message copy(bytes, folder, 0);
    copy.setRead(true);
    return folder->addMessage(copy);
}

QString OutgoingMessage::suggestedFileName() const
{
    return safeFileName(subject.trimmed());
}

QString OutgoingMessage::suggestedTemplatePath()
{
    const QString directory = templatesDirectoryPath();
    if (!templateFile.isEmpty()) {
        if (!templateFile.contains(u'/'))
            templateFile = directory + u'/' + templateFile;
        return templateFile;
    }
    const QString title = subject.trimmed();
    return directory + u'/' + safeFileName(title.isEmpty() ? tr("Untitled") : title);
}

bool OutgoingMessage::saveToFile(const QString &path)
{
    QByteArray bytes = buildSavedCopy(false, false);
    if (bytes.isEmpty())
        return false;
    bytes.replace("\n", "\r\n");
    QString error;
    if (!writeFileAtomically(path, bytes, &error)) {
        showWarning(tr("Unable to open file for saving") + u'\n' + error, parentWidget);
        return false;
    }
    modified = false;
    return true;
}

bool OutgoingMessage::saveTemplate(const QString &path)
{
    templateFile = path;
    const QByteArray bytes = buildSavedCopy(false, true);
    if (bytes.isEmpty())
        return false;
    // Stored decoded (8-bit UTF-8, macros readable) and shown at once by an
    // open template manager.
    QString error;
    if (!writeTemplateFile(path, bytes, &error)) {
        showWarning(tr("Unable to open file for saving") + u'\n' + error, parentWidget);
        return false;
    }
    modified = false;
    return true;
}
