#include "database_account.h"

namespace ovilar {

DatabaseAccount ConfiguredDatabaseAccount() {
    DatabaseAccount account{QStringLiteral("SYSDBA"), QString()};
    if (qEnvironmentVariableIsSet("ISC_USER"))
        account.user = qEnvironmentVariable("ISC_USER");
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        account.password = qEnvironmentVariable("ISC_PASSWORD");
    return account;
}

}  // namespace ovilar
