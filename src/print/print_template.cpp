#include "print_template.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <deque>
#include <unordered_map>
#include <vector>

#include <kainjow/mustache.hpp>

#include "common/cp1252.h"
#include "common/platform.h"
#include "print/template_tags.h"

namespace ovilar {

namespace mustache = kainjow::mustache;

namespace {

// German separators, fixed here so the printout does not depend on the machine's locale;
// pass numbers and ids must not get group separators.
const QLocale& printLocale() {
    static const QLocale locale = [] {
        QLocale german(QLocale::German, QLocale::Germany);
        german.setNumberOptions(QLocale::OmitGroupSeparator);
        return german;
    }();
    return locale;
}

QString realText(double value, int decimals) {
    const QLocale& locale = printLocale();
    const QString fixed = locale.toString(value, 'f', decimals);
    // A value with more decimals than asked for is shown in full instead of being rounded.
    if (locale.toDouble(fixed) == value)
        return fixed;
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

// Escaped HTML of a printed value; line breaks of multi-line texts (the remark) stay.
std::string htmlText(const QString& text) {
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    html.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html.toStdString();
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const QString* findName(const QStringList& names, const QString& name) {
    for (const QString& candidate : names)
        if (sameName(candidate, name))
            return &candidate;
    return nullptr;
}

// Resolves the names of a template while the Mustache renderer walks it. Values are made when
// they are asked for, so a variable is asked for once per use, with the band rows of that moment.
// Every step is reported to the follower, which stops the expansion beyond its limits.
class ExpansionContext : public mustache::basic_context<std::string>, public PrintScope {
public:
    ExpansionContext(const QList<PrintDataset>& datasets, const PrintVariables& variables,
                     const PrintFormat& format, ExpansionFollower& follower)
        : datasets_(datasets), variables_(variables), format_(format), follower_(follower) {
        // Every row is an (empty) item of its dataset's list; the renderer pushes the item while
        // it repeats the band, and the item's address tells which row that is.
        bands_.reserve(size_t(datasets_.size()));
        for (int d = 0; d < datasets_.size(); ++d) {
            mustache::data band(mustache::data::type::list);
            for (int r = 0; r < datasets_[d].rows.size(); ++r)
                band.push_back(mustache::data());
            bands_.push_back(std::move(band));
        }
        for (int d = 0; d < datasets_.size(); ++d) {
            const auto& items = bands_[size_t(d)].list_value();
            for (size_t r = 0; r < items.size(); ++r)
                rowOfItem_.emplace(&items[r], RowRef{d, int(r)});
        }
    }

    QStringList unknownNames() const { return unknown_; }

    // mustache::basic_context
    void push(const mustache::data* data) override {
        follower_.entered();
        stack_.push_back(data);
    }
    void pop() override {
        stack_.pop_back();
        follower_.left();
    }
    const mustache::data* get(const std::string& tagName) const override {
        const mustache::data* value = lookUp(tagName);
        const bool truthy = value && !value->is_false() && !value->is_empty_list();
        follower_.resolved(truthy, value && value->is_string() ? value->string_value().size() : 0);
        return value;
    }
    const mustache::data* get_partial(const std::string&) const override {
        return nullptr;  // templates are single files
    }

    // PrintScope
    QVariantMap row(const QString& dataset) const override {
        const int d = datasetIndex(dataset);
        const int r = d < 0 ? -1 : currentRowIndex(d);
        return r < 0 ? QVariantMap() : datasets_[d].rows.at(r);
    }

private:
    struct RowRef {
        int dataset;
        int row;
    };

    const mustache::data* lookUp(const std::string& tagName) const {
        // Never nullptr: the renderer shows an inverted section for it without the push and pop
        // the follower counts passes by.
        if (tagName == ".")
            return stack_.empty() ? keep(mustache::data(false)) : stack_.back();
        const QString name = QString::fromStdString(tagName);
        const int dot = name.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            const int dataset = datasetIndex(name.left(dot));
            if (dataset >= 0) {
                if (const auto* value =
                        fieldOf(dataset, currentRowIndex(dataset), name.mid(dot + 1)))
                    return value;
            }
            return placeholder(name);
        }
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            const auto row = rowOfItem_.find(*it);
            if (row == rowOfItem_.end())
                continue;
            if (const auto* value = fieldOf(row->second.dataset, row->second.row, name))
                return value;
        }
        if (variables_) {
            if (const std::optional<QVariant> value = variables_(name, *this))
                return keep(mustache::data(htmlText(PrintText(*value, format_))));
        }
        const int dataset = datasetIndex(name);
        if (dataset >= 0)
            return &bands_[size_t(dataset)];
        return placeholder(name);
    }

    int datasetIndex(const QString& name) const {
        for (int d = 0; d < datasets_.size(); ++d)
            if (sameName(datasets_[d].name, name))
                return d;
        return -1;
    }

    // The innermost band row of the dataset, else its current row; -1 when it has no rows.
    int currentRowIndex(int dataset) const {
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            const auto row = rowOfItem_.find(*it);
            if (row != rowOfItem_.end() && row->second.dataset == dataset)
                return row->second.row;
        }
        const PrintDataset& d = datasets_[dataset];
        if (d.rows.isEmpty())
            return -1;
        return qBound(0, d.currentRow, int(d.rows.size()) - 1);
    }

