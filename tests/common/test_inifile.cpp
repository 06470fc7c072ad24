/*
 * Checks the cp1252 conversion by itself and then INI files on disk, where encoding, odd spacing
 * and foreign content come together. The write tests put raw bytes into a temporary folder, change
 * keys through writeValue or through setValue followed by save, and compare the whole file byte
 * for byte, so that damage to neighbouring lines shows up too. Reading back goes through a fresh
 * IniFile, which sees what is on disk and not what an earlier object still holds. The hand-edited
 * fixture is read but not written to; the write test works on a copy of its bytes.
 */
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scripted_interaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include "common/cp1252.h"
#include "common/inifile.h"

namespace ovilar {
namespace {

using test::readBytes;
using test::writeBytes;

// The fixture folder is a macro that must expand to a string literal, because it is joined with
// "/" at compile time.
QString fixture(const char* name) {
    return QStringLiteral(OVILAR_COMMON_FIXTURES "/") + QString::fromLatin1(name);
}

// ---------------------------------------------------------------------------------------------
// cp1252

TEST(Cp1252, DecodesTheWindowsRangeAndLatin1) {
    struct Case {
        unsigned char byte;
        char16_t expected;
    };
    // Cp1252 differs from Latin-1 in 0x80 to 0x9F. The five bytes without a character there, 0x81,
    // 0x8D, 0x8F, 0x90 and 0x9D, decode to the control code of the same value, which leaves the
    // decoder without a failure case.
    const Case cases[] = {
        {0x41, u'A'},   {0x80, u'€'},   {0x82, u'‚'},   {0x8A, u'Š'},   {0x8C, u'Œ'},
        {0x93, u'“'},   {0x96, u'–'},   {0x99, u'™'},   {0x9F, u'Ÿ'},   {0x81, 0x0081},
        {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}, {0xA0, 0x00A0},
        {0xC4, u'Ä'},   {0xE4, u'ä'},   {0xDF, u'ß'},   {0xFF, u'ÿ'},   {0x00, 0x0000},
    };
    for (const Case& c : cases) {
        // The view needs the explicit length 1: for the case 0x00 a C string would end before its
        // first byte.
        const char byte = static_cast<char>(c.byte);
        const QString decoded = decodeCp1252(QByteArrayView(&byte, 1));
        // An assertion and not an expectation, because the next line reads character 0.
        ASSERT_EQ(decoded.size(), 1);
        EXPECT_EQ(decoded[0].unicode(), c.expected) << "byte " << int(c.byte);
    }
}

// Each of the 256 bytes must decode to a character of its own. If two shared one, the encoder
// could give back only one of them and the arrays would differ.
TEST(Cp1252, EveryByteSurvivesDecodeAndEncode) {
    QByteArray all;
    // The counter is an int: an unsigned char would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    const QString text = decodeCp1252(all);
    EXPECT_TRUE(isCp1252Encodable(text));
    EXPECT_EQ(encodeCp1252(text), all);
}

// Encoding is lossy but does not fail: what has no byte becomes "?", and isCp1252Encodable is the
// way to find out beforehand. The replacement counts characters and not UTF-16 units, so a
// surrogate pair gives one "?" and half a pair gives one as well.
TEST(Cp1252, CharactersWithoutAByteBecomeOneQuestionMarkEach) {
    struct Case {
        QString text;
        QByteArray expected;
        bool encodable;
    };
    // "?ód?" is spelled as two literals because a hex escape takes every hex digit that follows:
    // "\xF3d" would be read as one number and not as 0xF3 and "d".
    const Case cases[] = {
        {QStringLiteral("Jürgen Weiß 5 €"), QByteArray("J\xFCrgen Wei\xDF 5 \x80"), true},
        {QStringLiteral("„Gut“ – Ÿ"), QByteArray("\x84Gut\x93 \x96 \x9F"), true},
        {QStringLiteral("Łódź"),
         QByteArray("?\xF3"
                    "d?"),
         false},
        {QString(QChar(0x0080)), QByteArray("?"), false},  // C1 code assigned to "€" in cp1252
        {QStringLiteral("a\U0001F3AFb"), QByteArray("a?b"), false},  // one pair, one "?"
        {QString(QChar(0xD83C)) + u'x', QByteArray("?x"), false},    // lone surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeCp1252(c.text), c.expected) << c.text.toStdString();
        EXPECT_EQ(isCp1252Encodable(c.text), c.encodable) << c.text.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// IniFile

class IniFileTest : public ::testing::Test {
protected:
    QString path(const char* name = "test.INI") const {
        return dir.filePath(QString::fromLatin1(name));
    }
    // The test framework builds a new fixture object for each test, so each one starts in an empty
    // folder, which is deleted with the object.
    QTemporaryDir dir;
};

// Lookups compare section and key without regard to case and surrounding blanks, and the first
// match wins, for keys as well as for sections. A second section of the same name is therefore
// invisible to reading, even for keys that only it has.
TEST_F(IniFileTest, HandEditedFileReadsLikeTheProfileFunctions) {
    const IniFile ini(fixture("hand_edited.INI"));
    ASSERT_TRUE(ini.isReadable());
    struct Case {
        const char* section;
        const char* key;
        // An absent entry is nullopt, while a key with nothing after "=" is present with an empty
        // text. "Leer" covers the second case and must not turn into the first.
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"Scheibe", "activebrushcolor", QStringLiteral("255")},  // case and blanks ignored
        {"SCHEIBE", "Zoom", QStringLiteral("3")},
        {"Einstellungen", "Unterzeichnet", QStringLiteral("Jürgen Weiß")},  // cp1252
        {"Einstellungen", "Bemerkung", QStringLiteral("  Preis 5 €  ")},    // quotes removed
        {"Einstellungen", "Leer", QString()},
        {"Einstellungen", "VereinNr", QStringLiteral("12")},  // first of two, LF line break
        {"Netzwerk", "DatabaseServerPath", QStringLiteral("server:C:\\Daten\\Saison")},
        {"TfrErgebnismeldung", "acSTVorbelegen.Checked", QStringLiteral("1")},
        {"Einstellungen", "kein Eintrag", std::nullopt},  // a line without "="
        {"Einstellungen", "MannschaftNr", std::nullopt},  // only in a later duplicate section
        {"Scheibe", "Unterzeichnet", std::nullopt},
        {"Fehlt", "Zoom", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString section = QString::fromLatin1(c.section);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(ini.value(section, key), c.expected) << c.section << "/" << c.key;
        // contains has to agree with value in each case, the empty value included.
        EXPECT_EQ(ini.contains(section, key), c.expected.has_value());
    }
    EXPECT_EQ(ini.readString(QStringLiteral("Fehlt"), QStringLiteral("x"), QStringLiteral("d")),
              QStringLiteral("d"));
    // Names come back in file order and in the spelling of their first appearance, here the
    // lower-case "scheibe". A repeated section is listed once.
    EXPECT_EQ(ini.sections(),
              QStringList({QStringLiteral("scheibe"), QStringLiteral("Einstellungen"),
                           QStringLiteral("Netzwerk"), QStringLiteral("TfrErgebnismeldung")}));
    // VereinNr stands twice in the section but is listed once. The line without "=" and the key of
    // the later duplicate section do not appear.
    EXPECT_EQ(ini.keys(QStringLiteral("einstellungen")),
              QStringList({QStringLiteral("Unterzeichnet"), QStringLiteral("Bemerkung"),
                           QStringLiteral("Leer"), QStringLiteral("VereinNr")}));
}

// Each write must change exactly the bytes of one line (or add lines) and keep the rest,
// comments, odd spacing, LF-only lines and the missing final line break included.
TEST_F(IniFileTest, WritingOneKeyKeepsEveryOtherByte) {
    const QByteArray original = readBytes(fixture("hand_edited.INI"));
    // The expected files below are all derived from these bytes, so without them the comparisons
    // would say nothing.
    ASSERT_FALSE(original.isEmpty());
    // Builds the expected file for an added line: the original with text placed right behind the
    // first occurrence of after. EXPECT is used because ASSERT contains a plain return, which does
    // not compile in a function that returns a value. insert gives a reference to the local array,
    // but the deduced return type is a value, so the caller receives a copy.
    auto inserted = [&original](const QByteArray& after, const QByteArray& text) {
        QByteArray expected = original;
        const qsizetype at = expected.indexOf(after);
        EXPECT_GE(at, 0) << after.constData();
        return expected.insert(at + after.size(), text);
    };
    // Builds the expected file for a changed line. QByteArray::replace changes all occurrences, so
    // the pattern must occur exactly once or the expectation would cover lines the write has to
    // leave alone.
    auto replaced = [&original](const QByteArray& from, const QByteArray& to) {
        QByteArray expected = original;
        EXPECT_EQ(expected.count(from), 1) << from.constData();
        return expected.replace(from, to);
    };
    struct Case {
        const char* section;
        const char* key;
        QString value;
        QByteArray expected;
    };
    // The first case shows which line is touched: of VereinNr=12 and the later VEREINNR=99 the
    // first is rewritten and the second stays. Reading takes the first as well, so the new 13 is
    // what a reader gets. The rewritten line ends in CR LF although the old one ended in LF alone.
    const Case cases[] = {
        // Replaced in place; the caller's spelling, "=" without blanks, CR LF.
        {"EINSTELLUNGEN", "vereinnr", QStringLiteral("13"),
         replaced("VereinNr=12\n", "vereinnr=13\r\n")},
        {"Scheibe", "ActiveBrushColor", QStringLiteral("4259584"),
         replaced("  ActiveBrushColor = 255 \r\n", "ActiveBrushColor=4259584\r\n")},
        {"Einstellungen", "Unterzeichnet", QStringLiteral("Zoë € „x“"),
         replaced("Unterzeichnet=J\xFCrgen Wei\xDF\r\n",
                  "Unterzeichnet=Zo\xEB \x80 \x84x\x93\r\n")},
        // A new key goes after the section's last non-blank line, above the blank lines.
        {"Einstellungen", "MannschaftNr", QStringLiteral("5"),
         inserted("VEREINNR=99\r\n", "MannschaftNr=5\r\n")},
        {"Scheibe", "Hint", QStringLiteral("1"), inserted("Zoom=3\r\n", "Hint=1\r\n")},
        // The last line gets its missing line break before anything follows it.
        {"TfrErgebnismeldung", "Neu", QStringLiteral("x"), original + "\r\nNeu=x\r\n"},
        {"Ringlesemaschine", "ComPort", QStringLiteral("3"),
         original + "\r\n\r\n[Ringlesemaschine]\r\nComPort=3\r\n"},
    };
    for (const Case& c : cases) {
        const QString file = path();
        // Puts the original back before each case, so that the cases do not build on one another.
        writeBytes(file, original);
        ASSERT_TRUE(IniFile::writeValue(file, QString::fromLatin1(c.section),
                                        QString::fromLatin1(c.key), c.value));
        EXPECT_EQ(readBytes(file), c.expected) << c.section << "/" << c.key;
        // Reading back proves that the line landed where the lookup finds it. A new key written
        // into a later duplicate section would be on disk and still not be found.
        EXPECT_EQ(IniFile(file).value(QString::fromLatin1(c.section), QString::fromLatin1(c.key)),
                  c.value);
    }
}

// A missing file counts as readable and empty, unlike one that exists but cannot be read. That
// difference is what permits the first save to create it.
TEST_F(IniFileTest, MissingFileReadsEmptyAndIsCreatedOnFirstWrite) {
    const QString file = path();
    IniFile ini(file);
    EXPECT_TRUE(ini.isReadable());
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_FALSE(ini.value(QStringLiteral("Scheibe"), QStringLiteral("Zoom")).has_value());
    // Reading alone must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(file));

    ASSERT_TRUE(
        ini.setValue(QStringLiteral("Scheibe"), QStringLiteral("Zoom"), QStringLiteral("2")));
    ASSERT_TRUE(
        ini.setValue(QStringLiteral("Einstellungen"), QStringLiteral("Hint"), QStringLiteral("1")));
    // The lower-case name finds the existing [Scheibe], so Farbe joins Zoom there and no second
    // section is started, although [Einstellungen] was added in between.
    ASSERT_TRUE(
        ini.setValue(QStringLiteral("scheibe"), QStringLiteral("Farbe"), QStringLiteral("7")));
    ASSERT_TRUE(ini.save());
    // A blank line separates the sections, but none stands before the first one. The new key goes
    // above that blank line.
    EXPECT_EQ(readBytes(file), QByteArray("[Scheibe]\r\nZoom=2\r\nFarbe=7\r\n"
                                          "\r\n[Einstellungen]\r\nHint=1\r\n"));
    // No stray temporary files of the atomic write remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("test.INI")}));
}

// Writing creates a missing file but not a missing folder: the call reports failure and leaves the
// disk as it was.
TEST_F(IniFileTest, MissingFolderIsNotCreated) {
    const QString file = dir.filePath(QStringLiteral("fehlt/test.INI"));
    EXPECT_FALSE(
        IniFile::writeValue(file, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("V")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("fehlt"))));
}

TEST_F(IniFileTest, LineBreaksOfEveryKindAreRecognised) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The CR case has to be seen as three lines; a reader that splits at LF alone would find one
    // line and no keys. The last two cases also end without a line break, and B must be found all
    // the same.
    const Case cases[] = {
        {"CR LF", "[S]\r\nA=1\r\nB=2\r\n"},
        {"LF", "[S]\nA=1\nB=2\n"},
        {"CR", "[S]\rA=1\rB=2"},
        {"mixed", "[S]\nA=1\r\nB=2"},
    };
    for (const Case& c : cases) {
        const QString file = path();
        writeBytes(file, c.bytes);
        const IniFile ini(file);
        EXPECT_EQ(ini.value(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("1"))
            << c.name;
        EXPECT_EQ(ini.value(QStringLiteral("S"), QStringLiteral("B")), QStringLiteral("2"))
            << c.name;
    }
}

// How the encoding is chosen: without a byte order mark the text is cp1252; with one or more it is
// UTF-8 if the bytes are valid UTF-8, else cp1252. The byte 0xFC cannot occur in valid UTF-8,
// which is what makes the marked cp1252 cases recognisable. In every case the mark must be gone
// before parsing, or the first line would not begin with "[".
TEST_F(IniFileTest, EncodingOfTheFile) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"cp1252", "[S]\r\nK=J\xFCrgen \x80\r\n", QStringLiteral("Jürgen €")},
        // Without a byte order mark UTF-8 is just cp1252 bytes, as the Windows functions see it.
        {"UTF-8 without BOM", "[S]\r\nK=J\xC3\xBCrgen\r\n", QStringLiteral("JÃ¼rgen")},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[S]\r\nK=J\xC3\xBCrgen \xE2\x82\xAC\r\n",
         QStringLiteral("Jürgen €")},
        // A BOM in front of cp1252 text: the mark is set aside, the text read as cp1252.
        {"BOM, then cp1252", "\xEF\xBB\xBF[S]\r\nK=J\xFCrgen\r\n", QStringLiteral("Jürgen")},
        // Two marks are marks too, in front of either encoding.
        {"two BOMs, then cp1252", "\xEF\xBB\xBF\xEF\xBB\xBF[S]\r\nK=J\xFCrgen\r\n",
         QStringLiteral("Jürgen")},
        {"two BOMs, then UTF-8", "\xEF\xBB\xBF\xEF\xBB\xBF[S]\r\nK=J\xC3\xBCrgen\r\n",
         QStringLiteral("Jürgen")},
    };
    for (const Case& c : cases) {
        const QString file = path();
        writeBytes(file, c.bytes);
        EXPECT_EQ(IniFile(file).value(QStringLiteral("s"), QStringLiteral("k")), c.expected)
            << c.name;
    }
}

