#pragma once

#include <QString>

#include <optional>

#include "common/value_cipher.h"

namespace ovilar {

// The program settings file: "ovilar.INI" in the data folder.
QString ProgramSettingsFile();
// The league office's server addresses and accounts, every value enciphered; never written by
// the program.
QString SecurityIniFile();

// The key of Security.INI: $OVILAR_SECURITY_KEY (32 hex digits) when set, else the default the
// build was configured with (CMake cache variable OVILAR_SECURITY_KEY). Throws DatabaseError
// (German) when the variable is set to anything else.
SecurityKey securityKey();

// For the tool that produces Security.INI: enciphers `value` and writes "Key=Value" into `file`,
// creating the file and keeping its other lines.
[[nodiscard]] bool WriteSecurityValue(const QString& file, const QString& section,
                                      const QString& key, const QString& value,
                                      const SecurityKey& cipherKey);
// nullopt when the file, the section or the key is missing, or the value does not decipher.
std::optional<QString> ReadSecurityValue(const QString& file, const QString& section,
                                         const QString& key, const SecurityKey& cipherKey);

// Keys of the data module's store with their defaults, so every user spells them alike.
struct BoolSetting {
    const char* section;
    const char* key;
    bool defaultValue;
};
struct IntSetting {
    const char* section;
    const char* key;
    int defaultValue;
};
struct StringSetting {
    const char* section;
    const char* key;
};

namespace setting {
inline constexpr BoolSetting Orientation{"Einstellungen", "Orientation", false};
inline constexpr BoolSetting Hint{"Einstellungen", "Hint", true};
inline constexpr IntSetting VereinNr{"Einstellungen", "VereinNr", 0};
inline constexpr IntSetting MannschaftNr{"Einstellungen", "MannschaftNr", 0};
inline constexpr IntSetting Datenbankauswahl{"Einstellungen", "Datenbankauswahl", -1};
inline constexpr StringSetting Unterzeichnet{"Einstellungen", "Unterzeichnet"};
inline constexpr BoolSetting STVorbelegen{"TfrErgebnismeldung", "acSTVorbelegen.Checked", false};
}  // namespace setting

// The data module's store over the program settings file (section "Einstellungen" and the
// saved state of controls). Every call opens the file, reads or writes one key and closes it,
// so the settings module's writes in between are never lost. Booleans are "1"/"0" and read
// true only when the value starts with "1"; integers are decimal; a missing key, or an integer
// that is not one, gives the default. Writes return false when the file could not be written.
class SettingsStore {
public:
    explicit SettingsStore(QString file = ProgramSettingsFile());

    const QString& file() const { return m_file; }

    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    int readInt(const QString& section, const QString& key, int defaultValue) const;
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    [[nodiscard]] bool writeBool(const QString& section, const QString& key, bool value);
    [[nodiscard]] bool writeInt(const QString& section, const QString& key, int value);
    [[nodiscard]] bool writeString(const QString& section, const QString& key,
                                   const QString& value);

    bool read(const BoolSetting& s) const;
    int read(const IntSetting& s) const;
    QString read(const StringSetting& s) const;
    [[nodiscard]] bool write(const BoolSetting& s, bool value);
    [[nodiscard]] bool write(const IntSetting& s, int value);
    [[nodiscard]] bool write(const StringSetting& s, const QString& value);

private:
    QString m_file;
};

// The settings module: the program settings of the target view, the target-reading machine and
// the network database, and the values of Security.INI, read once when it is created and held
// for the whole run.
class TdmINI {
public:
    enum Mode { Read, Write };

    // DataModuleCreate: ReadWriteSettings(Read), then ReadSecurityIni(); with a malformed
    // $OVILAR_SECURITY_KEY it says so and leaves the values of Security.INI empty.
    TdmINI();
    TdmINI(QString settingsFile, QString securityFile, const SecurityKey& cipherKey);

    // Reads or writes the nine Scheibe values, the three Ringlesemaschine values and
    // DatabaseServerPath in one opening of the program settings file. Writing returns false
    // when the file could not be written; reading always succeeds (missing values: defaults).
    bool ReadWriteSettings(Mode mode);
    // Reads and deciphers the values of Security.INI; anything missing or not
    // decipherable gives "" or 0.
    void ReadSecurityIni();

