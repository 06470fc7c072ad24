// The enciphered settings values. The first 16 bytes are the key, the rest is taken as cipher
// text, as Base64 text and as a value: whatever deciphers enciphers back to the same bytes, and
// whatever is enciphered deciphers to itself (in cp1252, the form settings files keep).
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/cp1252.h"
#include "common/value_cipher.h"

namespace {

using namespace ovilar;

void check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SecurityKey key;
    if (size < key.bytes.size())
        return 0;
    std::copy_n(data, key.bytes.size(), key.bytes.begin());
    const QByteArray rest(reinterpret_cast<const char*>(data) + key.bytes.size(),
                          qsizetype(size - key.bytes.size()));

    check(SecurityKey::fromHex(key.toHex()) == key);
    if (const auto parsed = SecurityKey::fromHex(QString::fromLatin1(rest)))
        check(rest.size() == 32 &&
              parsed->toHex().compare(QString::fromLatin1(rest), Qt::CaseInsensitive) == 0);

    // The bytes as cipher text: a padding that is accepted is the one encipherBytes writes.
    if (const auto plain = decipherBytes(rest, key))
        check(encipherBytes(*plain, key) == rest);

    // The bytes as plain text.
    const QByteArray cipher = encipherBytes(rest, key);
    check(cipher.size() == (rest.size() / 8 + 1) * 8);
    const auto back = decipherBytes(cipher, key);
    check(back && *back == rest);

    // The bytes as Base64 text of a stored value.
    const QString base64 = QString::fromLatin1(rest);
    if (const auto value = decipherValue(base64, key)) {
        const QString again = encipherValue(*value, key);
        check(QByteArray::fromBase64(again.toLatin1()) == QByteArray::fromBase64(rest));
    }

    // The bytes as a value typed by the user.
    const QString value = QString::fromUtf8(rest);
    const auto deciphered = decipherValue(encipherValue(value, key), key);
    check(deciphered && *deciphered == decodeCp1252(encodeCp1252(value)));
    return 0;
}
