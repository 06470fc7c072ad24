#pragma once

#include <QString>

namespace ovilar {

// The folder of the fetched messages: "Nachrichten" in the data folder.
QString MessageFolder();

}  // namespace ovilar
