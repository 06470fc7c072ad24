/*
 * Builds season databases filled with invented clubs, shooters, fixtures and results, at a chosen
 * schema version. CreateSeason creates the base file at version 0, lets SeasonBuilder plan the
 * league in memory and insert the rows the base schema can hold, then runs the upgrade steps and
 * has the builder fill the columns those steps added. Clubs, teams and groups refer to each other
 * by list index, and the database ids are computed from these indexes, so the inserting methods
 * agree on them without reading anything back. The order of the lists therefore must not change
 * between planning and filling.
 */
#include "season_generator.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include "common/utils.h"
#include "db/records.h"
#include "season_file.h"

namespace ovilar {

// The order matters: buildLeague assigns teams by position in this list. The numbers run without a
// gap from 1201, and the large season continues them, so its first additional club, at index 9,
// gets 1210.
QList<DemoClub> DemoClubs() {
    return {
        {1201, QStringLiteral("SV Altdorf"), QStringLiteral("Altdorf1201")},
        {1202, QStringLiteral("SG Birkenau"), QStringLiteral("Birkenau1202")},
        {1203, QStringLiteral("SSV Dornbach"), QStringLiteral("Dornbach1203")},
        {1204, QStringLiteral("KKS Eichenried"), QStringLiteral("Eichenried1204")},
        {1205, QStringLiteral("SV Falkenstein"), QStringLiteral("Falkenstein1205")},
        {1206, QStringLiteral("SG Grünwald"), QStringLiteral("Gruenwald1206")},
        {1207, QStringLiteral("SV Höhenrain"), QStringLiteral("Hoehenrain1207")},
        {1208, QStringLiteral("SSG Immenstadt"), QStringLiteral("Immenstadt1208")},
        {1209, QStringLiteral("SV Kirchberg"), QStringLiteral("Kirchberg1209")},
    };
}

namespace {

constexpr int kGauNr = 12;
constexpr int kDaysBetweenRounds = 14;
// CreateSeason refuses a non-zero evaluation type below this version, and fillUpgradedColumns
// writes the type only from here on.
constexpr int kFirstVersionWithEvaluationType = 7;

// A prepared statement executed many times inside the generator's transaction.
class Statement {
public:
    // The SQL is prepared once here, so a mistake in it throws before the first row is bound;
    // later rows only bind and execute.
    Statement(QSqlDatabase& db, const QString& sql) : query_(db) {
        if (!query_.prepare(sql))
            throw DatabaseError::fromSqlError(query_.lastError());
    }
    // `name` comes without the colon, which is added here. Returning the statement lets a row be
    // bound and executed in one chain.
    Statement& bind(const char* name, const QVariant& value) {
        query_.bindValue(QLatin1Char(':') + QLatin1String(name), value);
        return *this;
    }
    void exec() {
        if (!query_.exec())
            throw DatabaseError::fromSqlError(query_.lastError());
    }

private:
    QSqlQuery query_;
};

// `teamNr` counts within the club and also decides which passes the team's shooters come from.
// `mannschaftId` is 8001 plus the index in the team list.
struct Team {
    int club;  // index into the club list
    int teamNr;
    int mannschaftId;
};

// `minst` is how many of a team's shooters count in a report; insertReports marks the others with
// MW = 'N'. It is stored with the fixtures only from schema version 2, but the reports follow it
// at every version.
struct Group {
    QString name;
    int ligaGruppeId;
    QList<int> teams;  // indexes into the team list
    bool tenths;       // results in tenths of a ring (from schema version 10)
    int minst;
};

// `id` becomes WETTKAEMPFEID, and 70000 + `id` becomes WETTKAMPF_ID in both the fixture and its
// report. `group` is an index into the group list, not the LIGAGRUPPE_ID.
struct Fixture {
    int id;
    int round;
    QDate day;
    int home;  // team indexes
    int guest;
    int group;
};

const QStringList kFirstNames = {
    QStringLiteral("Anna"),   QStringLiteral("Bernd"),   QStringLiteral("Christine"),
    QStringLiteral("Dieter"), QStringLiteral("Elke"),    QStringLiteral("Franz"),
    QStringLiteral("Gabi"),   QStringLiteral("Hans"),    QStringLiteral("Ingrid"),
    QStringLiteral("Jürgen"), QStringLiteral("Karin"),   QStringLiteral("Lukas"),
    QStringLiteral("Monika"), QStringLiteral("Norbert"), QStringLiteral("Olga"),
    QStringLiteral("Peter"),  QStringLiteral("Renate"),  QStringLiteral("Stefan"),
    QStringLiteral("Tanja"),  QStringLiteral("Uwe"),     QStringLiteral("Vera"),
    QStringLiteral("Walter"), QStringLiteral("Yvonne"),  QStringLiteral("Zoë"),
};
const QStringList kLastNames = {
    QStringLiteral("Bauer"),     QStringLiteral("Becker"),     QStringLiteral("Fischer"),
    QStringLiteral("Gruber"),    QStringLiteral("Hofmann"),    QStringLiteral("Huber"),
    QStringLiteral("Jäger"),     QStringLiteral("Koch"),       QStringLiteral("Maier"),
    QStringLiteral("Müller"),    QStringLiteral("Neumann"),    QStringLiteral("Öttl"),
    QStringLiteral("Richter"),   QStringLiteral("Schäfer"),    QStringLiteral("Schmid"),
    QStringLiteral("Schneider"), QStringLiteral("Wagner"),     QStringLiteral("Weber"),
    QStringLiteral("Wolf"),      QStringLiteral("Zimmermann"),
};

// Shots per shooter and round: two stages of 30 (precision and duel) or one of 40.
int ShotsPerShooter(int auswertTyp) {
    // Every type other than 2 has a single stage, including 0, which stands for "not set".
    return auswertTyp == 2 ? 60 : 40;
}

// The evaluation type with its shots per stage (the columns of schema version 7).
void StoreEvaluationType(Tdm1& dm, int auswertTyp) {
    // Type 2 stores 30 and 30 shots, any other type 40 and 0. The UPDATE has no WHERE because
    // EINSTELLUNGEN holds just the one row that CreateBaseSeason inserted.
    const bool twoStages = auswertTyp == 2;
    dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET AUSWERTTYP = :TYP, GROSSTERRING = 10, "
                              "SCHUSSZAHLDURCHGANG1 = :S1, SCHUSSZAHLDURCHGANG2 = :S2"),
               {{QStringLiteral("TYP"), auswertTyp},
                {QStringLiteral("S1"), twoStages ? 30 : ShotsPerShooter(auswertTyp)},
                {QStringLiteral("S2"), twoStages ? 30 : 0}});
}