    const QString& settingsFile() const { return m_settingsFile; }
    const QString& securityFile() const { return m_securityFile; }

    // Section Scheibe. Colours are Windows colour values: red in the lowest byte.
    static constexpr int kActiveBrushColor = 0x40FF00;
    static constexpr int kActiveBrushTrans = 215;
    static constexpr int kActivePenColor = 0xFFFFFF;
    static constexpr int kInActiveBrushColor = 0xC0C0C0;
    static constexpr int kInActiveBrushTrans = 159;
    static constexpr int kInActivePenColor = 0xFFFFFF;
    static constexpr int kMovedBrushColor = 0xFF00FF;
    static constexpr int kMovedBrushTrans = 255;
    static constexpr int kMovedPenColor = 0xFF00FF;
    // Section Ringlesemaschine.
    static constexpr int kComPort = 1;
    static constexpr int kMashine = 0;
    static constexpr int kAutoConnect = 0;

    int ActiveBrushColor = kActiveBrushColor;
    int ActiveBrushTrans = kActiveBrushTrans;
    int ActivePenColor = kActivePenColor;
    int InActiveBrushColor = kInActiveBrushColor;
    int InActiveBrushTrans = kInActiveBrushTrans;
    int InActivePenColor = kInActivePenColor;
    int MovedBrushColor = kMovedBrushColor;
    int MovedBrushTrans = kMovedBrushTrans;
    int MovedPenColor = kMovedPenColor;
    int ComPort = kComPort;
    int Mashine = kMashine;
    int AutoConnect = kAutoConnect;
    // Section Netzwerk: "server:folder"; the database file name is appended.
    QString DatabaseServerPath;

    // Security.INI, section DatenUpdate.
    QString DataHttpRoot;
    // An IPv4 address of the network whose reachability stands for "online"; only its first two
    // numbers count. Empty: no probe, the program stays offline.
    QString ProbeAddress;
    // The download server asked for program updates: scheme, host and port ("https://host").
    // Empty: no program update is looked for.
    QString UpdateHttpServer;
    // The download FTP server of program updates and its account; port 0 stands for 21.
    QString UpdateFtpHost;
    int UpdateFtpPort = 0;
    QString UpdateFtpUser;
    QString UpdateFtpPasswort;
    // The league office's Ed25519 public key (Base64) that program updates are checked against.
    // Empty: program updates are refused.
    QString UpdatePublicKey;
    QString DataFtpRoot;
    QString FtpHost;
    int FtpPort = 0;
    QString FtpUser;
    QString FtpPasswort;
    int FtpPassiveMode = 0;
    // What each server's TLS is checked against in place of the system's certificates: a CA
    // certificate file, or "sha256//" and the Base64 SHA-256 of the server's public key. Empty:
    // the system's. HttpZertifikat serves both web servers (DataHttpRoot, UpdateHttpServer).
    QString HttpZertifikat;
    QString FtpZertifikat;
    QString UpdateFtpZertifikat;
    // 1: the FTP server has no TLS and the login may go in plain text. Otherwise a server that
    // offers no TLS is refused before the password is sent.
    int FtpKlartext = 0;
    int UpdateFtpKlartext = 0;
    // Security.INI, section Quenry.
    QString GueltigerBetreff;
    QString GueltigerAbsenderEmail;
    QString QuenrySMTPServer;
    int QuenrySMTPPort = 0;
    QString QuenrySMTPTo;
    QString QuenrySMTPUsername;
    QString QuenrySMTPPasswort;
    QString QuenrySMTPServer2;
    int QuenrySMTPPort2 = 0;
    QString QuenrySMTPTo2;
    QString QuenrySMTPUsername2;
    QString QuenrySMTPPasswort2;
    // As FtpZertifikat and FtpKlartext, for mail server 1 and 2.
    QString QuenrySMTPZertifikat;
    QString QuenrySMTPZertifikat2;
    int QuenrySMTPKlartext = 0;
    int QuenrySMTPKlartext2 = 0;

private:
    QString m_settingsFile;
    QString m_securityFile;
    SecurityKey m_cipherKey;
};

}  // namespace ovilar
