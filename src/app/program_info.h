#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include "common/rtf_html.h"

namespace ovilar {

// The program version compiled into the program: four numbers, "1.0.0.0".
QString ProgramVersion();

// The program file's date and time as the info window shows it ("dd.MM.yyyy hh:mm:ss").
QString ProgramFileDateText(const QString& programFile = QCoreApplication::applicationFilePath());

// The program history: "History.rtf" in the data folder, else the installed one.
QString HistoryFile();

// What the info window shows of the history: formatted text, or a short German note when the
// file is missing or cannot be converted.
struct ProgramHistory {
    QString html;  // set when the history could be converted
    QString note;  // set otherwise
};

ProgramHistory LoadProgramHistory(const QString& file = HistoryFile(),
                                  const QString& converter = DefaultRtfConverter());

}  // namespace ovilar
