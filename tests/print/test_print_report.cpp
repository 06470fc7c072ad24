/*
 * Prints match reports from a demo season to real PDF files and checks the text that pdftotext
 * reads back, then drives the preview, the template editor and the admin print command. The
 * fixture makes one match current and copies the form templates into the data folder, where tests
 * may overwrite or remove them. Handlers for windows are registered before the call that opens the
 * window, since that call blocks until it closes. Messages to the user are collected in the
 * scripted interaction and compared there. Values changed by direct SQL need a refresh of the open
 * dataset before they are printed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <cmath>
#include <tuple>

#include "admin_support.h"
#include "app/report_printing.h"
#include "manual/manual_evaluation.h"
#include "print/print_preview.h"
#include "print/print_report.h"
#include "support/admin_run.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/scripted_interaction.h"
#include "support/small_disk.h"
#include "support/temp_season.h"
#include "test_print_pdf.h"
#include "transfer/transfer_file.h"

using namespace ovilar;
using test::whenShown;

namespace {

// SV Altdorf (1201) logged in on the demo season, its first report of a match scored in tenths
// current, the shipped templates in the data folder.
class PrintReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The club number is the one the header query below filters on, and number and short name
        // together appear on the form as "1201-SV Altdorf".
        season.dm.VereinNr = 1201;
        season.dm.MannschaftNr = 2;
        season.dm.VereinKurzname = QStringLiteral("SV Altdorf");
        report.OpenQueries();
        // Takes the lowest id, so the choice does not depend on the order in which rows are
        // stored. Without a matching row the number becomes 0, which the next check stops on.
        headerId = season
                       .value(QStringLiteral("SELECT FIRST 1 ERGEBNISHEADERID FROM "
                                             "ERGEBNISMELDUNGHEADER WHERE VEREINSNR = 1201 AND "
                                             "ZENTELWERTUNG = 'J' ORDER BY ERGEBNISHEADERID"))
                       .toInt();
        ASSERT_GT(headerId, 0);
        ASSERT_TRUE(report.qrHeader.locate(QStringLiteral("ERGEBNISHEADERID"), headerId));
        // Tests address shooters by row index, such as rows 0 and 1, so a match without enough
        // shooters has to end here and not inside a test.
        ASSERT_GE(report.qrHeim.rowCount(), 4);
        ASSERT_GE(report.qrGast.rowCount(), 4);
        QDir(season.home.path()).mkpath(QStringLiteral("Reports"));
        for (const PrintForm form : {PrintForm::Ergebnismeldung, PrintForm::Ergebnisblatt}) {
            ASSERT_TRUE(QFile::copy(BundledTemplatePath(form), TemplatePath(form)));
            // QFile::copy carries the permissions of the source over to the copy. Tests write
            // their own templates over these files, which a read-only copy would refuse.
            QFile::setPermissions(TemplatePath(form), QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // The form printed to a PDF file, read back as text.
    QString printedText(PrintForm form, Side side = Side::Heim) {
        // Goes the same way as a real print: PreparePrintJob collects the data, expand() fills the
        // template and PrintDocument lays out the PDF. If no job comes back, the text is empty and
        // the test has already failed.
        const std::optional<PrintJob> job = PreparePrintJob(report, form, side);
        EXPECT_TRUE(job.has_value());
        if (!job)
            return QString();
        const TemplateExpansion expansion = job->expand();
        EXPECT_TRUE(expansion.error.isEmpty()) << expansion.error.toStdString();
        // A name the template uses but the data does not know is no error in the expansion, so it
        // is checked separately here.
        EXPECT_TRUE(expansion.unknownNames.isEmpty())
            << expansion.unknownNames.join(',').toStdString();
        // The file name is fixed, so a second call in one test overwrites the first PDF.
        const QString pdf = out.filePath(QStringLiteral("druck.pdf"));
        QString error;
        EXPECT_TRUE(
            PrintDocument(expansion.html).writePdf(pdf, PrintDocument::DefaultPageLayout(), error))
            << error.toStdString();
        // A side result for the tests: the page count belongs to the latest call and stays 0 until
        // there has been one.
        pages = test::pdfInfo(pdf, QStringLiteral("Pages")).toInt();
        return test::pdfText(pdf);
    }

    // Manual evaluation rows of a shooter: (pass, count, ring value) each.
    void addTally(int ergebnismeldungId, std::initializer_list<std::tuple<int, int, double>> rows) {
        // ANZAHL is the number of shots with the ring value RINGE, so {1, 2, 10.5} adds 21.0 to
        // stage 1. Rows are only added: entries the shooter already has still count towards the
        // total.
        for (const auto& [durchgang, anzahl, ringe] : rows)
            season.dm.Execute(QStringLiteral("INSERT INTO HANDAUSWERTUNG (ERGEBNISMELDUNGID, "
                                             "DURCHGANG, ANZAHL, RINGE) VALUES (:ID, :D, :A, :R)"),
                              {{QStringLiteral("ID"), ergebnismeldungId},
                               {QStringLiteral("D"), durchgang},
                               {QStringLiteral("A"), anzahl},
                               {QStringLiteral("R"), ringe}});
    }

    // Reads the current header record, so the result follows the position and the latest refresh
    // of qrHeader.
    QString headerText(const char* column) {
        return report.qrHeader.value(QLatin1String(column)).toString();
    }

    // Stops the test instead of hanging when a window opens that should not. The watch ends
    // with the test.
    void failIfAWindowOpens() {
        // A zero timeout fires as soon as events are processed, which includes the event loop of
        // an unexpected modal window. Closing that window lets the blocked call return, so the
        // test goes on to its own checks. Call this just before the code under test.
        watch.setSingleShot(true);
        watch.callOnTimeout([] {
            if (QWidget* window = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unexpected window " << window->objectName().toStdString();
                window->close();
            }
        });
        watch.start(0);
    }

    // The declaration order matters: report works on season.dm, so season has to be built before
    // it and destroyed after it.
    test::TempSeason season{test::DemoAt(11)};
    ResultReport report{season.dm};
    test::ScriptedInteraction ui;
    QTemporaryDir out;
    int headerId = 0;
    int pages = 0;
    QTimer watch;
};

// Replaces the editor's text as typing would (setPlainText counts as unmodified).
void typeText(QPlainTextEdit& editor, const QString& text) {
    // Inserting over a selection of the whole document replaces it as an edit, which leaves the
    // document marked as modified.
    QTextCursor cursor(editor.document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
}

// One decimal place: 380.5 prints as "380,5" and 30.0 as "30,0".
const PrintFormat kTenths{1};

// 20,000 sections inside each other, the first on line 2: the 33rd is on line 34.
QByteArray deepTemplate() {
    // The closing tags match the openings in number, so the nesting depth is the only thing wrong
    // with this template.
    return "<p>\n" + QByteArray("{{#Heim}}\n").repeated(20000) +
           QByteArray("{{/Heim}}").repeated(20000);
}

// The flags of a row that are set, as the form marks them.
int marksOf(const LiveDataset& rows, int row) {
    // Each flag that equals "J" adds 1, so a row with two flags set gives 2; another value or an
    // empty one adds nothing.
    int marks = 0;
    for (const char* flag : {"AK", "ST", "MW", "SE"})
        marks += rows.valueAt(row, QLatin1String(flag)).toString() == QLatin1String("J");
    return marks;
}

}  // namespace

// Compares the printed text with the open datasets instead of fixed values: header fields anywhere
// in the text, then one printed line per shooter, found by the pass number.
TEST_F(PrintReportTest, ReportFormShowsTheMatchAndEveryShooterOfBothTeams) {
    const QString text = printedText(PrintForm::Ergebnismeldung);
    EXPECT_EQ(pages, 1);
    for (const char* column :
         {"HEIM_MANNSCHAFT", "GAST_MANNSCHAFT", "LIGA", "GRUPPE", "UNTERZEICHNET"})
        EXPECT_TRUE(text.contains(headerText(column))) << column;
    EXPECT_TRUE(text.contains(report.saison().bezeichnung));
    EXPECT_TRUE(text.contains(report.qrHeader.value(QStringLiteral("WETTKAMPFTAG"))
                                  .toDate()
                                  .toString(QStringLiteral("dd.MM.yyyy"))));
    // The club has to stand on the same line as its label, not just somewhere on the page.
    EXPECT_TRUE(test::lineWith(text, QStringLiteral("Meldender Verein"))
                    .contains(QLatin1String("1201-SV Altdorf")));
    for (const char* column : {"HEIM_RINGE", "GAST_RINGE"})
        EXPECT_TRUE(text.contains(PrintText(report.qrHeader.value(QLatin1String(column)), kTenths)))
            << column;
    for (const char* signature : {"Unterschrift Heim-Mannschaft", "Unterschrift Gast-Mannschaft"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(signature)));

    for (LiveDataset* rows : {&report.qrHeim, &report.qrGast}) {
        for (int row = 0; row < rows->rowCount(); ++row) {
            // pdftotext runs with -layout, which keeps a table row on one line, so the line with
            // the pass number also holds the shooter's other columns.
            const QString line =
                test::lineWith(text, rows->valueAt(row, QStringLiteral("PASSNR")).toString());
            const QString ringe = PrintText(rows->valueAt(row, QStringLiteral("RINGE")), kTenths);
            EXPECT_TRUE(line.contains(rows->valueAt(row, QStringLiteral("SCHUETZE")).toString()))
                << line.toStdString();
            // Compares whole words, so a value such as "80,5" is not found inside "380,5".
            EXPECT_TRUE(test::wordsOf(line).contains(ringe)) << line.toStdString();
            EXPECT_TRUE(ringe.contains(QLatin1Char(','))) << "tenths with the German comma";
            // Counts words that are exactly "X", so an X within a name is not taken for a mark.
            EXPECT_EQ(test::wordsOf(line).count(QStringLiteral("X")), marksOf(*rows, row))
                << line.toStdString();
        }
    }
}

TEST_F(PrintReportTest, ResultSheetShowsOneTeamWithStagesAndCutTeamResult) {
    // Both sides run in one season. The entries made for the home shooter stay in the table during
    // the second pass, but they belong to another ERGEBNISMELDUNGID and do not reach the guest
    // sheet.
    for (const Side side : {Side::Heim, Side::Gast}) {
        const bool heim = side == Side::Heim;
        SCOPED_TRACE(heim ? "Heim" : "Gast");
        LiveDataset& rows = report.rows(side);
        LiveDataset& other = report.rows(heim ? Side::Gast : Side::Heim);
        // The first shooter has manual evaluation entries in both stages, the others none.
        const int evaluated = rows.valueAt(0, QStringLiteral("ERGEBNISMELDUNGID")).toInt();
        // Stage 1 is 2 x 10.5 + 9.8 = 30.8 and stage 2 is 3 x 10.0 = 30.0, the two values expected
        // on the printed line below.
        addTally(evaluated, {{1, 2, 10.5}, {1, 1, 9.8}, {2, 3, 10.0}});
        // The team result loses its tenths, never rounded up.
        season.dm.Execute(
            QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET %1 = :RINGE WHERE "
                           "ERGEBNISHEADERID = :ID")
                .arg(heim ? QStringLiteral("HEIM_RINGE") : QStringLiteral("GAST_RINGE")),
            {{QStringLiteral("ID"), headerId}, {QStringLiteral("RINGE"), heim ? 1153.4 : 1153.9}});
        // The update above went past the dataset, so the open header record would still print the
        // old total. Both 1153.4 and 1153.9 have to come out as 1153; the second would show
        // rounding as 1154.
        report.qrHeader.refreshCurrent();

        const QString text = printedText(PrintForm::Ergebnisblatt, side);
        EXPECT_TRUE(test::lineWith(text, QStringLiteral("Mannschaft"))
                        .contains(headerText(heim ? "HEIM_MANNSCHAFT" : "GAST_MANNSCHAFT")));
        // Comparing the complete word list also rules out a decimal part or a further value after
        // the total.
        EXPECT_EQ(test::wordsOf(test::lineWith(text, QStringLiteral("Gesamtringe"))),
                  QStringList({QStringLiteral("Gesamtringe:"), QStringLiteral("1153")}));
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QStringList words = test::wordsOf(
                test::lineWith(text, rows.valueAt(row, QStringLiteral("PASSNR")).toString()));
            const QString ringe = PrintText(rows.valueAt(row, QStringLiteral("RINGE")), kTenths);
            // The column of the shooter's total serves as the anchor: the two words left of it are
            // the stages. indexOf gives -1 for a missing total, so the check for at least 2 covers
            // that case as well as a missing stage column.
            const int at = words.indexOf(ringe);
            ASSERT_GE(at, 2) << words.join(' ').toStdString();
            const QStringList stages = words.mid(at - 2, 2);
            EXPECT_EQ(stages, row == 0
                                  ? QStringList({QStringLiteral("30,8"), QStringLiteral("30,0")})
                                  : QStringList({QStringLiteral("0,0"), QStringLiteral("0,0")}))
                << words.join(' ').toStdString();
        }
        // The names come from the other team's dataset, so the check holds in both directions as
        // the loop changes sides.
        for (int row = 0; row < other.rowCount(); ++row)
            EXPECT_FALSE(text.contains(other.valueAt(row, QStringLiteral("SCHUETZE")).toString()))
                << "the sheet shows one team only";
    }
}

// Stage 1 is 10 x 10 + 5 x 9 = 145 and stage 2 is 4 x 8 = 32, so a sum over both stages or one
// that ignores the shot count would be noticed.
TEST_F(PrintReportTest, GetAuswertungWertSumsOneStage) {
    const int id = report.qrHeim.valueAt(1, QStringLiteral("ERGEBNISMELDUNGID")).toInt();
    // Before the inserts the shooter has no entries, and the sum over no rows is 0, not an error.
    EXPECT_EQ(GetAuswertungWert(season.dm, id, 1), 0.0);
    for (const auto& [durchgang, anzahl, ringe] :
         {std::tuple{1, 10, 10.0}, std::tuple{1, 5, 9.0}, std::tuple{2, 4, 8.0}})
        season.dm.Execute(QStringLiteral("INSERT INTO HANDAUSWERTUNG (ERGEBNISMELDUNGID, "
                                         "DURCHGANG, ANZAHL, RINGE) VALUES (:ID, :D, :A, :R)"),
                          {{QStringLiteral("ID"), id},
                           {QStringLiteral("D"), durchgang},
                           {QStringLiteral("A"), anzahl},
                           {QStringLiteral("R"), ringe}});
    EXPECT_EQ(GetAuswertungWert(season.dm, id, 1), 145.0);
    EXPECT_EQ(GetAuswertungWert(season.dm, id, 2), 32.0);
    // An id far from the shooter's own has no entries either and also gives 0.
    EXPECT_EQ(GetAuswertungWert(season.dm, id + 100000, 1), 0.0);
}

// Follows one shooter's tally through every station: evaluation, stored report row, team total,
// printed sheet and transfer file. The stages are 180.5 and 179.5, so a stage rounded on the way
// would change the total of 360.
TEST_F(PrintReportTest, TenthsOfTwoStagesStayExactFromTheTallyToTheTransferFile) {
    season.dm.Execute(
        QStringLiteral("UPDATE EINSTELLUNGEN SET AUSWERTTYP = 2, GROSSTERRING = "
                       "10.9, SCHUSSZAHLDURCHGANG1 = 20, SCHUSSZAHLDURCHGANG2 = 20"));
    // The settings were changed by SQL, so the queries are opened again to work with the new
    // values, and the match has to be made current once more.
    report.OpenQueries();
    ASSERT_TRUE(report.qrHeader.locate(QStringLiteral("ERGEBNISHEADERID"), headerId));
    const int shooter = report.qrHeim.valueAt(0, QStringLiteral("ERGEBNISMELDUNGID")).toInt();
    // Entries from the demo season would add to the expected sums, so the shooter starts with
    // none.
    season.dm.Execute(QStringLiteral("DELETE FROM HANDAUSWERTUNG WHERE ERGEBNISMELDUNGID = :ID"),
                      {{QStringLiteral("ID"), shooter}});
    // Precision 19 x 9 + 9,5 = 180,5; duel 19 x 9 + 8,5 = 179,5.
    addTally(shooter, {{1, 19, 9.0}, {1, 1, 9.5}, {2, 19, 9.0}, {2, 1, 8.5}});
    ManualEvaluation tally(season.dm, shooter, true);
    tally.Open();
    EXPECT_EQ(tally.scope(Durchgang::Praezision).ringeText(), QStringLiteral("180,5"));
    EXPECT_EQ(tally.scope(Durchgang::Duell).ringeText(), QStringLiteral("179,5"));
    // The screen text drops a zero decimal, "360", while the sheet and the transfer file further
    // down show "360,0".
    EXPECT_EQ(tally.gesamt().ringeText(), QStringLiteral("360"));

    // "Auswerten" hands the stages over; the row's check totals them again when it is posted.
    report.qrHeim.setCurrentIndex(0);
    // The callback takes the place of the evaluation window and returns the finished tally. Row 0
    // has to be current first, because it is the row that receives the result.
    report.Auswerten(Side::Heim, [&](const QString&, int, bool) { return tally.Result(true); });
    ASSERT_TRUE(report.qrHeim.post());
    // Reads from the table and not from the dataset, so it proves that post() really stored the
    // values.
    const auto stored = [&](const char* column) {
        return season
            .value(QStringLiteral("SELECT %1 FROM ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID = :ID")
                       .arg(QLatin1String(column)),
                   {{QStringLiteral("ID"), shooter}})
            .toDouble();
    };
    // An exact comparison is possible here, because halves such as 180.5 have an exact binary
    // form.
    EXPECT_EQ(stored("PRAEZISSION"), 180.5);
    EXPECT_EQ(stored("DUELL"), 179.5);
    EXPECT_EQ(stored("RINGE"), 360.0);
    // The team total counts home rows ('H') whose MW flag is set, so shooters without it do not
    // contribute. Sums of other tenths can differ in the last bits, hence the tolerant comparison
    // that follows.
    const double team =
        season
            .value(QStringLiteral("SELECT SUM(RINGE) FROM ERGEBNISMELDUNG WHERE ERGEBNISHEADERID = "
                                  ":ID AND ERGEBNISTYP = 'H' AND MW = 'J'"),
                   {{QStringLiteral("ID"), headerId}})
            .toDouble();
    EXPECT_DOUBLE_EQ(report.qrHeader.value(QStringLiteral("HEIM_RINGE")).toDouble(), team);

    const QStringList printed = test::wordsOf(
        test::lineWith(printedText(PrintForm::Ergebnisblatt),
                       report.qrHeim.valueAt(0, QStringLiteral("PASSNR")).toString()));
    EXPECT_TRUE(printed.contains(QStringLiteral("180,5"))) << printed.join(' ').toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("179,5"))) << printed.join(' ').toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("360,0"))) << printed.join(' ').toStdString();

    const std::optional<TransferReport> transfer = ReadTransferReport(season.dm, headerId);
    ASSERT_TRUE(transfer.has_value());
    TransferContext context = TransferContextOf(season.dm);
    // Sets the decimal comma explicitly, so the expected text does not depend on the locale of the
    // machine.
    context.numberLocale = QLocale(QLocale::German, QLocale::Germany);
    const QByteArray file = FormatTransferFile(context, *transfer, 1);
    // The semicolons on both sides make the pass number match a whole field and not part of a
    // longer number.
    const QByteArray line =
        ";" + report.qrHeim.valueAt(0, QStringLiteral("PASSNR")).toByteArray() + ";";
    const qsizetype at = file.indexOf(line);
    ASSERT_GE(at, 0) << file.toStdString();
    // The slice ends at the next line break, so the total has to stand in this shooter's own line.
    // "360,0" is padded on the left with three blanks to eight characters.
    EXPECT_TRUE(file.mid(at, file.indexOf("\r\n", at) - at).contains(";   360,0;"))
        << file.mid(at, 80).toStdString();
}

TEST_F(PrintReportTest, MarkupInANameStaysText) {
    const QString passNr = report.qrHeim.valueAt(0, QStringLiteral("PASSNR")).toString();
    // The ampersand, the tags and the quotes would each change the HTML if they were inserted
    // unescaped; the bold tags, for example, would vanish from the printed text.
    const QString name = QStringLiteral("Meier & <b>Söhne</b> \"Zielsicher\"");
    season.dm.Execute(QStringLiteral("UPDATE PAESSE SET SCHUETZE = :NAME WHERE PASSNR = :PASSNR"),
                      {{QStringLiteral("NAME"), name}, {QStringLiteral("PASSNR"), passNr}});
    // The name was changed in PAESSE by SQL, so the open shooter rows have to be read again.
    report.qrHeim.refresh();

    const QString text = printedText(PrintForm::Ergebnismeldung);
    EXPECT_EQ(pages, 1);
    const QString line = test::lineWith(text, passNr);
    EXPECT_TRUE(line.contains(name)) << line.toStdString();
    EXPECT_TRUE(test::wordsOf(line).contains(
        PrintText(report.qrHeim.valueAt(0, QStringLiteral("RINGE")), kTenths)))
        << "the row keeps its columns";
}

TEST_F(PrintReportTest, PendingEditsArePostedFirstAndARefusedPostStops) {
    // The first half leaves a valid edit open and expects PreparePrintJob to post it; the second
    // half leaves an edit that post refuses and expects the print to stop.
    LiveDataset& heim = report.qrHeim;
    ASSERT_TRUE(heim.first());
    ASSERT_TRUE(heim.edit());
    heim.setValue(QStringLiteral("RINGE"), 380.5);
    const std::optional<PrintJob> job =
        PreparePrintJob(report, PrintForm::Ergebnismeldung, Side::Heim);
    ASSERT_TRUE(job.has_value());
    // Back in Browse, the edit is no longer pending, and the query below shows it was stored and
    // not discarded.
    EXPECT_EQ(heim.state(), LiveDataset::State::Browse);
    EXPECT_EQ(season
                  .value(QStringLiteral("SELECT RINGE FROM ERGEBNISMELDUNG WHERE "
                                        "ERGEBNISMELDUNGID = :ID"),
                         {{QStringLiteral("ID"), heim.value(QStringLiteral("ERGEBNISMELDUNGID"))}})
                  .toDouble(),
              380.5);
    EXPECT_TRUE(job->expand().html.contains(QLatin1String("380,5")));

    ASSERT_TRUE(heim.edit());
    heim.setValue(QStringLiteral("RINGE"), 999.0);  // above the league's maximum
    failIfAWindowOpens();
    PrintReport(nullptr, report, PrintForm::Ergebnismeldung, Side::Heim);
    // The refused value stays in the row under edit, so the user can correct it. The single
    // message is the one from the refusal, with none added by the print.
    EXPECT_EQ(heim.state(), LiveDataset::State::Edit);
    ASSERT_EQ(ui.texts(QStringLiteral("info")).size(), 1);
    EXPECT_TRUE(
        ui.texts(QStringLiteral("info"))[0].startsWith(QStringLiteral("In der Liga sind Maximal")));
}

TEST_F(PrintReportTest, MissingTemplateOrFolderIsReportedAndNothingPrints) {
    // The first call lacks just the one template, the second the whole folder. Both get the same
    // kind of message with the full path, in the order of the calls.
    ASSERT_TRUE(QFile::remove(TemplatePath(PrintForm::Ergebnisblatt)));
    failIfAWindowOpens();
    PrintReport(nullptr, report, PrintForm::Ergebnisblatt, Side::Gast);

    ASSERT_TRUE(QDir(season.home.path() + QStringLiteral("/Reports")).removeRecursively());
    failIfAWindowOpens();
    PrintReport(nullptr, report, PrintForm::Ergebnismeldung, Side::Heim);

    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList({QStringLiteral("Formular nicht gefunden:\r") + season.home.path() +
                               QStringLiteral("/Reports/Ergebnisblatt.fr3"),
                           QStringLiteral("Formular nicht gefunden:\r") + season.home.path() +
                               QStringLiteral("/Reports/Ergebnismeldung.fr3")}));
}

TEST_F(PrintReportTest, BrokenTemplatesGiveAClearMessage) {
    struct Case {
        QByteArray content;
        const char* message;
    } cases[] = {
        {"<p>{{#Heim}}{{SCHUETZE}}</p>", "Fehler in der Formularvorlage, Zeile 1: Der Abschnitt"},
        {QByteArray(10 * 1024 * 1024, ' '), "Die Formularvorlage "},
        {deepTemplate(),
         "Fehler in der Formularvorlage, Zeile 34: Die Abschnitte sind zu tief verschachtelt"},
        {QByteArray("{{#Heim}}\n").repeated(12) + "<p>{{SCHUETZE}} {{RINGE}}</p>\n" +
             QByteArray("{{/Heim}}\n").repeated(12),
         "Fehler in der Formularvorlage, Zeile 12: "},
    };
    for (const Case& c : cases) {
        test::writeBytes(TemplatePath(PrintForm::Ergebnismeldung), c.content);
        // Messages pile up across calls, so the list is emptied before each case; otherwise the
        // count of exactly one would fail from the second case on.
        ui.entries.clear();
        failIfAWindowOpens();
        PrintReport(nullptr, report, PrintForm::Ergebnismeldung, Side::Heim);
        ASSERT_EQ(ui.texts(QStringLiteral("error")).size(), 1);
        EXPECT_TRUE(ui.texts(QStringLiteral("error"))[0].startsWith(QString::fromUtf8(c.message)))
            << ui.texts(QStringLiteral("error"))[0].toStdString();
    }
}

TEST_F(PrintReportTest, AdminPrintOfADeepTemplateFailsWithTheLineAndWritesNoPdf) {
    // The template lies in the same folder as the intended PDF, so the listing at the end covers
    // both.
    const QString deep = out.filePath(QStringLiteral("tief.fr3"));
    test::writeBytes(deep, deepTemplate());
    const QString pdf = out.filePath(QStringLiteral("tief.pdf"));
    season.dm.Disconnect();  // the tool opens the file itself

    const test::AdminRun run =
        test::admin({QStringLiteral("print"), season.file, QStringLiteral("--report"),
                     QString::number(headerId), QStringLiteral("--form"), QStringLiteral("report"),
                     QStringLiteral("--template"), deep, QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(run.status, admin::Failure) << run.err.toStdString();
    const QString message = deep + QStringLiteral(
                                       ": Fehler in der Formularvorlage, Zeile 34: Die Abschnitte "
                                       "sind zu tief verschachtelt (mehr als 32 ineinander).");
    // Compares a whole line of the error output, so the message has to begin with the template's
    // path and end with the limit.
    EXPECT_TRUE(run.err.split(QLatin1Char('\n')).contains(message)) << run.err.toStdString();
    // Hidden files are listed too, so a temporary file left behind would also fail the test.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList(QStringLiteral("tief.fr3")))
        << "no PDF, not even a half one";
}

TEST_F(PrintReportTest, PreviewPresetsTheCopiesAndPrintsNavigatesAndExports) {
    // Both cases print with the guest side. The report names both teams, so the home team is
    // looked up in its PDF; the sheet shows one team and has to name the guests.
    struct Case {
        PrintForm form;
        int copies;
        const char* column;
    } cases[] = {{PrintForm::Ergebnismeldung, 3, "HEIM_MANNSCHAFT"},
                 {PrintForm::Ergebnisblatt, 1, "GAST_MANNSCHAFT"}};
    for (const Case& c : cases) {
        const QString pdf = out.filePath(QStringLiteral("export%1.pdf").arg(c.copies));
        // Stays at -1 when the print dialog does not open or has no spin box named "copies", so
        // the comparison at the end fails in those cases too.
        int copiesInDialog = -1;
        bool shown = false;
        whenShown<TfrDruckvorschau>([&](TfrDruckvorschau& preview) {
            shown = true;
            EXPECT_EQ(preview.printer().copyCount(), c.copies);
            EXPECT_EQ(preview.printer().pageLayout().pageSize().id(), QPageSize::A4);
            EXPECT_EQ(preview.pageCount(), 1);
            EXPECT_EQ(preview.lbSeite->text(), QStringLiteral("Seite 1 von 1"));
            EXPECT_DOUBLE_EQ(preview.preview->zoomFactor(), 1.0);
            // Checks zooming relative to the start: larger after one step, then back to exactly
            // 1.0.
            preview.acZoomIn->trigger();
            EXPECT_GT(preview.preview->zoomFactor(), 1.0);
            preview.acZoom100->trigger();
            EXPECT_DOUBLE_EQ(preview.preview->zoomFactor(), 1.0);

            // The print dialog shows the preset number of copies.
            whenShown<QPrintDialog>([&](QPrintDialog& dialog) {
                if (auto* copies = dialog.findChild<QSpinBox*>(QStringLiteral("copies")))
                    copiesInDialog = copies->value();
                dialog.reject();
            });
            preview.acDrucken->trigger();

            // Replaces the file dialog, so the export runs without a window and writes to a path
            // the test knows.
            preview.pdfFileDialog = [&](QWidget*, const QString& suggested) {
                EXPECT_TRUE(suggested.endsWith(QLatin1String(".pdf")));
                return pdf;
            };
            preview.acPdfExport->trigger();
            // Closes the preview, which lets PrintReport return; the checks after it rely on the
            // finished PDF.
            preview.reject();
        });
        PrintReport(nullptr, report, c.form, Side::Gast);
        // Without this check a preview that did not open would pass unnoticed, as the checks in
        // the handler would not run.
        EXPECT_TRUE(shown);
        EXPECT_EQ(copiesInDialog, c.copies);
        EXPECT_TRUE(test::pdfText(pdf).contains(headerText(c.column)));
        EXPECT_TRUE(ui.texts(QStringLiteral("error")).isEmpty());
    }
}

// "Als PDF speichern" onto a full disk: a German message, no file, not even half of one, and the
// preview stays open; once there is room, the same click writes the PDF.
TEST_F(PrintReportTest, ThePdfExportOntoAFullDiskSaysWhyAndSucceedsOnceThereIsRoom) {
    test::SmallDisk disk(QStringLiteral("1m"));  // room for the PDF once emptied
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs takes root";
    // Leaves no room for the PDF; the filler is the file "voll" that is removed further down.
    disk.fill();
    const QString pdf = disk.filePath(QStringLiteral("Meldung.pdf"));
    bool shown = false;
    whenShown<TfrDruckvorschau>([&](TfrDruckvorschau& preview) {
        shown = true;
        preview.pdfFileDialog = [&](QWidget*, const QString&) { return pdf; };
        // Clicks the real toolbar button and not the action, so the test also covers that the
        // button is there and connected.
        QWidget* button = preview.findChild<QToolBar*>()->widgetForAction(preview.acPdfExport);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        const QStringList errors = ui.texts(QStringLiteral("error"));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(
            QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden.\r\n").arg(pdf)))
            << errors.first().toStdString();
        // The listing has to be empty although the filler is still on the disk, so it shows just
        // what the export left behind.
        EXPECT_TRUE(disk.entries().isEmpty()) << disk.entries().join(' ').toStdString();
        EXPECT_TRUE(preview.isVisible());

        ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("voll"))));
        // The earlier error is dropped, so the check after the second click sees new messages
        // only.
        ui.entries.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(ui.allTexts().isEmpty()) << ui.allTexts().join('|').toStdString();
        preview.reject();
    });
    PrintReport(nullptr, report, PrintForm::Ergebnismeldung, Side::Heim);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(test::pdfText(pdf).contains(QStringLiteral("Ergebnismeldung")));
}

TEST_F(PrintReportTest, CtrlAltOpensTheTemplateEditorWhichSavesBack) {
    const QString path = TemplatePath(PrintForm::Ergebnismeldung);
    const QString original = QString::fromUtf8(test::readBytes(path));
    bool shown = false;
    // Runs while PrintReport waits for the editor: a broken text, a text with an unknown name that
    // is saved, and a change that is thrown away.
    whenShown<TfrFormularEditor>([&](TfrFormularEditor& editor) {
        shown = true;
        EXPECT_EQ(editor.edVorlage->toPlainText(), original);
        EXPECT_GE(editor.preview->pageCount(), 1);

        // A syntax error shows in the window; the last good preview stays.
        typeText(*editor.edVorlage, original + QStringLiteral("\n{{/Heim}}"));
        // Updates the preview directly, so the test need not wait for the editor to do it by
        // itself. The extra closing tag has no open section to belong to.
        editor.UpdatePreview();
        EXPECT_TRUE(editor.lbMeldung->text().contains(QStringLiteral("nicht geöffnet")))
            << editor.lbMeldung->text().toStdString();
        EXPECT_GE(editor.preview->pageCount(), 1);

        typeText(*editor.edVorlage,
                 QString(original).replace(QStringLiteral("<h1>Ergebnismeldung</h1>"),
                                           QStringLiteral("<h1>Meldung {{Heim.NICHTDA}}</h1>")));
        editor.UpdatePreview();
        // An unknown name is reported but, unlike a syntax error, does not spoil the template, and
        // it can be saved.
        EXPECT_EQ(editor.lbMeldung->text(), QStringLiteral("Unbekannte Namen: Heim.NICHTDA"));
        EXPECT_TRUE(editor.isModified());
        editor.btSpeichern->click();
        EXPECT_FALSE(editor.isModified());

        // Closing with unsaved changes asks; "No" closes without saving them.
        editor.edVorlage->appendPlainText(QStringLiteral("<p>nicht gespeichert</p>"));
        // The answer is queued before the click, because the question is asked while the click is
        // being handled.
        ui.answers = {Interaction::Answer::No};
        editor.btSchliessen->click();
    });
    // The last argument stands in for the held Ctrl+Alt keys; returning true leads to the editor
    // and not to the preview.
    PrintReport(nullptr, report, PrintForm::Ergebnismeldung, Side::Heim, [] { return true; });
    EXPECT_TRUE(shown);
    const QString saved = QString::fromUtf8(test::readBytes(path));
    EXPECT_TRUE(saved.contains(QLatin1String("<h1>Meldung {{Heim.NICHTDA}}</h1>")));
    EXPECT_FALSE(saved.contains(QLatin1String("nicht gespeichert")));
    // Exactly one question: the earlier save went through without asking, and closing asked once.
    EXPECT_EQ(ui.texts(QStringLiteral("ask")),
              QStringList({QStringLiteral("Die Formularvorlage wurde geändert.\r\nÄnderungen "
                                          "speichern?")}));
}

TEST_F(PrintReportTest, AdminPrintWritesTheFormsAsPdf) {
    const QString file = season.file;
    const QString pdf = out.filePath(QStringLiteral("admin.pdf"));
    const QString id = QString::number(headerId);
    // Both names are read while the database is still connected, since headerText needs the open
    // header query.
    const QString guestTeam = headerText("GAST_MANNSCHAFT");
    const QString homeTeam = headerText("HEIM_MANNSCHAFT");
    season.dm.Disconnect();  // the tool opens the file itself

    // Runs the command within the test process, so its messages reach the scripted interaction and
    // can be printed on failure.
    EXPECT_EQ(admin::RunPrint({QStringLiteral("print"), file, QStringLiteral("--report"), id,
                               QStringLiteral("--form"), QStringLiteral("report"),
                               QStringLiteral("--pdf"), pdf}),
              admin::Success)
        << ui.allTexts().join('\n').toStdString();
    QString text = test::pdfText(pdf);
    EXPECT_TRUE(text.contains(homeTeam) && text.contains(guestTeam));
    EXPECT_TRUE(text.contains(QLatin1String("1201-SV Altdorf")));

    // Without a template in the data folder the shipped one prints.
    ASSERT_TRUE(QDir(season.home.path() + QStringLiteral("/Reports")).removeRecursively());
    // Writes to the same PDF path again, so a second run also has to replace an existing file. The
    // guest team on the "Mannschaft" line shows that --side G was followed.
    EXPECT_EQ(admin::RunPrint({QStringLiteral("print"), file, QStringLiteral("--report"), id,
                               QStringLiteral("--form"), QStringLiteral("sheet"),
                               QStringLiteral("--side"), QStringLiteral("G"),
                               QStringLiteral("--pdf"), pdf}),
              admin::Success);
    text = test::pdfText(pdf);
    EXPECT_TRUE(test::lineWith(text, QStringLiteral("Mannschaft")).contains(guestTeam));

    // The first three cases are wrong arguments and give UsageError. The last is well formed but
    // names a report that does not exist, so it gives Failure.
    struct Case {
        QStringList arguments;
        int status;
        const char* message;
    } cases[] = {
        {{QStringLiteral("--report"), id, QStringLiteral("--form"), QStringLiteral("blatt"),
          QStringLiteral("--pdf"), pdf},
         admin::UsageError,
         "--form muss report oder sheet sein."},
        {{QStringLiteral("--report"), id, QStringLiteral("--form"), QStringLiteral("sheet"),
          QStringLiteral("--side"), QStringLiteral("X"), QStringLiteral("--pdf"), pdf},
         admin::UsageError,
         "--side muss H oder G sein."},
        {{QStringLiteral("--report"), id, QStringLiteral("--form"), QStringLiteral("report")},
         admin::UsageError,
         "--pdf nennt die PDF-Datei, die entstehen soll."},
        {{QStringLiteral("--report"), QStringLiteral("999999"), QStringLiteral("--form"),
          QStringLiteral("report"), QStringLiteral("--pdf"), pdf},
         admin::Failure,
         "Die Meldung 999999 gibt es nicht."},
    };
    for (const Case& c : cases) {
        ui.entries.clear();
        // The command word and the season file are common to the cases, which list just the
        // options after them.
        EXPECT_EQ(admin::RunPrint(QStringList({QStringLiteral("print"), file}) + c.arguments),
                  c.status);
        // Compares the whole list, so a wrong call has to give exactly one error and no further
        // one.
        EXPECT_EQ(ui.texts(QStringLiteral("error")), QStringList(QString::fromUtf8(c.message)));
    }
}
