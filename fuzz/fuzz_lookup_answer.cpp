// The answer of a lookup on the league office's server, from arbitrary bytes: it decodes
// without losing a byte (UTF-8 when valid, else cp1252), and each entry found is the text of one
// fl element, within one line and without a closing fl tag in it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

#include "common/cp1252.h"
#include "online/server_lookup.h"

namespace {

using namespace ovilar;

void check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = DecodeAnswer(body);
    check(text.toUtf8() == body || encodeCp1252(text) == body);

    const QStringList entries = ParseLookupAnswer(text);
    check(entries.size() <= text.count(QLatin1String("</fl>")));
    qsizetype from = 0;
    for (const QString& entry : entries) {
        check(!entry.contains(u'\n') && !entry.contains(QLatin1String("</fl>")));
        // In order, each followed by its closing tag.
        const qsizetype at = text.indexOf(entry + QLatin1String("</fl>"), from);
        check(at >= 0);
        from = at + entry.size() + 5;
    }
    return 0;
}
