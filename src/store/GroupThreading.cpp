// Threading of a group's loaded summaries. Each summary finds its parent
// among the loaded ones, first through the parents stored in the index
// (which survive a rewritten References header or a deleted direct parent),
// then through its references, newest first. Whatever the stored data says,
// the result is a forest: a summary is never its own ancestor.

#include "store/Group.h"

#include "store/Overview.h"

#include <QVarLengthArray>

namespace {

bool isReferenceSeparator(QChar c)
{
    // Unfolding turns the line break of a fold into a blank but keeps the
    // indentation after it, which is often a TAB.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

Overview *Overview::findParent()
{
    // Asked again (a second threading of the same set), the summary first
    // leaves the parent it had, or it would be listed twice below it.
    if (m_parent) {
        m_parent->removeChild(this);
        m_parent = nullptr;
    }
    Group *group = m_group;
    if (!group)
        return nullptr;
    const QStringView references = referencesView();
    if (references.isEmpty()) {
        // Written only when it differs, so that loading a group does not
        // mark every root's entry changed (each would cost a bin header
        // rewrite at the next flush).
        if (m_article != 0 && group->threadParent(m_article) != -1)
            group->setThreadParent(m_article, -1);
        return nullptr;
    }

    Overview *parent = nullptr;
    if (m_article != 0) {
        // Walk the stored parents until one is loaded. Parents that are not
        // loaded pass the walk on to their own stored parent. The stored
        // values come from files and may name each other in a circle that
        // never reaches a loaded summary or 0; Brent's cycle test ends such a
        // walk without remembering the articles passed, and the references
        // decide instead.
        int article = m_article;
        int checkpoint = m_article;
        int stepsSinceCheckpoint = 0;
        int checkpointDistance = 1;
        for (;;) {
            article = group->threadParent(article);
            if (article == -1)
                return nullptr;
            if (article <= 0 || article == m_article || article == checkpoint)
                break;
            if (Overview *loaded = group->loadedOverview(article)) {
                parent = loaded;
                break;
            }
            if (++stepsSinceCheckpoint == checkpointDistance) {
                checkpoint = article;
                stepsSinceCheckpoint = 0;
                checkpointDistance *= 2;
            }
        }
    }

    if (!parent) {
        // The references from the last (the direct parent) to the first,
        // scanned in place: most replies find their parent with the first
        // look-up, and no list of ids is built.
        bool direct = true;
        qsizetype end = references.size();
        while (end > 0) {
            while (end > 0 && isReferenceSeparator(references.at(end - 1)))
                --end;
            if (end == 0)
                break;
            qsizetype start = end;
            while (start > 0 && !isReferenceSeparator(references.at(start - 1)))
                --start;
            Overview *candidate
                    = group->loadedOverviewByMessageId(references.sliced(start, end - start));
            if (candidate && candidate != this) {
                parent = candidate;
                break;
            }
            direct = false;
            end = start;
        }
        // Only the direct parent is remembered: a parent found further up
        // is searched for again at the next load, when the direct parent
        // may have arrived.
        if (parent && direct && m_article != 0 && parent->group() == group
            && group->threadParent(m_article) != parent->article())
            group->setThreadParent(m_article, parent->article());
    }

    if (parent) {
        m_parent = parent;
        parent->addChild(this);
    }
    return parent;
}

void Overview::collectThread(QList<Overview *> &list) const
{
    // Depth first, each summary before its replies. Iterative, since a long
    // chain of replies would otherwise take one stack frame per message.
    list.append(const_cast<Overview *>(this));
    if (m_children.isEmpty())
        return;
    struct Frame
    {
        const Overview *summary;
        qsizetype next;
    };
    QVarLengthArray<Frame, 32> stack;
    stack.append({this, 0});
    while (!stack.isEmpty()) {
        Frame &top = stack.last();
        if (top.next == top.summary->m_children.size()) {
            stack.removeLast();
            continue;
        }
        Overview *child = top.summary->m_children.at(top.next++);
        list.append(child);
        if (!child->m_children.isEmpty())
            stack.append({child, 0});
    }
}

bool compareThreadRoots(const Overview *a, const Overview *b)
{
    const int bySubject = compareSubjects(a->subject(), b->subject());
    if (bySubject != 0)
        return bySubject < 0;
    return a->dateSeconds() < b->dateSeconds();
}

void Group::buildThreads()
{
    // Threading starts afresh: a set threaded before (and joined by subject
    // for display) would otherwise keep its old links.
    const QList<Overview *> &summaries = m_summaries.byArticle;
    for (Overview *summary : summaries) {
        summary->setLoopStamp(nullptr);
        summary->setParent(nullptr);
        summary->children().clear();
    }
    for (Overview *summary : summaries)
        summary->findParent();

    // Cut loops: walk up from every summary, stamping each one passed with
    // the summary the walk started from. Meeting this walk's own stamp means
    // the chain came back to itself: the link that closed the circle goes.
    // Meeting an earlier walk's stamp means the rest of the chain was
    // already walked and ends at a root (cuts only ever shorten chains), so
    // every summary is passed once over all walks.
    for (Overview *start : summaries) {
        Overview *previous = nullptr;
        Overview *current = start;
        while (current) {
            Overview *stamp = current->loopStamp();
            if (stamp == start) {
                if (previous) {
                    previous->setParent(nullptr);
                    current->removeChild(previous);
                }
                break;
            }
            if (stamp)
                break;
            current->setLoopStamp(start);
            previous = current;
            current = current->parent();
        }
    }
}

bool Group::relatedArticles(Group *group, int article, QList<int> &list)
{
    if (!group || article == 0)
        return false;
    if (!list.isEmpty())
        return true;
    QList<int> found;
    if (group->ancestors(article, found) && !found.isEmpty()) {
        list = found;
        return true;
    }
    if (group->replies(article, found) && !found.isEmpty()) {
        list = found;
        return true;
    }
    if (group->siblings(article, found) && !found.isEmpty()) {
        list = found;
        return true;
    }
    return false;
}