// Holds the planned league and writes it in two phases. The constructor only computes;
// insertMasterData must run on the version 0 schema, and fillUpgradedColumns after the upgrade
// steps, because it updates rows of the first phase in columns that did not exist then.
class SeasonBuilder {
public:
    SeasonBuilder(Tdm1& dm, const SeasonOptions& options) : dm_(dm), options_(options) {
        const bool large = options.content == SeasonContent::Large;
        clubs_ = DemoClubs();
        const int clubCount = large ? 500 : clubs_.size();
        // The large season keeps the nine demo clubs and adds 491 more, numbered 1210 to 1700. Its
        // 120 teams belong to the first 120 clubs; the others have only an access and passes.
        for (int i = clubs_.size(); i < clubCount; ++i) {
            const int nr = 1201 + i;
            clubs_.append(
                {nr, QStringLiteral("SV Verein %1").arg(nr), QStringLiteral("Verein%1").arg(nr)});
        }
        // Must stay at 24 or more while a club can have two teams: insertReports takes passes 0 to
        // 11 for the first team and 12 to 23 for the second. It also sets the distance between the
        // pass numbers of two clubs.
        passesPerClub_ = large ? 100 : 35;
        buildLeague(large);
    }

    int shotsPerShooter() const { return ShotsPerShooter(options_.auswertTyp); }

