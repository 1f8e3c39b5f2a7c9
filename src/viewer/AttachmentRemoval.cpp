#include "viewer/AttachmentRemoval.h"

#include "app/BoxPresenter.h"
#include "message/Message.h"
#include "message/MessageStructure.h"
#include "store/Group.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString removalText(const char *text)
{
    return QCoreApplication::translate("AttachmentRemoval", text);
}

struct Region
{
    qsizetype start = 0;
    qsizetype end = 0; // one past the last byte

    bool contains(const Region &other) const
    {
        return start <= other.start && other.end <= end;
    }
    bool overlaps(const Region &other) const { return start < other.end && other.start < end; }
};

Region regionOf(const MessagePart &part)
{
    return {part.headerStart, qsizetype(part.bodyStart) + part.bodyLength};
}

Region regionOf(const EncodedBlock &block)
{
    return {block.start, qsizetype(block.start) + block.length};
}

// A line beginning with "--" at position at: the delimiter lines.
bool delimiterStartsAt(const QByteArray &text, qsizetype at)
{
    return at >= 0 && at + 1 < text.size() && text[at] == '-' && text[at + 1] == '-'
            && (at == 0 || text[at - 1] == '\n');
}

// The MIME part's region widened to take the delimiter line before it and
// to end where the next delimiter line (or the closing one) begins, which
// stays.
Region widenedToDelimiters(const QByteArray &text, Region region)
{
    for (qsizetype at = region.start - 1; at >= 0; --at) {
        if (delimiterStartsAt(text, at)) {
            region.start = at;
            break;
        }
    }
    // The region ends at the line feed before the next delimiter line; that
    // position counts as the start of a line.
    for (qsizetype at = region.end; at + 1 < text.size(); ++at) {
        const bool lineStart = at == region.end || text[at - 1] == '\n';
        if (lineStart && text[at] == '-' && text[at + 1] == '-') {
            region.end = at;
            break;
        }
    }
    return region;
}

// What must come back unchanged of one part.
struct PartPrint
{
    qint32 kind = 0;
    QString type;
    QString name;
    QByteArray data;
    bool dataKept = true;

    bool matches(const PartPrint &other) const
    {
        return kind == other.kind && type == other.type && name == other.name
                && (!dataKept || data == other.data);
    }
};

} // namespace

AttachmentRemoval removeAttachmentParts(const Message &shown, const QList<int> &parts,
                                        QWidget *parent)
{
    Group *group = shown.group();
    const int article = shown.articleNumber();
    if (!group || article == 0)
        return AttachmentRemoval::NotStored;
    if (!group->checkNotLocked(article, parent))
        return AttachmentRemoval::Locked;

    const QByteArray text = group->messageData(article, true);
    if (shown.pgpState() != 0 || shown.workingText() != shown.rawData()
        || text != shown.rawData()) {
        showInformation(removalText("Attachments cannot be removed from this message: it was "
                                    "decrypted or had its signature checked, or it changed "
                                    "since it was shown."),
                        parent);
        return AttachmentRemoval::Refused;
    }
    MessageStructure before;
    before.parse(text);
    if (before.parts.size() + before.blocks.size() <= 1)
        return AttachmentRemoval::SinglePart;

    // The regions to cut, in the stored text's own positions.
    const qsizetype mimeCount = before.parts.size();
    QList<Region> cuts;
    for (const int n : parts) {
        if (n >= 1 && n <= mimeCount)
            cuts.append(widenedToDelimiters(text, regionOf(before.parts.at(n - 1))));
        else if (n > mimeCount && n - 1 - mimeCount < before.blocks.size())
            cuts.append(regionOf(before.blocks.at(n - 1 - mimeCount)));
        else
            break; // a part that is not there: what came before it stands
    }
    std::sort(cuts.begin(), cuts.end(),
              [](const Region &a, const Region &b) { return a.start < b.start; });
    QList<Region> merged;
    for (const Region &cut : std::as_const(cuts)) {
        if (!merged.isEmpty() && merged.constLast().contains(cut))
            continue;
        if (!merged.isEmpty() && merged.constLast().overlaps(cut))
            merged.last().end = qMax(merged.constLast().end, cut.end);
        else
            merged.append(cut);
    }
    if (merged.isEmpty())
        return AttachmentRemoval::Removed;

    QByteArray shortened;
    shortened.reserve(text.size());
    qsizetype from = 0;
    for (const Region &cut : std::as_const(merged)) {
        shortened.append(text.constData() + from, cut.start - from);
        from = cut.end;
    }
    shortened.append(text.constData() + from, text.size() - from);

    // What should remain, in order: parts inside a cut are gone, a part
    // that held a cut (a text part and its uuencoded block) keeps its type
    // and name.
    const auto fate = [&merged](const Region &region) {
        for (const Region &cut : merged) {
            if (cut.contains(region))
                return 0; // gone
        }
        for (const Region &cut : merged) {
            if (region.overlaps(cut))
                return 1; // changed
        }
        return 2; // kept
    };
    QList<PartPrint> expected;
    for (const MessagePart &part : std::as_const(before.parts)) {
        const int kept = fate(regionOf(part));
        if (kept != 0)
            expected.append({part.kind, part.contentType.value, part.name,
                             kept == 2 ? decodePart(text, part, false, false) : QByteArray(),
                             kept == 2});
    }
    for (const EncodedBlock &block : std::as_const(before.blocks)) {
        if (fate(regionOf(block)) != 0)
            expected.append({block.kind, QString(), block.name, decodeEncodedBlock(text, block)});
    }
    MessageStructure after;
    after.parse(shortened);
    QList<PartPrint> found;
    for (const MessagePart &part : std::as_const(after.parts))
        found.append({part.kind, part.contentType.value, part.name,
                      decodePart(shortened, part, false, false)});
    for (const EncodedBlock &block : std::as_const(after.blocks))
        found.append({block.kind, QString(), block.name, decodeEncodedBlock(shortened, block)});
    const bool intact = expected.size() == found.size()
            && std::equal(expected.cbegin(), expected.cend(), found.cbegin(),
                          [](const PartPrint &a, const PartPrint &b) { return a.matches(b); });
    if (!intact) {
        showInformation(removalText("The attachments were not removed: the rest of the message "
                                    "could not be kept intact."),
                        parent);
        return AttachmentRemoval::Refused;
    }
    if (!group->replaceMessage(article, shortened, true))
        return AttachmentRemoval::Failed;
    return AttachmentRemoval::Removed;
}
