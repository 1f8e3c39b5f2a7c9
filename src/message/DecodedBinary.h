#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One binary file taken out of the joined bodies of news or mail messages
// (uuencoded or yEnc). The name is the poster's, raw: it must be made into a
// safe file-name component before it reaches a path. problems lists, as
// sentences for the user, whatever the checks found wrong (missing parts,
// size or checksum mismatches, damaged lines); the data is kept either way,
// so that the user decides what a damaged file is worth.
struct DecodedBinary
{
    QString name;
    QByteArray data;
    QStringList problems;
};