    // One transaction covers all the rows, so they become visible together at the commit. The
    // sequence is changed only afterwards, when the number of reports is known and committed.
    void insertMasterData() {
        QSqlDatabase& db = dm_.connection();
        if (!db.transaction())
            throw DatabaseError::fromSqlError(db.lastError());
        insertSeasonAndAccess(db);
        insertPasses(db);
        insertFixtures(db);
        // Passes and result rows draw their ids from generators inside their INSERT. Only the
        // report headers are numbered in the program, which is why their sequence has to be set
        // below.
        const int reports = insertReports(db);
        if (!db.commit())
            throw DatabaseError::fromSqlError(db.lastError());
        // The reports were numbered here; the program draws the next number from the generator.
        dm_.Execute(QStringLiteral("ALTER SEQUENCE GEN_ERGEBNISMELDUNGHEADER_ID RESTART WITH %1")
                        .arg(reports));
    }

    // Fills the columns that upgrade steps up to `version` added, as a league office would.
    void fillUpgradedColumns(int version) {
        // Each block below is guarded by the version that provides its columns, so a file stopped
        // at an earlier version is never asked for a column it lacks. At versions 0 and 1 nothing
        // is filled.
        auto exec = [this](const QString& sql, const QVariantMap& params = {}) {
            dm_.Execute(sql, params);
        };
        if (version >= 2)
            for (const Group& group : groups_)
                exec(QStringLiteral(
                         "UPDATE WETTKAEMPFE SET MINST = :MINST WHERE LIGAGRUPPE_ID = :ID"),
                     {{column::MINST, group.minst}, {QStringLiteral("ID"), group.ligaGruppeId}});
        if (version >= 3)
            exec(QStringLiteral("UPDATE EINSTELLUNGEN SET DATENVERSION = 0"));
        if (version >= 6)  // a few extra shooters' results were discarded
            exec(
                QStringLiteral("UPDATE ERGEBNISMELDUNG SET SE = 'J' WHERE MW = 'N' AND "
                               "MOD(ERGEBNISMELDUNGID, 3) = 0"));
        if (version >= kFirstVersionWithEvaluationType) {
            StoreEvaluationType(dm_, options_.auswertTyp);
            fillSecondClubs();
        }
        if (version >= 8) {
            // A series has ten shots, so 40 shots give SERIEN = 4 and 60 shots give 6.
            exec(QStringLiteral("UPDATE WETTKAEMPFE SET SCHEIBENTYP = :TYP, SERIEN = :SERIEN, "
                                "SCHUSSPROSERIE = 10"),
                 {{QStringLiteral("TYP"), options_.auswertTyp == 2 ? 2 : 1},
                  {column::SERIEN, shotsPerShooter() / 10}});
            if (options_.auswertTyp == 2)  // whole rings in both stages
                exec(QStringLiteral(
                    "UPDATE ERGEBNISMELDUNG SET PRAEZISSION = FLOOR(RINGE / 2) + 8, DUELL = "
                    "RINGE - (FLOOR(RINGE / 2) + 8)"));
        }
        // The order of the last two steps matters. For two-stage results fillTenths changes only
        // the stages, so RINGE would keep its old whole number if totalStages ran first.
        if (version >= 10)
            fillTenths();
        if (version >= 8 && options_.auswertTyp == 2)
            totalStages();
    }

private:
    void buildLeague(bool large) {
        // Demo: two groups of six teams, three clubs with a second team. Large: twelve groups
        // of ten teams.
        const int groupCount = large ? 12 : 2;
        const int teamsPerGroup = large ? 10 : 6;
        if (large) {
            for (int g = 0; g < groupCount; ++g)
                for (int t = 0; t < teamsPerGroup; ++t)
                    teams_.append({g * teamsPerGroup + t, 1, 8001 + int(teams_.size())});
        } else {
            // Pairs of club index and team number; the first six form Gruppe Nord, the last six
            // Gruppe Süd. The second teams of clubs 0, 1 and 2 play in the other group than their
            // first teams, so no club meets itself.
            const int layout[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1},
                                     {0, 2}, {6, 1}, {7, 1}, {8, 1}, {1, 2}, {2, 2}};
            for (const auto& entry : layout)
                teams_.append({entry[0], entry[1], 8001 + int(teams_.size())});
        }
        for (int g = 0; g < groupCount; ++g) {
            Group group;
            group.name =
                large ? QStringLiteral("Gruppe %1").arg(g + 1)
                      : (g == 0 ? QStringLiteral("Gruppe Nord") : QStringLiteral("Gruppe Süd"));
            group.ligaGruppeId = 301 + g;
            // Relies on `teams_` having been filled group by group: with six teams per group, the
            // second group owns the indexes 6 to 11.
            for (int t = 0; t < teamsPerGroup; ++t)
                group.teams.append(g * teamsPerGroup + t);
            // Every second group, starting with the second, is scored in tenths and counts three
            // shooters instead of four, so both variants occur in the demo as well.
            group.tenths = g % 2 == 1;
            group.minst = g % 2 == 1 ? 3 : 4;
            groups_.append(group);
        }
        scheduleRounds(teamsPerGroup);
    }

    // Double round robin by the circle method; the second half repeats the first with home and
    // guest swapped. Match days lie two weeks apart, today half way through the season.
    void scheduleRounds(int n) {
        // `n` must be even: one team stays fixed, the other n - 1 rotate, and each round has n / 2
        // fixtures. Six teams give five rounds per half.
        const int roundsPerHalf = n - 1;
        QDate first = options_.today.addDays(-kDaysBetweenRounds * roundsPerHalf + 3);
        // Moves the date back to the nearest Friday, by 0 to 6 days: a Friday stays, a Saturday
        // goes back one day, a Monday three. With six teams the first round then lies 67 to 73
        // days before today, and round 6, the first of the second half, within three days of
        // today.
        first = first.addDays(
            -((first.dayOfWeek() - Qt::Friday + 7) % 7));  // league evenings are Fridays
        int nextId = 1;
        for (int g = 0; g < groups_.size(); ++g) {
            const QList<int>& t = groups_[g].teams;
            for (int half = 0; half < 2; ++half) {
                for (int r = 0; r < roundsPerHalf; ++r) {
                    const int round = half * roundsPerHalf + r + 1;
                    const QDate day = first.addDays(qint64(kDaysBetweenRounds) * (round - 1));
                    for (int i = 0; i < n / 2; ++i) {
                        // The last team stays fixed and meets t[r]; the others pair up at equal
                        // distance on both sides of r. For six teams the first round pairs 5-0,
                        // 1-4 and 2-3. Adding roundsPerHalf before subtracting `i` keeps the index
                        // from going negative.
                        int a = i == 0 ? t[n - 1] : t[(r + i) % roundsPerHalf];
                        int b = t[(r + roundsPerHalf - i) % roundsPerHalf];
                        // Spreads home and away: the fixed team changes sides every round, and the
                        // pairs with odd `i` are turned around. Without it the fixed team would be
                        // at home throughout the first half.
                        if ((i == 0 && r % 2 == 1) || (i > 0 && i % 2 == 1))
                            std::swap(a, b);
                        if (half == 1)
                            std::swap(a, b);
                        // The ids run on across the groups: in the demo the first group has 1 to
                        // 30 and the second 31 to 60. insertReports depends on this order when it
                        // stops after a number of fixtures.
                        fixtures_.append({nextId++, round, day, a, b, g});
                    }
                }
            }
        }
    }

    QString teamName(int team) const {
        return clubs_[teams_[team].club].kurzname + QLatin1Char(' ') +
               QString::number(teams_[team].teamNr);
    }
    // Unique as long as `index` stays below passesPerClub_. In the demo the first pass of the
    // second club (club 1, index 0) is 1200000 + 35 + 0 + 1 = 1200036. fillSecondClubs finds its
    // rows again through the same formula.
    int passNr(int club, int index) const {
        return kGauNr * 100000 + club * passesPerClub_ + index + 1;
    }
    // The internal club id, counted from 501, which is separate from the club number counted from
    // 1201. Tables that name a club carry both, so they must be derived from the same index.
    int vereinId(int club) const { return 501 + club; }

    void insertSeasonAndAccess(QSqlDatabase& db) {
        // The sport year changes on 1 July and is named after the year it ends in: September 2026
        // belongs to 2027 and is labelled 2026/2027, June 2026 still belongs to 2026.
        const int sportjahr =
            options_.today.month() >= 7 ? options_.today.year() + 1 : options_.today.year();
        Statement(db,
                  QStringLiteral(
                      "INSERT INTO SAISON (SAISONID, BEZEICHNUNG, SPORTJAHR, GAUNR, WETTKAMPFNR, "
                      "MANNSCHAFTSSTAERKE) VALUES (1, :B, :J, :G, 4711, 4)"))
            .bind("B", QStringLiteral("Rundenwettkampf Luftgewehr %1/%2")
                           .arg(sportjahr - 1)
                           .arg(sportjahr))
            .bind("J", sportjahr)
            .bind("G", kGauNr)
            .exec();
        Statement access(
            db, QStringLiteral(
                    "INSERT INTO ZUGANG (ZUGANGID, VEREINSNR, PASSWORT) VALUES (:ID, :NR, :PW)"));
        for (int c = 0; c < clubs_.size(); ++c)
            access.bind("ID", c + 1)
                .bind("NR", clubs_[c].vereinsNr)
                .bind("PW", clubs_[c].passwort)
                .exec();
    }

    void insertPasses(QSqlDatabase& db) {
        Statement pass(
            db, QStringLiteral(
                    "INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREIN_ID, VEREINSNR, KURZNAME) "
                    "VALUES (GEN_ID(GEN_PAESSE_ID, 1), :NR, :NAME, :VID, :VNR, :KURZ)"));
        for (int c = 0; c < clubs_.size(); ++c) {
            for (int i = 0; i < passesPerClub_; ++i) {
                // `k` numbers the passes across all clubs. The multipliers scatter the names while
                // giving the same ones on every run. Names do repeat, even within a club: index 20
                // of the first club gets the name of index 0 again. Only the pass number tells
                // such shooters apart.
                const int k = c * passesPerClub_ + i;
                const QString name = kLastNames[(k * 7 + c) % kLastNames.size()] +
                                     QStringLiteral(", ") +
                                     kFirstNames[(k * 5 + i) % kFirstNames.size()];
                pass.bind("NR", passNr(c, i))
                    .bind("NAME", name)
                    .bind("VID", vereinId(c))
                    .bind("VNR", clubs_[c].vereinsNr)
                    .bind("KURZ", clubs_[c].kurzname)
                    .exec();
            }
        }
    }

    void insertFixtures(QSqlDatabase& db) {
        Statement fixture(
            db, QStringLiteral(
                    "INSERT INTO WETTKAEMPFE (WETTKAEMPFEID, DURCHGANGNR, WETTKAMPFTAG, "
                    "HEIM_MANNSCHAFT, GAST_MANNSCHAFT, "
                    "HEIM_VEREINSNR, GAST_VEREINSNR, HEIM_VEREIN_ID, GAST_VEREIN_ID, "
                    "HEIM_MANNSCHAFT_ID, GAST_MANNSCHAFT_ID, "
                    "WETTKAMPF_ID, LIGA, GRUPPE, LIGAGRUPPE_ID, MAXRINGE, MAXST) VALUES (:ID, :DG, "
                    ":TAG, :HM, :GM, :HV, :GV, "
                    ":HVID, :GVID, :HMID, :GMID, :WID, :LIGA, :GRUPPE, :LGID, :MAXRINGE, 6)"));
        // Each row repeats names, numbers and ids of both teams, all derived from the team
        // indexes. MAXRINGE is written for whole rings, 400 or 600; fillTenths raises it later for
        // the groups scored in tenths.
        for (const Fixture& f : fixtures_) {
            const Team& home = teams_[f.home];
            const Team& guest = teams_[f.guest];
            fixture.bind("ID", f.id)
                .bind("DG", f.round)
                .bind("TAG", f.day)
                .bind("HM", teamName(f.home))
                .bind("GM", teamName(f.guest))
                .bind("HV", clubs_[home.club].vereinsNr)
                .bind("GV", clubs_[guest.club].vereinsNr)
                .bind("HVID", vereinId(home.club))
                .bind("GVID", vereinId(guest.club))
                .bind("HMID", home.mannschaftId)
                .bind("GMID", guest.mannschaftId)
                .bind("WID", 70000 + f.id)
                .bind("LIGA", QStringLiteral("Kreisliga Luftgewehr"))
                .bind("GRUPPE", groups_[f.group].name)
                .bind("LGID", groups_[f.group].ligaGruppeId)
                .bind("MAXRINGE", shotsPerShooter() * 10)
                .exec();
        }
    }

    // Reports of the home clubs: in the demo for the rounds already shot except the latest one
    // (left for the user), in the large season for the first 1,000 fixtures.
    int insertReports(QSqlDatabase& db) {
        const bool large = options_.content == SeasonContent::Large;
        // Stays 0 when no round lies in the past, and then the demo gets no reports. A round shot
        // today does not count as past. With the demo's schedule the result is 5 or 6, which
        // leaves 24 or 30 reports.
        int lastPastRound = 0;
        for (const Fixture& f : fixtures_)
            if (f.day < options_.today)
                lastPastRound = std::max(lastPastRound, f.round);

        Statement header(
            db, QStringLiteral("INSERT INTO ERGEBNISMELDUNGHEADER (ERGEBNISHEADERID, "
                               "WETTKAEMPFEID, VEREINSNR, DURCHGANGNR, WETTKAMPFTAG, "
                               "HEIM_VEREINSNR, GAST_VEREINSNR, HEIM_MANNSCHAFT, GAST_MANNSCHAFT, "
                               "HEIM_MANNSCHAFT_ID, GAST_MANNSCHAFT_ID, "
                               "WETTKAMPF_ID, HEIM_RINGE, GAST_RINGE, HEIM_NICHTANGETRETTEN, "
                               "GAST_NICHTANGETRETTEN, GESENDET, BEMERKUNG, "
                               "UNTERZEICHNET) VALUES (:ID, :WKID, :VNR, :DG, :TAG, :HV, :GV, :HM, "
                               ":GM, :HMID, :GMID, :WID, 0, 0, 'N', 'N', "
                               ":GESENDET, :BEMERKUNG, :UNTERZEICHNET)"));
        Statement row(db,
                      QStringLiteral("INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, "
                                     "ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE, AK, ST, MW) "
                                     "VALUES (GEN_ID(GEN_ERGEBNISMELDUNG_ID, 1), :HID, :TYP, "
                                     ":PASSNR, :RINGE, 'N', :ST, :MW)"));

        // The fixed seed makes the sequence of results repeatable. Each result takes one draw, so
        // changing the order of fixtures or the number of shooters changes all the results after
        // that point.
        QRandomGenerator rng(20270101);
        int reports = 0;
        for (const Fixture& f : fixtures_) {
            if (large ? reports >= 1000 : f.round >= lastPastRound)
                continue;
            const int id = ++reports;
            const Team& home = teams_[f.home];
            // In the demo only the newest reported round can have unsent reports, those whose
            // fixture id is divisible by 5. With round 6 as the latest past one, these are
            // fixtures 15 and 45 of round 5, one per group. Their GESENDET is a null value; sent
            // reports carry 20:15 on the day after the match.
            const bool sent = large || f.round < lastPastRound - 1 || f.id % 5 != 0;
            header.bind("ID", id)
                .bind("WKID", f.id)
                .bind("VNR", clubs_[home.club].vereinsNr)
                .bind("DG", f.round)
                .bind("TAG", f.day)
                .bind("HV", clubs_[home.club].vereinsNr)
                .bind("GV", clubs_[teams_[f.guest].club].vereinsNr)
                .bind("HM", teamName(f.home))
                .bind("GM", teamName(f.guest))
                .bind("HMID", home.mannschaftId)
                .bind("GMID", teams_[f.guest].mannschaftId)
                .bind("WID", 70000 + f.id)
                .bind("GESENDET", sent ? QVariant(QDateTime(f.day.addDays(1), QTime(20, 15)))
                                       : QVariant(QMetaType::fromType<QDateTime>()))
                .bind("BEMERKUNG",
                      f.id % 7 == 0 ? QVariant(QStringLiteral("Stand 3 wegen Defekt gewechselt."))
                                    : QVariant())
                .bind("UNTERZEICHNET", kFirstNames[f.id % kFirstNames.size()] + QLatin1Char(' ') +
                                           kLastNames[f.id % kLastNames.size()])
                .exec();
            // Four shooters, or five when the fixture id is divisible by 3. In a group counting
            // four, only the fifth is an extra; in a group counting three there are one or two
            // extras, which the later SE update can pick from.
            const int shooters = large ? 5 : 4 + (f.id % 3 == 0 ? 1 : 0);
            for (const auto& [team, side] : {std::pair{f.home, "H"}, std::pair{f.guest, "G"}}) {
                const int club = teams_[team].club;
                // Gives each team of a club its own block of twelve passes, so no shooter appears
                // for both. The round number shifts the start within the block: the second team's
                // first shooter in round 3 has index 12 + 3 = 15. With at most five shooters,
                // nobody occurs twice in a report.
                const int first = (teams_[team].teamNr - 1) * 12;
                for (int s = 0; s < shooters; ++s) {
                    const bool counts = s < groups_[f.group].minst;
                    // An average of nine rings per shot plus a random part: 360 to 392 for 40
                    // shots, 540 to 588 for 60. The values are whole here; tenths are added only
                    // after the upgrade.
                    const int ringe =
                        shotsPerShooter() * 9 + int(rng.bounded(shotsPerShooter() * 8 / 10 + 1));
                    row.bind("HID", id)
                        .bind("TYP", QString::fromLatin1(side))
                        .bind("PASSNR", passNr(club, first + (s + f.round) % 12))
                        .bind("RINGE", ringe)
                        .bind("ST",
                              f.round == 1 && counts ? QStringLiteral("J") : QStringLiteral("N"))
                        .bind("MW", counts ? QStringLiteral("J") : QStringLiteral("N"))
                        .exec();
                }
            }
        }
        // The headers are numbered from 1 without gaps, so the count is also the highest id in
        // use.
        return reports;
    }

    // Every fifteenth shooter also shoots for a second club.
    void fillSecondClubs() {
        for (int c = 0; c < clubs_.size(); ++c) {
            // The next club in the list, with the last one wrapping around to the first, so nobody
            // gets their own club as the second. In the demo the indexes 14 and 29 are chosen, two
            // shooters per club.
            const int second = (c + 1) % clubs_.size();
            for (int i = 14; i < passesPerClub_; i += 15)
                dm_.Execute(
                    QStringLiteral("UPDATE PAESSE SET ZWEITVEREIN_ID = :ID, ZWEITVEREINSNR = :NR, "
                                   "ZWEITKURZNAME = :KURZ WHERE PASSNR = :PASSNR"),
                    {{QStringLiteral("ID"), vereinId(second)},
                     {QStringLiteral("NR"), clubs_[second].vereinsNr},
                     {QStringLiteral("KURZ"), clubs_[second].kurzname},
                     {column::PASSNR, passNr(c, i)}});
        }
    }

    // Groups scored in tenths: fixtures, their reports and their results get tenths.
    void fillTenths() {
        for (const Group& group : groups_) {
            if (!group.tenths)
                continue;
            const QVariantMap id = {{QStringLiteral("ID"), group.ligaGruppeId}};
            // The highest possible shot is 10.9, so the maximum becomes 436 for 40 shots and 654
            // for 60.
            dm_.Execute(
                QStringLiteral("UPDATE WETTKAEMPFE SET ZENTELWERTUNG = 'J', MAXRINGE = :MAXRINGE "
                               "WHERE LIGAGRUPPE_ID = :ID"),
                {{QStringLiteral("ID"), group.ligaGruppeId},
                 {column::MAXRINGE, shotsPerShooter() * 10.9}});
            // The result rows carry no group, so both updates below reach it through the report
            // header and its fixture. The :ID inside the subquery is bound by `id`.
            const QString ofGroup = QStringLiteral(
                "SELECT H.ERGEBNISHEADERID FROM ERGEBNISMELDUNGHEADER H JOIN WETTKAEMPFE W "
                "ON W.WETTKAEMPFEID = H.WETTKAEMPFEID WHERE W.LIGAGRUPPE_ID = :ID");
            dm_.Execute(QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET ZENTELWERTUNG = 'J' WHERE "
                                       "ERGEBNISHEADERID IN (") +
                            ofGroup + QLatin1Char(')'),
                        id);
            // Two-stage results get their tenths in the stages, which make up the rings.
            const QString tenths =
                options_.auswertTyp == 2
                    ? QStringLiteral(
                          "PRAEZISSION = PRAEZISSION + 9 + MOD(ERGEBNISMELDUNGID * 7, 10) / 10.0, "
                          "DUELL = DUELL + 9 + MOD(ERGEBNISMELDUNGID / 3, 10) / 10.0")
                    : QStringLiteral("RINGE = RINGE + 18 + MOD(ERGEBNISMELDUNGID * 7, 10) / 10.0");
            // The tenths are derived from the row id, so they vary between rows yet repeat on
            // every run: in a single-stage result, id 23 gives MOD(161, 10) = 1 and adds 18.1
            // rings. The divisor is written 10.0 because dividing by a whole 10 would drop the
            // tenths.
            dm_.Execute(QStringLiteral("UPDATE ERGEBNISMELDUNG SET ") + tenths +
                            QStringLiteral(" WHERE ERGEBNISHEADERID IN (") + ofGroup +
                            QLatin1Char(')'),
                        id);
        }
    }

    // The rings of two-stage results from their stages, as the program computes them.
    void totalStages() {
        // All rows are read before the first update, so the query is not still walking through the
        // table while its rows change. The sum is made here rather than in SQL so that it comes
        // from the same RingsOfStages function.
        QList<std::pair<QVariant, double>> totals;
        QSqlQuery stages = dm_.Execute(
            QStringLiteral("SELECT ERGEBNISMELDUNGID, PRAEZISSION, DUELL FROM ERGEBNISMELDUNG"));
        while (stages.next())
            totals.append({stages.value(0),
                           RingsOfStages(stages.value(1).toDouble(), stages.value(2).toDouble())});
        QSqlDatabase& db = dm_.connection();
        if (!db.transaction())
            throw DatabaseError::fromSqlError(db.lastError());
        Statement rings(db, QStringLiteral("UPDATE ERGEBNISMELDUNG SET RINGE = :RINGE WHERE "
                                           "ERGEBNISMELDUNGID = :ID"));
        for (const auto& [id, ringe] : totals)
            rings.bind("ID", id).bind("RINGE", ringe).exec();
        if (!db.commit())
            throw DatabaseError::fromSqlError(db.lastError());
    }

    // Borrowed from the caller and must outlive the builder; the options are copied.
    Tdm1& dm_;
    SeasonOptions options_;
    QList<DemoClub> clubs_;
    int passesPerClub_ = 0;
    QList<Team> teams_;
    QList<Group> groups_;
    QList<Fixture> fixtures_;
};

}  // namespace

