/*
 * Gives a test a throwaway season: a temporary folder takes over OVILAR_HOME, a season file is
 * created in it through the data module, and destruction puts the variable back. OVILAR_HOME
 * belongs to the whole process, so nested folders must end in reverse order of their creation.
 */
#include "support/temp_season.h"

#include <QDir>

#include "support/test_artifacts.h"

namespace ovilar::test {

TempDataDir::TempDataDir()
    : previousHome_(qgetenv("OVILAR_HOME")), hadHome_(qEnvironmentVariableIsSet("OVILAR_HOME")) {
    QDir(dir_.path()).mkpath(QStringLiteral("Database"));
    qputenv("OVILAR_HOME", dir_.path().toUtf8());
}

TempDataDir::~TempDataDir() {
    // Must run in the destructor's body: dir_ removes the folder when the members are destroyed
    // right after it.
    KeepLogsForAudit(dir_.path());
    if (hadHome_)
        qputenv("OVILAR_HOME", previousHome_);
    else
        qunsetenv("OVILAR_HOME");
}

QString TempDataDir::databaseFile(const QString& fileName) const {
    return dir_.path() + QStringLiteral("/Database/") + fileName;
}

DatabaseAccount LocalAccount() {
    return {QStringLiteral("SYSDBA"), QString()};
}

TempSeason::TempSeason(const SeasonOptions& options, const QString& fileName)
    : file(home.databaseFile(fileName)) {
    CreateSeason(dm, file, LocalAccount(), options);
}

QVariant TempSeason::value(const QString& sql, const QVariantMap& params) {
    QSqlQuery query = dm.Execute(sql, params);
    return query.next() ? query.value(0) : QVariant();
}

SeasonOptions DemoAt(int version) {
    SeasonOptions options;
    options.schemaVersion = version;
    options.content = SeasonContent::Demo;
    options.today = QDate(2026, 12, 16);
    return options;
}

bool TakeTheLastRoom(Tdm1& dm, const QString& insertSelect) {
    int rows = 256;
    for (int attempt = 0; rows > 0 && attempt < 2000; ++attempt) {
        try {
            dm.Execute(insertSelect, {{QStringLiteral("N"), rows}});
        } catch (const DatabaseError&) {
            // A success keeps the size. Nine refusals take 256 through 128, 64 … 1 to 0, which
            // ends the loop.
            rows /= 2;
        }
    }
    return rows == 0;
}

}  // namespace ovilar::test