// A mark of UTF-8 in front of cp1252 text is not written back: kept, it would have the next
// reading take the file for UTF-8 as soon as no byte of it is invalid UTF-8 any more.
TEST_F(IniFileTest, ABomInFrontOfCp1252TextGoesWithTheFirstWrite) {
    const QString file = path();
    // The section name consists of the bytes C3 BC, which are valid UTF-8 for "ü" and read "Ã¼" in
    // cp1252. The value 0xFC is the only byte that rules UTF-8 out.
    writeBytes(file, "\xEF\xBB\xBF[\xC3\xBC]\r\nK=\xFC\r\n");
    // Makes sure that the file is taken for cp1252 before the write, otherwise the rest of the
    // test would prove nothing.
    ASSERT_EQ(IniFile(file).keys(QStringLiteral("Ã¼")), QStringList{QStringLiteral("K")});
    ASSERT_TRUE(IniFile::writeValue(file, QStringLiteral("Ã¼"), QStringLiteral("K"),
                                    QStringLiteral("x")));
    // With the value now "x", all remaining bytes are valid UTF-8. Had the mark stayed, the
    // section would now be called "ü" and the lookup below would miss it.
    EXPECT_EQ(readBytes(file), QByteArray("[\xC3\xBC]\r\nK=x\r\n"));
    EXPECT_EQ(IniFile(file).value(QStringLiteral("Ã¼"), QStringLiteral("K")), QStringLiteral("x"));
}

