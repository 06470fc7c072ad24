// One line of a pass-data file from the league office: a line of 5 or 8 fields is a pass or is
// rejected with a reason, any other line is skipped, and a pass holds only what PAESSE can store:
// a positive pass number, whole numbers or NULL in the number columns, names within their length
// and of ISO 8859-1 characters without control characters.
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "common/cp1252.h"
#include "online/pass_data.h"

namespace {

using namespace ovilar;

// The text columns' lengths of the season file (AS_50).
constexpr PassColumnLengths kLengths = {50, 0, 0, 50, 0, 0, 50};

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool storable(const QString& text) {
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x80 && code <= 0x9F) || code > 0xFF)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PassLine line = ReadPassLine(bytes, kLengths);
    const qsizetype fields = decodeCp1252(bytes).count(u';') + 1;
    if (fields != 5 && fields != 8) {
        check(line.kind == PassLine::Kind::Ignored);
        return 0;
    }
    check(line.kind != PassLine::Kind::Ignored);
    if (line.kind == PassLine::Kind::Rejected) {
        check(!line.reason.isEmpty());
        return 0;
    }
    check(line.passNr > 0);
    check(line.columns == (fields == 8 ? kPassColumns : kShortPassColumns));
    for (int c = 0; c < line.columns; ++c) {
        const QString& text = line.texts[size_t(c)];
        const QVariant& value = line.values[size_t(c)];
        check(storable(text) && !text.contains(u';'));
        if (kLengths[size_t(c)] == 0) {  // a number column
            check(text.isEmpty() ? value.isNull() && value.typeId() == QMetaType::Int
                                 : value.typeId() == QMetaType::Int);
        } else {
            check(value.typeId() == QMetaType::QString && !value.isNull() &&
                  value.toString() == text && text.size() <= kLengths[size_t(c)]);
        }
    }
    return 0;
}
