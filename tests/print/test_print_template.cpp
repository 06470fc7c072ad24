/*
 * Expands small templates held in memory against hand-built datasets and compares the resulting
 * HTML, the German error text and the list of unknown names. The later tests go one step further:
 * they turn HTML into PDF files and read those back for page size, page count, text and embedded
 * images. smallReport is the common ground; largeTeam changes only its home rows, so that nested
 * bands multiply quickly. Expected texts, counts and line numbers follow from these rows, so a
 * change to a helper's data moves the results of several tests.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "common/cp1252.h"
#include "print/print_document.h"
#include "print/print_template.h"
#include "support/files.h"
#include "support/online_peers.h"
#include "support/qt_printers.h"
#include "support/small_disk.h"
#include "support/temp_season.h"
#include "test_print_pdf.h"

using namespace ovilar;

namespace {

// A match header and two shooters, as small as the rules below need.
QList<PrintDataset> smallReport() {
    PrintDataset header;
    header.name = QStringLiteral("Header");
    header.fields = {QStringLiteral("LIGA"), QStringLiteral("HEIM_RINGE"),
                     QStringLiteral("ZENTELWERTUNG")};
    // A flag field decides by its value whether a section named after it shows: "J" shows it, "N"
    // shows the inverted section. With "J" here, {{#Header.ZENTELWERTUNG}} prints its content
    // once.
    header.flagFields = {QStringLiteral("ZENTELWERTUNG")};
    header.rows = {{{QStringLiteral("LIGA"), QStringLiteral("Kreisliga")},
                    {QStringLiteral("HEIM_RINGE"), 1153.4},
                    {QStringLiteral("ZENTELWERTUNG"), QStringLiteral("J")}}};

    PrintDataset heim;
    heim.name = QStringLiteral("Heim");
    heim.fields = {QStringLiteral("ERGEBNISMELDUNGID"), QStringLiteral("SCHUETZE"),
                   QStringLiteral("AK")};
    heim.flagFields = {QStringLiteral("AK")};
    heim.rows = {{{QStringLiteral("ERGEBNISMELDUNGID"), 11},
                  {QStringLiteral("SCHUETZE"), QStringLiteral("Anna")},
                  {QStringLiteral("AK"), QStringLiteral("N")}},
                 {{QStringLiteral("ERGEBNISMELDUNGID"), 12},
                  {QStringLiteral("SCHUETZE"), QStringLiteral("Bernd")},
                  {QStringLiteral("AK"), QStringLiteral("J")}}};
    // Rows count from 0, so this is Bernd with id 12. Fields used outside the Heim band read this
    // row, while inside the band each pass brings its own.
    heim.currentRow = 1;

    // Gast has field names but no rows. Its fields are therefore known and print as nothing
    // instead of a [?...] placeholder, its band prints nothing, and its inverted section shows.
    PrintDataset gast;
    gast.name = QStringLiteral("Gast");
    gast.fields = heim.fields;
    gast.flagFields = heim.flagFields;
    // largeTeam and the markup test reach the home team as element 1, so this order must stay.
    return {header, heim, gast};
}

// Answers "Kennung" with the id of the current home row, and counts how often it was asked.
struct RowVariable {
    int asked = 0;
    // The returned function keeps a pointer to this object and counts in it, so the RowVariable
    // must outlive each use of the function.
    PrintVariables variables() {
        return [this](const QString& name, const PrintScope& scope) -> std::optional<QVariant> {
            if (name.compare(QLatin1String("Kennung"), Qt::CaseInsensitive) != 0)
                return std::nullopt;
            ++asked;
            // The scope decides which row this is: the one being printed inside the Heim band, the
            // dataset's current row outside it. That gives 11 and 12 within the band and 12 after
            // it.
            return scope.row(QStringLiteral("Heim")).value(QStringLiteral("ERGEBNISMELDUNGID"));
        };
    }
};

// A home team of `count` shooters, the rows repeated bands walk through.
QList<PrintDataset> largeTeam(int count) {
    QList<PrintDataset> datasets = smallReport();
    PrintDataset& heim = datasets[1];
    // Only the rows are replaced. The current row stays 1 as smallReport set it, so a count of at
    // least 2 keeps it within the list. With "N" in each AK, {{#AK}} never shows and {{^AK}} shows
    // on each pass.
    heim.rows.clear();
    for (int i = 0; i < count; ++i)
        heim.rows.append({{QStringLiteral("ERGEBNISMELDUNGID"), i},
                          {QStringLiteral("SCHUETZE"), QStringLiteral("Schütze %1").arg(i)},
                          {QStringLiteral("AK"), QStringLiteral("N")}});
    return datasets;
}

QString expand(const QString& text, const PrintVariables& variables = {}) {
    const TemplateExpansion expansion = ExpandTemplate(text, smallReport(), variables, {});
    // EXPECT, because gtest's ASSERT macros work only in functions returning void. After an
    // unexpected error the caller still compares the HTML, so the output shows both failures.
    EXPECT_TRUE(expansion.error.isEmpty()) << expansion.error.toStdString();
    return expansion.html;
}

}  // namespace

TEST(PrintTemplate, ResolvesFieldsBandsFlagsAndVariables) {
    // One counter serves all cases, so the total checked at the end covers the whole table; a
    // further case using Kennung would raise it.
    RowVariable kennung;
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{{Header.LIGA}}", "Kreisliga"},
        {"{{header.liga}}", "Kreisliga"},  // names compare without case
        {"{{#Heim}}[{{SCHUETZE}}]{{/Heim}}", "[Anna][Bernd]"},
        {"{{#Heim}}{{#AK}}{{SCHUETZE}} ist AK{{/AK}}{{/Heim}}", "Bernd ist AK"},
        {"{{#Heim}}{{^AK}}{{SCHUETZE}}{{/AK}}{{/Heim}}", "Anna"},
        {"{{Heim.SCHUETZE}}", "Bernd"},  // outside its band: the current row
        {"{{#Heim}}{{Heim.SCHUETZE}},{{/Heim}}", "Anna,Bernd,"},
        {"{{#Gast}}x{{/Gast}}{{^Gast}}keine Gäste{{/Gast}}", "keine Gäste"},
        {"{{Gast.SCHUETZE}}|", "|"},  // a field of an empty dataset prints as nothing
        {"{{#Heim}}{{KENNUNG}};{{/Heim}}{{Kennung}}", "11;12;12"},
        {"{{! a comment }}{{#Header.ZENTELWERTUNG}}Zehntel{{/Header.ZENTELWERTUNG}}", "Zehntel"},
        {"{{.}}{{#.}}x{{/.}}{{^.}}kein Band{{/.}}", "kein Band"},  // "." outside every band
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.text), kennung.variables()),
                  QString::fromUtf8(c.expected))
            << c.text;
    // The three come from a single case: two passes of the Heim band and one use after it. Fewer
    // would mean a value was kept from an earlier use, which would print the wrong id in the
    // second row.
    EXPECT_EQ(kennung.asked, 3) << "a variable is asked for at every use, once per band row";
}

TEST(PrintTemplate, FieldValuesWithMarkupStayText) {
    QList<PrintDataset> datasets = smallReport();
    // Holds each character with a meaning in HTML, both kinds of quotes and a Windows line end.
    // The line end must come out as one break, not two.
    const QString name = QStringLiteral("Meier & <b>Söhne</b> \"Zielsicher\" 'x'\r\nzweite Zeile");
    datasets[1].rows[0][QStringLiteral("SCHUETZE")] = name;

    // In Mustache the triple braces and the ampersand switch escaping off. Here all three forms
    // must give the same escaped text.
    for (const char* text :
         {"<p>{{Heim.SCHUETZE}}</p>", "<p>{{{Heim.SCHUETZE}}}</p>", "<p>{{& Heim.SCHUETZE}}</p>"}) {
        // The changed name sits in row 0, but smallReport points at row 1. Without this line the
        // template would print Bernd and the test would check nothing of the markup.
        datasets[1].currentRow = 0;
        const TemplateExpansion expansion =
            ExpandTemplate(QString::fromLatin1(text), datasets, {}, {});
        ASSERT_TRUE(expansion.error.isEmpty());
        EXPECT_FALSE(expansion.html.contains(QLatin1String("<b>"))) << text;
        // Reading the HTML back as a document turns entities into characters again. The comparison
        // thus shows that the name arrives whole and unchanged, which the search for a tag above
        // cannot tell.
        QTextDocument document;
        document.setHtml(expansion.html);
        EXPECT_EQ(document.toPlainText(),
                  QStringLiteral("Meier & <b>Söhne</b> \"Zielsicher\" 'x'\nzweite Zeile"))
            << text;
    }
}

TEST(PrintTemplate, PrintsValuesInGermanForms) {
    // The number is the least count of decimals for a floating-point value, not a rounding: with
    // 1, 389.0 becomes "389,0" but 97.25 stays "97,25"; with 0, 1153.4 keeps its digit. Integers
    // ignore it, so 1153 gains no ",0", and a null double prints as empty text.
    const PrintFormat whole{0};
    const PrintFormat tenths{1};
    struct Case {
        QVariant value;
        PrintFormat format;
        const char* expected;
    } cases[] = {
        {1153.4, whole, "1153,4"},
        {389.0, whole, "389"},
        {389.0, tenths, "389,0"},
        {0.0, tenths, "0,0"},
        {97.25, tenths, "97,25"},  // more decimals than asked for are not rounded away
        {-2.5, whole, "-2,5"},
        {1200001, whole, "1200001"},  // pass numbers without group separators
        {qint64(1153), tenths, "1153"},
        {QDate(2027, 1, 5), whole, "05.01.2027"},
        {QDateTime(QDate(2027, 1, 6), QTime(20, 15)), whole, "06.01.2027 20:15:00"},
        {QVariant(QMetaType::fromType<double>()), tenths, ""},
        {QStringLiteral("Grünwald"), whole, "Grünwald"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintText(c.value, c.format), QString::fromUtf8(c.expected))
            << c.value.toString().toStdString();
}

TEST(PrintTemplate, ReportsSyntaxErrorsWithTheirLine) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"<p>\n{{#Heim}}\n{{SCHUETZE}}\n",
         "Fehler in der Formularvorlage, Zeile 2: Der Abschnitt \"Heim\" wird geöffnet, aber nicht "
         "geschlossen."},
        {"<p>\n\n{{/Heim}}",
         "Fehler in der Formularvorlage, Zeile 3: Der Abschnitt \"Heim\" wird geschlossen, aber "
         "nicht geöffnet."},
        {"Ä\n{{Header.LIGA",
         "Fehler in der Formularvorlage, Zeile 2: Eine Marke \"{{\" wird nicht "
         "mit \"}}\" geschlossen."},
    };
    for (const Case& c : cases) {
        const TemplateExpansion expansion =
            ExpandTemplate(QString::fromUtf8(c.text), smallReport(), {}, {});
        EXPECT_EQ(expansion.error, QString::fromUtf8(c.expected));
        // An error leaves no HTML at all, so a caller cannot print the part expanded before it.
        EXPECT_TRUE(expansion.html.isEmpty());
    }
}

TEST(PrintTemplate, DeepOrRunawayTemplatesStopWithTheirLine) {
    const QString tooDeep = QStringLiteral(
        "Fehler in der Formularvorlage, Zeile %1: Die Abschnitte sind zu tief "
        "verschachtelt (mehr als 32 ineinander).");
    const QString tooLarge = QStringLiteral(
        "Fehler in der Formularvorlage, Zeile %1: Der Ausdruck wird hier größer als "
        "4 MB; werden Abschnitte zu oft ineinander wiederholt?");
    // A separate limit is needed because sections that print nothing never reach the size limit.
    // Twelve bands of ten rows inside each other would take 10^12 passes and seem to hang.
    const QString tooOften = QStringLiteral(
        "Fehler in der Formularvorlage, Zeile %1: Abschnitte werden hier zu oft "
        "wiederholt (mehr als 500000 Durchläufe und Marken).");
    // Makes each innermost pass add about 1,000 characters, so the size limit is reached after
    // some 4,000 passes, well before the limit on passes.
    const QString longLine = QString(1000, QLatin1Char('x'));
    struct Case {
        const char* what;
        QString text;
        QString error;
    } cases[] = {
        {"20,000 nested sections, one a line",
         QStringLiteral("<p>\n") + QStringLiteral("{{#Heim}}\n").repeated(20000) +
             QStringLiteral("{{/Heim}}").repeated(20000),
         tooDeep.arg(34)},
        {"33 nested sections on one line, inverted ones too",
         QStringLiteral("{{#Heim}}{{^AK}}").repeated(16) + QStringLiteral("{{#Gast}}") +
             QStringLiteral("{{/Gast}}") + QStringLiteral("{{/AK}}{{/Heim}}").repeated(16),
         tooDeep.arg(1)},
        {"a band twelve times inside itself, a long line each",
         QStringLiteral("{{#Heim}}\n").repeated(12) + QStringLiteral("<p>{{SCHUETZE}} ") +
             longLine + QStringLiteral("</p>\n") + QStringLiteral("{{/Heim}}\n").repeated(12),
         tooLarge.arg(12)},
        {"a band five times inside itself, each pass showing an inverted section",
         QStringLiteral("{{#Heim}}{{^AK}}{{/AK}}\n").repeated(5) + QStringLiteral("<p>") +
             longLine + QStringLiteral("</p>\n") + QStringLiteral("{{/Heim}}\n").repeated(5),
         tooLarge.arg(5)},
        {"a band twelve times inside itself, printing nothing",
         QStringLiteral("<p>\n\n") + QStringLiteral("{{#Heim}}").repeated(12) +
             QStringLiteral("{{/Heim}}").repeated(12),
         tooOften.arg(3)},
        {"a single band of 4.2 MB",
         QStringLiteral("{{#Heim}}%1{{/Heim}}").arg(QString(420000, 'y')), tooLarge.arg(1)},
    };
    for (const Case& c : cases) {
        // Ten home rows make n nested bands run 10^n times. For the single band it is 10 times
        // 420,000 characters, so 4.2 million.
        const TemplateExpansion expansion = ExpandTemplate(c.text, largeTeam(10), {}, {});
        EXPECT_EQ(expansion.error, c.error) << c.what;
        EXPECT_TRUE(expansion.html.isEmpty()) << c.what;
    }
}

TEST(PrintTemplate, TemplatesJustUnderTheLimitsExpand) {
    // 32 sections inside each other.
    const TemplateExpansion deep =
        ExpandTemplate(QStringLiteral("{{#Header.ZENTELWERTUNG}}\n").repeated(32) +
                           QStringLiteral("<p>{{Header.LIGA}}</p>\n") +
                           QStringLiteral("{{/Header.ZENTELWERTUNG}}\n").repeated(32),
                       smallReport(), {}, {});
    EXPECT_EQ(deep.error, QString());
    // Only the paragraph's own line break is left: a section tag alone on its line disappears
    // together with that line. The flag is set, so each of the 32 sections passes its content on
    // once.
    EXPECT_EQ(deep.html, QStringLiteral("<p>Kreisliga</p>\n"));

    // 4,000,000 bytes from a band of ten rows; the text of sections that do not show is not
    // counted, however large.
    const QString hidden(250000, QLatin1Char('h'));
    // Three sections stay hidden: Gast has no rows, Heim has some, and AK is "N" in all ten. The
    // last one lies inside the band, so counting it would add 10 times 250,000 characters and push
    // the result over the limit.
    const TemplateExpansion large = ExpandTemplate(
        QStringLiteral(
            "{{#Gast}}%1{{/Gast}}{{^Heim}}%1{{/Heim}}{{#Heim}}{{#AK}}%1{{/AK}}%2{{/Heim}}")
            .arg(hidden, QString(400000, QLatin1Char('z'))),
        largeTeam(10), {}, {});
    EXPECT_EQ(large.error, QString());
    // Ten rows of 400,000 characters each; all are ASCII, so characters and bytes agree.
    EXPECT_EQ(large.html.size(), 4000000);
}

TEST(PrintTemplate, UnknownNamesPrintAsVisiblePlaceholders) {
    const TemplateExpansion expansion =
        ExpandTemplate(QStringLiteral("{{Header.FOO}} {{Kader.NAME}} {{Unbekannt}} {{Header.FOO}} "
                                      "{{#Heim}}{{NICHTDA}}{{/Heim}}"),
                       smallReport(), {}, {});
    // Unknown names are no error: the rest of the template still expands, and the caller learns of
    // them from the list.
    ASSERT_TRUE(expansion.error.isEmpty());
    EXPECT_EQ(expansion.html, QStringLiteral("[?Header.FOO] [?Kader.NAME] [?Unbekannt] "
                                             "[?Header.FOO] [?NICHTDA][?NICHTDA]"));
    // Listed once each, in order of first use, although Header.FOO is printed twice and NICHTDA
    // once in each of the two home rows.
    EXPECT_EQ(expansion.unknownNames,
              QStringList({QStringLiteral("Header.FOO"), QStringLiteral("Kader.NAME"),
                           QStringLiteral("Unbekannt"), QStringLiteral("NICHTDA")}));
}

TEST(PrintTemplate, ReadsTemplateFilesWithinTheirLimit) {
    QTemporaryDir dir;
    const QString utf8 = dir.filePath(QStringLiteral("utf8.fr3"));
    const QString windows = dir.filePath(QStringLiteral("cp1252.fr3"));
    const QString huge = dir.filePath(QStringLiteral("gross.fr3"));
    test::writeBytes(utf8, QStringLiteral("<p>Schütze</p>").toUtf8());
    // In Windows-1252 the "ü" is the single byte FC, which is not valid UTF-8, so this file must
    // be told apart by its content; both names end alike. The dash is byte 96, a control character
    // in Latin-1, so reading the file as Latin-1 would fail here too.
    test::writeBytes(windows, encodeCp1252(u"<p>Schütze – Präzision</p>"));
    // 10 * 1024 * 1024 is the 10485760 that the message must name.
    test::writeBytes(huge, QByteArray(10 * 1024 * 1024, 'x'));

    EXPECT_EQ(ReadTemplateFile(utf8).text, QStringLiteral("<p>Schütze</p>"));
    EXPECT_EQ(ReadTemplateFile(windows).text, QStringLiteral("<p>Schütze – Präzision</p>"));

    const TemplateFile tooLarge = ReadTemplateFile(huge);
    EXPECT_TRUE(tooLarge.text.isEmpty());
    EXPECT_TRUE(tooLarge.error.contains(QStringLiteral("ist mit 10485760 Bytes zu groß")))
        << tooLarge.error.toStdString();

    const TemplateFile missing = ReadTemplateFile(dir.filePath(QStringLiteral("fehlt.fr3")));
    EXPECT_TRUE(missing.error.startsWith(QLatin1String("Die Formularvorlage")))
        << missing.error.toStdString();
}

TEST(PrintDocument, WritesA4PagesAndBreaksLongTables) {
    QTemporaryDir dir;
    QString rows;
    for (int i = 1; i <= 150; ++i)
        rows += QStringLiteral("<tr><td>Zeile %1</td><td>Text</td></tr>").arg(i);
    const PrintDocument document(
        QStringLiteral("<h1>Liste</h1><table border=\"1\"><thead><tr><th>Kopf</th><th>B</th></tr>"
                       "</thead>%1</table>")
            .arg(rows),
        QStringLiteral("Liste"));
    const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
    QString error;
    ASSERT_TRUE(document.writePdf(pdf, PrintDocument::DefaultPageLayout(), error))
        << error.toStdString();

    EXPECT_EQ(test::pdfInfo(pdf, QStringLiteral("Page size")),
              QStringLiteral("595 x 842 pts (A4)"));
    const int pages = test::pdfInfo(pdf, QStringLiteral("Pages")).toInt();
    // Three pages give at least one middle page that both continues the table and breaks it again.
    // The exact number depends on the fonts of the machine, so only a lower bound is fixed.
    EXPECT_GE(pages, 3);
    // This writer lends pageCount a device with the same page layout; its count must agree with
    // the pages of the finished file.
    QPdfWriter writer(dir.filePath(QStringLiteral("zaehlen.pdf")));
    writer.setPageLayout(PrintDocument::DefaultPageLayout());
    writer.setResolution(300);
    EXPECT_EQ(document.pageCount(writer), pages);

    const QString text = test::pdfText(pdf);
    // The blank or line end after the number is part of the search, or "Zeile 1" would also be
    // found in "Zeile 10" and "Zeile 150". Both endings are counted because the extracted text may
    // put either after the cell.
    for (int i = 1; i <= 150; ++i)
        EXPECT_EQ(text.count(QStringLiteral("Zeile %1 ").arg(i)) +
                      text.count(QStringLiteral("Zeile %1\n").arg(i)),
                  1)
            << "row " << i << " printed once, never cut between pages";
    EXPECT_EQ(text.count(QStringLiteral("Kopf")), pages) << "the table head repeats on every page";
}

TEST(PrintDocument, TellsWhyAPdfCannotBeWrittenAndLeavesNoHalfFile) {
    QTemporaryDir dir;
    test::SmallDisk disk;
    disk.fill();
    // The folder "fehlt" does not exist, so this file cannot even be created. The full disk adds
    // the other kind of failure, where the data finds no room.
    QStringList places{dir.filePath(QStringLiteral("fehlt/keine.pdf"))};
    if (disk.mounted())  // a full disk takes root to mount
        places << disk.filePath(QStringLiteral("voll.pdf"));
    for (const QString& pdf : places) {
        QString error;
        EXPECT_FALSE(PrintDocument(QStringLiteral("<p>x</p>"))
                         .writePdf(pdf, PrintDocument::DefaultPageLayout(), error));
        // Only the first line, with the path, is compared; the reason after it depends on the
        // system.
        EXPECT_TRUE(error.startsWith(
            QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden.\r\n").arg(pdf)))
            << error.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
    }
    // Looks for leftovers under any other name, such as a temporary file, which the check for the
    // PDF's own name would miss.
    EXPECT_EQ(disk.entries(), QStringList());
}

TEST(PrintDocument, ReadsOnlyFilesOfTheReportsFolderAndNothingFromTheNetwork) {
    test::TempDataDir home;
    const QDir folder(home.path());
    ASSERT_TRUE(folder.mkpath(QStringLiteral("Reports")) &&
                folder.mkpath(QStringLiteral("Geheim")));
    // The pictures differ in size so that the PDF shows which one was loaded: 40x20 is the
    // permitted logo, 30x60 the one outside the folder or from the network.
    const auto png = [](QSize size, Qt::GlobalColor color) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        image.save(&bytes, "PNG");
        return bytes.data();
    };
    const QString reports = home.path() + QStringLiteral("/Reports/");
    const QString secret = home.path() + QStringLiteral("/Geheim/geheim.png");
    test::writeBytes(reports + QStringLiteral("logo.png"), png({40, 20}, Qt::blue));
    test::writeBytes(secret, png({30, 60}, Qt::red));
    // By its name this file belongs to the Reports folder; only following the link shows that it
    // leads out of it.
    ASSERT_TRUE(QFile::link(secret, reports + QStringLiteral("verweis.png")));
    test::writeBytes(reports + QStringLiteral("stil.css"), "h1 { color: #00ff00; }");
    test::writeBytes(home.path() + QStringLiteral("/Geheim/fremd.css"), "p { color: #ff0000; }");
    test::HttpPeer web;  // answers with an image and a style sheet, if ever asked
    // The peer gives complete, usable answers, so a fetched picture or style sheet would also show
    // in the result and not only in the list of requests.
    web.answer = [&](const QByteArray& request) {
        return request.contains(".css")
                   ? test::HttpPeer::reply(200, "p { color: #ff0000; }", "text/css")
                   : test::HttpPeer::reply(200, png({30, 60}, Qt::red), "image/png");
    };

    // Every way to name the secret image or style sheet: absolute, as a URL, with "..", through
    // a link inside the folder, from the network; as an image, a background and a style sheet.
    const QString outside =
        QStringLiteral(
            "<img src=\"%1\"><img src=\"%2\"><img src=\"../Geheim/geheim.png\">"
            "<img src=\"verweis.png\"><img src=\"%3bild.png\">"
            "<img src=\"ftp://127.0.0.1/bild.png\">"
            "<table><tr><td background=\"../Geheim/geheim.png\">Zelle</td></tr></table>"
            "<p style=\"background-image: url(%1)\">Hintergrund</p>")
            .arg(secret, QUrl::fromLocalFile(secret).toString(), web.rootUrl());
    // The permitted sheet colours only h1 and the two others only p, so each effect can be checked
    // apart from the other.
    const QString head =
        QStringLiteral(
            "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"stil.css\">"
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"../Geheim/fremd.css\">"
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"%1stil.css\"></head>")
            .arg(web.rootUrl());
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("bilder.pdf"));
    QString error;
    ASSERT_TRUE(PrintDocument(head +
                              QStringLiteral("<body><h1>Titel</h1><p><img src=\"logo.png\">") +
                              outside + QStringLiteral("</p></body></html>"))
                    .writePdf(pdf, PrintDocument::DefaultPageLayout(), error))
        << error.toStdString();
    // The list must hold exactly one entry: a second one would be a picture from outside, an empty
    // list would mean that the logo was refused as well.
    EXPECT_EQ(test::pdfImageSizes(pdf), QStringList(QStringLiteral("40x20")))
        << "the image in the folder only";

    // Colours can be read directly from the blocks of a text document, which is simpler than
    // finding them in a PDF.
    ReportTextDocument document;
    document.setReportHtml(head + QStringLiteral("<body><h1>Titel</h1><p>Text</p></body></html>"));
    EXPECT_EQ(document.begin().charFormat().foreground().color(), QColor(0, 255, 0))
        << "the style sheet in the folder applies";
    // The last block is the paragraph. The sheet from the other folder and the one from the
    // network use the same red, so this one check covers both.
    EXPECT_NE(document.lastBlock().charFormat().foreground().color(), QColor(255, 0, 0));

    // qWait keeps the event loop running, so that a late connection can still be handled; a plain
    // sleep would block it.
    QTest::qWait(200);  // time for a request to arrive, had one been sent
    EXPECT_EQ(web.requests, QList<QByteArray>());
}
