/*
 * Checks how the program keeps its settings in two INI files and how the environment overrides
 * them. TdmINI loads the target, reading machine and network values when it is constructed and
 * writes them back on request, while SettingsStore goes to the same file on each access.
 * Security.INI holds enciphered values, which TdmINI deciphers with a key passed in or taken from
 * the environment. Most tests compare the files byte for byte in a temporary folder, which the
 * fixture makes the data folder through OVILAR_HOME. The last test covers the database account.
 */
#include <gtest/gtest.h>

#include "support/files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/inifile.h"
#include "db/database_account.h"
#include "db/settings.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

namespace ovilar {
namespace {

using test::readBytes;
using test::writeBytes;

// The bytes of one section, from its header up to the next header or the end of the file,
// without the blank lines that separate it from the next one.
QByteArray sectionBytes(const QByteArray& file, const QByteArray& section) {
    // The search respects case, so the name must be spelled as in the file. A missing section
    // gives empty bytes, and two missing sections would compare equal; callers must rule that out.
    const qsizetype begin = file.indexOf("[" + section + "]");
    if (begin < 0) {
        return {};
    }
    // The match starts at the line end before the next header, so adding 1 keeps that line end and
    // leaves out the bracket. For the last section, -1 takes everything to the end of the file.
    const qsizetype next = file.indexOf("\n[", begin);
    QByteArray bytes = file.mid(begin, next < 0 ? -1 : next + 1 - begin);
    // One line end remains: "x=1\r\n\r\n" becomes "x=1\r\n". A section thus compares equal whether
    // another one follows it or not.
    while (bytes.endsWith("\r\n\r\n")) {
        bytes.chop(2);
    }
    return bytes;
}

// Sets or clears an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // The old value is saved in the initializer list, before the body changes the variable. The
    // optional keeps "not set" apart from "set but empty". The name is held as a pointer, so it
    // must outlive the object, as a string literal does.
    ScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : m_name(name),
          m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    // Nested objects for the same variable work because they are destroyed in reverse order: the
    // inner one brings back the value of the outer one.
    ~ScopedEnv() { set(m_old); }
    // A copy would restore the old value a second time, possibly after someone else has changed
    // the variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<QByteArray>& value) {
        // No value removes the variable, while an empty value is passed on as it is; the key test
        // relies on this difference.
        if (value) {
            qputenv(m_name, *value);
        } else {
            qunsetenv(m_name);
        }
    }
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// The result of fromHex is dereferenced without a check while the program starts, so the text must
// remain a valid key of 32 hexadecimal digits.
const SecurityKey kTestKey = *SecurityKey::fromHex(u"0123456789ABCDEFF0E1D2C3B4A59687");

class SettingsTest : public ::testing::Test {
protected:
    QString settingsFile() const { return dir.filePath(QStringLiteral("ovilar.INI")); }
    QString securityFile() const { return dir.filePath(QStringLiteral("Security.INI")); }

