#include "settings.h"

#include <QtGlobal>

#include <array>
#include <string_view>

#include "common/inifile.h"
#include "common/utils.h"
#include "database_error.h"

#ifndef OVILAR_SECURITY_KEY_DEFAULT
#error "OVILAR_SECURITY_KEY_DEFAULT (32 hex digits) must be defined by the build"
#endif

namespace ovilar {

namespace {

// constexpr, so that the static_assert below can run it on the key of the build. The length is
// tested first: 31 or 33 digits fail like a wrong character does.
constexpr bool isHexKey(std::string_view text) {
    if (text.size() != 32) {
        return false;
    }
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}
// A mistyped cache variable must stop the build, not every enciphered value at run time.
static_assert(isHexKey(OVILAR_SECURITY_KEY_DEFAULT),
              "OVILAR_SECURITY_KEY must be exactly 32 hexadecimal digits");

// The default covers both a missing key and a text that TryStrToInt refuses, so a damaged entry
// does not stop the program from starting.
int readIntValue(const IniFile& ini, const QString& section, const QString& key, int defaultValue) {
    const std::optional<QString> text = ini.value(section, key);
    int value = 0;
    return text && TryStrToInt(*text, value) ? value : defaultValue;
}

std::optional<QString> readCiphered(const IniFile& ini, const QString& section, const QString& key,
                                    const SecurityKey& cipherKey) {
    const std::optional<QString> text = ini.value(section, key);
    // An empty entry counts as not set and is never handed to decipherValue.
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return decipherValue(*text, cipherKey);
}

// Ties an INI entry to a member of TdmINI, so that one table serves reading and writing. The array
// size must equal the number of rows: with fewer rows the rest would be zeroed entries, whose null
// pointers the loops would follow.
struct IntEntry {
    const char* section;
    const char* key;
    int TdmINI::*member;
    int defaultValue;
};

// The order in which the settings are read and written.
constexpr std::array<IntEntry, 12> kIntSettings{{
    {"Scheibe", "ActiveBrushColor", &TdmINI::ActiveBrushColor, TdmINI::kActiveBrushColor},
    {"Scheibe", "ActiveBrushTrans", &TdmINI::ActiveBrushTrans, TdmINI::kActiveBrushTrans},
    {"Scheibe", "ActivePenColor", &TdmINI::ActivePenColor, TdmINI::kActivePenColor},
    {"Scheibe", "InActiveBrushColor", &TdmINI::InActiveBrushColor, TdmINI::kInActiveBrushColor},
    {"Scheibe", "inActiveBrushTrans", &TdmINI::InActiveBrushTrans, TdmINI::kInActiveBrushTrans},
    {"Scheibe", "InActivePenColor", &TdmINI::InActivePenColor, TdmINI::kInActivePenColor},
    {"Scheibe", "MovedBrushColor", &TdmINI::MovedBrushColor, TdmINI::kMovedBrushColor},
    {"Scheibe", "MovedBrushTrans", &TdmINI::MovedBrushTrans, TdmINI::kMovedBrushTrans},
    {"Scheibe", "MovedPenColor", &TdmINI::MovedPenColor, TdmINI::kMovedPenColor},
    {"Ringlesemaschine", "ComPort", &TdmINI::ComPort, TdmINI::kComPort},
    {"Ringlesemaschine", "Mashine", &TdmINI::Mashine, TdmINI::kMashine},
    {"Ringlesemaschine", "AutoConnect", &TdmINI::AutoConnect, TdmINI::kAutoConnect},
}};
// The server path is a text and does not fit the table of numbers, so ReadWriteSettings handles it
// separately, after the table.
constexpr const char* kNetzwerk = "Netzwerk";
constexpr const char* kDatabaseServerPath = "DatabaseServerPath";

// Exactly one of the two members is set.
struct SecurityEntry {
    const char* section;
    const char* key;
    QString TdmINI::*text;
    // ReadSecurityIni tests this pointer first and takes `text` when it is null, so an entry with
    // neither would write through a null pointer.
    int TdmINI::*number;
};

constexpr std::array<SecurityEntry, 35> kSecurityValues{{
    {"DatenUpdate", "DataHttpRoot", &TdmINI::DataHttpRoot, nullptr},
    {"DatenUpdate", "ProbeAddress", &TdmINI::ProbeAddress, nullptr},
    {"DatenUpdate", "UpdateHttpServer", &TdmINI::UpdateHttpServer, nullptr},
    {"DatenUpdate", "UpdateFtpHost", &TdmINI::UpdateFtpHost, nullptr},
    {"DatenUpdate", "UpdateFtpPort", nullptr, &TdmINI::UpdateFtpPort},
    {"DatenUpdate", "UpdateFtpUser", &TdmINI::UpdateFtpUser, nullptr},
    {"DatenUpdate", "UpdateFtpPasswort", &TdmINI::UpdateFtpPasswort, nullptr},
    {"DatenUpdate", "UpdatePublicKey", &TdmINI::UpdatePublicKey, nullptr},
    {"DatenUpdate", "DataFtpRoot", &TdmINI::DataFtpRoot, nullptr},
    {"DatenUpdate", "FtpHost", &TdmINI::FtpHost, nullptr},
    {"DatenUpdate", "FtpPort", nullptr, &TdmINI::FtpPort},
    {"DatenUpdate", "FtpUser", &TdmINI::FtpUser, nullptr},
    {"DatenUpdate", "FtpPasswort", &TdmINI::FtpPasswort, nullptr},
    {"DatenUpdate", "FtpPassiveMode", nullptr, &TdmINI::FtpPassiveMode},
    {"DatenUpdate", "HttpZertifikat", &TdmINI::HttpZertifikat, nullptr},
    {"DatenUpdate", "FtpZertifikat", &TdmINI::FtpZertifikat, nullptr},
    {"DatenUpdate", "FtpKlartext", nullptr, &TdmINI::FtpKlartext},
    {"DatenUpdate", "UpdateFtpZertifikat", &TdmINI::UpdateFtpZertifikat, nullptr},
    {"DatenUpdate", "UpdateFtpKlartext", nullptr, &TdmINI::UpdateFtpKlartext},
    {"Quenry", "GueltigerBetreff", &TdmINI::GueltigerBetreff, nullptr},
    {"Quenry", "GueltigerAbsenderEmail", &TdmINI::GueltigerAbsenderEmail, nullptr},
    {"Quenry", "QuenrySMTPServer", &TdmINI::QuenrySMTPServer, nullptr},
    {"Quenry", "QuenrySMTPPort", nullptr, &TdmINI::QuenrySMTPPort},
    {"Quenry", "QuenrySMTPTo", &TdmINI::QuenrySMTPTo, nullptr},
    {"Quenry", "QuenrySMTPUsername", &TdmINI::QuenrySMTPUsername, nullptr},
    {"Quenry", "QuenrySMTPPasswort", &TdmINI::QuenrySMTPPasswort, nullptr},
    {"Quenry", "QuenrySMTPServer2", &TdmINI::QuenrySMTPServer2, nullptr},
    {"Quenry", "QuenrySMTPPort2", nullptr, &TdmINI::QuenrySMTPPort2},
    {"Quenry", "QuenrySMTPTo2", &TdmINI::QuenrySMTPTo2, nullptr},
    {"Quenry", "QuenrySMTPUsername2", &TdmINI::QuenrySMTPUsername2, nullptr},
    {"Quenry", "QuenrySMTPPasswort2", &TdmINI::QuenrySMTPPasswort2, nullptr},
    {"Quenry", "QuenrySMTPZertifikat", &TdmINI::QuenrySMTPZertifikat, nullptr},
    {"Quenry", "QuenrySMTPKlartext", nullptr, &TdmINI::QuenrySMTPKlartext},
    {"Quenry", "QuenrySMTPZertifikat2", &TdmINI::QuenrySMTPZertifikat2, nullptr},
    {"Quenry", "QuenrySMTPKlartext2", nullptr, &TdmINI::QuenrySMTPKlartext2},
}};

}  // namespace

QString ProgramSettingsFile() {
    return ProgramDir() + QStringLiteral("/ovilar.INI");
}

QString SecurityIniFile() {
    return ProgramDir() + QStringLiteral("/Security.INI");
}

// The environment is looked at on each call, the built-in key is parsed once. Throws DatabaseError
// for a variable that is set but holds no valid key; callers must be ready for that.
SecurityKey securityKey() {
    // The result can be dereferenced without a test because the static_assert has already checked
    // the digits.
    static const SecurityKey builtIn =
        *SecurityKey::fromHex(QString::fromLatin1(OVILAR_SECURITY_KEY_DEFAULT));
    const QString fromEnvironment = qEnvironmentVariable("OVILAR_SECURITY_KEY");
    // Tested before trimming: a variable of blanks only counts as set, and does not fall back to
    // the built-in key. Blanks around a key are tolerated.
    if (fromEnvironment.isEmpty()) {
        return builtIn;
    }
    if (const std::optional<SecurityKey> key = SecurityKey::fromHex(fromEnvironment.trimmed())) {
        return *key;
    }
    // Another key than the one asked for would write secrets no one can read, or read none.
    throw DatabaseError(QStringLiteral(
        "Der Schlüssel in OVILAR_SECURITY_KEY besteht nicht aus 32 Hexadezimalziffern.\r\n"
        "Die Werte von Security.INI werden damit weder gelesen noch geschrieben."));
}

// Changes only the file. A TdmINI that is already loaded keeps its old value until ReadSecurityIni
// runs again.
bool WriteSecurityValue(const QString& file, const QString& section, const QString& key,
                        const QString& value, const SecurityKey& cipherKey) {
    return IniFile::writeValue(file, section, key, encipherValue(value, cipherKey));
}

// Opens the file anew for a single value. nullopt stands for a missing entry as well as an empty
// one.
std::optional<QString> ReadSecurityValue(const QString& file, const QString& section,
                                         const QString& key, const SecurityKey& cipherKey) {
    return readCiphered(IniFile(file), section, key, cipherKey);
}

// ---------------------------------------------------------------------------------------------

SettingsStore::SettingsStore(QString file) : m_file(std::move(file)) {}

// Only the first character counts: "1" and "10" are true, while "0", "true" and an empty text are
// false. The default applies only when the key is missing, unlike readInt, which also uses it for
// an unreadable text.
bool SettingsStore::readBool(const QString& section, const QString& key, bool defaultValue) const {
    const std::optional<QString> text = IniFile(m_file).value(section, key);
    return text ? text->startsWith(u'1') : defaultValue;
}

int SettingsStore::readInt(const QString& section, const QString& key, int defaultValue) const {
    return readIntValue(IniFile(m_file), section, key, defaultValue);
}

QString SettingsStore::readString(const QString& section, const QString& key,
                                  const QString& defaultValue) const {
    return IniFile(m_file).readString(section, key, defaultValue);
}

// Writes "1" or "0", the form readBool expects.
bool SettingsStore::writeBool(const QString& section, const QString& key, bool value) {
    return IniFile::writeValue(m_file, section, key,
                               value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SettingsStore::writeInt(const QString& section, const QString& key, int value) {
    return IniFile::writeValue(m_file, section, key, QString::number(value));
}

bool SettingsStore::writeString(const QString& section, const QString& key, const QString& value) {
    return IniFile::writeValue(m_file, section, key, value);
}

// The overloads for setting descriptors unpack section, key and default and pass them to the
// functions above, so both ways of access treat a text alike.
bool SettingsStore::read(const BoolSetting& s) const {
    return readBool(QString::fromLatin1(s.section), QString::fromLatin1(s.key), s.defaultValue);
}

int SettingsStore::read(const IntSetting& s) const {
    return readInt(QString::fromLatin1(s.section), QString::fromLatin1(s.key), s.defaultValue);
}

// No default is passed from the descriptor here; the one declared for readString applies.
QString SettingsStore::read(const StringSetting& s) const {
    return readString(QString::fromLatin1(s.section), QString::fromLatin1(s.key));
}

bool SettingsStore::write(const BoolSetting& s, bool value) {
    return writeBool(QString::fromLatin1(s.section), QString::fromLatin1(s.key), value);
}

bool SettingsStore::write(const IntSetting& s, int value) {
    return writeInt(QString::fromLatin1(s.section), QString::fromLatin1(s.key), value);
}

bool SettingsStore::write(const StringSetting& s, const QString& value) {
    return writeString(QString::fromLatin1(s.section), QString::fromLatin1(s.key), value);
}

// ---------------------------------------------------------------------------------------------

TdmINI::TdmINI() : m_settingsFile(ProgramSettingsFile()), m_securityFile(SecurityIniFile()) {
    // The plain settings come first because they need no key: they are loaded even when
    // securityKey() throws.
    ReadWriteSettings(Read);
    try {
        m_cipherKey = securityKey();
    } catch (const DatabaseError& error) {
        ShowInfo(error.message());  // the servers' values stay empty
        // Without a valid key the security file is not read at all, since deciphering with another
        // key would give useless values.
        return;
    }
    ReadSecurityIni();
}

// With the key passed in, neither the environment nor the built-in key is consulted, and no
// message about a bad key can appear.
TdmINI::TdmINI(QString settingsFile, QString securityFile, const SecurityKey& cipherKey)
    : m_settingsFile(std::move(settingsFile)),
      m_securityFile(std::move(securityFile)),
      m_cipherKey(cipherKey) {
    ReadWriteSettings(Read);
    ReadSecurityIni();
}

// Both directions walk the same table, so a setting cannot be read under one name and written
// under another. Reading always returns true, since missing values take their defaults. Writing
// returns false if any value was refused or the file could not be saved.
bool TdmINI::ReadWriteSettings(Mode mode) {
    IniFile ini(m_settingsFile);
    const QString netzwerk = QString::fromLatin1(kNetzwerk);
    const QString serverPath = QString::fromLatin1(kDatabaseServerPath);
    if (mode == Read) {
        for (const IntEntry& e : kIntSettings) {
            // `e.member` is a pointer to member, so the assignment reaches the field of this
            // object that the row names.
            this->*e.member = readIntValue(ini, QString::fromLatin1(e.section),
                                           QString::fromLatin1(e.key), e.defaultValue);
        }
        DatabaseServerPath = ini.readString(netzwerk, serverPath);
        return true;
    }
    bool ok = true;
    for (const IntEntry& e : kIntSettings) {
        if (!ini.setValue(QString::fromLatin1(e.section), QString::fromLatin1(e.key),
                          QString::number(this->*e.member))) {
            // The loop goes on after a refused value, so that one failure does not hold back the
            // settings behind it.
            ok = false;
        }
    }
    // A path with a line break cannot be kept on an INI line; the other values still are.
    if (!ini.setValue(netzwerk, serverPath, DatabaseServerPath)) {
        ok = false;
    }
    // save() must stand on the left: with `ok && ini.save()` a single refused value would keep the
    // whole file from being written.
    return ini.save() && ok;
}

// Replaces every member in the table, also those whose entry is missing: a text then becomes
// empty, and a number is what SafeStrToInt makes of an empty text. The file is opened once for the
// whole table.
void TdmINI::ReadSecurityIni() {
    const IniFile ini(m_securityFile);
    for (const SecurityEntry& e : kSecurityValues) {
        const QString text = readCiphered(ini, QString::fromLatin1(e.section),
                                          QString::fromLatin1(e.key), m_cipherKey)
                                 .value_or(QString());
        // The cipher works on text, so numbers such as the ports are deciphered first and
        // converted afterwards.
        if (e.number) {
            this->*e.number = SafeStrToInt(text);
        } else {
            this->*e.text = text;
        }
    }
}

}  // namespace ovilar