    // The field's value in the row, nullptr when the dataset has no such field. A dataset
    // without rows prints its fields as nothing.
    const mustache::data* fieldOf(int dataset, int row, const QString& field) const {
        const PrintDataset& d = datasets_[dataset];
        const QString* column = findName(d.fields, field);
        if (!column)
            return nullptr;
        const QVariant value = row < 0 ? QVariant() : d.rows.at(row).value(*column);
        if (d.flagFields.contains(*column))
            return keep(mustache::data(value.toString() == QLatin1String("J")));
        return keep(mustache::data(htmlText(PrintText(value, format_))));
    }

    const mustache::data* placeholder(const QString& name) const {
        if (!unknown_.contains(name))
            unknown_.append(name);
        return keep(mustache::data(htmlText(UnknownNamePlaceholder(name))));
    }

    // The renderer holds on to what get() returns while it renders the tag or the section.
    const mustache::data* keep(mustache::data&& value) const {
        values_.push_back(std::move(value));
        return &values_.back();
    }

    const QList<PrintDataset>& datasets_;
    const PrintVariables& variables_;
    const PrintFormat format_;
    ExpansionFollower& follower_;
    std::vector<mustache::data> bands_;
    std::unordered_map<const mustache::data*, RowRef> rowOfItem_;
    std::vector<const mustache::data*> stack_;
    mutable std::deque<mustache::data> values_;
    mutable QStringList unknown_;
};

// The renderer's English messages in German, with the line of the position it names.
QString describeSyntaxError(const std::string& message, const QByteArray& utf8) {
    static const QRegularExpression pattern(
        QStringLiteral("^(Unclosed tag|Invalid set delimiter tag|Unopened section|Unclosed "
                       "section)(?: \"(.*)\")? at (\\d+)$"));
    const QString text = QString::fromStdString(message);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return QStringLiteral("Fehler in der Formularvorlage: ") + text;
    const qsizetype offset = qMin(match.captured(3).toLongLong(), qint64(utf8.size()));
    const int line = int(utf8.left(offset).count('\n')) + 1;
    const QString kind = match.captured(1);
    const QString name = match.captured(2);
    QString what;
    if (kind == QLatin1String("Unclosed tag"))
        what = QStringLiteral("Eine Marke \"{{\" wird nicht mit \"}}\" geschlossen.");
    else if (kind == QLatin1String("Invalid set delimiter tag"))
        what = QStringLiteral("Die Marke zum Ändern der Begrenzer ist ungültig.");
    else if (kind == QLatin1String("Unopened section"))
        what =
            QStringLiteral("Der Abschnitt \"%1\" wird geschlossen, aber nicht geöffnet.").arg(name);
    else
        what =
            QStringLiteral("Der Abschnitt \"%1\" wird geöffnet, aber nicht geschlossen.").arg(name);
    return QStringLiteral("Fehler in der Formularvorlage, Zeile %1: %2").arg(line).arg(what);
}

}  // namespace