// A file that does not exist yet is started as cp1252 without a mark. A file with a mark and valid
// UTF-8 keeps both, and the new line is encoded to match.
TEST_F(IniFileTest, NewLinesUseTheEncodingOfTheFile) {
    const QString cp = path("cp.INI");
    const QString utf = path("utf.INI");
    writeBytes(utf, "\xEF\xBB\xBF[S]\r\nA=\xC3\xA4\r\n");
    const QString value = QStringLiteral("Grüße €");
    ASSERT_TRUE(IniFile::writeValue(cp, QStringLiteral("S"), QStringLiteral("B"), value));
    ASSERT_TRUE(IniFile::writeValue(utf, QStringLiteral("S"), QStringLiteral("B"), value));
    // "ß" and "e" are in separate literals because "e" is a hex digit and would be drawn into the
    // escape before it.
    EXPECT_EQ(readBytes(cp), QByteArray("[S]\r\nB=Gr\xFC\xDF"
                                        "e \x80\r\n"));
    EXPECT_EQ(readBytes(utf), QByteArray("\xEF\xBB\xBF[S]\r\nA=\xC3\xA4\r\nB=Gr\xC3\xBC\xC3\x9F"
                                         "e \xE2\x82\xAC\r\n"));
    EXPECT_EQ(IniFile(cp).value(QStringLiteral("S"), QStringLiteral("B")), value);
    EXPECT_EQ(IniFile(utf).value(QStringLiteral("S"), QStringLiteral("B")), value);
    EXPECT_EQ(IniFile(utf).value(QStringLiteral("S"), QStringLiteral("A")), QStringLiteral("ä"));

    // What cp1252 cannot hold is stored as "?", as the Windows functions do.
    ASSERT_TRUE(
        IniFile::writeValue(cp, QStringLiteral("S"), QStringLiteral("C"), QStringLiteral("Łódź")));
    // The write reports success although "Ł" and "ź" are lost; "ó" has a cp1252 byte and survives.
    EXPECT_EQ(IniFile(cp).value(QStringLiteral("S"), QStringLiteral("C")), QStringLiteral("?ód?"));
}

