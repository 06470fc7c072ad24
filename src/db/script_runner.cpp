/*
 * Runs an isql-style SQL script against a Firebird database in a way that lets the same script be
 * run again after it stopped halfway. ParseScript splits the whole text first, so a malformed
 * script fails before any statement has touched the database. RunScript then walks the statements
 * in order, skips those AlreadyApplied finds done in the system tables, and commits the rest in
 * small transactions through runCommitted. Progress is kept in the database alone: in the objects
 * that exist, and in a mark Filled puts on new tables and columns whose data is still to come.
 */
#include "script_runner.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace ovilar {

namespace {

// Returns the position after the comment or string literal starting at `i`, or `i` itself
// when none starts there. Terminators inside them do not end a statement.
qsizetype skipLiteral(const QString& s, qsizetype i) {
    const QChar c = s.at(i);
    const QChar next = i + 1 < s.size() ? s.at(i + 1) : QChar();
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        // The newline itself is not skipped, so ParseScript still meets it and counts the line.
        const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? s.size() : end;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? s.size() : end + 2;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        qsizetype j = i + 1;
        while (j < s.size()) {
            if (s.at(j) == c) {
                if (j + 1 < s.size() && s.at(j + 1) == c) {  // doubled quote inside the literal
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        // An unclosed literal swallows the rest of the script. No terminator is found in it, so
        // ParseScript reports the statement as unfinished.
        return s.size();
    }
    return i;
}

// Gives the form of a statement that the patterns are matched against: they are anchored at the
// first word and would miss it behind a leading comment. Runs of blanks are collapsed inside
// string literals too, so this text serves for recognising a statement, while the raw text is what
// gets executed.
QString withoutComments(const QString& sql) {
    QString out;
    for (qsizetype i = 0; i < sql.size();) {
        const qsizetype after = skipLiteral(sql, i);
        if (after == i) {
            out += sql.at(i++);
            continue;
        }
        const bool comment = sql.at(i) == QLatin1Char('-') || sql.at(i) == QLatin1Char('/');
        out += comment ? QStringLiteral(" ") : sql.mid(i, after - i);
        i = after;
    }
    return out.simplified();
}

// Handles the isql commands; returns true when `text` was one of them.
bool handleCommand(const QString& text, int line, QString& terminator) {
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression setting(
        QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL)\\s+(\\S+)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);

    // The caller's terminator is changed in place and applies from the next statement on. After
    // "SET TERM ^ ;" a procedure body may contain ";" and ends at "^".
    if (const auto m = setTerm.match(text); m.hasMatch()) {
        terminator = m.captured(1);
        return true;
    }
    // COMMIT is accepted and dropped, because RunScript commits each step itself.
    if (commit.match(text).hasMatch())
        return true;
    // Only these three settings are judged here. "SET GENERATOR G TO 5" matches none of the
    // patterns and goes on to the database as an ordinary statement.
    const auto m = setting.match(text);
    if (!m.hasMatch())
        return false;
    const QString name = m.captured(1).simplified().toUpper();
    const QString value = m.captured(2).toUpper();
    const bool supported =
        (name == QLatin1String("SQL DIALECT") && value == QLatin1String("3")) ||
        (name == QLatin1String("NAMES") && value == QLatin1String("ISO8859_1")) ||
        (name == QLatin1String("AUTODDL") && value == QLatin1String("ON"));
    // A setting with another value, such as "SET NAMES UTF8", stops the script instead of being
    // ignored, since the statements after it would be run under an assumption that does not hold.
    if (!supported)
        throw DatabaseError(QStringLiteral("Skriptbefehl in Zeile %1 wird nicht unterstützt: %2")
                                .arg(line)
                                .arg(text));
    return true;
}

}  // namespace

// Scans the script once, character by character, stepping over comments and literals as a whole so
// that a terminator inside them is not seen. The isql commands are carried out during the scan and
// do not appear in the result; each remaining statement keeps its inner comments and the line it
// starts on, for messages.
QList<ScriptStatement> ParseScript(const QString& script) {
    QList<ScriptStatement> statements;
    QString terminator = QStringLiteral(";");
    qsizetype start = 0;
    int line = 1;
    int startLine = 1;
    bool startFound = false;

    // Closes the statement that ends before `end`. Nothing is added when only blanks and comments
    // stand there, as between two terminators in a row.
    auto finish = [&](qsizetype end) {
        const QString raw = script.mid(start, end - start);
        const QString text = withoutComments(raw);
        if (!text.isEmpty() && !handleCommand(text, startLine, terminator))
            statements.append({raw.trimmed(), startLine});
    };

    for (qsizetype i = 0; i < script.size();) {
        const qsizetype after = skipLiteral(script, i);
        const bool comment =
            after != i && script.at(i) != QLatin1Char('\'') && script.at(i) != QLatin1Char('"');
        if (!startFound && !script.at(i).isSpace() && !comment) {
            // A statement starts at its first significant character, after leading comments.
            start = i;
            startLine = line;
            startFound = true;
        }
        if (after != i) {
            // Newlines inside a skipped comment or literal must be counted here, as the count at
            // the end of the loop does not see them.
            line += int(script.mid(i, after - i).count(QLatin1Char('\n')));
            i = after;
            continue;
        }
        if (script.mid(i, terminator.size()).compare(terminator, Qt::CaseInsensitive) == 0) {
            finish(i);
            i += terminator.size();
            start = i;
            startFound = false;
            continue;
        }
        if (script.at(i) == QLatin1Char('\n'))
            ++line;
        ++i;
    }
    // Behind the last terminator only blanks and comments may follow. Even a closing COMMIT needs
    // its terminator.
    if (!withoutComments(script.mid(start)).isEmpty())
        throw DatabaseError(
            QStringLiteral("Die Anweisung ab Zeile %1 ist nicht abgeschlossen.").arg(startLine));
    return statements;
}

namespace {

// True when the query finds at least one row. The names are bound to the "?" marks by position, in
// upper case, because Firebird stores unquoted names that way.
bool exists(QSqlDatabase& db, const QString& sql, const QStringList& names) {
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw DatabaseError::fromSqlError(query.lastError());
    for (int i = 0; i < names.size(); ++i)
        query.bindValue(i, names.at(i).toUpper());
    if (!query.exec())
        throw DatabaseError::fromSqlError(query.lastError());
    return query.next();
}

bool columnExists(QSqlDatabase& db, const QString& table, const QString& column) {
    return exists(db,
                  QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                                 "AND RDB$FIELD_NAME = ?"),
                  {table, column});
}

// Each creating statement with the system table that lists what it creates.
struct CreatedObject {
    // The first capture group must be the object's name; it is bound to the single "?" of
    // `lookup`.
    const char* pattern;
    const char* lookup;
};

// Optional words are in non-capturing groups so that the name stays group 1: "CREATE UNIQUE
// DESCENDING INDEX I1" yields I1.
const CreatedObject kCreatedObjects[] = {
    {"^CREATE\\s+TABLE\\s+(\\w+)", "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"},
    {"^CREATE\\s+DOMAIN\\s+(\\w+)", "SELECT 1 FROM RDB$FIELDS WHERE RDB$FIELD_NAME = ?"},
    {"^CREATE\\s+(?:UNIQUE\\s+)?(?:ASC\\w*\\s+|DESC\\w*\\s+)?INDEX\\s+(\\w+)",
     "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"},
    {"^CREATE\\s+(?:GENERATOR|SEQUENCE)\\s+(\\w+)",
     "SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?"},
    {"^CREATE\\s+PROCEDURE\\s+(\\w+)", "SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ?"},
    {"^CREATE\\s+TRIGGER\\s+(\\w+)", "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"},
    {"^ALTER\\s+TABLE\\s+\\w+\\s+ADD\\s+CONSTRAINT\\s+(\\w+)",
     "SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = ?"},
};

}  // namespace

