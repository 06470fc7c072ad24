/*
 * Gathers what a print template can refer to and bundles it with the template's text into a
 * PrintJob. LoadPrintJob reads the template first, then CollectReportContent copies the live rows,
 * the season and the settings into plain datasets and builds the variable lookup for the form. The
 * datasets are snapshots, while the stage sums of the result sheet are queried whenever the
 * template asks for them, so the Tdm1 passed in has to outlive the job. Filling the template is
 * left to ExpandTemplate.
 */
#include "print_report.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <cmath>

#include "common/interaction.h"
#include "common/utils.h"
#include "db/records.h"
#include "db/tdm1.h"
#include "print/print_document.h"

// Resources of a static library are registered by hand; at global scope, as Qt requires.
static void registerBundledTemplates() {
    Q_INIT_RESOURCE(print_templates);
}

namespace ovilar {

namespace {

// Fields a template may use from either team. A name missing here prints as the unknown-name
// placeholder, even if the live dataset has such a column.
const QStringList kRowFields = {column::ERGEBNISMELDUNGID,
                                column::ERGEBNISHEADERID,
                                column::ERGEBNISTYP,
                                column::PASSNR,
                                column::SCHUETZE,
                                column::PRAEZISSION,
                                column::DUELL,
                                column::RINGE,
                                column::AK,
                                column::ST,
                                column::MW,
                                column::SE,
                                column::SCHEIBENNR};

// Shorter than kRowFields on purpose of the lookup: a field of the enclosing band is found,
// ignoring case, before a variable is asked for. A field here with the name of a variable such as
// "Duell" would hide that variable inside the band.
const QStringList kSheetFields = {column::ERGEBNISMELDUNGID,
                                  column::ERGEBNISHEADERID,
                                  column::ERGEBNISTYP,
                                  column::PASSNR,
                                  column::SCHUETZE,
                                  column::RINGE,
                                  column::AK,
                                  column::ST,
                                  column::MW,
                                  column::SE};

// The rows of a live dataset as the template sees them. The header gives its current row only.
PrintDataset fromLiveDataset(const QString& name, const LiveDataset& source,
                             const QStringList& fields, bool currentRowOnly) {
    PrintDataset dataset;
    dataset.name = name;
    dataset.fields = fields;
    // Flag columns become conditions in the template: "J" counts as true, anything else as false,
    // and neither prints as text.
    for (const QString& field : fields)
        if (source.isFlag(field))
            dataset.flagFields.insert(field);
    const int current = source.currentIndex();
    const int first = currentRowOnly ? current : 0;
    const int end = currentRowOnly ? current + 1 : source.rowCount();
    // With currentRowOnly and current row 4 this runs for row 4 alone. Without a current row (-1)
    // the end is 0, so the dataset stays empty.
    for (int row = qMax(first, 0); row < end; ++row) {
        QVariantMap values;
        for (const QString& field : fields)
            values.insert(field, source.valueAt(row, field));
        dataset.rows.append(values);
    }
    // The single copied header row now has index 0, whatever its position in the source. Full
    // copies keep the source's index, and -1 becomes 0.
    dataset.currentRow = currentRowOnly ? 0 : qMax(current, 0);
    return dataset;
}

PrintDataset saisonDataset(const SaisonRow& saison) {
    PrintDataset dataset;
    dataset.name = QStringLiteral("Saison");
    // Keep this list and the row below in step: a field without a value prints as nothing, and a
    // value without a listed field cannot be reached by a template.
    dataset.fields = {column::SAISONID, column::BEZEICHNUNG, column::SPORTJAHR, column::GAUNR,
                      column::WETTKAMPFNR};
    dataset.rows.append({{column::SAISONID, saison.saisonId},
                         {column::BEZEICHNUNG, saison.bezeichnung},
                         {column::SPORTJAHR, saison.sportjahr},
                         {column::GAUNR, saison.gauNr},
                         {column::WETTKAMPFNR, saison.wettkampfNr}});
    return dataset;
}

PrintDataset einstellungenDataset(const EinstellungenRow& settings) {
    PrintDataset dataset;
    dataset.name = QStringLiteral("Einstellungen");
    dataset.fields = {column::EINSTELLUNGENID,     column::DBVERSION,
                      column::DATENVERSION,        column::AUSWERTTYP,
                      column::GROSSTERRING,        column::SCHUSSZAHLDURCHGANG1,
                      column::SCHUSSZAHLDURCHGANG2};
    dataset.rows.append({{column::EINSTELLUNGENID, settings.einstellungenId},
                         {column::DBVERSION, settings.dbVersion},
                         {column::DATENVERSION, settings.datenVersion},
                         {column::AUSWERTTYP, settings.auswertTyp},
                         {column::GROSSTERRING, settings.grossterRing},
                         {column::SCHUSSZAHLDURCHGANG1, settings.schusszahlDurchgang1},
                         {column::SCHUSSZAHLDURCHGANG2, settings.schusszahlDurchgang2}});
    return dataset;
}

bool is(const QString& name, const char* variable) {
    return name.compare(QLatin1String(variable), Qt::CaseInsensitive) == 0;
}

// The variables the program answers (frxReport1GetValue); each form knows its own.
PrintVariables variablesFor(PrintForm form, Tdm1& dm, const QVariantMap& header, Side side) {
    if (form == PrintForm::Ergebnismeldung) {
        // Put together once and captured by value, so the printed text stays the same for the
        // whole job. Number 12 and short name "ABC" give "12-ABC".
        const QString sendeVerein =
            QString::number(dm.VereinNr) + QLatin1Char('-') + dm.VereinKurzname;
        return [sendeVerein](const QString& name, const PrintScope&) -> std::optional<QVariant> {
            if (is(name, "SendeVerein"))
                return sendeVerein;
            // nullopt lets the lookup go on to the dataset names and, failing those, to the
            // placeholder.
            return std::nullopt;
        };
    }
    const bool heim = side == Side::Heim;
    const QVariant mannschaft =
        header.value(heim ? column::HEIM_MANNSCHAFT : column::GAST_MANNSCHAFT);
    // The team result with its tenths cut off: 1153.4 is printed as 1153.
    const qint64 gesamtringe =
        qint64(std::trunc(header.value(heim ? column::HEIM_RINGE : column::GAST_RINGE).toDouble()));
    // The lambda captures by copy, and naming the reference `dm` in it would copy the whole
    // object; a pointer is copied instead.
    Tdm1* data = &dm;
    return [=](const QString& name, const PrintScope& scope) -> std::optional<QVariant> {
        const auto stage = [&](int durchgang) {
            // Inside the Ergebnisblatt band this is the row being repeated, so the same variable
            // gives each shooter's own sum. Outside the band it is the dataset's current row.
            const QVariant id =
                scope.row(QStringLiteral("Ergebnisblatt")).value(column::ERGEBNISMELDUNGID);
            // No row or no id gives 0 without a query. The value stays a double, so it follows the
            // decimals of the format.
            return QVariant(id.isNull() ? 0.0 : GetAuswertungWert(*data, id.toInt(), durchgang));
        };
        if (is(name, "Praezision"))
            return stage(1);
        if (is(name, "Duell"))
            return stage(2);
        // Being a qint64, the total prints without decimals; as a double, 1153 would come out as
        // "1153,0" in a match scored in tenths.
        if (is(name, "Gesamtringe"))
            return QVariant(gesamtringe);
        if (is(name, "Mannschaft"))
            return mannschaft;
        return std::nullopt;
    };
}

}  // namespace

QString TemplateFileName(PrintForm form) {
    return form == PrintForm::Ergebnismeldung ? QStringLiteral("Ergebnismeldung.fr3")
                                              : QStringLiteral("Ergebnisblatt.fr3");
}

QString TemplatePath(PrintForm form) {
    return ReportsFolder() + QLatin1Char('/') + TemplateFileName(form);
}

QString BundledTemplatesFolder() {
    // Has to run before the returned path is used, since the templates can be found only once
    // registered.
    registerBundledTemplates();
    return QStringLiteral(":/Reports");
}

QString BundledTemplatePath(PrintForm form) {
    return BundledTemplatesFolder() + QLatin1Char('/') + TemplateFileName(form);
}

int CopiesPreset(PrintForm form) {
    return form == PrintForm::Ergebnismeldung ? 3 : 1;
}

double GetAuswertungWert(Tdm1& dm, int ergebnismeldungId, int durchgang) {
    // Three shots of 9 and two of 10 add up to 47. Because of GROUP BY, a shooter without entries
    // yields no row at all instead of one row holding NULL.
    QSqlQuery query = dm.Execute(
        QStringLiteral("SELECT SUM(ANZAHL * RINGE) FROM HANDAUSWERTUNG WHERE DURCHGANG = "
                       ":DURCHGANG AND ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID "
                       "GROUP BY ERGEBNISMELDUNGID, DURCHGANG"),
        {{column::DURCHGANG, durchgang}, {column::ERGEBNISMELDUNGID, ergebnismeldungId}});
    return query.next() ? query.value(0).toDouble() : 0.0;
}

ReportContent CollectReportContent(Tdm1& dm, const ReportDatasets& report, PrintForm form,
                                   Side side) {
    ReportContent content;
    const PrintDataset header =
        fromLiveDataset(QStringLiteral("Header"), report.header, report.header.columns(), true);
    // An empty map when the header has no current row; the team names are then blank and the total
    // is 0.
    const QVariantMap headerRow = header.rows.value(0);
    // "Ergebnisblatt" repeats the rows of the chosen side under a name of its own, so one template
    // serves both teams.
    content.datasets = {
        header,
        fromLiveDataset(QStringLiteral("Heim"), report.heim, kRowFields, false),
        fromLiveDataset(QStringLiteral("Gast"), report.gast, kRowFields, false),
        fromLiveDataset(QStringLiteral("Ergebnisblatt"), report.rows(side), kSheetFields, false),
        saisonDataset(dm.ReadSaison()),
        einstellungenDataset(dm.ReadEinstellungen()),
    };
    content.variables = variablesFor(form, dm, headerRow, side);
    // Matches scored in tenths show every ring value with its tenth, also whole ones.
    content.format.realDecimals =
        headerRow.value(column::ZENTELWERTUNG).toString() == QLatin1String("J") ? 1 : 0;
    const bool heim = side == Side::Heim;
    // Both names go into a single arg() call, which replaces the markers in one pass; a "%2"
    // within a team name stays as it is.
    content.title =
        form == PrintForm::Ergebnismeldung
            ? QStringLiteral("Ergebnismeldung %1 - %2")
                  .arg(headerRow.value(column::HEIM_MANNSCHAFT).toString(),
                       headerRow.value(column::GAST_MANNSCHAFT).toString())
            : QStringLiteral("Ergebnisblatt %1")
                  .arg(headerRow.value(heim ? column::HEIM_MANNSCHAFT : column::GAST_MANNSCHAFT)
                           .toString());
    return content;
}

TemplateExpansion PrintJob::expand(const QString& text) const {
    // The datasets are those collected with the job, but the variables are asked again, so a later
    // expansion can show newer stage sums.
    return ExpandTemplate(text, content.datasets, content.variables, content.format);
}

std::optional<PrintJob> LoadPrintJob(Tdm1& dm, const ReportDatasets& report, PrintForm form,
                                     Side side) {
    const QString path = TemplatePath(form);
    if (!QFileInfo::exists(path)) {
        ShowInfo(QStringLiteral("Formular nicht gefunden:\r") + path);
        return std::nullopt;
    }
    const TemplateFile file = ReadTemplateFile(path);
    // Success is judged by the error text and not by the template's text, so an empty file still
    // gives a job.
    if (!file.error.isEmpty()) {
        interaction().showError(file.error);
        return std::nullopt;
    }
    // The content is collected last, so a template that cannot be loaded costs no database
    // queries.
    return PrintJob{form, path, file.text, CopiesPreset(form),
                    CollectReportContent(dm, report, form, side)};
}

}  // namespace ovilar
