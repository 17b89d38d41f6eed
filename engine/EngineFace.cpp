// CEngine's face: each call goes to the core, which holds the state and the steps.
#include "internal/EngineCore.h"

#include "LogFile.h"
#include "TextUtil.h"

#include <cstdarg>
#include <cstdio>

// The core is built here with the host, the dispatcher and the timings. CEngine holds nothing
// besides the pointer, so every later call reaches state the core owns.
CEngine::CEngine(IEngineHost& host, CUiDispatcher& ui, STimings timings)
    : core(std::make_unique<CEngineCore>(host, ui, timings)) {}

// Defaulted here rather than in the header because std::unique_ptr needs CEngineCore to be a
// complete type where it is destroyed, and this file includes its definition.
CEngine::~CEngine() = default;

bool CEngine::OpenPort(unsigned portNumber, unsigned baudRate, int dataBits, int parity, int stopBits) {
    return core->OpenPort(portNumber, baudRate, dataBits, parity, stopBits);
}
bool CEngine::OpenPortDevice(const std::string& devicePath, unsigned baudRate, int dataBits, int parity,
                             int stopBits) {
    return core->OpenPortDevice(devicePath, baudRate, dataBits, parity, stopBits);
}
void CEngine::ClosePort() { core->ClosePort(); }
bool CEngine::IsOpen() const { return core->IsOpen(); }
void CEngine::PortVanished() { core->PortVanished(); }
const std::string& CEngine::LastErrorText() const { return core->LastErrorText(); }
const std::string& CEngine::DevicePath() const { return core->DevicePath(); }
const std::string& CEngine::LowLatencyNote() const { return core->LowLatencyNote(); }

void CEngine::LoadParams(int noPrompt) { core->LoadParams(noPrompt); }
bool CEngine::SaveParams() { return core->SaveParams(); }
void CEngine::RestartModule() { core->RestartModule(); }
void CEngine::FactoryReset() { core->FactoryReset(); }
void CEngine::OnJobAbort() { core->OnJobAbort(); }

int CEngine::OnNodeAction(int action, long value) { return core->OnNodeAction(action, value); }
int CEngine::OnPageAction(int nodeTypeIndex) { return core->OnPageAction(nodeTypeIndex); }
void CEngine::ApplyResult(const SCmdResult& result) { core->ApplyResult(result); }

bool CEngine::SendData(const uint8_t* bytes, int count) { return core->SendData(bytes, count); }
void CEngine::SetAbortEntry() { core->SetAbortEntry(); }
int CEngine::RawMode() const { return core->RawMode(); }
void CEngine::SetRawMode(int value) { core->SetRawMode(value); }
bool CEngine::SendRaw(const uint8_t* bytes, int count, bool enter) { return core->SendRaw(bytes, count, enter); }
void CEngine::RequestUpgrade(const SUpgradeRequest& request) { core->RequestUpgrade(request); }
bool CEngine::UpgradeInProgress() const { return core->UpgradeInProgress(); }

const CResultList& CEngine::LastReadValues(bool remote) const { return core->LastReadValues(remote); }
int CEngine::PagesNode() const { return core->PagesNode(); }
void CEngine::PagesImported(bool holdsValues) { core->PagesImported(holdsValues); }
// The core answers in CEngine's own enum type, so the phase passes through without any conversion.
CEngine::EUpgradePhase CEngine::UpgradePhase() const { return core->UpgradePhase(); }
const CTransferTelemetry& CEngine::Telemetry() const { return core->Telemetry(); }
const std::string& CEngine::BackupPath() const { return core->BackupPath(); }
const SDownloadResult& CEngine::Download() const { return core->Download(); }

bool CEngine::DisplayPacket() const { return core->DisplayPacket(); }
void CEngine::SetDisplayPacket(bool on) { core->SetDisplayPacket(on); }
bool CEngine::HexShow() const { return core->HexShow(); }
void CEngine::SetHexShow(bool on) { core->SetHexShow(on); }

const STimings& CEngine::Timings() const { return core->Timings(); }

// The message is formatted into a fixed 1024-byte buffer, so a longer one is cut at 1023
// characters.
void CEngine::DebugTrace(const char* prefix, const char* fmt, ...) {
    char line[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    std::fprintf(stderr, "%s%s\n", prefix, line);
    // The same text that went to stderr goes to the process log, with the time stamp on a line of
    // its own before the prefix and message.
    AppendToProcessLog("[" + FormatTimeStamp() + "]\n" + prefix + line + "\n");
}
