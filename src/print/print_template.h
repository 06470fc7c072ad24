#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace ovilar {

// Report templates are HTML with Mustache tags ({{Header.LIGA}}, {{#Heim}}...{{/Heim}}): the
// tags are expanded here with the program's datasets and variables, and the resulting HTML is
// laid out on pages by PrintDocument. Every value is turned into escaped text before it
// reaches the HTML, so a name such as "Müller & <Söhne>" prints as written and never changes
// the layout.

// One dataset handed to a template: its rows under their column names.
struct PrintDataset {
    QString name;
    QStringList fields;        // the column names a template may use
    QSet<QString> flagFields;  // "J"/"N" columns: conditions in a template ({{#AK}}X{{/AK}})
    QList<QVariantMap> rows;
    int currentRow = 0;  // the row a field refers to outside the dataset's band
};

// The rows current while a template is expanded, for variables that depend on them.
class PrintScope {
public:
    virtual ~PrintScope() = default;
    // The current row of `dataset`: the band's row inside its band, else the dataset's
    // current row; empty when the dataset is unknown or has no rows.
    virtual QVariantMap row(const QString& dataset) const = 0;
};

// Answers a template variable by name (names compare case-insensitively); nullopt when the
// name is none of the program's variables.
using PrintVariables =
    std::function<std::optional<QVariant>(const QString& name, const PrintScope& scope)>;

// How values become printed text.
struct PrintFormat {
    // The fewest decimals of real numbers (1 for matches scored in tenths); a value that needs
    // more shows them all.
    int realDecimals = 0;
};

struct TemplateExpansion {
    QString html;              // empty when `error` is set
    QString error;             // a syntax error or a limit of the template, with its line
    QStringList unknownNames;  // names that printed as a placeholder, each once
};

// The limits of one expansion, so that no template, however faulty, takes the program down or
// holds it up. A report nests a few sections and expands to some 100 KB with a few thousand
// steps; a template beyond these limits is a mistake, such as a band repeated inside itself.
// Sections opened inside each other:
inline constexpr int kMaxSectionDepth = 32;
// The expanded HTML in bytes:
inline constexpr qint64 kMaxExpandedBytes = 4 * 1024 * 1024;
// Names looked up plus passes through sections (sections that print nothing still take time):
inline constexpr qint64 kMaxExpansionSteps = 500000;

// Expands `templateText` with `datasets` and `variables`. A name that is neither a field, a
// variable nor a dataset prints as the placeholder "[?Name]". An expansion beyond a limit stops
// at once with an error.
TemplateExpansion ExpandTemplate(const QString& templateText, const QList<PrintDataset>& datasets,
                                 const PrintVariables& variables, const PrintFormat& format);

// A value as printed: numbers with the German decimal comma and without group separators,
// dates as dd.MM.yyyy, date and time as dd.MM.yyyy hh:mm:ss, NULL as nothing.
QString PrintText(const QVariant& value, const PrintFormat& format);

// The placeholder printed for a name the template does not know.
QString UnknownNamePlaceholder(const QString& name);

// Templates are small; a larger file is refused before it is read.
inline constexpr qint64 kMaxTemplateBytes = 1024 * 1024;

struct TemplateFile {
    QString text;
    QString error;  // why it could not be read (too large, unreadable)
};

// Reads a template file as UTF-8 (a file saved by an editor in Windows-1252 is read as such).
TemplateFile ReadTemplateFile(const QString& path);

}  // namespace ovilar
