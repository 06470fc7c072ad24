// The free-text fields of a transfer file. The input is taken as UTF-16 text (any code unit,
// lone surrogates included) and cut into the three fields the club types: whatever they hold,
// SanitizeField leaves no separator, CR or LF in them, changes nothing else, and the transfer
// file keeps one line per row with its fixed number of fields after the cp1252 encoding.
#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "transfer/transfer_file.h"

namespace {

using namespace ovilar;

void check(bool condition) {
    if (!condition)
        std::abort();
}

// What the league office reads: ";" and "," split fields, CR LF ends a line.
void checkSanitized(const QString& text) {
    const QString result = SanitizeField(text);
    qsizetype at = 0;
    for (const QChar c : text) {
        if (c == u'\n')
            continue;
        const bool replaced = c == u';' || c == u',' || c == u'\r';
        check(at < result.size() && result[at] == (replaced ? QChar(u' ') : c));
        ++at;
    }
    check(at == result.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    checkSanitized(text);

    const qsizetype third = text.size() / 3;
    TransferContext context;
    context.vereinNr = 1201;
    context.vereinKurzname = QStringLiteral("SV Altdorf");
    context.programVersion = QStringLiteral("1.0.0.0");
    context.numberLocale = QLocale(QLocale::German, QLocale::Germany);
    TransferReport report;
    report.durchgangNr = 3;
    report.wettkampfId = 17;
    report.heimMannschaft = QStringLiteral("SV Altdorf 1");
    report.gastMannschaft = QStringLiteral("SG Birkenau 2");
    report.unterzeichnet = text.left(third);
    report.bemerkung = text.mid(third, third);
    ResultRow row;
    row.passNr = 1200001;
    row.schuetze = text.mid(2 * third);
    row.ringe = 381.5;
    report.rows = {row, row};

    const QByteArray file = FormatTransferFile(context, report, 42);
    const QList<QByteArray> lines = file.split('\n');
    check(lines.size() == 1 + report.rows.size() + 1 && lines.back().isEmpty());
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        check(line.endsWith('\r') && line.count('\r') == 1);
        check(line.count(';') == (i == 0 ? 13 : 8));
    }
    return 0;
}