TEST_F(IniFileTest, FilesThatAreNoIniFilesReadEmptyAreNeverWrittenOverAndAreReportedOnce) {
    // 17 MiB of text that begins with a well-formed section and key. Apart from its size nothing
    // is wrong with it, so the size alone has to cause the refusal.
    QByteArray oversized(17 * 1024 * 1024, 'x');
    oversized.prepend("[S]\r\nK=V\r\n");
    // QByteArrayLiteral takes its length from the literal and so keeps the zero bytes; the
    // constructor from a C string would stop at the first one. The second case contains a proper
    // section behind its binary start, which must not be picked up either.
    const struct {
        const char* name;
        QByteArray bytes;
        QString why;
    } cases[] = {
        // A UTF-16 file is the usual way such bytes end up here.
        {"utf16.INI", QByteArrayLiteral("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0V\0"),
         QStringLiteral("sie ist keine Textdatei")},
        {"binaer.INI",
         QByteArrayLiteral("\x7F"
                           "ELF\x02\x01\x01\0\0\0[S]\r\nK=V"),
         QStringLiteral("sie ist keine Textdatei")},
        {"gross.INI", oversized, QStringLiteral("sie ist zu groß")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each file, so that the texts counted at the end belong to this file
        // alone.
        test::ScriptedInteraction ui;
        const QString file = path(c.name);
        writeBytes(file, c.bytes);
        IniFile ini(file);
        EXPECT_FALSE(ini.isReadable());
        EXPECT_TRUE(ini.sections().isEmpty());
        EXPECT_FALSE(ini.value(QStringLiteral("S"), QStringLiteral("K")).has_value());
        // setValue succeeds because it changes the data in memory. The refusal comes from save,
        // which must not replace a file whose content was never taken in.
        ASSERT_TRUE(ini.setValue(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("1")));
        EXPECT_FALSE(ini.save());
        EXPECT_FALSE(IniFile::writeValue(file, QStringLiteral("S"), QStringLiteral("K"),
                                         QStringLiteral("2")));
        EXPECT_EQ(readBytes(file), c.bytes);
        // The list must have exactly one entry although the constructor, save and writeValue have
        // all dealt with the file. Both places are filled by one call of arg, which does not look
        // for markers in the inserted path.
        EXPECT_EQ(ui.texts(QStringLiteral("info")),
                  QStringList{QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2.\r\n"
                                             "Das Programm arbeitet mit den Voreinstellungen "
                                             "und verändert die Datei nicht.")
                                  .arg(QDir::toNativeSeparators(file), c.why)});
    }
}

