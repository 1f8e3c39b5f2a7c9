#pragma once

#include <QCoreApplication>

class OutgoingMessage;

// The questions asked before a composed message leaves its window: hard
// stops (an information box, and the message stays), questions the user
// may answer with going on or going back to editing, and news notices that
// let a posting go only once they are switched off. Each warning that can
// be switched off owns one bit of DisabledWarnings; a set bit means the
// warning is off and the step is passed without a box.
//
// The checks only read the record: its header texts as the window copied
// them in, its attachments, and the results of analyseHeaders and the line
// analysis, which the send operation runs just before. They never change
// the message; only a ticked check box changes DisabledWarnings, at once,
// whatever the answer.
class PreSendChecks
{
    Q_DECLARE_TR_FUNCTIONS(PreSendChecks)

public:
    enum Warning : int {
        OnlyQuotedText = 0x20,
        CrossPostWithoutFollowups = 0x100,
        CrossPostToMany = 0x200,
        NoContent = 0x10000,
        TabCharacters = 0x40000,
        LinesOver80 = 0x100000,
        LongSignature = 0x200000,
        BinariesToTextGroups = 0x800000,
        LinesOver1024 = 0x1000000,
        NoSubject = 0x2000000,
        ReplyAboveQuote = 0x4000000,
        RichTextToNews = 0x8000000,
        NotModified = 0x10000000,
    };

    // Every check for the record's mode, stopping at the first that keeps
    // the message back: true when it may be sent or posted; false after a
    // stop, an "&Edit" or a box closed without going on (the caller then
    // shows nothing more and leaves the window open).
    static bool checkMessage(const OutgoingMessage &message);

    // The three groups in the order checkMessage runs them, after the From
    // address was found valid: mail modes, news modes, every mode.
    static bool checkMail(const OutgoingMessage &message);
    static bool checkNews(const OutgoingMessage &message);
    static bool checkCommon(const OutgoingMessage &message);
};
