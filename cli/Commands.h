#pragma once

#include "CliOptions.h"
#include "Configure.h"
#include "Session.h"

#include <memory>
#include <string>

class CReporter;

// Opens the one port of a single-port command; nullptr (message shown, exitCode set) when it
// cannot.
std::unique_ptr<CSession> OpenSession(const SCliOptions& o, CReporter& reporter, int& exitCode);
// The outcome's message for the operator, and its exit code.
int Finish(EOutcome outcome, const CSession& session, CReporter& reporter);
// The parameter set of a write or diff, its problems shown; false on a fatal one.
bool LoadSet(const std::string& path, CReporter& reporter, SParamSet& set);

// The subcommands; each returns its exit code (ExitCodes.h).
int RunPorts(const SCliOptions& o, CReporter& reporter);
int RunRead(const SCliOptions& o, CReporter& reporter);
int RunDiffOrWrite(const SCliOptions& o, CReporter& reporter, bool write);
int RunCommand(const SCliOptions& o, CReporter& reporter, int code);
int RunSearch(const SCliOptions& o, CReporter& reporter);
int RunRemote(const SCliOptions& o, CReporter& reporter);
int RunFlash(const SCliOptions& o, CReporter& reporter);
int RunSend(const SCliOptions& o, CReporter& reporter);
int RunProvision(const SCliOptions& o, CReporter& reporter);
int RunRecords(const SCliOptions& o, CReporter& reporter);
int RunFleet(const SCliOptions& o, CReporter& reporter);

// Why a firmware image cannot be downloaded (missing, unreadable, empty, larger than the boot
// loader takes); "" when it can.
std::string ImageProblem(const std::string& path);
