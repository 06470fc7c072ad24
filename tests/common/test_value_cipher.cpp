#include <gtest/gtest.h>

#include "common/value_cipher.h"

namespace ovilar {
namespace {

SecurityKey key(const char* hex) {
    const std::optional<SecurityKey> k = SecurityKey::fromHex(QString::fromLatin1(hex));
    EXPECT_TRUE(k.has_value()) << hex;
    return k.value_or(SecurityKey{});
}

const char* const kTestKey = "0123456789ABCDEFF0E1D2C3B4A59687";

TEST(SecurityKey, ParsesExactlyThirtyTwoHexDigits) {
    const std::optional<SecurityKey> upper =
        SecurityKey::fromHex(u"0123456789ABCDEFF0E1D2C3B4A59687");
    const std::optional<SecurityKey> lower =
        SecurityKey::fromHex(u"0123456789abcdeff0e1d2c3b4a59687");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(upper->bytes[0], 0x01);
    EXPECT_EQ(upper->bytes[7], 0xEF);
    EXPECT_EQ(upper->bytes[15], 0x87);
    EXPECT_EQ(lower->toHex(), QStringLiteral("0123456789ABCDEFF0E1D2C3B4A59687"));

    const char16_t* const invalid[] = {
        u"",
        u"0123456789ABCDEFF0E1D2C3B4A5968",    // 31
        u"0123456789ABCDEFF0E1D2C3B4A596870",  // 33
        u"0123456789ABCDEFF0E1D2C3B4A5968G",
        u" 123456789ABCDEFF0E1D2C3B4A59687",
        u"0x23456789ABCDEFF0E1D2C3B4A59687",
        u"0123456789ABCDEFF0E1D2C3B4A5968\u0663",  // an Arabic-Indic digit
    };
    for (const char16_t* text : invalid) {
        EXPECT_FALSE(SecurityKey::fromHex(QStringView(text)).has_value())
            << QString::fromUtf16(text).toStdString();
    }
}

// Eric Young's published Blowfish ECB vectors. Repeating an 8-byte key to 16 bytes gives the same
// key schedule (the key is used cyclically), so the 8-byte vectors apply to our 128-bit keys;
// the last one is a genuine 16-byte key. A byte-order slip fails every row.
TEST(ValueCipher, FirstBlockMatchesPublishedBlowfishVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"00000000000000000000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"30000000000000003000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"0123456789ABCDEF0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
    };
    for (const Case& c : cases) {
        const QByteArray cipher = encipherBytes(QByteArray::fromHex(c.plain), key(c.key));
        ASSERT_EQ(cipher.size(), 16) << c.key;
        EXPECT_EQ(cipher.left(8).toHex().toUpper(), QByteArray(c.cipher)) << c.key;
    }
    // The empty value is the padding block alone: zero bytes with count 0.
    EXPECT_EQ(encipherValue(QString(), key("00000000000000000000000000000000")),
              QStringLiteral("TvmXRWGY3Xg="));
}

// Values enciphered independently (OpenSSL, bf-ecb without its own padding) over the padded
// cp1252 bytes.
TEST(ValueCipher, MatchesIndependentlyEncipheredValues) {
    struct Case {
        QString value;
        QString stored;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("B/D7LoIPmLA=")},
        {QStringLiteral("12345678"), QStringLiteral("SWVn3Pm6e6IH8Psugg+YsA==")},
        {QStringLiteral("Jürgen € 21x"), QStringLiteral("jLKbH7zUOe7X1uR/ltmdJw==")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encipherValue(c.value, key(kTestKey)), c.stored) << c.value.toStdString();
        EXPECT_EQ(decipherValue(c.stored, key(kTestKey)), c.value) << c.value.toStdString();
    }
}