    // The order of the members matters: home takes its value from dir, so dir must exist first. On
    // the way out the variables are restored before the folder is removed.
    QTemporaryDir dir;
    ScopedEnv home{"OVILAR_HOME", dir.path().toLocal8Bit()};
    // A key set on the developer's machine would change what can be deciphered, so each test
    // starts without one and securityKey() gives the built-in key.
    ScopedEnv key{"OVILAR_SECURITY_KEY", std::nullopt};
};

TEST_F(SettingsTest, FilesLieInTheDataFolder) {
    EXPECT_EQ(ProgramSettingsFile(), settingsFile());
    EXPECT_EQ(SecurityIniFile(), securityFile());
}

TEST_F(SettingsTest, WithoutFilesEverythingHasItsDefaultAndNothingIsCreated) {
    // The constructor already reads both files, so no separate read call is needed here.
    const TdmINI ini;
    EXPECT_EQ(ini.settingsFile(), settingsFile());
    EXPECT_EQ(ini.ActiveBrushColor, 4259584);
    EXPECT_EQ(ini.ActiveBrushTrans, 215);
    EXPECT_EQ(ini.ActivePenColor, 16777215);
    EXPECT_EQ(ini.InActiveBrushColor, 12632256);
    EXPECT_EQ(ini.InActiveBrushTrans, 159);
    EXPECT_EQ(ini.InActivePenColor, 16777215);
    EXPECT_EQ(ini.MovedBrushColor, 16711935);
    EXPECT_EQ(ini.MovedBrushTrans, 255);
    EXPECT_EQ(ini.MovedPenColor, 16711935);
    EXPECT_EQ(ini.ComPort, 1);
    EXPECT_EQ(ini.Mashine, 0);
    EXPECT_EQ(ini.AutoConnect, 0);
    EXPECT_EQ(ini.DatabaseServerPath, QString());
    // Going through pointers checks the fields themselves, and a text without a stored value has
    // to be empty, not filled with a placeholder.
    for (const QString* text :
         {&ini.DataHttpRoot, &ini.DataFtpRoot, &ini.FtpHost, &ini.FtpUser, &ini.FtpPasswort,
          &ini.GueltigerBetreff, &ini.GueltigerAbsenderEmail, &ini.QuenrySMTPServer,
          &ini.QuenrySMTPTo, &ini.QuenrySMTPUsername, &ini.QuenrySMTPPasswort,
          &ini.QuenrySMTPServer2, &ini.QuenrySMTPTo2, &ini.QuenrySMTPUsername2,
          &ini.QuenrySMTPPasswort2}) {
        EXPECT_TRUE(text->isEmpty());
    }
    EXPECT_EQ(ini.FtpPort, 0);
    EXPECT_EQ(ini.FtpPassiveMode, 0);
    EXPECT_EQ(ini.QuenrySMTPPort, 0);
    EXPECT_EQ(ini.QuenrySMTPPort2, 0);

    // The store has its own defaults, attached to the setting constants. Hint is true and
    // Datenbankauswahl is -1, so a missing entry differs from a stored 0.
    SettingsStore store;
    EXPECT_FALSE(store.read(setting::Orientation));
    EXPECT_TRUE(store.read(setting::Hint));
    EXPECT_EQ(store.read(setting::VereinNr), 0);
    EXPECT_EQ(store.read(setting::MannschaftNr), 0);
    EXPECT_EQ(store.read(setting::Datenbankauswahl), -1);
    EXPECT_EQ(store.read(setting::Unterzeichnet), QString());
    EXPECT_FALSE(store.read(setting::STVorbelegen));

    // Constructing both objects and reading from them must leave the folder without any file.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The first write creates the file with every value under its exact key, in the fixed order.
TEST_F(SettingsTest, FirstWriteCreatesTheFile) {
    TdmINI ini;
    // Just two values differ from their defaults; the others must be written too, so that the file
    // is complete after the first write.
    ini.ComPort = 3;
    ini.DatabaseServerPath = QStringLiteral("rwkserver:D:\\RWK\\Daten");
    ASSERT_TRUE(ini.ReadWriteSettings(TdmINI::Write));
    // The comparison covers the details that a reader by key would not notice: the small "i" in
    // inActiveBrushTrans, the CRLF line ends and the blank line between sections, with none after
    // the last.
    EXPECT_EQ(readBytes(settingsFile()),
              QByteArray("[Scheibe]\r\n"
                         "ActiveBrushColor=4259584\r\n"
                         "ActiveBrushTrans=215\r\n"
                         "ActivePenColor=16777215\r\n"
                         "InActiveBrushColor=12632256\r\n"
                         "inActiveBrushTrans=159\r\n"
                         "InActivePenColor=16777215\r\n"
                         "MovedBrushColor=16711935\r\n"
                         "MovedBrushTrans=255\r\n"
                         "MovedPenColor=16711935\r\n"
                         "\r\n"
                         "[Ringlesemaschine]\r\n"
                         "ComPort=3\r\n"
                         "Mashine=0\r\n"
                         "AutoConnect=0\r\n"
                         "\r\n"
                         "[Netzwerk]\r\n"
                         "DatabaseServerPath=rwkserver:D:\\RWK\\Daten\r\n"));
    EXPECT_FALSE(QFile::exists(securityFile()));

    SettingsStore store;
    // A section that does not exist yet is appended at the end after a blank line, and true is
    // stored as 1.
    ASSERT_TRUE(store.write(setting::STVorbelegen, true));
    EXPECT_TRUE(readBytes(settingsFile())
                    .endsWith("\r\n[TfrErgebnismeldung]\r\n"
                              "acSTVorbelegen.Checked=1\r\n"));
}

TEST_F(SettingsTest, ReadsWhatIsInTheFileAndDefaultsForWhatIsNot) {
    writeBytes(settingsFile(),
               "[SCHEIBE]\r\n"
               "activebrushcolor=255\r\n"
               "ActiveBrushTrans= 100 \r\n"
               "InActiveBrushTrans=17\r\n"   // the key is spelled with a small "i"; case is ignored
               "MovedBrushColor=\r\n"        // empty: default
               "MovedPenColor=0x00FF00\r\n"  // not decimal: default
               "ActivePenColor=-1\r\n"
               "[Ringlesemaschine]\r\n"
               "ComPort=2\r\n"
               "Mashine=4\r\n"
               "AutoConnect=1x\r\n"  // not a number: default
               "[Netzwerk]\r\n"
               "DatabaseServerPath=server:/srv/rwk\r\n");
    // Two headings start differently from the way the program writes them, "[SCHEIBE]" and
    // "activebrushcolor", so finding 255 shows that case does not matter for sections and keys.
    const TdmINI ini;
    EXPECT_EQ(ini.ActiveBrushColor, 255);
    // The blanks around " 100 " do not make the value invalid.
    EXPECT_EQ(ini.ActiveBrushTrans, 100);
    // Negative numbers are taken as they are; there is no check against a colour range.
    EXPECT_EQ(ini.ActivePenColor, -1);
    // This key is not in the file at all, unlike the empty and the malformed ones below, but the
    // result is the same default.
    EXPECT_EQ(ini.InActiveBrushColor, TdmINI::kInActiveBrushColor);
    EXPECT_EQ(ini.InActiveBrushTrans, 17);
    EXPECT_EQ(ini.MovedBrushColor, TdmINI::kMovedBrushColor);
    EXPECT_EQ(ini.MovedPenColor, TdmINI::kMovedPenColor);
    EXPECT_EQ(ini.ComPort, 2);
    EXPECT_EQ(ini.Mashine, 4);
    EXPECT_EQ(ini.AutoConnect, 0);
    EXPECT_EQ(ini.DatabaseServerPath, QStringLiteral("server:/srv/rwk"));
}

TEST_F(SettingsTest, WrittenValuesAreReadBackByTheNextRun) {
    {
        // The block ends the life of this object before the next one is created, so the values
        // read later can only have come from the file.
        TdmINI ini;
        ini.ActiveBrushColor = 0x0000FF;
        // Zero is a real value here and must not be mistaken for a missing one, which would come
        // back as 159.
        ini.InActiveBrushTrans = 0;
        ini.MovedPenColor = 0x123456;
        ini.Mashine = 3;
        ini.AutoConnect = 1;
        ini.DatabaseServerPath = QStringLiteral("Vereinsheim:C:\\Schießstand €");
        ASSERT_TRUE(ini.ReadWriteSettings(TdmINI::Write));
    }
    // The file is stored in code page 1252 with one byte per character: ß is DF and the euro sign
    // is 80.
    EXPECT_TRUE(readBytes(settingsFile())
                    .contains("Vereinsheim:C:\\Schie\xDF"
                              "stand \x80\r\n"));
    TdmINI again;
    EXPECT_EQ(again.ActiveBrushColor, 0x0000FF);
    EXPECT_EQ(again.InActiveBrushTrans, 0);
    EXPECT_EQ(again.MovedPenColor, 0x123456);
    EXPECT_EQ(again.Mashine, 3);
    EXPECT_EQ(again.AutoConnect, 1);
    EXPECT_EQ(again.DatabaseServerPath, QStringLiteral("Vereinsheim:C:\\Schießstand €"));

    // Reading again replaces what the program changed in memory.
    again.ComPort = 9;
    ASSERT_TRUE(again.ReadWriteSettings(TdmINI::Read));
    // The first object left ComPort at its default, so the file says 1, and reading again discards
    // the 9.
    EXPECT_EQ(again.ComPort, 1);
}

// The two stores share the file: each must leave the other's sections byte for byte as they
// were, including hand-made formatting and the target window's own entries in Scheibe.
TEST_F(SettingsTest, EachStoreLeavesTheOtherSectionsUntouched) {
    // The sample holds what a rewrite of the whole file would lose: a comment before the first
    // section, blanks around an equals sign, and entries such as Zoom and Baudrate that TdmINI
    // does not know.
    const QByteArray original =
        "; Einstellungen des Vereins\r\n"
        "[Einstellungen]\r\n"
        "Orientation = 0\r\n"
        "VereinNr=1234\r\n"
        "Unterzeichnet=Jürgen\r\n"
        "\r\n"
        "[Scheibe]\r\n"
        "Zoom=150\r\n"
        "ActiveBrushColor=255\r\n"
        "\r\n"
        "[TfrRikaSag1]\r\n"
        "Baudrate=9600\r\n";
    writeBytes(settingsFile(), original);

    // The object reads the file before it writes, so ActiveBrushColor stays 255 and does not fall
    // back to its default.
    TdmINI ini;
    ini.MovedBrushColor = 0x00FF00;
    ASSERT_TRUE(ini.ReadWriteSettings(TdmINI::Write));
    QByteArray now = readBytes(settingsFile());
    EXPECT_EQ(sectionBytes(now, "Einstellungen"), sectionBytes(original, "Einstellungen"));
    EXPECT_EQ(sectionBytes(now, "TfrRikaSag1"), sectionBytes(original, "TfrRikaSag1"));
    EXPECT_TRUE(now.startsWith("; Einstellungen des Vereins\r\n"));
    // Entries that exist keep their place, so Zoom remains first, and the keys that were missing
    // are added behind them.
    EXPECT_TRUE(sectionBytes(now, "Scheibe")
                    .startsWith("[Scheibe]\r\nZoom=150\r\n"
                                "ActiveBrushColor=255\r\n"));
    // 0x00FF00 is written in decimal: 255 * 256 = 65280.
    EXPECT_TRUE(sectionBytes(now, "Scheibe").contains("MovedBrushColor=65280\r\n"));

    // The section is captured after the first write, since that write has legitimately extended
    // it. From here on the store must not change it.
    const QByteArray scheibe = sectionBytes(now, "Scheibe");
    // Guards the comparison below, which would also succeed if the section were missing both
    // times.
    ASSERT_FALSE(scheibe.isEmpty());
    SettingsStore store;
    ASSERT_TRUE(store.write(setting::Orientation, true));
    ASSERT_TRUE(store.write(setting::Unterzeichnet, QStringLiteral("Anna")));
    now = readBytes(settingsFile());
    EXPECT_EQ(sectionBytes(now, "Scheibe"), scheibe);
    // A changed line is written anew, so "Orientation = 0" loses its blanks and becomes
    // "Orientation=1". VereinNr keeps its line, and the order stays the same.
    EXPECT_EQ(sectionBytes(now, "Einstellungen"), QByteArray("[Einstellungen]\r\n"
                                                             "Orientation=1\r\n"
                                                             "VereinNr=1234\r\n"
                                                             "Unterzeichnet=Anna\r\n"));
}

// Every access of the data module's store opens the file, so a write of the settings module in
// between is neither lost nor overwritten, and the settings module writes only its own keys.
TEST_F(SettingsTest, WritesOfBothStoresInterleave) {
    // This object is created while there is no file, so it cannot know the club number stored
    // next. Its later write must leave that number in place all the same.
    TdmINI ini;
    SettingsStore store;
    ASSERT_TRUE(store.write(setting::VereinNr, 4711));
    ini.ComPort = 5;
    ASSERT_TRUE(ini.ReadWriteSettings(TdmINI::Write));
    ASSERT_TRUE(store.write(setting::MannschaftNr, 2));
    EXPECT_EQ(store.read(setting::VereinNr), 4711);
    EXPECT_EQ(store.read(setting::MannschaftNr), 2);
    // A new object reads the file again and proves that the store's last write kept the 5.
    EXPECT_EQ(TdmINI().ComPort, 5);
}

TEST_F(SettingsTest, BooleansAreTrueOnlyWhenTheValueStartsWithOne) {
    struct Case {
        const char* line;  // nullptr: key missing
        bool defaultValue;
        bool expected;
    };
    // For each line that is present, the default is the opposite of the expected result, so
    // falling back to the default would be noticed. The rule looks at the first character after
    // blanks: "10" counts as true, "-1" and "true" do not.
    const Case cases[] = {
        {"Orientation=1", false, true},
        {"Orientation=10", false, true},
        {"Orientation= 1", false, true},
        {"Orientation=0", true, false},
        {"Orientation=true", true, false},
        {"Orientation=-1", true, false},
        {"Orientation=", true, false},  // present but empty is not missing
        {nullptr, true, true},
        {nullptr, false, false},
    };
    // One store serves all cases although the file is replaced each time, which works because
    // nothing is kept from an earlier read.
    SettingsStore store;
    for (const Case& c : cases) {
        writeBytes(settingsFile(),
                   QByteArray("[Einstellungen]\r\n") + (c.line ? c.line : "") + "\r\n");
        // The section is asked for in small letters on purpose, while the file spells it with a
        // capital.
        EXPECT_EQ(store.readBool(QStringLiteral("einstellungen"), QStringLiteral("Orientation"),
                                 c.defaultValue),
                  c.expected)
            << (c.line ? c.line : "missing") << " default " << c.defaultValue;
    }
    // Starting from an empty file makes the order visible: the keys stand in the order of the
    // writes, Hint before Orientation.
    writeBytes(settingsFile(), {});
    ASSERT_TRUE(store.writeBool(QStringLiteral("Einstellungen"), QStringLiteral("Hint"), false));
    ASSERT_TRUE(
        store.writeBool(QStringLiteral("Einstellungen"), QStringLiteral("Orientation"), true));
    EXPECT_EQ(readBytes(settingsFile()),
              QByteArray("[Einstellungen]\r\nHint=0\r\nOrientation=1\r\n"));
    // Both stored values are the opposite of their defaults, so neither result can come from a
    // missing entry.
    EXPECT_FALSE(store.read(setting::Hint));
    EXPECT_TRUE(store.read(setting::Orientation));
}

TEST_F(SettingsTest, IntegersAreDecimalAndFallBackToTheDefault) {
    struct Case {
        const char* line;
        int expected;
    };
    // The default is -1, so each line expecting -1 is one that was refused. The whole value must
    // be a decimal number: "2a" does not give 2, and 99999999999 is not cut down to the range of
    // int, whose upper limit 2147483647 is still accepted.
    const Case cases[] = {
        {"Datenbankauswahl=2", 2},
        {"Datenbankauswahl= -3 ", -3},
        {"Datenbankauswahl=+4", 4},
        {"Datenbankauswahl=", -1},
        {"Datenbankauswahl=2a", -1},
        {"Datenbankauswahl=$10", -1},
        {"Datenbankauswahl=1.5", -1},
        {"Datenbankauswahl=99999999999", -1},
        {"Datenbankauswahl=2147483647", 2147483647},
        {"Andere=5", -1},
    };
    SettingsStore store;
    for (const Case& c : cases) {
        writeBytes(settingsFile(), QByteArray("[Einstellungen]\r\n") + c.line + "\r\n");
        EXPECT_EQ(store.read(setting::Datenbankauswahl), c.expected) << c.line;
    }
    writeBytes(settingsFile(), {});
    ASSERT_TRUE(store.write(setting::Datenbankauswahl, -2));
    // The general functions take any section and key, so parts of the program without a setting
    // constant can store values too.
    ASSERT_TRUE(store.writeInt(QStringLiteral("TfrRikaSag1"), QStringLiteral("Baudrate"), 19200));
    EXPECT_EQ(readBytes(settingsFile()), QByteArray("[Einstellungen]\r\nDatenbankauswahl=-2\r\n"
                                                    "\r\n[TfrRikaSag1]\r\nBaudrate=19200\r\n"));
    EXPECT_EQ(store.readInt(QStringLiteral("TFRRIKASAG1"), QStringLiteral("baudrate"), 0), 19200);
}

TEST_F(SettingsTest, StringsKeepCp1252CharactersAndAFailedWriteIsReported) {
    SettingsStore store;
    ASSERT_TRUE(store.write(setting::Unterzeichnet, QStringLiteral("Jürgen Weiß (5 €)")));
    EXPECT_EQ(readBytes(settingsFile()),
              QByteArray("[Einstellungen]\r\nUnterzeichnet=J\xFCrgen Wei\xDF (5 \x80)\r\n"));
    EXPECT_EQ(store.read(setting::Unterzeichnet), QStringLiteral("Jürgen Weiß (5 €)"));
    EXPECT_EQ(store.readString(QStringLiteral("Einstellungen"), QStringLiteral("Fehlt"),
                               QStringLiteral("x")),
              QStringLiteral("x"));

    // The folder "fehlt" does not exist and writing does not create it, so this path fails even
    // when the tests run as root.
    SettingsStore nowhere(dir.filePath(QStringLiteral("fehlt/ovilar.INI")));
    EXPECT_FALSE(nowhere.write(setting::VereinNr, 1));
    // The constructor copes with the unreachable file and leaves the defaults; the failure shows
    // in the result of the write.
    TdmINI ini(nowhere.file(), securityFile(), kTestKey);
    EXPECT_FALSE(ini.ReadWriteSettings(TdmINI::Write));
}

// ---------------------------------------------------------------------------------------------
// Security.INI

struct SecurityValue {
    // Section and key are plain Latin-1 literals, while the value is a QString because it may hold
    // characters such as the euro sign.
    const char* section;
    const char* key;
    QString value;
};

void writeSecurityIni(const QString& file, const QList<SecurityValue>& values,
                      const SecurityKey& cipherKey) {
    for (const SecurityValue& v : values) {
        // The assertion leaves just this helper and not the calling test, which runs on with the
        // failure recorded. Existing entries are kept, so several calls can build up one file.
        ASSERT_TRUE(WriteSecurityValue(file, QString::fromLatin1(v.section),
                                       QString::fromLatin1(v.key), v.value, cipherKey));
    }
}

TEST_F(SettingsTest, AllSecurityValuesAreReadAndDeciphered) {
    writeSecurityIni(
        securityFile(),
        {
            {"DatenUpdate", "DataHttpRoot", QStringLiteral("http://rwk.example.org/daten/")},
            {"DatenUpdate", "DataFtpRoot", QStringLiteral("/pub/rwk/")},
            {"DatenUpdate", "FtpHost", QStringLiteral("ftp.example.org")},
            {"DatenUpdate", "FtpPort", QStringLiteral("2121")},
            {"DatenUpdate", "FtpUser", QStringLiteral("verein")},
            {"DatenUpdate", "FtpPasswort", QStringLiteral("Geheim=;ü€")},
            {"DatenUpdate", "FtpPassiveMode", QStringLiteral("1")},
            {"Quenry", "GueltigerBetreff", QStringLiteral("RWK-Meldung")},
            {"Quenry", "GueltigerAbsenderEmail", QStringLiteral("meldung@example.org")},
            {"Quenry", "QuenrySMTPServer", QStringLiteral("smtp.example.org")},
            {"Quenry", "QuenrySMTPPort", QStringLiteral("587")},
            {"Quenry", "QuenrySMTPTo", QStringLiteral("liga@example.org")},
            {"Quenry", "QuenrySMTPUsername", QStringLiteral("user1")},
            {"Quenry", "QuenrySMTPPasswort", QStringLiteral("pass1")},
            {"Quenry", "QuenrySMTPServer2", QStringLiteral("smtp2.example.org")},
            {"Quenry", "QuenrySMTPPort2", QStringLiteral("25")},
            {"Quenry", "QuenrySMTPTo2", QStringLiteral("liga2@example.org")},
            {"Quenry", "QuenrySMTPUsername2", QStringLiteral("user2")},
            {"Quenry", "QuenrySMTPPasswort2", QStringLiteral("pass2")},
            {"Quenry", "QuenrySMTPZertifikat", QStringLiteral("sha256//eins=")},
            {"Quenry", "QuenrySMTPZertifikat2", QStringLiteral("/etc/liga/zwei.pem")},
            {"Quenry", "QuenrySMTPKlartext2", QStringLiteral("1")},
            {"DatenUpdate", "HttpZertifikat", QStringLiteral("sha256//web=")},
            {"DatenUpdate", "FtpZertifikat", QStringLiteral("sha256//daten=")},
            {"DatenUpdate", "UpdateFtpZertifikat", QStringLiteral("sha256//update=")},
            {"DatenUpdate", "FtpKlartext", QStringLiteral("1")},
        },
        kTestKey);
    // The paths and the key are passed in, so the result depends neither on the data folder nor on
    // the key in the environment.
    const TdmINI ini(settingsFile(), securityFile(), kTestKey);
    EXPECT_EQ(ini.DataHttpRoot, QStringLiteral("http://rwk.example.org/daten/"));
    EXPECT_EQ(ini.DataFtpRoot, QStringLiteral("/pub/rwk/"));
    EXPECT_EQ(ini.FtpHost, QStringLiteral("ftp.example.org"));
    // Numbers are stored as enciphered text as well and become integers after deciphering.
    EXPECT_EQ(ini.FtpPort, 2121);
    EXPECT_EQ(ini.FtpUser, QStringLiteral("verein"));
    // An equals sign and a semicolon have a meaning in INI files, but they are hidden inside the
    // enciphered text and come back unchanged.
    EXPECT_EQ(ini.FtpPasswort, QStringLiteral("Geheim=;ü€"));
    EXPECT_EQ(ini.FtpPassiveMode, 1);
    EXPECT_EQ(ini.GueltigerBetreff, QStringLiteral("RWK-Meldung"));
    EXPECT_EQ(ini.GueltigerAbsenderEmail, QStringLiteral("meldung@example.org"));
    EXPECT_EQ(ini.QuenrySMTPServer, QStringLiteral("smtp.example.org"));
    EXPECT_EQ(ini.QuenrySMTPPort, 587);
    EXPECT_EQ(ini.QuenrySMTPTo, QStringLiteral("liga@example.org"));
    EXPECT_EQ(ini.QuenrySMTPUsername, QStringLiteral("user1"));
    EXPECT_EQ(ini.QuenrySMTPPasswort, QStringLiteral("pass1"));
    EXPECT_EQ(ini.QuenrySMTPServer2, QStringLiteral("smtp2.example.org"));
    EXPECT_EQ(ini.QuenrySMTPPort2, 25);
    EXPECT_EQ(ini.QuenrySMTPTo2, QStringLiteral("liga2@example.org"));
    EXPECT_EQ(ini.QuenrySMTPUsername2, QStringLiteral("user2"));
    EXPECT_EQ(ini.QuenrySMTPPasswort2, QStringLiteral("pass2"));
    // Each server is trusted on its own, and plain text is allowed only where it is set.
    EXPECT_EQ(ini.QuenrySMTPZertifikat, QStringLiteral("sha256//eins="));
    EXPECT_EQ(ini.QuenrySMTPZertifikat2, QStringLiteral("/etc/liga/zwei.pem"));
    EXPECT_EQ(ini.HttpZertifikat, QStringLiteral("sha256//web="));
    EXPECT_EQ(ini.FtpZertifikat, QStringLiteral("sha256//daten="));
    EXPECT_EQ(ini.UpdateFtpZertifikat, QStringLiteral("sha256//update="));
    // This switch is missing in the file, whereas its counterpart for the second server is 1, so
    // one setting must not leak into the other.
    EXPECT_EQ(ini.QuenrySMTPKlartext, 0);
    EXPECT_EQ(ini.QuenrySMTPKlartext2, 1);
    EXPECT_EQ(ini.FtpKlartext, 1);
    EXPECT_EQ(ini.UpdateFtpKlartext, 0);

    // Every value in the file is enciphered; nothing readable is left in it.
    const QByteArray file = readBytes(securityFile());
    // Each word is part of a value written above, such as the port 2121. Section and key names
    // stay readable, so a word that occurs in them would not fit this list.
    for (const char* plain : {"example", "2121", "verein", "pass1", "RWK"}) {
        EXPECT_FALSE(file.contains(plain)) << plain;
    }
}

TEST_F(SettingsTest, StoredValueLengthFollowsTheBlocks) {
    writeSecurityIni(securityFile(),
                     {{"DatenUpdate", "FtpUser", QStringLiteral("8 Zeich.")},
                      {"DatenUpdate", "FtpHost", QString()}},
                     kTestKey);
    const IniFile file(securityFile());
    // The eight characters fill one block of 8 bytes and a second one is added, and Base64 turns
    // these 16 bytes into 24 characters. An empty text still takes one block, 8 bytes or 12
    // characters, so it does not look like a missing value.
    EXPECT_EQ(file.readString(QStringLiteral("DatenUpdate"), QStringLiteral("FtpUser")).size(), 24);
    EXPECT_EQ(file.readString(QStringLiteral("DatenUpdate"), QStringLiteral("FtpHost")).size(), 12);
    EXPECT_EQ(ReadSecurityValue(securityFile(), QStringLiteral("DatenUpdate"),
                                QStringLiteral("FtpUser"), kTestKey),
              QStringLiteral("8 Zeich."));
    // An empty text that was stored gives a present, empty value. The check below shows the
    // contrast: a key that is missing gives no value at all.
    EXPECT_EQ(ReadSecurityValue(securityFile(), QStringLiteral("DatenUpdate"),
                                QStringLiteral("FtpHost"), kTestKey),
              QString());
    EXPECT_FALSE(ReadSecurityValue(securityFile(), QStringLiteral("DatenUpdate"),
                                   QStringLiteral("FtpPort"), kTestKey)
                     .has_value());
}

TEST_F(SettingsTest, NumbersThatAreNotIntegersReadAsZero) {
    struct Case {
        QString text;
        int expected;
    };
    // These texts decipher correctly, so the zero comes from the conversion to a number. The whole
    // text must be an integer that fits: "21x" gives 0 and not 21, while -5 is accepted without a
    // check of the port range.
    const Case cases[] = {
        {QStringLiteral("21"), 21},         {QStringLiteral("21x"), 0}, {QStringLiteral(""), 0},
        {QStringLiteral("x21"), 0},         {QStringLiteral("2.1"), 0}, {QStringLiteral("-5"), -5},
        {QStringLiteral("99999999999"), 0},
    };
    for (const Case& c : cases) {
        // The file is emptied first, so that a case cannot read the port of the one before it.
        writeBytes(securityFile(), {});
        writeSecurityIni(securityFile(), {{"DatenUpdate", "FtpPort", c.text}}, kTestKey);
        EXPECT_EQ(TdmINI(settingsFile(), securityFile(), kTestKey).FtpPort, c.expected)
            << c.text.toStdString();
    }
}

// Anything that does not decipher gives the default without a word; the other values stay.
TEST_F(SettingsTest, UndecipherableValuesGiveTheDefaultSilently) {
    const SecurityKey otherKey = *SecurityKey::fromHex(u"00112233445566778899AABBCCDDEEFF");
    writeSecurityIni(securityFile(),
                     {{"Quenry", "QuenrySMTPServer", QStringLiteral("smtp.example.org")}},
                     kTestKey);
    // The second call adds to the same file with another key, so readable and unreadable values
    // stand side by side in one section.
    writeSecurityIni(securityFile(),
                     {{"Quenry", "QuenrySMTPPort", QStringLiteral("587")},
                      {"Quenry", "QuenrySMTPTo", QStringLiteral("liga@example.org")}},
                     otherKey);
    // IniFile writes the text as it is, without enciphering, which is how a value edited by hand
    // would look.
    ASSERT_TRUE(IniFile::writeValue(securityFile(), QStringLiteral("DatenUpdate"),
                                    QStringLiteral("FtpHost"), QStringLiteral("ftp.example.org")));
    ASSERT_TRUE(IniFile::writeValue(securityFile(), QStringLiteral("DatenUpdate"),
                                    QStringLiteral("FtpPort"), QStringLiteral("AAAA")));
    // A raw empty entry differs from an enciphered empty text, which takes 12 characters in the
    // file.
    ASSERT_TRUE(IniFile::writeValue(securityFile(), QStringLiteral("DatenUpdate"),
                                    QStringLiteral("FtpUser"), QString()));

    const TdmINI ini(settingsFile(), securityFile(), kTestKey);
    EXPECT_EQ(ini.QuenrySMTPServer, QStringLiteral("smtp.example.org"));
    EXPECT_EQ(ini.QuenrySMTPPort, 0);        // other key
    EXPECT_EQ(ini.QuenrySMTPTo, QString());  // other key
    EXPECT_EQ(ini.FtpHost, QString());       // plain text, not Base64
    EXPECT_EQ(ini.FtpPort, 0);               // 3 bytes of cipher text
    EXPECT_EQ(ini.FtpUser, QString());       // empty

    // A garbled file as a whole reads as empty.
    writeBytes(securityFile(), QByteArrayLiteral("\xFF\xFE[\0Q\0u\0e\0n\0r\0y\0]\0"));
    // The file was replaced, so a new object is needed; the first one holds the values it read
    // when it was constructed.
    const TdmINI garbled(settingsFile(), securityFile(), kTestKey);
    EXPECT_EQ(garbled.QuenrySMTPServer, QString());
}

TEST_F(SettingsTest, TheProgramNeverWritesSecurityIni) {
    {
        // Writing covers the program settings alone, so the second file does not appear even
        // though TdmINI also holds its values.
        TdmINI ini;
        ASSERT_TRUE(ini.ReadWriteSettings(TdmINI::Write));
    }
    EXPECT_FALSE(QFile::exists(securityFile()));

    // The key must be the one that the constructor without arguments uses, otherwise FtpHost would
    // be empty and the test would not show that loaded values stay out of the write.
    writeSecurityIni(securityFile(),
                     {{"DatenUpdate", "FtpHost", QStringLiteral("ftp.example.org")}},
                     securityKey());
    const QByteArray before = readBytes(securityFile());
    TdmINI ini;
    EXPECT_EQ(ini.FtpHost, QStringLiteral("ftp.example.org"));
    ASSERT_TRUE(ini.ReadWriteSettings(TdmINI::Write));
    // Reading once more after the write makes sure that this path leaves the bytes alone too.
    ini.ReadSecurityIni();
    EXPECT_EQ(readBytes(securityFile()), before);
}

TEST_F(SettingsTest, KeyComesFromTheEnvironmentWhenValid) {
    // Taken while the fixture keeps the variable unset, so this is the key used when nothing is
    // configured.
    const SecurityKey builtIn = securityKey();
    {
        ScopedEnv env("OVILAR_SECURITY_KEY", QByteArray("00112233445566778899aabbccddeeff"));
        // The digits are given in small letters above and in capitals here; both must mean the
        // same key.
        EXPECT_EQ(securityKey(), *SecurityKey::fromHex(u"00112233445566778899AABBCCDDEEFF"));
        EXPECT_NE(securityKey(), builtIn);
    }
    // The block has ended and the variable is unset again. The key follows at once, so it is not
    // remembered between calls.
    EXPECT_EQ(securityKey(), builtIn);
    {
        ScopedEnv env("OVILAR_SECURITY_KEY", QByteArray());
        EXPECT_EQ(securityKey(), builtIn) << "an empty variable is no key";
    }
    // A malformed key is refused: the built-in one in its place would write secrets no one
    // reads, or read none.
    for (const char* invalid :
         {"xyz", "00112233445566778899AABBCCDDEEF", "00112233445566778899AABBCCDDEEFF00"}) {
        // The three texts fail in different ways: no hexadecimal digits, 31 digits, and 34 digits.
        // A key that is too long is not cut to 32.
        ScopedEnv env("OVILAR_SECURITY_KEY", QByteArray(invalid));
        EXPECT_THROW(securityKey(), DatabaseError) << invalid;
        // It records the messages of the program and must exist before TdmINI is constructed,
        // because the constructor is what reports the bad key.
        test::ScriptedInteraction ui;
        // The value is readable with the built-in key, so the empty result below proves that this
        // key was not used as a substitute.
        writeSecurityIni(securityFile(), {{"Quenry", "GueltigerBetreff", QStringLiteral("RWK")}},
                         builtIn);
        EXPECT_EQ(TdmINI().GueltigerBetreff, QString()) << invalid;
        // While securityKey() throws, the constructor turns the error into a message. The list has
        // exactly one entry, so the user is told once and not for each value.
        EXPECT_EQ(ui.texts(QStringLiteral("info")),
                  QStringList{QStringLiteral(
                      "Der Schlüssel in OVILAR_SECURITY_KEY besteht nicht aus 32 "
                      "Hexadezimalziffern.\r\nDie Werte von Security.INI werden damit weder "
                      "gelesen noch geschrieben.")})
            << invalid;
    }

    // The settings module created without arguments deciphers with that key.
    const QByteArray hex("FFEEDDCCBBAA99887766554433221100");
    ScopedEnv env("OVILAR_SECURITY_KEY", hex);
    writeSecurityIni(securityFile(), {{"Quenry", "GueltigerBetreff", QStringLiteral("RWK")}},
                     *SecurityKey::fromHex(QString::fromLatin1(hex)));
    EXPECT_EQ(TdmINI().GueltigerBetreff, QStringLiteral("RWK"));
    // This hides the variable set by env while the file stays the same. The built-in key cannot
    // decipher the value, so it reads as empty. At the end otherEnv is destroyed first, then env.
    ScopedEnv otherEnv("OVILAR_SECURITY_KEY", std::nullopt);
    EXPECT_EQ(TdmINI().GueltigerBetreff, QString());
}

}  // namespace
}  // namespace ovilar

