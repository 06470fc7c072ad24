#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace ovilar {

// The 128-bit Blowfish key of the enciphered settings values.
struct SecurityKey {
    std::array<std::uint8_t, 16> bytes{};

    // Exactly 32 hexadecimal digits (either case), nothing else.
    static std::optional<SecurityKey> fromHex(QStringView hex);
    QString toHex() const;

    bool operator==(const SecurityKey&) const = default;
};

// Enciphered values: Blowfish in ECB mode over the value's cp1252 bytes. Full 8-byte blocks are
// enciphered as they are; one last block always follows with the remaining 0-7 bytes, zero
// filled, and their count in its last byte. The cipher text is stored as Base64 (standard
// alphabet, "=" padding, no line breaks). An 8-character value gives 16 bytes (24 characters),
// an empty value 8 bytes (12 characters).

QByteArray encipherBytes(QByteArrayView plain, const SecurityKey& key);
// nullopt for a length that is not a positive multiple of 8, a last-block count above 7, or a
// non-zero fill byte (what a wrong key nearly always produces).
std::optional<QByteArray> decipherBytes(QByteArrayView cipher, const SecurityKey& key);

QString encipherValue(const QString& value, const SecurityKey& key);
// nullopt also for text that is not padded standard Base64.
std::optional<QString> decipherValue(QStringView base64, const SecurityKey& key);

}  // namespace ovilar
