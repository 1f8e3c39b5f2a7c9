#pragma once

#include <QByteArrayView>

// Whether needle stands anywhere in text, byte for byte (an empty needle
// stands everywhere): memmem's answer. The filters search the texts of every
// message of a run for the values of many clauses, nearly always in vain;
// comparing the needle's first and last bytes at sixteen places at once
// rules out nearly every place in text with few instructions.
bool bytesContain(QByteArrayView text, QByteArrayView needle);
