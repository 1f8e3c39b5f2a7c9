#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The removal of the rows a user selected in a manager, one record at a
// time in list order, each asked about with "&All Selected" and "Don't ask
// me this again" beside the command's verb and its refusal.
//
// - A record that something else refers to (a filter naming the account)
//   stops the whole walk with an information box: what was removed before
//   it stays removed, nothing after it is touched.
// - "&All Selected" removes this and every later record without asking.
// - A ticked "Don't ask me this again" sets the command's bit of
//   DisabledConfirmations (saved with the next configuration save) and
//   silences the rest of the walk, whatever button was pressed.
// - With that bit already set nothing is asked at all.
//
// The caller takes the selection as ids before the walk starts and finds
// each record again by its id when the walk asks for it: a question runs an
// event loop in which other windows may delete records, and removing one
// record may take others' rows with it. A record that has gone is passed
// over, and a window asked over that closed meanwhile ends the walk.
class RemovalWalk
{
public:
    struct Record
    {
        QString question; // the whole question naming the record
        QString blocker; // when not empty: why it cannot go, and the walk stops
    };

    // verb and refusal: buttons 1 and 3 ("&Remove", "&Don't Remove"); the
    // refusal is the default button. confirmationBit: the command's bit of
    // DisabledConfirmations.
    RemovalWalk(QWidget *parent, int confirmationBit, const QString &verb,
                const QString &refusal);

    // The record at that position of the caller's id list, or nothing when
    // it no longer exists. Asked before the question and again after it.
    std::function<std::optional<Record>(qsizetype index)> find;
    // Removes the record at that position; it existed a moment before.
    std::function<void(qsizetype index)> remove;

    // Walks positions 0 to count - 1; the number of records removed.
    int run(qsizetype count);

private:
    // The information box; true when the walk must stop.
    static bool stopsAt(const Record &record);

    QPointer<QWidget> m_parent;
    bool m_hasParent;
    int m_bit;
    QString m_verb;
    QString m_refusal;
};
