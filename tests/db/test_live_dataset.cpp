/*
 * Drives two LiveDataset objects, a report header and its home rows, as master and detail on a
 * demo season, and checks the result with SQL of its own against the tables. A dataset goes from
 * Browse to Insert or Edit and returns by post or cancel. A hook or the database can refuse a
 * post, and the row then stays as it was being edited. Moving either dataset posts a pending
 * detail row first, so a refusal also holds the master in place. The fixture opens the header
 * before the rows, whose select depends on the header's current row.
 */
#include <gtest/gtest.h>

#include <functional>

#include "db/live_dataset.h"
#include "support/temp_season.h"

using namespace ovilar;
using State = LiveDataset::State;

namespace {

// A report header with its home rows as the main window uses them, on the demo season.
class Datasets : public ::testing::Test {
protected:
    void SetUp() override {
        // MAXRINGE and LIGA come from the joined table and can only be read. The second argument
        // of setSelect is the key by which the rows come back in ascending order.
        header.setSelect(QStringLiteral("SELECT H.ERGEBNISHEADERID, H.WETTKAEMPFEID, H.VEREINSNR, "
                                        "H.DURCHGANGNR, H.HEIM_RINGE, "
                                        "H.BEMERKUNG, H.CHECKBEMERKUNG, H.GESENDET, W.MAXRINGE, "
                                        "W.LIGA FROM ERGEBNISMELDUNGHEADER H "
                                        "JOIN WETTKAEMPFE W ON W.WETTKAEMPFEID = H.WETTKAEMPFEID "
                                        "WHERE H.VEREINSNR = :VereinNr"),
                         QStringLiteral("H.ERGEBNISHEADERID"));
        // Of the joined tables only this one is written. Its key for a new row comes from the
        // generator, so no test sets one.
        header.setTable(QStringLiteral("ERGEBNISMELDUNGHEADER"), QStringLiteral("ERGEBNISHEADERID"),
                        Generator::ErgebnismeldungHeader);
        header.setFlagColumns({QStringLiteral("CHECKBEMERKUNG")});
        header.setDefaults({{QStringLiteral("HEIM_RINGE"), 0}});
        header.setParam(QStringLiteral("VereinNr"), 1201);

        // The LEFT JOIN keeps a row whose pass is not in PAESSE, with an empty SCHUETZE. The 'H'
        // filter hides the guest rows of the same header, which matters when a header is deleted.
        rows.setSelect(
            QStringLiteral(
                "SELECT E.ERGEBNISMELDUNGID, E.ERGEBNISHEADERID, E.ERGEBNISTYP, E.PASSNR, "
                "P.SCHUETZE, E.RINGE, E.AK, E.MW, E.SE FROM ERGEBNISMELDUNG E LEFT JOIN PAESSE P "
                "ON P.PASSNR = E.PASSNR WHERE E.ERGEBNISTYP = 'H' AND "
                "E.ERGEBNISHEADERID = :ERGEBNISHEADERID"),
            QStringLiteral("E.ERGEBNISMELDUNGID"));
        rows.setTable(QStringLiteral("ERGEBNISMELDUNG"), QStringLiteral("ERGEBNISMELDUNGID"),
                      Generator::Ergebnismeldung);
        // Flag columns hold J or N. One without a default starts as N, as AK does in the insert
        // test, while MW starts as J below.
        rows.setFlagColumns({QStringLiteral("AK"), QStringLiteral("MW"), QStringLiteral("SE")});
        // ERGEBNISTYP must start as 'H', or a new row would not match the select above when it is
        // read again after its post.
        rows.setDefaults({{QStringLiteral("ERGEBNISTYP"), QStringLiteral("H")},
                          {QStringLiteral("RINGE"), 0},
                          {QStringLiteral("MW"), QStringLiteral("J")}});
        // Ties the select's parameter and the link column of new rows to the header's current row.
        rows.setMaster(&header, QStringLiteral("ERGEBNISHEADERID"),
                       QStringLiteral("ERGEBNISHEADERID"), QStringLiteral("ERGEBNISHEADERID"));
        // The header comes first, because the rows need its current key for their parameter.
        header.open();
        rows.open();
    }

    // Asks the database directly, past both datasets, so a value that sits only in an edit buffer
    // does not count.
    int count(const QString& sql, const QVariantMap& params = {}) {
        return season.value(sql, params).toInt();
    }

