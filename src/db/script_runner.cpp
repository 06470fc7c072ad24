/*
 * Turns an isql script into single statements and runs each in a transaction of its own, skipping
 * those whose result is found in the database. skipLiteral is the shared scanner: ParseScript uses
 * it to look for terminators outside comments and literals, and withoutComments uses it to build
 * the normalised text that handleCommand and AlreadyApplied match against. The text sent to the
 * database stays the raw one. RunScript parses the whole script before it changes anything, then
 * asks AlreadyApplied right before each statement, so the answer takes in what the earlier
 * statements did.
 */
#include "script_runner.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace ovilar {

namespace {

// Returns the position after the comment or string literal starting at `i`, or `i` itself
// when none starts there. Terminators inside them do not end a statement.
qsizetype skipLiteral(const QString& s, qsizetype i) {
    // `i` must be a valid index. At the end of the text `next` is a null character, so a final '-'
    // or '/' starts no comment.
    const QChar c = s.at(i);
    const QChar next = i + 1 < s.size() ? s.at(i + 1) : QChar();
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
        // The newline stays outside the comment, so the main loop of ParseScript still counts it.
        return end < 0 ? s.size() : end;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? s.size() : end + 2;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // In 'it''s' the quote at index 3 is followed by another one, so j jumps to 5 and the
        // literal ends behind the quote at index 6.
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
        return s.size();
    }
    return i;
}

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

    // The text arrives without its terminator: "SET TERM ^ ;" is seen here as "SET TERM ^" and
    // makes "^" the new terminator.
    if (const auto m = setTerm.match(text); m.hasMatch()) {
        terminator = m.captured(1);
        return true;
    }
    if (commit.match(text).hasMatch())
        return true;
    const auto m = setting.match(text);
    // Other SET statements, such as SET GENERATOR, match no pattern and go to the database as
    // ordinary SQL.
    if (!m.hasMatch())
        return false;
    const QString name = m.captured(1).simplified().toUpper();
    const QString value = m.captured(2).toUpper();
    const bool supported =
        (name == QLatin1String("SQL DIALECT") && value == QLatin1String("3")) ||
        (name == QLatin1String("NAMES") && value == QLatin1String("ISO8859_1")) ||
        (name == QLatin1String("AUTODDL") && value == QLatin1String("ON"));
    if (!supported)
        throw DatabaseError(QStringLiteral("Skriptbefehl in Zeile %1 wird nicht unterstützt: %2")
                                .arg(line)
                                .arg(text));
    return true;
}

}  // namespace

QList<ScriptStatement> ParseScript(const QString& script) {
    QList<ScriptStatement> statements;
    QString terminator = QStringLiteral(";");
    qsizetype start = 0;
    int line = 1;
    int startLine = 1;
    bool startFound = false;

    // Closes the statement that lies between `start` and `end`. Two terminators in a row, or
    // comments alone, give an empty text and no entry.
    auto finish = [&](qsizetype end) {
        const QString raw = script.mid(start, end - start);
        const QString text = withoutComments(raw);
        if (!text.isEmpty() && !handleCommand(text, startLine, terminator))
            statements.append({raw.trimmed(), startLine});
    };

    for (qsizetype i = 0; i < script.size();) {
        const qsizetype after = skipLiteral(script, i);
        // A literal can be the first significant part of a statement, a comment cannot.
        const bool comment =
            after != i && script.at(i) != QLatin1Char('\'') && script.at(i) != QLatin1Char('"');
        if (!startFound && !script.at(i).isSpace() && !comment) {
            // A statement starts at its first significant character, after leading comments.
            start = i;
            startLine = line;
            startFound = true;
        }
        if (after != i) {
            // A block comment or a literal can span several lines, so the newlines in the skipped
            // part are counted at once to keep `line` right.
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
    // Behind the last terminator only blanks and comments may follow. For anything else startLine
    // is the line of its first significant character.
    if (!withoutComments(script.mid(start)).isEmpty())
        throw DatabaseError(
            QStringLiteral("Die Anweisung ab Zeile %1 ist nicht abgeschlossen.").arg(startLine));
    return statements;
}

namespace {

// Binds the names by position and in upper case, the form in which Firebird stores unquoted names.
// A failed lookup throws instead of counting as "not there", which would run the statement again.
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
    const char* pattern;
    const char* lookup;
};

// The first matching pattern decides, and its group 1 is the name to look up. Optional words are
// therefore in non-capturing groups: CREATE UNIQUE DESC INDEX IX_A yields IX_A. A new entry needs
// the same shape, with one placeholder in its lookup.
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

bool AlreadyApplied(QSqlDatabase& db, const QString& statement) {
    const QString sql = withoutComments(statement);
    const auto match = [&](const char* pattern) {
        return QRegularExpression(QLatin1String(pattern), QRegularExpression::CaseInsensitiveOption)
            .match(sql);
    };
    // This loop must come before the check for added columns, which would read ADD CONSTRAINT PK_X
    // as a column named CONSTRAINT.
    for (const CreatedObject& object : kCreatedObjects)
        if (const QRegularExpressionMatch found = match(object.pattern); found.hasMatch())
            return exists(db, QLatin1String(object.lookup), {found.captured(1)});
    if (const auto added = match("^ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+(\\w+)"); added.hasMatch())
        return columnExists(db, added.captured(1), added.captured(2));
    // Without the lookahead, DROP CONSTRAINT would look like a column named CONSTRAINT that is
    // gone, and the statement would be skipped.
    if (const auto dropped = match("^ALTER\\s+TABLE\\s+(\\w+)\\s+DROP\\s+(?!CONSTRAINT\\b)(\\w+)");
        dropped.hasMatch())
        return !columnExists(db, dropped.captured(1), dropped.captured(2));
    return false;  // changes of data, types and bodies are run again: they give the same result
}

void RunScript(QSqlDatabase& db, const QString& script,
               const std::function<void(const DatabaseError&)>& onError,
               const std::function<void(int)>& beforeStatement) {
    // Parse errors take the same way through onError as execution errors, but arise before the
    // first statement has run.
    try {
        const QList<ScriptStatement> statements = ParseScript(script);
        for (int i = 0; i < statements.size(); ++i) {
            // Also called for statements that are then skipped, so the index is the position in
            // the parsed list.
            if (beforeStatement)
                beforeStatement(i);
            const QString& sql = statements.at(i).sql;
            if (AlreadyApplied(db, sql))
                continue;
            // A statement of its own transaction, committed and checked here: the driver's
            // automatic commit would not tell that a unique index failed on doubled values.
            if (!db.transaction())
                throw DatabaseError::fromSqlError(db.lastError());
            QSqlQuery query(db);
            if (!query.exec(sql)) {
                // The error is copied before the rollback, since that is a database call of its
                // own and may change the stored error.
                const QSqlError error = query.lastError();
                db.rollback();
                throw DatabaseError::fromSqlError(error);
            }
            query.finish();
            if (!db.commit()) {
                const QSqlError error = db.lastError();
                db.rollback();
                throw DatabaseError::fromSqlError(error);
            }
        }
    } catch (const DatabaseError& error) {
        if (onError)
            onError(error);
        throw;
    }
}

}  // namespace ovilar
