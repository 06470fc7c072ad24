// The Firebird client is loaded on its first use (LazyLibrary), not at the program's start: the
// login dialog shows before any season is opened. Qt's Firebird driver loads the same library
// when the season is opened; these are the few client functions the program calls itself.
#include <ibase.h>

#include <QByteArray>

#include "common/lazy_library.h"

namespace {

ovilar::LazyLibrary fbclient("fbclient", 2,
                             "ohne sie kann keine Datenbank geöffnet oder angelegt werden.");

// Fills `status` as the client fills it for an unavailable database, and says so.
ISC_STATUS unavailable(ISC_STATUS* status) {
    status[0] = isc_arg_gds;
    status[1] = isc_unavailable;
    status[2] = isc_arg_end;
    return status[1];
}

}  // namespace

extern "C" {

ISC_STATUS ISC_EXPORT isc_create_database(ISC_STATUS* status, short nameLength,
                                          const ISC_SCHAR* name, isc_db_handle* database,
                                          short parameterLength, const ISC_SCHAR* parameters,
                                          short dialect) {
    OVILAR_LAZY_FUNCTION(fbclient, isc_create_database);
    return real ? real(status, nameLength, name, database, parameterLength, parameters, dialect)
                : unavailable(status);
}

ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS* status, short nameLength,
                                          const ISC_SCHAR* name, isc_db_handle* database,
                                          short parameterLength, const ISC_SCHAR* parameters) {
    OVILAR_LAZY_FUNCTION(fbclient, isc_attach_database);
    return real ? real(status, nameLength, name, database, parameterLength, parameters)
                : unavailable(status);
}

ISC_STATUS ISC_EXPORT isc_detach_database(ISC_STATUS* status, isc_db_handle* database) {
    OVILAR_LAZY_FUNCTION(fbclient, isc_detach_database);
    return real ? real(status, database) : unavailable(status);
}

ISC_STATUS ISC_EXPORT fb_cancel_operation(ISC_STATUS* status, isc_db_handle* database,
                                          ISC_USHORT option) {
    OVILAR_LAZY_FUNCTION(fbclient, fb_cancel_operation);
    return real ? real(status, database, option) : unavailable(status);
}

// Without the client, the one message of a status vector is why it is missing.
ISC_LONG ISC_EXPORT fb_interpret(ISC_SCHAR* buffer, unsigned int size, const ISC_STATUS** vector) {
    OVILAR_LAZY_FUNCTION(fbclient, fb_interpret);
    if (real)
        return real(buffer, size, vector);
    if (size == 0 || (*vector)[0] == isc_arg_end)
        return 0;
    const QByteArray text = fbclient.problem().toLocal8Bit().left(int(size) - 1);
    qstrncpy(buffer, text.constData(), size);
    *vector += 2;
    return ISC_LONG(text.size());
}

}  // extern "C"
