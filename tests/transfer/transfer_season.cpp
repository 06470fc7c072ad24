/*
 * Builds the season database that the transfer tests work on. A template file with schema, season
 * and passes is made when it is absent or older than the program; each ClubSeason copies it into
 * its own directory, connects and sets the club, so a test changes only its copy. addReport then
 * writes a fixture, a header and the shooter rows, with ids from counters kept in the object. The
 * remaining methods prepare a transfer run or read back its results.
 */
#include "transfer_season.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlQuery>

namespace ovilar::test {

namespace {

// Default options apart from the schema version, which follows the constant in Tdm1 so that the
// template is created at the version that class expects.
SeasonOptions EmptyAt11() {
    SeasonOptions options;
    options.schemaVersion = Tdm1::ExpectedDBVersion;
    return options;
}

void fillMasterData(Tdm1& dm) {
    dm.Execute(QStringLiteral("INSERT INTO SAISON (SAISONID, BEZEICHNUNG, SPORTJAHR, GAUNR, "
                              "WETTKAMPFNR) VALUES (1, :B, 2016, 12, 4711)"),
               {{QStringLiteral("B"), QStringLiteral("RWK Luftgewehr, Kreisliga")}});
    const QString pass = QStringLiteral(
        "INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, KURZNAME) VALUES (:ID, :NR, "
        ":NAME, :VNR, :KURZ)");
    int id = 0;
    // All tuples must have the same types, or the braced list has no common element type. The ids
    // come out as 1, 2 and 3 and are separate from the pass numbers.
    for (const auto& [nr, name, club, kurz] :
         {std::tuple{471, QStringLiteral("Muster Max"), 123, QStringLiteral("SV Beispiel")},
          std::tuple{472, QStringLiteral("Groß; Jörg, Jr."), 123, QStringLiteral("SV Beispiel")},
          std::tuple{815, QStringLiteral("Meier Eva"), 456, QStringLiteral("SG Nord")}})
        dm.Execute(pass, {{QStringLiteral("ID"), ++id},
                          {QStringLiteral("NR"), nr},
                          {QStringLiteral("NAME"), name},
                          {QStringLiteral("VNR"), club},
                          {QStringLiteral("KURZ"), kurz}});
}

// The season file next to the test program, made anew whenever the program is newer (the
// schema scripts are compiled into it); test processes running side by side share it.
QString templateSeason() {
    const QString path =
        QCoreApplication::applicationDirPath() + QStringLiteral("/club-season-template.FDB");
    QLockFile lock(path + QStringLiteral(".lock"));
    // Zero turns off expiry by age, so a process that takes long to build the template does not
    // lose its lock to a waiting one.
    lock.setStaleLockTime(0);
    lock.lock();
    const QFileInfo made(path);
    // Checked under the lock: a process that had to wait finds the finished file and skips the
    // build.
    if (!made.exists() ||
        made.lastModified() < QFileInfo(QCoreApplication::applicationFilePath()).lastModified()) {
        // Building under another name means an interrupted run leaves no half-made file at path
        // that would pass the check above.
        const QString building = path + QStringLiteral(".new");
        QFile::remove(building);
        {
            Tdm1 dm;
            CreateSeason(dm, building, LocalAccount(), EmptyAt11());
            fillMasterData(dm);
            dm.Disconnect();
        }
        // QFile::rename does not replace an existing file, so the old template has to go first.
        QFile::remove(path);
        QFile::rename(building, path);
    }
    return path;
}

}  // namespace

// Gives the first column of the first row; without a row the QVariant is invalid, and its toInt()
// is 0.
QVariant ClubSeason::Season::value(const QString& sql, const QVariantMap& params) {
    QSqlQuery query = dm.Execute(sql, params);
    return query.next() ? query.value(0) : QVariant();
}

QList<ShooterRow> ExampleRows() {
    ShooterRow home{QStringLiteral("H"), 471, 371.0};
    ShooterRow guest{QStringLiteral("G"), 815, 365.5};
    guest.scheibenNr = 12;
    return {home, guest};
}

ClubSeason::ClubSeason() {
    season.file = season.home.databaseFile(QStringLiteral("SAISON.FDB"));
    QFile::copy(templateSeason(), season.file);
    // QFile::copy carries over the permissions of the source, so write access is set before
    // connecting.
    QFile::setPermissions(season.file, QFile::ReadOwner | QFile::WriteOwner);
    season.dm.Connect(season.file, LocalAccount());
    // addReport writes the same number 123 as the reporting club.
    season.dm.VereinNr = 123;
    season.dm.VereinKurzname = QStringLiteral("SV Beispiel");
}

int ClubSeason::addReport(const ReportInput& input) {
    Tdm1& dm = season.dm;
    const int id = nextHeaderId_++;
    // The fixture and its report share the key and the match.
    const QVariantMap match{
        {QStringLiteral("ID"), id},         {QStringLiteral("DG"), input.round},
        {QStringLiteral("TAG"), input.day}, {QStringLiteral("HM"), input.heim},
        {QStringLiteral("GM"), input.gast}, {QStringLiteral("WID"), input.wettkampfId}};
    // Two maps, since each statement gets just the values it names placeholders for.
    QVariantMap fixture = match;
    fixture.insert(
        {{QStringLiteral("MINST"), input.minst}, {QStringLiteral("MAXST"), input.maxst}});
    QVariantMap header = match;
    header.insert({{QStringLiteral("BEM"), input.bemerkung},
                   {QStringLiteral("UNT"), input.unterzeichnet},
                   {QStringLiteral("CHECK"), input.checkBemerkung}});
    dm.Execute(QStringLiteral("INSERT INTO WETTKAEMPFE (WETTKAEMPFEID, DURCHGANGNR, WETTKAMPFTAG, "
                              "HEIM_MANNSCHAFT, GAST_MANNSCHAFT, HEIM_VEREINSNR, GAST_VEREINSNR, "
                              "WETTKAMPF_ID, MINST, MAXST) VALUES (:ID, :DG, :TAG, :HM, :GM, 123, "
                              "456, :WID, :MINST, :MAXST)"),
               fixture);
    // The ring totals are stored as 0 whatever rows follow, and GESENDET is left out, so sentCount
    // does not count the new report.
    dm.Execute(
        QStringLiteral("INSERT INTO ERGEBNISMELDUNGHEADER (ERGEBNISHEADERID, WETTKAEMPFEID, "
                       "VEREINSNR, DURCHGANGNR, WETTKAMPFTAG, HEIM_VEREINSNR, GAST_VEREINSNR, "
                       "HEIM_MANNSCHAFT, GAST_MANNSCHAFT, WETTKAMPF_ID, HEIM_RINGE, GAST_RINGE, "
                       "HEIM_NICHTANGETRETTEN, GAST_NICHTANGETRETTEN, BEMERKUNG, UNTERZEICHNET, "
                       "CHECKBEMERKUNG) VALUES (:ID, :ID, 123, :DG, :TAG, 123, 456, :HM, :GM, "
                       ":WID, 0, 0, 'N', 'N', :BEM, :UNT, :CHECK)"),
        header);
    // Row ids run on across reports: two reports of two rows get 1, 2 and then 3, 4.
    for (const ShooterRow& row : input.rows)
        dm.Execute(QStringLiteral("INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, "
                                  "ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE, AK, ST, MW, SE, "
                                  "SCHEIBENNR) VALUES (:ID, :HID, :TYP, :PASSNR, :RINGE, :AK, :ST, "
                                  ":MW, :SE, :SCHEIBE)"),
                   {{QStringLiteral("ID"), nextRowId_++},
                    {QStringLiteral("HID"), id},
                    {QStringLiteral("TYP"), row.typ},
                    {QStringLiteral("PASSNR"), row.passNr},
                    {QStringLiteral("RINGE"), row.ringe},
                    {QStringLiteral("AK"), row.ak},
                    {QStringLiteral("ST"), row.st},
                    {QStringLiteral("MW"), row.mw},
                    {QStringLiteral("SE"), row.se},
                    {QStringLiteral("SCHEIBE"), row.scheibenNr}});
    return id;
}

void ClubSeason::setNextSendNumber(qint64 next) {
    // DDL takes no parameters; the value is a number the test chose.
    season.dm.Execute(QStringLiteral("ALTER SEQUENCE SENDE_ID RESTART WITH %1").arg(next - 1));
}

TransferContext ClubSeason::context() {
    TransferContext context = TransferContextOf(season.dm);
    context.programVersion = QStringLiteral("4.14.0.0");
    // Fixes the number format regardless of the machine's locale: 365.5 is written 365,5.
    context.numberLocale = QLocale(QLocale::German, QLocale::Germany);
    context.folder = folder.path();
    return context;
}

QStringList ClubSeason::folderEntries() const {
    return QDir(folder.path()).entryList(QDir::Files, QDir::Name);
}

int ClubSeason::sentCount() {
    return season
        .value(
            QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE GESENDET IS NOT NULL"))
        .toInt();
}

}  // namespace ovilar::test
