/*
 * Carries out the login without a window: finding the season files, choosing one, connecting and
 * checking club and password. The calls build on each other: ReadPrefill loads the remembered
 * index, ListDatabases tests it against the files found, CheckLogin connects through
 * ConnectDatabase, and StoreLogin keeps what was used. They share files_ and selectedIndex_, so
 * without a preceding ListDatabases the connection is refused for want of a file.
 */
#include "login.h"

#include <QDir>

#include <exception>
#include <utility>

#include "common/interaction.h"
#include "common/platform.h"
#include "common/utils.h"
#include "db/database_account.h"

namespace ovilar {

QString DatabaseFolder() {
    return ProgramDir() + QStringLiteral("/Database");
}

QStringList ListDatabaseFiles(const QString& folder) {
    // Name filters of QDir match without regard to case unless told otherwise, as the file
    // list of the Windows build does.
    QDir dir(folder);
    return dir.entryList({QStringLiteral("*.FDB")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

bool ZugangShowsFileList(int fileCount) {
    return fileCount >= 2;
}

// One file gives 195, two or more give 350.
int ZugangHeight(int fileCount) {
    return ZugangShowsFileList(fileCount) ? kZugangHeightMitListe : kZugangHeightOhneListe;
}

// An index is valid from 0 to fileCount - 1: with three files 2 is kept, while 3 becomes -1.
int PreselectedDatabase(int rememberedIndex, int fileCount) {
    return rememberedIndex >= 0 && rememberedIndex < fileCount ? rememberedIndex : -1;
}

TZugang::TZugang(Tdm1& dm, QString databaseServerPath)
    : dm_(dm), databaseServerPath_(std::move(databaseServerPath)) {}

void TZugang::ReadPrefill(const SettingsStore& store) {
    VereinNr = store.read(setting::VereinNr);
    MannschaftNr = store.read(setting::MannschaftNr);
    rememberedIndex_ = store.read(setting::Datenbankauswahl);
}

void TZugang::ListDatabases(const QString& folder) {
    files_ = ListDatabaseFiles(folder);
    selectedIndex_ = PreselectedDatabase(rememberedIndex_, static_cast<int>(files_.size()));
}

void TZugang::setSelectedIndex(int index) {
    selectedIndex_ = index >= 0 && index < files_.size() ? index : -1;
}

QString TZugang::chosenFile() const {
    if (files_.isEmpty())
        return QString();
    if (files_.size() == 1)
        return files_.first();
    return selectedIndex_ >= 0 ? files_.at(selectedIndex_) : QString();
}

QString TZugang::DatabaseName(const QString& file) const {
    return DatabaseNameFor(Zugriff, file, databaseServerPath_);
}

bool TZugang::ConnectDatabase() {
    // Done before the file is checked, so a refused attempt does not leave the former file
    // connected.
    if (dm_.IsConnected())
        dm_.Disconnect();
    if (files_.isEmpty()) {
        ShowInfo(QStringLiteral("keine Datenbank vorhanden"));
        return false;
    }
    const QString file = chosenFile();
    if (file.isEmpty()) {
        ShowInfo(QStringLiteral("keine Datenbank ausgewählt"));
        return false;
    }
    try {
        dm_.Connect(DatabaseName(file), ConfiguredDatabaseAccount());
        return true;
    } catch (const std::exception& error) {
        interaction().showStatus(QStringLiteral("Verbindung zur Datenbank nicht möglich!"));
        interaction().beep();
        // An error with details is passed on whole, so that ShowInfo gets more than its text.
        if (const auto* detailed = dynamic_cast<const ErrorWithDetails*>(&error))
            ShowInfo(*detailed);
        else
            ShowInfo(QString::fromUtf8(error.what()));
    }
    return false;
}

bool TZugang::CheckLogin() {
    const BusyCursorScope busy;
    if (!ConnectDatabase())
        return false;
    // An empty short name means an unknown club; this is tested before the password, so each case
    // has its own message.
    kurzname_ = dm_.GetVerein(VereinNr);
    if (kurzname_.isEmpty()) {
        interaction().showStatus(
            QStringLiteral("Die VereinsNr %1 ist nicht bekannt!").arg(VereinNr));
        interaction().beep();
        return false;
    }
    if (!dm_.Login(VereinNr, Passwort)) {
        interaction().showStatus(QStringLiteral("Anmeldung fehlgeschlagen!"));
        interaction().beep();
        return false;
    }
    return true;
}

bool TZugang::StoreLogin(SettingsStore store) const {
    bool written = store.write(setting::VereinNr, VereinNr);
    // The write stands before `&& written`, so it still runs when the one before it failed.
    written = store.write(setting::MannschaftNr, MannschaftNr) && written;
    // With a single file nothing was chosen, and the remembered choice stays as it was.
    if (files_.size() > 1)
        written = store.write(setting::Datenbankauswahl, selectedIndex_) && written;
    return written;
}

}  // namespace ovilar
