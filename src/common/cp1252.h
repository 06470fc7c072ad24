#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace ovilar {

// Windows code page 1252, the single-byte text form of the settings files and of everything the
// league office exchanges with the program. 0x80-0x9F carry the typographic characters and "€";
// the rest is Latin-1.

// Characters without a cp1252 byte become "?" (one per character, also for surrogate pairs).
QByteArray encodeCp1252(QStringView text);

// Never fails: the five bytes unassigned in cp1252 (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// control characters of the same code, as Windows does, so decoding and encoding keep every byte.
QString decodeCp1252(QByteArrayView bytes);

// Whether every character of the text has a cp1252 byte.
bool isCp1252Encodable(QStringView text);

}  // namespace ovilar
