#pragma once

#include "CliOptions.h"

class CReporter;

// find: every port (or each --port) probed for the module, one result line or JSON object per
// port as each ends. Exit 0 when a module was found, 4 when none.
int RunFind(const SCliOptions& o, CReporter& reporter);

// --port auto: the one port where a module answers, with its line settings, into o. EXIT_OK, or
// the exit code when none or several answer (the list named) or auto stands beside other ports.
int ResolveAutoPort(SCliOptions& o, CReporter& reporter);