// Judges by the name of the object alone: a table that exists counts as created whatever its
// columns are.
bool AlreadyApplied(QSqlDatabase& db, const QString& statement) {
    const QString sql = withoutComments(statement);
    const auto match = [&](const char* pattern) {
        return QRegularExpression(QLatin1String(pattern), QRegularExpression::CaseInsensitiveOption)
            .match(sql);
    };
    // The first matching pattern decides, also when its object is absent. This loop has to come
    // before the test for added columns, which would take "ADD CONSTRAINT C1" for a column named
    // CONSTRAINT.
    for (const CreatedObject& object : kCreatedObjects)
        if (const QRegularExpressionMatch found = match(object.pattern); found.hasMatch())
            return exists(db, QLatin1String(object.lookup), {found.captured(1)});
    if (const auto added = match("^ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+(\\w+)"); added.hasMatch())
        return columnExists(db, added.captured(1), added.captured(2));
    // A drop is done when the column is gone. Without the exclusion, "DROP CONSTRAINT C1" would
    // look for a column named CONSTRAINT, not find it, and count as done without having run.
    if (const auto dropped = match("^ALTER\\s+TABLE\\s+(\\w+)\\s+DROP\\s+(?!CONSTRAINT\\b)(\\w+)");
        dropped.hasMatch())
        return !columnExists(db, dropped.captured(1), dropped.captured(2));
    return false;  // changes of data, types and bodies are run again: they give the same result
}

