#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace ovilar {

struct DatabaseAccount;

// What the database engine said about a failed call, read from its status vector by code: the
// engine's own error codes and the operating system's error numbers it passed on. Its texts
// (and the operating system's part of them) are in the machine's language, so a condition is
// recognised by these codes, never by the text.
struct EngineStatus {
    QList<qint64> codes;         // the engine's error codes, the first one first
    QList<qint64> systemErrors;  // errno values (or Win32 error codes of a Windows server)
    QStringList lines;           // the engine's message, line by line, for the details

    bool failed() const { return !codes.isEmpty(); }
    bool has(qint64 code) const { return codes.contains(code); }
    bool fileMissing() const;
    bool fileExists() const;

    // Reads a status vector as the client library fills it (ISC_STATUS*).
    static EngineStatus fromVector(const std::intptr_t* status);
};

// The parameters of an attach or create call of the client library for `account`.
class DatabaseParameters {
public:
    explicit DatabaseParameters(const DatabaseAccount& account);
    DatabaseParameters& text(char tag, const QByteArray& value);
    DatabaseParameters& number(char tag, quint32 value);
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// The engine's status of attaching to `databaseName` with `account`, asked of the client library
// itself after a connection failed: the SQL driver passes on only the texts. Empty when the
// attach now succeeds (it is detached again at once).
EngineStatus AttachStatus(const QString& databaseName, const DatabaseAccount& account);

}  // namespace ovilar
