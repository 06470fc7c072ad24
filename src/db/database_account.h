#pragma once

#include "tdm1.h"

namespace ovilar {

// The database account from configuration: ISC_USER and ISC_PASSWORD in the environment win;
// else section [Datenbank] of the program settings file (Benutzer in plain text, Passwort
// enciphered like the values of Security.INI); else the user SYSDBA without a password, which
// the embedded engine accepts for local files.
DatabaseAccount ConfiguredDatabaseAccount();

}  // namespace ovilar