TEST(ValueCipher, AlwaysOnePaddingBlockAfterTheFullBlocks) {
    const SecurityKey k = key(kTestKey);
    struct Case {
        int length;
        qsizetype cipherBytes;
        qsizetype base64Chars;
    };
    const Case cases[] = {
        {0, 8, 12}, {1, 8, 12}, {7, 8, 12}, {8, 16, 24}, {9, 16, 24}, {15, 16, 24}, {16, 24, 32},
    };
    for (const Case& c : cases) {
        const QString value = QString(c.length, u'x');
        EXPECT_EQ(encipherBytes(QByteArray(c.length, 'x'), k).size(), c.cipherBytes) << c.length;
        EXPECT_EQ(encipherValue(value, k).size(), c.base64Chars) << c.length;
        EXPECT_EQ(decipherValue(encipherValue(value, k), k), value) << c.length;
    }
    // The padding block holds the rest, zero-filled, with its count last: enciphering that block
    // as a full block gives the same bytes.
    const QByteArray rest("abc");
    const QByteArray block("abc\0\0\0\0\x03", 8);
    EXPECT_EQ(encipherBytes(rest, k), encipherBytes(block, k).left(8));
    const QByteArray withFull = encipherBytes(QByteArray("12345678abc"), k);
    EXPECT_EQ(withFull.left(8), encipherBytes(QByteArray("12345678"), k).left(8));
    EXPECT_EQ(withFull.mid(8), encipherBytes(rest, k));
}

TEST(ValueCipher, TextsRoundTripAsCp1252) {
    const SecurityKey k = key(kTestKey);
    const QString values[] = {
        QStringLiteral("a"),
        QStringLiteral("smtp.example.org"),
        QStringLiteral("http://rwk.example.org/daten/"),
        QStringLiteral("Gr=ü;ß€\"'\t x"),
        QStringLiteral("1234567"),
        QStringLiteral("25"),
    };
    for (const QString& value : values) {
        const QString stored = encipherValue(value, k);
        EXPECT_FALSE(stored.contains(u'\n'));
        EXPECT_EQ(decipherValue(stored, k), value) << value.toStdString();
    }
    // The plaintext is the cp1252 bytes, one per character.
    const std::optional<QByteArray> plain =
        decipherBytes(QByteArray::fromBase64(encipherValue(QStringLiteral("ä€"), k).toLatin1()), k);
    EXPECT_EQ(plain, QByteArray("\xE4\x80"));
    // Characters without a cp1252 byte are stored as "?".
    EXPECT_EQ(decipherValue(encipherValue(QStringLiteral("Łódź"), k), k), QStringLiteral("?ód?"));
}

TEST(ValueCipher, UndecipherableTextGivesNothing) {
    const SecurityKey k = key(kTestKey);
    const QString good = encipherValue(QStringLiteral("ftp.example.org"), k);
    struct Case {
        const char* why;
        QString stored;
    };
    const Case cases[] = {
        {"empty", QString()},
        {"not Base64", QStringLiteral("kein Base64!")},
        {"URL alphabet", QStringLiteral("B_D7LoIPmLA=")},  // "B/D7LoIPmLA=" is the empty value
        {"padding missing", QStringLiteral("B/D7LoIPmLA")},
        {"line break inside", good.left(8) + u'\n' + good.mid(8)},
        {"non-ASCII", QStringLiteral("B/D7LoIPmLä=")},
        {"7 bytes", QString::fromLatin1(QByteArray(7, 'x').toBase64())},
        {"12 bytes", QString::fromLatin1(QByteArray(12, 'x').toBase64())},
        {"cut by a block", good.left(12)},
        {"count above 7", QStringLiteral("uaVtnWFQTXg=")},     // "abc", fill, count 9
        {"fill not zero", QStringLiteral("aK0P0ilXq1M=")},     // "abc", 0x01 in the fill, count 3
        {"no padding block", QStringLiteral("cIdfcF/8QlA=")},  // "abcdefgh" alone
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(decipherValue(c.stored, k).has_value()) << c.why;
    }
    EXPECT_FALSE(decipherBytes(QByteArray(), k).has_value());
}

TEST(ValueCipher, WrongKeyGivesNothing) {
    const SecurityKey right = key(kTestKey);
    const SecurityKey wrong = key("0123456789ABCDEFF0E1D2C3B4A59688");  // last bit differs
    for (const QString& value :
         {QString(), QStringLiteral("21"), QStringLiteral("smtp.example.org"),
          QStringLiteral("geheim"), QStringLiteral("12345678")}) {
        EXPECT_FALSE(decipherValue(encipherValue(value, right), wrong).has_value())
            << value.toStdString();
    }
}

}  // namespace
}  // namespace ovilar