TEST_F(IniFileTest, UnreadableFileReadsEmptyAndIsNotOverwritten) {
    // Root can read a file in spite of its permissions, so the situation cannot be set up that
    // way.
    if (geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not apply to root";
    }
    const QString file = path();
    const QByteArray original("[S]\r\nK=geheim\r\n");
    writeBytes(file, original);
    // The owner may still write, so the system would not stop an overwrite. IniFile itself has to
    // remember that reading failed and refuse to save.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
    IniFile ini(file);
    EXPECT_FALSE(ini.isReadable());
    EXPECT_FALSE(ini.value(QStringLiteral("S"), QStringLiteral("K")).has_value());
    EXPECT_TRUE(ini.setValue(QStringLiteral("S"), QStringLiteral("X"), QStringLiteral("1")));
    EXPECT_FALSE(ini.save());
    // The permission to read is needed again to compare the content.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readBytes(file), original);
}

// Also for root, who reads any file: a folder in the file's place cannot be opened either.
TEST_F(IniFileTest, FolderInPlaceOfTheFileReadsEmptyAndIsKept) {
    const QString file = path();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("test.INI")));
    IniFile ini(file);
    EXPECT_FALSE(ini.isReadable());
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_FALSE(
        IniFile::writeValue(file, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("1")));
    EXPECT_TRUE(QFileInfo(file).isDir());
}

