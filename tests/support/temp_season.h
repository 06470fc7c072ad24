#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "db/season_generator.h"
#include "db/tdm1.h"
#include "support/qt_printers.h"

namespace ovilar::test {

// A temporary data folder that $OVILAR_HOME points at while it lives, with a "Database" folder.
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    QString path() const { return dir_.path(); }
    QString databaseFile(const QString& fileName) const;

private:
    QTemporaryDir dir_;
    QByteArray previousHome_;
    bool hadHome_;
};

// The account of the embedded engine (no password is checked for local files).
DatabaseAccount LocalAccount();

// A season file in a temporary data folder and a data module connected to it.
class TempSeason {
public:
    explicit TempSeason(const SeasonOptions& options,
                        const QString& fileName = QStringLiteral("SAISON.FDB"));

    TempDataDir home;
    Tdm1 dm;
    QString file;

    // Convenience for tests: the single value of a one-row query.
    QVariant value(const QString& sql, const QVariantMap& params = {});
};

// Options for a demo season at `version`.
SeasonOptions DemoAt(int version);

// Takes the last room of a season file on a full disk, as the evening's earlier entries would:
// rows of `insertSelect` (an INSERT ... SELECT ... ROWS :N) are added, fewer each time they do
// not fit, until not even one fits. False when the file never ran out of room.
bool TakeTheLastRoom(Tdm1& dm, const QString& insertSelect);

}  // namespace ovilar::test
