// A print template from arbitrary bytes, expanded with a small fixed report: no template may
// crash or hang the expansion or make it produce more than its output limit, an error leaves no
// output, and the report's values always arrive as text, never as markup.
#include <QSet>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "print/print_template.h"

namespace {

using namespace ovilar;

// Stands for a value a club typed: it must never reach the HTML as a tag.
const QString kMarkup = QStringLiteral("<b-unsafe>Müller & Söhne</b-unsafe>");

QList<PrintDataset> smallReport() {
    PrintDataset header;
    header.name = QStringLiteral("Header");
    header.fields = {QStringLiteral("LIGA"), QStringLiteral("HEIM_RINGE"),
                     QStringLiteral("BEMERKUNG"), QStringLiteral("ZENTELWERTUNG")};
    header.flagFields = {QStringLiteral("ZENTELWERTUNG")};
    header.rows = {{{QStringLiteral("LIGA"), QStringLiteral("Kreisliga")},
                    {QStringLiteral("HEIM_RINGE"), 1153.4},
                    {QStringLiteral("BEMERKUNG"), kMarkup + QStringLiteral("\r\nZeile 2")},
                    {QStringLiteral("ZENTELWERTUNG"), QStringLiteral("J")}}};

    PrintDataset heim;
    heim.name = QStringLiteral("Heim");
    heim.fields = {QStringLiteral("PASSNR"), QStringLiteral("SCHUETZE"), QStringLiteral("RINGE"),
                   QStringLiteral("AK")};
    heim.flagFields = {QStringLiteral("AK")};
    for (int i = 0; i < 4; ++i)
        heim.rows.append(
            {{QStringLiteral("PASSNR"), 1200001 + i},
             {QStringLiteral("SCHUETZE"), i == 2 ? kMarkup : QStringLiteral("Anna")},
             {QStringLiteral("RINGE"), 380.5 + i},
             {QStringLiteral("AK"), i % 2 ? QStringLiteral("J") : QStringLiteral("N")}});

    PrintDataset gast;
    gast.name = QStringLiteral("Gast");
    gast.fields = heim.fields;
    gast.flagFields = heim.flagFields;
    return {header, heim, gast};
}

std::optional<QVariant> variable(const QString& name, const PrintScope& scope) {
    if (name.compare(QLatin1String("SendeVerein"), Qt::CaseInsensitive) == 0)
        return QVariant(kMarkup);
    if (name.compare(QLatin1String("Gesamtringe"), Qt::CaseInsensitive) == 0)
        return scope.row(QStringLiteral("Heim")).value(QStringLiteral("RINGE"));
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QList<PrintDataset> datasets = smallReport();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TemplateExpansion result = ExpandTemplate(text, datasets, variable, PrintFormat{1});
    if (!result.error.isEmpty() && !result.html.isEmpty())
        std::abort();
    if (result.html.toUtf8().size() > kMaxExpandedBytes)
        std::abort();
    if (!text.contains(QLatin1String("unsafe"), Qt::CaseInsensitive) &&
        result.html.contains(QLatin1String("<b-unsafe"), Qt::CaseInsensitive))
        std::abort();
    if (QSet<QString>(result.unknownNames.begin(), result.unknownNames.end()).size() !=
        result.unknownNames.size())
        std::abort();
    return 0;
}