namespace {

// The database account is configuration: the settings file, overridden by the environment.
TEST(DatabaseAccountTest, ComesFromSettingsFileOrEnvironment) {
    // This test does not use the fixture above, so it needs a data folder of its own for the
    // settings file.
    ovilar::test::TempDataDir home;
    const QByteArray oldUser = qgetenv("ISC_USER");
    const QByteArray oldPassword = qgetenv("ISC_PASSWORD");
    // qgetenv gives empty bytes both for an unset and for an empty variable, so these flags are
    // needed to restore the right state.
    const bool hadUser = qEnvironmentVariableIsSet("ISC_USER");
    const bool hadPassword = qEnvironmentVariableIsSet("ISC_PASSWORD");
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");

    // With neither a file nor the environment, the user is SYSDBA and the password stays empty.
    ovilar::DatabaseAccount account = ovilar::ConfiguredDatabaseAccount();
    EXPECT_EQ(account.user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(account.password, QString());

    ASSERT_TRUE(ovilar::SettingsStore().writeString(
        QStringLiteral("Datenbank"), QStringLiteral("Benutzer"), QStringLiteral("RWK")));
    // The password goes into the program settings file next to the user name, but enciphered,
    // while the name is stored as plain text. Writing and reading use the same securityKey().
    ASSERT_TRUE(ovilar::WriteSecurityValue(ovilar::ProgramSettingsFile(),
                                           QStringLiteral("Datenbank"), QStringLiteral("Passwort"),
                                           QStringLiteral("geheim"), ovilar::securityKey()));
    account = ovilar::ConfiguredDatabaseAccount();
    EXPECT_EQ(account.user, QStringLiteral("RWK"));
    EXPECT_EQ(account.password, QStringLiteral("geheim"));

    // Both sources are filled now, so the result shows which one wins. The password from the
    // environment is taken as it is, without deciphering.
    qputenv("ISC_USER", "ANDERER");
    qputenv("ISC_PASSWORD", "pw2");
    account = ovilar::ConfiguredDatabaseAccount();
    EXPECT_EQ(account.user, QStringLiteral("ANDERER"));
    EXPECT_EQ(account.password, QStringLiteral("pw2"));

    // The variables belong to the whole process, and other tests in it may connect to a database,
    // so both go back to what they were, unset included.
    hadUser ? qputenv("ISC_USER", oldUser) : qunsetenv("ISC_USER");
    hadPassword ? qputenv("ISC_PASSWORD", oldPassword) : qunsetenv("ISC_PASSWORD");
}

}  // namespace
