/*
 * Turns a Firebird status vector into error codes, system error numbers and message lines, and
 * builds the parameter buffer an attach needs. AttachStatus() joins the two: it encodes the
 * account, tries an attach, reads the resulting vector with fromVector() and detaches again if a
 * handle came back. fileMissing() and fileExists() answer from the collected system numbers.
 */
#include "engine_status.h"

#include <ibase.h>

#include <QFile>

#include <cerrno>

#include "tdm1.h"

namespace ovilar {

namespace {

// Windows error numbers a Windows server passes on.
constexpr qint64 kWinFileNotFound = 2;
constexpr qint64 kWinPathNotFound = 3;
constexpr qint64 kWinFileExists = 80;
constexpr qint64 kWinAlreadyExists = 183;

QStringList statusLines(const ISC_STATUS* status) {
    QStringList lines;
    char buffer[512];
    // fb_interpret() moves this cursor on by one message per call and returns 0 at the end;
    // `status` itself stays at the start.
    const ISC_STATUS* cursor = status;
    while (fb_interpret(buffer, sizeof buffer, &cursor))
        lines << QString::fromLocal8Bit(buffer);
    return lines;
}

}  // namespace

DatabaseParameters::DatabaseParameters(const DatabaseAccount& account) {
    bytes_.append(char(isc_dpb_version1));
    text(isc_dpb_user_name, account.user.toUtf8());
    if (!account.password.isEmpty())
        text(isc_dpb_password, account.password.toUtf8());
}

// An entry is the tag, one length byte and the bytes: "ab" becomes tag, 2, 'a', 'b'. A value must
// therefore fit into 255 bytes.
DatabaseParameters& DatabaseParameters::text(char tag, const QByteArray& value) {
    bytes_.append(tag);
    bytes_.append(char(value.size()));
    bytes_.append(value);
    return *this;
}

DatabaseParameters& DatabaseParameters::number(char tag, quint32 value) {
    bytes_.append(tag);
    bytes_.append(char(4));
    // For example, 3000 (0x0BB8) is stored as B8 0B 00 00.
    for (int shift = 0; shift < 32; shift += 8)  // the parameter buffer is little-endian
        bytes_.append(char((value >> shift) & 0xFF));
    return *this;
}

bool EngineStatus::fileMissing() const {
    return systemErrors.contains(ENOENT) || systemErrors.contains(kWinFileNotFound) ||
           systemErrors.contains(kWinPathNotFound);
}

bool EngineStatus::fileExists() const {
    return systemErrors.contains(EEXIST) || systemErrors.contains(kWinFileExists) ||
           systemErrors.contains(kWinAlreadyExists);
}

EngineStatus EngineStatus::fromVector(const std::intptr_t* status) {
    EngineStatus result;
    // A leading error code of 0 means success; the result stays empty and failed() is false.
    if (status[0] != isc_arg_gds || status[1] == 0)
        return result;
    // Each step must match the entry's width, or a value would be read as the next tag.
    for (const ISC_STATUS* item = status; *item != isc_arg_end;) {
        switch (item[0]) {
            case isc_arg_gds:
                result.codes << item[1];
                item += 2;
                break;
            case isc_arg_unix:
            case isc_arg_win32:
                result.systemErrors << item[1];
                item += 2;
                break;
            case isc_arg_cstring:  // length and text
                item += 3;
                break;
            default:  // a string, number, SQLSTATE, interpreted text or warning: one value
                item += 2;
                break;
        }
    }
    result.lines = statusLines(status);
    return result;
}

EngineStatus AttachStatus(const QString& databaseName, const DatabaseAccount& account) {
    // The character set the SQL driver asks for (Tdm1::Connect).
    const QByteArray dpb = DatabaseParameters(account).text(isc_dpb_lc_ctype, "ISO8859_1").bytes();
    const QByteArray name = QFile::encodeName(databaseName);
    ISC_STATUS_ARRAY status = {};
    isc_db_handle handle = 0;
    isc_attach_database(status, 0, name.constData(), &handle, short(dpb.size()), dpb.constData());
    // Read before the detach, which gets a status array of its own so that its outcome cannot mix
    // with this one.
    const EngineStatus result = EngineStatus::fromVector(status);
    if (handle) {
        ISC_STATUS_ARRAY ignored = {};
        isc_detach_database(ignored, &handle);
    }
    return result;
}

}  // namespace ovilar
