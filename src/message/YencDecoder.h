#pragma once

#include "message/DecodedBinary.h"

#include <QByteArrayView>
#include <QList>

// The yEnc files in the joined bodies of one or more messages, in the order
// their first part appears. A file posted in parts ("=ybegin part=N
// total=M", "=ypart begin=B end=E") is put together by the parts' offsets,
// whatever order the messages were joined in; a part that appears twice is
// taken once. Each part is checked against its trailer (size, pcrc32), the
// whole file against its header size and the trailer's crc32; parts never
// seen are named. Lines outside "=ybegin" .. "=yend" are the posters' text.
// Never fails: damaged input gives whatever could be decoded, with the
// problems named.
QList<DecodedBinary> decodeYencFiles(QByteArrayView bytes);

// The CRC-32 of IEEE 802.3 (the one yEnc's trailers carry).
quint32 yencCrc32(QByteArrayView bytes);