    // Declared before the datasets, which work on its dm, so that it is destroyed after them.
    test::TempSeason season{test::DemoAt(11)};
    LiveDataset header{season.dm};
    LiveDataset rows{season.dm};
};

TEST_F(Datasets, OpenReadsTheClubsRowsInOrderWithJoinedColumnsReadOnly) {
    // With fewer than two headers the order check below would compare nothing.
    ASSERT_GT(header.rowCount(), 1);
    EXPECT_EQ(
        header.rowCount(),
        count(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE VEREINSNR = 1201")));
    // Strictly ascending keys also show that the join does not return a header twice.
    for (int i = 1; i < header.rowCount(); ++i)
        EXPECT_LT(header.valueAt(i - 1, QStringLiteral("ERGEBNISHEADERID")).toInt(),
                  header.valueAt(i, QStringLiteral("ERGEBNISHEADERID")).toInt());
    EXPECT_TRUE(header.isWritable(QStringLiteral("BEMERKUNG")));
    EXPECT_FALSE(header.isWritable(QStringLiteral("LIGA")));
    EXPECT_FALSE(rows.isWritable(QStringLiteral("SCHUETZE")));
    EXPECT_EQ(header.state(), State::Browse);
    EXPECT_EQ(header.currentIndex(), 0);
}

TEST_F(Datasets, DetailFollowsTheMasterRow) {
    // Only the header is moved; the rows must follow without a call of their own.
    ASSERT_TRUE(header.last());
    const int last = header.value(QStringLiteral("ERGEBNISHEADERID")).toInt();
    EXPECT_EQ(
        rows.rowCount(),
        count(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE ERGEBNISTYP = 'H' AND "
                             "ERGEBNISHEADERID = :ID"),
              {{QStringLiteral("ID"), last}}));
    for (int i = 0; i < rows.rowCount(); ++i) {
        EXPECT_EQ(rows.valueAt(i, QStringLiteral("ERGEBNISHEADERID")).toInt(), last);
        // The name comes from PAESSE, so it shows that the join found the pass.
        EXPECT_FALSE(rows.valueAt(i, QStringLiteral("SCHUETZE")).toString().isEmpty());
    }
}

TEST_F(Datasets, InsertTakesDefaultsKeyAndMasterLinkAndTriggersShowAfterRefresh) {
    const int headerId = header.value(QStringLiteral("ERGEBNISHEADERID")).toInt();
    const double before = header.value(QStringLiteral("HEIM_RINGE")).toDouble();
    const int rowsBefore = rows.rowCount();

    ASSERT_TRUE(rows.insert());
    EXPECT_EQ(rows.state(), State::Insert);
    // The new row goes to the end: with 4 rows before, its index is 4.
    EXPECT_EQ(rows.currentIndex(), rowsBefore);
    EXPECT_EQ(rows.value(QStringLiteral("ERGEBNISHEADERID")).toInt(), headerId);
    EXPECT_EQ(rows.value(QStringLiteral("AK")).toString(), QStringLiteral("N"));
    EXPECT_TRUE(rows.flag(QStringLiteral("MW")));
    // Only the pass number is set. The name stays with the joined table and appears once the post
    // has read the row again.
    rows.setValue(QStringLiteral("PASSNR"), 1200034);
    rows.setValue(QStringLiteral("RINGE"), 97.5);
    ASSERT_TRUE(rows.post());

    EXPECT_EQ(rows.state(), State::Browse);
    EXPECT_GT(rows.value(QStringLiteral("ERGEBNISMELDUNGID")).toInt(), 0);
    EXPECT_FALSE(rows.value(QStringLiteral("SCHUETZE")).toString().isEmpty())
        << "read again after the post";
    // SE was never set by the test, so this shows that the N of a flag column is really stored.
    EXPECT_EQ(
        count(
            QStringLiteral(
                "SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID = :ID AND SE = 'N'"),
            {{QStringLiteral("ID"), rows.value(QStringLiteral("ERGEBNISMELDUNGID"))}}),
        1);
    // HEIM_RINGE is summed up by the database, not by the dataset, so the header shows the added
    // 97.5 only after its row is read again.
    header.refreshCurrent();
    EXPECT_DOUBLE_EQ(header.value(QStringLiteral("HEIM_RINGE")).toDouble(), before + 97.5);
}

TEST_F(Datasets, EditWritesChangesAndCancelRestores) {
    ASSERT_TRUE(header.edit());
    // Setting one column marks that column alone as modified.
    header.setValue(QStringLiteral("BEMERKUNG"), QStringLiteral("Stand 2 defekt – Ersatzstand"));
    EXPECT_TRUE(header.isModified(QStringLiteral("BEMERKUNG")));
    EXPECT_FALSE(header.isModified(QStringLiteral("DURCHGANGNR")));
    header.cancel();
    EXPECT_EQ(header.state(), State::Browse);
    EXPECT_NE(header.value(QStringLiteral("BEMERKUNG")).toString(),
              QStringLiteral("Stand 2 defekt – Ersatzstand"));

    ASSERT_TRUE(header.edit());
    header.setValue(QStringLiteral("BEMERKUNG"), QStringLiteral("Stand 2 defekt"));
    ASSERT_TRUE(header.post());
    // Read from the table, since header.value would show the new text even if it had never been
    // written.
    EXPECT_EQ(
        season
            .value(QStringLiteral(
                       "SELECT BEMERKUNG FROM ERGEBNISMELDUNGHEADER WHERE ERGEBNISHEADERID = :ID"),
                   {{QStringLiteral("ID"), header.value(QStringLiteral("ERGEBNISHEADERID"))}})
            .toString(),
        QStringLiteral("Stand 2 defekt"));

    // Cancelling an insert takes the new row out again, so the count returns to its old value.
    const int rowsBefore = rows.rowCount();
    ASSERT_TRUE(rows.insert());
    rows.cancel();
    EXPECT_EQ(rows.rowCount(), rowsBefore);
    EXPECT_EQ(rows.state(), State::Browse);
}

TEST_F(Datasets, EditStartsFromTheStoredRow) {
    // The change goes past the dataset, whose loaded row is now out of date. edit() has to read
    // the row again, or the user would start from the old text and could overwrite the newer one.
    season.dm.Execute(
        QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET BEMERKUNG = 'von anderswo' WHERE "
                       "ERGEBNISHEADERID = :ID"),
        {{QStringLiteral("ID"), header.value(QStringLiteral("ERGEBNISHEADERID"))}});
    ASSERT_TRUE(header.edit());
    EXPECT_EQ(header.value(QStringLiteral("BEMERKUNG")).toString(), QStringLiteral("von anderswo"));
}

TEST_F(Datasets, RefusingHooksAndDatabaseErrorsKeepTheRowInEdit) {
    int asked = 0;
    // Refuses the first post, as 1 > 1 is false, and lets the later ones through to the database.
    rows.setBeforeHook(LiveDataset::Operation::Post, [&](LiveDataset&) { return ++asked > 1; });
    const int stored = count(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG"));
    ASSERT_TRUE(rows.insert());
    rows.setValue(QStringLiteral("PASSNR"), 1200033);
    EXPECT_FALSE(rows.post());
    EXPECT_EQ(rows.state(), State::Insert);
    EXPECT_EQ(rows.value(QStringLiteral("PASSNR")).toInt(), 1200033);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG")), stored);

    // The engine refuses a row without its header: the error reaches the caller, nothing is lost.
    rows.setValue(QStringLiteral("ERGEBNISHEADERID"), 999999);
    // The second post passes the hook, so this refusal comes from the database itself. The row
    // must survive it just as it survives the hook.
    EXPECT_THROW(rows.post(), DatabaseError);
    EXPECT_EQ(rows.state(), State::Insert);
    EXPECT_EQ(rows.value(QStringLiteral("PASSNR")).toInt(), 1200033);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG")), stored);

    // A joined column cannot be set even while a row is being inserted.
    EXPECT_THROW(rows.setValue(QStringLiteral("SCHUETZE"), QStringLiteral("x")), DatabaseError);
    rows.cancel();

    // Emptying a required column of a stored row is refused, not written as 0.
    ASSERT_TRUE(rows.first());
    // Kept to show that cancel brings back the stored flag after the refused post.
    const QString se = rows.value(QStringLiteral("SE")).toString();
    ASSERT_TRUE(rows.edit());
    rows.setValue(QStringLiteral("SE"), QVariant());
    EXPECT_THROW(rows.post(), DatabaseError);
    EXPECT_EQ(rows.state(), State::Edit);
    rows.cancel();
    EXPECT_EQ(rows.value(QStringLiteral("SE")).toString(), se);
    ASSERT_TRUE(rows.insert());
    rows.cancel();
    // The dataset is back in Browse after the cancel, and a value can be set only in a row being
    // edited or inserted.
    EXPECT_THROW(rows.setValue(QStringLiteral("RINGE"), 1), DatabaseError);
    // The last valid index is rowCount() - 1.
    EXPECT_FALSE(rows.setCurrentIndex(rows.rowCount()));
}

TEST_F(Datasets, MovingPostsTheRowBeingEditedOrStaysOnIt) {
    // A header between others, with two home rows at least.
    for (int i = 1; i + 1 < header.rowCount(); ++i) {
        // The loop leaves out the first and the last header, so that both prior() and next() have
        // somewhere to go. With 5 headers it tries 1, 2 and 3.
        header.setCurrentIndex(i);
        if (rows.rowCount() >= 2)
            break;
    }
    ASSERT_GE(rows.rowCount(), 2);
    const int at = header.currentIndex();
    ASSERT_TRUE(at >= 1 && at + 1 < header.rowCount());
    // Copied now, because storedRinge must still find this row after the dataset has moved to
    // another one.
    const QVariant rowId = rows.value(QStringLiteral("ERGEBNISMELDUNGID"));
    const auto storedRinge = [&] {
        return season
            .value(
                QStringLiteral("SELECT RINGE FROM ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID = :ID"),
                {{QStringLiteral("ID"), rowId}})
            .toDouble();
    };
    // The hook reads this variable by reference, so changing it later allows the post without
    // setting a new hook.
    bool refuse = true;
    rows.setBeforeHook(LiveDataset::Operation::Post, [&](LiveDataset&) { return !refuse; });

    // Each move, of the rows or of their master, refused: nothing moves, nothing is lost.
    const std::function<bool()> moves[] = {
        [&] { return rows.next(); },    [&] { return header.next(); },
        [&] { return header.prior(); }, [&] { return header.refresh(); },
        [&] { return rows.refresh(); }, [&] { return rows.insert(); },
    };
    // From here on count is this number and hides the fixture's function of the same name.
    const int count = rows.rowCount();
    ASSERT_TRUE(rows.edit());
    rows.setValue(QStringLiteral("RINGE"), 377);
    // The edit is begun once and stays pending through all six moves, so each starts from the
    // state the refused one before it left behind.
    for (const auto& move : moves) {
        EXPECT_FALSE(move());
        EXPECT_EQ(header.currentIndex(), at);
        EXPECT_EQ(rows.rowCount(), count);
        EXPECT_EQ(rows.currentIndex(), 0);
        EXPECT_EQ(rows.state(), State::Edit);
        EXPECT_DOUBLE_EQ(rows.value(QStringLiteral("RINGE")).toDouble(), 377);
    }
    // The 377 is in the edit buffer only and has not reached the table.
    EXPECT_NE(storedRinge(), 377);

    // Allowed: a new row posts the row being edited first.
    refuse = false;
    EXPECT_TRUE(rows.insert());
    EXPECT_DOUBLE_EQ(storedRinge(), 377);
    EXPECT_EQ(rows.state(), State::Insert);
    EXPECT_EQ(rows.rowCount(), count + 1);
    // Cancelling returns to the row the insert started from, here row 0.
    rows.cancel();
    EXPECT_EQ(rows.currentIndex(), 0);

    // The master's move posts the detail first, then the detail follows.
    ASSERT_TRUE(rows.edit());
    rows.setValue(QStringLiteral("RINGE"), 376);
    // The rows now belong to another header, so the 376 is looked up in the table by the key kept
    // above.
    EXPECT_TRUE(header.next());
    EXPECT_EQ(header.currentIndex(), at + 1);
    EXPECT_EQ(rows.state(), State::Browse);
    EXPECT_DOUBLE_EQ(storedRinge(), 376);

    // A new row left empty and refused by its own check may be dropped; the move goes on.
    rows.setBeforeHook(LiveDataset::Operation::Post, [](LiveDataset& dataset) {
        // Returning false alone would stop the move, as above. After the cancel no row is pending
        // any more, so first() can go on.
        dataset.cancel();
        return false;
    });
    // Without a stored row, first() would have nowhere to go once the new row is dropped.
    ASSERT_GE(rows.rowCount(), 1);
    ASSERT_TRUE(rows.insert());
    EXPECT_TRUE(rows.first());
    EXPECT_EQ(rows.state(), State::Browse);
    EXPECT_EQ(rows.currentIndex(), 0);
}

TEST_F(Datasets, DeleteRemovesTheRowOrKeepsItWhenTheDatabaseRefuses) {
    const QVariant headerId = header.value(QStringLiteral("ERGEBNISHEADERID"));
    const int headers = header.rowCount();
    // A try block instead of EXPECT_THROW, because the text that reaches the user is checked too.
    try {
        header.remove();
        FAIL() << "a header with rows cannot be deleted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Sie müssen zuerst die Schützenergebnisse löschen!"));
    }
    EXPECT_EQ(header.rowCount(), headers);
    EXPECT_EQ(header.value(QStringLiteral("ERGEBNISHEADERID")), headerId);

    // Each remove leaves the next row to be deleted, and a refused one ends the test instead of
    // looping forever.
    while (!rows.isEmpty())
        ASSERT_TRUE(rows.remove());
    // The rows dataset selects type 'H' only, so the header's other rows are still there after the
    // loop and would block its deletion again.
    season.dm.Execute(QStringLiteral("DELETE FROM ERGEBNISMELDUNG WHERE ERGEBNISHEADERID = :ID"),
                      {{QStringLiteral("ID"), headerId}});  // the guest rows
    ASSERT_TRUE(header.remove());
    EXPECT_EQ(header.rowCount(), headers - 1);
    // The row count above shows only that the dataset dropped the row; this shows that the table
    // did too.
    EXPECT_EQ(count(QStringLiteral(
                        "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE ERGEBNISHEADERID = :ID"),
                    {{QStringLiteral("ID"), headerId}}),
              0);
}

}  // namespace