// Each refused text would change the structure of the file. The key "a=b" with the value "v" would
// be stored as a=b=v and read back as key "a" with value "b=v"; a key starting with "[" or ";"
// would turn its line into a header or a comment; a line break in a value would start a line of
// its own.
TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused) {
    struct Case {
        QString section;
        QString key;
        QString value;
    };
    const QString s = QStringLiteral("S");
    const QString k = QStringLiteral("K");
    const Case cases[] = {
        {s, QString(), QStringLiteral("v")},
        {s, QStringLiteral("   "), QStringLiteral("v")},
        {s, QStringLiteral("a=b"), QStringLiteral("v")},
        {s, QStringLiteral("[a"), QStringLiteral("v")},
        {s, QStringLiteral(";a"), QStringLiteral("v")},
        {s, QStringLiteral("a\nb"), QStringLiteral("v")},
        {QString(), k, QStringLiteral("v")},
        {QStringLiteral("a]b"), k, QStringLiteral("v")},
        {QStringLiteral("a\r"), k, QStringLiteral("v")},
        {s, k, QStringLiteral("zwei\r\nZeilen")},
        {s, k, QStringLiteral("a") + QChar(0) + u'b'},
    };
    const QString file = path();
    writeBytes(file, "[S]\r\nK=alt\r\n");
    // One object takes all the refused calls, so that a partial change left behind by any of them
    // would be written by the save below.
    IniFile ini(file);
    for (const Case& c : cases) {
        EXPECT_FALSE(ini.setValue(c.section, c.key, c.value))
            << c.section.toStdString() << "/" << c.key.toStdString();
    }
    // Saving without an accepted change is a success and leaves the bytes as they are.
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readBytes(file), QByteArray("[S]\r\nK=alt\r\n"));
}

// Blanks and tabs around the value go first, then one pair of equal quotes. A lone quote or two
// different ones stay. For E only the outer pair goes, which leaves a"b.
TEST_F(IniFileTest, ValuesAreTrimmedAndUnquotedOnlyAsAPair) {
    const QString file = path();
    writeBytes(file,
               "[S]\r\n"
               "A=\t 'x y' \r\n"
               "B=\"x\r\n"
               "C=\"x'\r\n"
               "D=\"\"\r\n"
               "E=\"a\"b\"\r\n"
               "F==x=\r\n"
               " = ohne Namen\r\n");
    const IniFile ini(file);
    struct Case {
        const char* key;
        std::optional<QString> expected;
    };
    // F is split at the first "=", so the value keeps the others and reads "=x=". The line without
    // a name cannot be reached, not even with an empty key.
    const Case cases[] = {
        {"A", QStringLiteral("x y")},
        {"B", QStringLiteral("\"x")},
        {"C", QStringLiteral("\"x'")},
        {"D", QString()},
        {"E", QStringLiteral("a\"b")},
        {"F", QStringLiteral("=x=")},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.value(QStringLiteral("S"), QString::fromLatin1(c.key)), c.expected) << c.key;
    }
}

}  // namespace
}  // namespace ovilar
