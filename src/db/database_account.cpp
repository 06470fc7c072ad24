/*
 * Fills both fields from the settings first and then lets each environment variable replace its
 * own field alone, so ISC_USER without ISC_PASSWORD is paired with the configured password.
 */
#include "database_account.h"

#include "settings.h"

namespace ovilar {

DatabaseAccount ConfiguredDatabaseAccount() {
    const QString section = QStringLiteral("Datenbank");
    DatabaseAccount account;
    account.user =
        SettingsStore().readString(section, QStringLiteral("Benutzer"), QStringLiteral("SYSDBA"));
    // No readable password gives an empty one.
    account.password =
        ReadSecurityValue(ProgramSettingsFile(), section, QStringLiteral("Passwort"), securityKey())
            .value_or(QString());
    if (qEnvironmentVariableIsSet("ISC_USER"))
        account.user = qEnvironmentVariable("ISC_USER");
    if (qEnvironmentVariableIsSet("ISC_PASSWORD"))
        account.password = qEnvironmentVariable("ISC_PASSWORD");
    return account;
}

}  // namespace ovilar