QString UnknownNamePlaceholder(const QString& name) {
    return QStringLiteral("[?%1]").arg(name);
}

QString PrintText(const QVariant& value, const PrintFormat& format) {
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return realText(value.toDouble(), format.realDecimals);
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
            return QString::number(value.toLongLong());
        case QMetaType::QDate:
            return FormatDate(value.toDate());
        case QMetaType::QDateTime:
            return FormatDateTime(value.toDateTime());
        default:
            return value.toString();
    }
}

TemplateExpansion ExpandTemplate(const QString& templateText, const QList<PrintDataset>& datasets,
                                 const PrintVariables& variables, const PrintFormat& format) {
    TemplateExpansion expansion;
    const QByteArray utf8 = templateText.toUtf8();
    // The renderer parses and renders each nested section one call deeper: the nesting is
    // checked on the flat list of tags first, so no template can exhaust the stack.
    const TemplateTags tags = ScanTemplateTags(utf8.toStdString(), kMaxSectionDepth);
    if (tags.tooDeepLine > 0) {
        expansion.error = QStringLiteral(
                              "Fehler in der Formularvorlage, Zeile %1: Die Abschnitte sind zu "
                              "tief verschachtelt (mehr als %2 ineinander).")
                              .arg(tags.tooDeepLine)
                              .arg(kMaxSectionDepth);
        return expansion;
    }
    mustache::mustache renderer(utf8.toStdString());
    if (!renderer.is_valid()) {
        expansion.error = describeSyntaxError(renderer.error_message(), utf8);
        return expansion;
    }
    // Values arrive escaped already; escaping again would print "&amp;" for "&". Raw tags
    // ({{{ }}}, {{& }}) get the same escaped text, so no value ever becomes markup.
    renderer.set_custom_escape([](const std::string& text) { return text; });
    ExpansionFollower follower(tags, size_t(kMaxExpandedBytes), size_t(kMaxExpansionSteps));
    ExpansionContext context(datasets, variables, format, follower);
    std::string html;
    try {
        html = renderer.render(context);
        follower.finished();
    } catch (const ExpansionLimitExceeded& exceeded) {
        expansion.error = exceeded.message;
        return expansion;
    }
    if (!renderer.is_valid()) {
        expansion.error = describeSyntaxError(renderer.error_message(), utf8);
        return expansion;
    }
    expansion.html = QString::fromStdString(html);
    expansion.unknownNames = context.unknownNames();
    return expansion;
}

TemplateFile ReadTemplateFile(const QString& path) {
    TemplateFile result;
    const QFileInfo info(path);
    if (info.size() > kMaxTemplateBytes) {
        result.error = QStringLiteral(
                           "Die Formularvorlage %1 ist mit %2 Bytes zu groß "
                           "(höchstens %3 Bytes).")
                           .arg(path)
                           .arg(info.size())
                           .arg(kMaxTemplateBytes);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Die Formularvorlage %1 kann nicht gelesen werden: %2")
                           .arg(path, file.errorString());
        return result;
    }
    const QByteArray bytes = file.read(kMaxTemplateBytes + 1);
    if (bytes.size() > kMaxTemplateBytes) {  // grew while we looked
        result.error = QStringLiteral("Die Formularvorlage %1 ist zu groß (höchstens %2 Bytes).")
                           .arg(path)
                           .arg(kMaxTemplateBytes);
        return result;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    result.text = utf8(bytes);
    if (utf8.hasError())
        result.text = decodeCp1252(bytes);
    return result;
}

}  // namespace ovilar