// Both checks come before CreateBaseSeason, so impossible options throw before a file is created.
// A failure after that leaves the file as far as it got. On success `dm` stays connected to the
// new season.
void CreateSeason(Tdm1& dm, const QString& databaseName, const DatabaseAccount& account,
                  const SeasonOptions& options) {
    if (options.schemaVersion < 0 || options.schemaVersion > Tdm1::ExpectedDBVersion)
        throw DatabaseError(QStringLiteral("Die Strukturversion %1 gibt es nicht (0 bis %2).")
                                .arg(options.schemaVersion)
                                .arg(Tdm1::ExpectedDBVersion));
    if (options.schemaVersion < kFirstVersionWithEvaluationType && options.auswertTyp != 0)
        throw DatabaseError(
            QStringLiteral("Die Auswertungsart wird erst ab Strukturversion %1 gespeichert.")
                .arg(kFirstVersionWithEvaluationType));
    CreateBaseSeason(dm, databaseName, account);
    if (options.content == SeasonContent::Empty) {
        // The steps run one by one in ascending order, each with its own number, and stop at the
        // requested version, so files of every earlier version can be produced. Version 0 runs
        // none.
        for (int step = 1; step <= options.schemaVersion; ++step)
            dm.UpdateDB(Tdm1::UpgradeScript(step), step);
        if (options.auswertTyp != 0)  // else the upgrade's "not set"
            StoreEvaluationType(dm, options.auswertTyp);
        return;
    }
    // The rows go in before the upgrade, so the steps run over a filled database, as they would on
    // a season in use.
    SeasonBuilder builder(dm, options);
    builder.insertMasterData();
    for (int step = 1; step <= options.schemaVersion; ++step)
        dm.UpdateDB(Tdm1::UpgradeScript(step), step);
    // Only now do the added columns exist; at version 0 this call changes nothing.
    builder.fillUpgradedColumns(options.schemaVersion);
}

}  // namespace ovilar
