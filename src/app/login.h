#pragma once

#include <QString>
#include <QStringList>

#include "db/settings.h"
#include "db/tdm1.h"

namespace ovilar {

// Heights of the login dialog: the list of season files is only shown when there is a choice.
inline constexpr int kZugangHeightOhneListe = 195;
inline constexpr int kZugangHeightMitListe = 350;

// The folder the login dialog lists: "Database" in the data folder.
QString DatabaseFolder();

// The season files of `folder`: regular files whose name matches "*.FDB" in any letter case,
// named as on disk, sorted by name without regard to case. Empty for a missing folder.
QStringList ListDatabaseFiles(const QString& folder = DatabaseFolder());

// Whether the dialog shows the file list, and how high it is, for `fileCount` listed files.
bool ZugangShowsFileList(int fileCount);
int ZugangHeight(int fileCount);

// The entry to preselect: the remembered index when it names an entry, else -1 (none).
int PreselectedDatabase(int rememberedIndex, int fileCount);

// The rules of the login dialog without the window: prefill, the file list, connecting the data
// module, the club and password check and what a confirmed login stores. Every message goes
// through the interaction port: notices through ShowInfo, the dialog's error texts through
// showStatus, together with the error beep.
class TZugang {
public:
    // `databaseServerPath` is the settings module's DatabaseServerPath ("server:folder").
    explicit TZugang(Tdm1& dm, QString databaseServerPath = QString());

    // FormCreate: VereinNr, MannschaftNr and the remembered Datenbankauswahl of the last login.
    void ReadPrefill(const SettingsStore& store = SettingsStore());
    // FormShow: lists the season files and preselects the remembered one when it exists.
    void ListDatabases(const QString& folder = DatabaseFolder());

    const QStringList& files() const { return files_; }
    int rememberedIndex() const { return rememberedIndex_; }
    // The selected entry of the list; -1 for none. Out-of-range indices select nothing.
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    bool showsFileList() const { return ZugangShowsFileList(static_cast<int>(files_.size())); }
    int height() const { return ZugangHeight(static_cast<int>(files_.size())); }

    // The file a login uses: the selected entry when there is a choice, else the only one;
    // empty when there is none or nothing is selected among several.
    QString chosenFile() const;
    // The database name the connection opens for `file` in the current access mode.
    QString DatabaseName(const QString& file) const;

    // Closes an open connection and connects to the chosen file. Tells the user why not and
    // returns false when there is no file, none is chosen or the engine refuses.
    bool ConnectDatabase();
    // Connects, then checks the club and the password. The connection stays open after a
    // refused club or password; the next attempt opens it anew. Database errors other than a
    // refused connection are thrown (DatabaseError) for the caller's error display.
    bool CheckLogin();
    // The short name of the club found by the last CheckLogin.
    const QString& kurzname() const { return kurzname_; }

    // After a confirmed login: VereinNr and MannschaftNr, and Datenbankauswahl when there was a
    // choice of files. False when the settings file could not be written.
    bool StoreLogin(SettingsStore store = SettingsStore()) const;

    // The dialog's fields.
    int VereinNr = 0;
    int MannschaftNr = 0;
    QString Passwort;
    AccessMode Zugriff = AccessMode::Lokal;

private:
    Tdm1& dm_;
    QString databaseServerPath_;
    QStringList files_;
    int rememberedIndex_ = setting::Datenbankauswahl.defaultValue;
    int selectedIndex_ = -1;
    QString kurzname_;
};

}  // namespace ovilar