namespace {

// A column or table a statement adds, which the data statements right after it fill. It carries
// a mark, committed with it, until those data statements are committed too.
struct Filled {
    QString table;
    QString column;  // empty for a table

    // Recognises a statement that adds a column or creates a table; nullopt for everything else.
    // RunScript uses it both to group statements and to know what to mark.
    static std::optional<Filled> by(const QString& statement) {
        const QString sql = withoutComments(statement);
        static const QRegularExpression addedColumn(
            QStringLiteral("^ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+(?!CONSTRAINT\\b)(\\w+)"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression createdTable(QStringLiteral("^CREATE\\s+TABLE\\s+(\\w+)"),
                                                     QRegularExpression::CaseInsensitiveOption);
        if (const auto m = addedColumn.match(sql); m.hasMatch())
            return Filled{m.captured(1).toUpper(), m.captured(2).toUpper()};
        if (const auto m = createdTable.match(sql); m.hasMatch())
            return Filled{m.captured(1).toUpper(), QString()};
        return std::nullopt;
    }

    QString mark() const { return comment(QLatin1Char('\'') + kMark + QLatin1Char('\'')); }
    QString unmark() const { return comment(QStringLiteral("NULL")); }

    bool marked(QSqlDatabase& db) const {
        // The description is a text blob, hence the cast before comparing. The mark has 28
        // characters and fits well within the 100.
        const QString isMarked =
            QStringLiteral(" AND CAST(RDB$DESCRIPTION AS VARCHAR(100)) = '%1'").arg(kMark);
        if (column.isEmpty())
            return exists(
                db,
                QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?") +
                    isMarked,
                {table});
        return exists(db,
                      QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                     "? AND RDB$FIELD_NAME = ?") +
                          isMarked,
                      {table, column});
    }

private:
    // Databases left halfway carry this text, so changing it would make their marks unrecognisable
    // and their data statements would be skipped. It is placed between single quotes as it is and
    // must not contain one.
    static constexpr QLatin1String kMark{"Aktualisierung: Daten folgen"};

    QString comment(const QString& text) const {
        const QString object = column.isEmpty() ? QStringLiteral("TABLE ") + table
                                                : QStringLiteral("COLUMN %1.%2").arg(table, column);
        return QStringLiteral("COMMENT ON %1 IS %2").arg(object, text);
    }
};

bool isDataStatement(const QString& statement) {
    static const QRegularExpression data(QStringLiteral("^(UPDATE|INSERT|DELETE|MERGE)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return data.match(withoutComments(statement)).hasMatch();
}

// Runs `statements` in one transaction of their own, committed and checked here: the driver's
// automatic commit would not tell that a unique index failed on doubled values.
void runCommitted(QSqlDatabase& db, const QStringList& statements) {
    if (!db.transaction())
        throw DatabaseError::fromSqlError(db.lastError());
    for (const QString& sql : statements) {
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            // The error is kept before the rollback, so that what is thrown describes the failed
            // statement.
            const QSqlError error = query.lastError();
            db.rollback();
            throw DatabaseError::fromSqlError(error);
        }
        query.finish();
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        db.rollback();
        throw DatabaseError::fromSqlError(error);
    }
}

}  // namespace

// Statements committed before a failure stay in the database; the next run skips or repeats them
// by the rules below. `beforeStatement` gets each index in ascending order, also for statements
// that are then skipped.
void RunScript(QSqlDatabase& db, const QString& script,
               const std::function<void(const DatabaseError&)>& onError,
               const std::function<void(int)>& beforeStatement) {
    try {
        const QList<ScriptStatement> statements = ParseScript(script);
        const auto sqlAt = [&](int i) -> const QString& { return statements.at(i).sql; };
        const auto announce = [&](int i) {
            if (beforeStatement)
                beforeStatement(i);
        };
        for (int i = 0; i < statements.size();) {
            // Looks ahead for a group: a run of adding statements directly followed by a run of
            // data statements. For ADD X, ADD Y, UPDATE, UPDATE, CREATE INDEX with i = 0,
            // dataStart is 2 and dataEnd is 4; the index is then handled alone.
            int dataStart = i;
            while (dataStart < statements.size() && Filled::by(sqlAt(dataStart)))
                ++dataStart;
            int dataEnd = dataStart;
            while (dataEnd < statements.size() && isDataStatement(sqlAt(dataEnd)))
                ++dataEnd;
            // Without both parts there is no group, and only statement i is handled. A data
            // statement that follows no adding statement lands here and is executed on every run.
            if (dataStart == i || dataEnd == dataStart) {
                announce(i);
                if (!AlreadyApplied(db, sqlAt(i)))
                    runCommitted(db, {sqlAt(i)});
                ++i;
                continue;
            }
            // Columns and tables with the data statements that fill them. What was there
            // before the script without a mark is left as it is, data and all: those data
            // statements would overwrite what was entered since.
            QList<Filled> due;
            // Collects what still needs its data: objects created now, and objects an earlier run
            // created and marked without getting as far as their data. Creation and mark share a
            // transaction, so no interruption can leave a new object without its mark.
            for (; i < dataStart; ++i) {
                announce(i);
                const Filled filled = *Filled::by(sqlAt(i));
                if (!AlreadyApplied(db, sqlAt(i)))
                    runCommitted(db, {sqlAt(i), filled.mark()});
                else if (!filled.marked(db))
                    continue;
                due << filled;
            }
            // The data statements are one transaction: rows inserted twice would not be the
            // same result.
            QStringList batch;
            for (; i < dataEnd; ++i) {
                announce(i);
                batch << sqlAt(i);
            }
            // The marks go in the same transaction as the data. If a statement fails, both are
            // rolled back, the marks remain, and the next run tries the data again.
            for (const Filled& filled : due)
                batch << filled.unmark();
            if (!due.isEmpty())
                runCommitted(db, batch);
        }
    } catch (const DatabaseError& error) {
        // Errors from parsing come through here as well. The callback is only told; the exception
        // still reaches the caller.
        if (onError)
            onError(error);
        throw;
    }
}

}  // namespace ovilar
