#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "tdm1.h"

namespace ovilar {

// The result rows of every report of the season (or of one round) as a CSV file for a German
// spreadsheet: UTF-8 with BOM, ";" between fields, CR LF line ends, a header row; rings with a
// decimal comma, one decimal in reports scored in tenths and none otherwise. One row per
// shooter, by match day, round, report and side (home first), in entry order. Throws
// DatabaseError.
QByteArray ResultsCsv(Tdm1& dm, std::optional<int> durchgangNr = std::nullopt);

// Writes ResultsCsv to `fileName` whole or not at all. Returns the German reason when the file
// could not be written, an empty string on success; database failures throw DatabaseError.
QString WriteResultsCsv(Tdm1& dm, const QString& fileName,
                        std::optional<int> durchgangNr = std::nullopt);

// The file name offered for the export of the season of sport year `sportjahr`.
QString ResultsCsvFileName(int sportjahr);

}  // namespace ovilar
