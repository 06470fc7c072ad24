#pragma once

#include <QString>

namespace ovilar::test {

// What the tests leave for the secrets audit (tests/audit): the logs, traces, protocols and
// messages the program wrote or showed, below $OVILAR_TEST_ARTIFACTS, which ctest sets for every
// test. Without the variable (a test run by hand) nothing is kept.

// $OVILAR_TEST_ARTIFACTS/<suite.test>-<process>, made when needed; empty without the variable.
QString TestArtifactsFolder();
// Appends `line` to the file `name` of that folder.
void KeepLineForAudit(const QString& name, const QString& line);
// Copies the log, trace and protocol files (*.txt, *.log and their rotated .1) of a data folder.
void KeepLogsForAudit(const QString& dataFolder);

}  // namespace ovilar::test
