/*
 * Converts text between UTF-16 and cp1252. byteOf and decodeCp1252 read the same kHighTable in
 * opposite directions, which keeps them inverse to each other. Encoding and the encodable test
 * both go through forEachCodePoint and byteOf, so they agree on which characters have no byte.
 */
#include "cp1252.h"

#include <array>
#include <optional>

namespace ovilar {

namespace {

// Code points of bytes 0x80-0x9F; the unassigned bytes keep their own value.
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

std::optional<char> byteOf(char32_t ucs) {
    if (ucs < 0x80 || (ucs >= 0xA0 && ucs <= 0xFF)) {
        return static_cast<char>(ucs);
    }
    // The position in the table gives the byte: U+20AC is entry 0 and becomes 0x80, U+0178 is
    // entry 31 and becomes 0x9F.
    for (std::size_t i = 0; i < kHighTable.size(); ++i) {
        if (kHighTable[i] == ucs) {
            return static_cast<char>(0x80 + i);
        }
    }
    return std::nullopt;
}

// Calls f(code point) for each character; an unpaired surrogate counts as one character.
template <typename F>
void forEachCodePoint(QStringView text, F&& f) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            f(static_cast<char32_t>(c.unicode()));
        }
    }
}

}  // namespace

QByteArray encodeCp1252(QStringView text) {
    QByteArray out;
    // Enough for every text, since each UTF-16 unit yields at most one byte.
    out.reserve(text.size());
    forEachCodePoint(text, [&out](char32_t ucs) { out.append(byteOf(ucs).value_or('?')); });
    return out;
}

QString decodeCp1252(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char b : bytes) {
        // char may be signed; without the cast, bytes from 0x80 up could be negative and miss the
        // range test. Byte 0x85 reads entry 5, U+2026.
        const auto u = static_cast<unsigned char>(b);
        *dst++ = (u >= 0x80 && u <= 0x9F) ? QChar(kHighTable[u - 0x80]) : QChar(u);
    }
    return out;
}

bool isCp1252Encodable(QStringView text) {
    bool ok = true;
    forEachCodePoint(text, [&ok](char32_t ucs) { ok = ok && byteOf(ucs).has_value(); });
    return ok;
}

}  // namespace ovilar
