/*
 * Turns settings text into Base64 cipher text and back, and keys into hex digits and back.
 * encipherValue goes from text to cp1252 bytes, through encipherBytes, to Base64; decipherValue
 * takes the same steps in reverse and stops with nullopt at the first one that fails. Both
 * directions build their Blowfish schedule afresh from the key on each call, so no state is kept
 * between calls.
 */
#include "value_cipher.h"

#include <nettle/blowfish.h>

#include "cp1252.h"

namespace ovilar {

namespace {

constexpr qsizetype kBlock = BLOWFISH_BLOCK_SIZE;
static_assert(kBlock == 8);
// contextFor passes only a pointer to the key bytes, so their number has to match what nettle
// reads.
static_assert(BLOWFISH128_KEY_SIZE == sizeof(SecurityKey::bytes));

blowfish_ctx contextFor(const SecurityKey& key) {
    blowfish_ctx ctx;
    // The result only reports a weak key; the schedule is complete either way, and the key is
    // fixed by whoever produced the file, so it is used as it is.
    (void)blowfish128_set_key(&ctx, key.bytes.data());
    return ctx;
}

const std::uint8_t* bytesOf(QByteArrayView data) {
    return reinterpret_cast<const std::uint8_t*>(data.data());
}

std::uint8_t* bytesOf(QByteArray& data) {
    return reinterpret_cast<std::uint8_t*>(data.data());
}

// Gives 0 to 15, or -1 for any other character, which fromHex turns into nullopt.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<SecurityKey> SecurityKey::fromHex(QStringView hex) {
    SecurityKey key;
    // Checked first, so that the indices 2 * i and 2 * i + 1 below stay inside the text.
    if (hex.size() != 2 * qsizetype(key.bytes.size())) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < key.bytes.size(); ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        key.bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

QString SecurityKey::toHex() const {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()).toHex().toUpper());
}

QByteArray encipherBytes(QByteArrayView plain, const SecurityKey& key) {
    // For 10 bytes, full is 8 and rest is 2: padded gets 16 bytes, and padded[15] holds 2.
    const qsizetype full = plain.size() - plain.size() % kBlock;
    const qsizetype rest = plain.size() - full;
    QByteArray padded(full + kBlock, '\0');
    std::copy(plain.begin(), plain.end(), padded.begin());
    padded[padded.size() - 1] = static_cast<char>(rest);

    const blowfish_ctx ctx = contextFor(key);
    QByteArray cipher(padded.size(), Qt::Uninitialized);
    blowfish_encrypt(&ctx, padded.size(), bytesOf(cipher), bytesOf(padded));
    return cipher;
}

std::optional<QByteArray> decipherBytes(QByteArrayView cipher, const SecurityKey& key) {
    if (cipher.isEmpty() || cipher.size() % kBlock != 0) {
        return std::nullopt;
    }
    const blowfish_ctx ctx = contextFor(key);
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    blowfish_decrypt(&ctx, cipher.size(), bytesOf(plain), bytesOf(cipher));

    // For 16 bytes ending in 2, lastBlock is 8, the bytes 10 to 14 must be zero, and 10 bytes
    // remain.
    const qsizetype lastBlock = plain.size() - kBlock;
    const auto rest = static_cast<unsigned char>(plain.back());
    // Also keeps the fill check and the cut within the last block.
    if (rest >= kBlock) {
        return std::nullopt;
    }
    for (qsizetype i = lastBlock + rest; i < plain.size() - 1; ++i) {
        if (plain[i] != '\0') {
            return std::nullopt;
        }
    }
    plain.truncate(lastBlock + rest);
    return plain;
}

QString encipherValue(const QString& value, const SecurityKey& key) {
    return QString::fromLatin1(encipherBytes(encodeCp1252(value), key).toBase64());
}

std::optional<QString> decipherValue(QStringView base64, const SecurityKey& key) {
    // Padded Base64 always comes in groups of four; Qt would accept a missing "=".
    if (base64.size() % 4 != 0) {
        return std::nullopt;
    }
    // Must come before toLatin1(), which cannot represent every character and would replace some.
    for (const QChar c : base64) {
        if (c.unicode() > 0x7F) {
            return std::nullopt;
        }
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        base64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
        return std::nullopt;
    }
    // Empty text passes the checks above and is turned down here, as its cipher text has no block.
    const std::optional<QByteArray> plain = decipherBytes(decoded.decoded, key);
    if (!plain) {
        return std::nullopt;
    }
    return decodeCp1252(*plain);
}

}  // namespace ovilar
