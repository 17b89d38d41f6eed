// A raw command: optionally the entry into the configuration state, then the bytes in raw mode;
// what comes back goes to the host as raw bytes.
#include "internal/EngineCore.h"
#include "TextUtil.h"
#include "Texts.h"

bool CEngineCore::SendRaw(const uint8_t* bytes, int count, bool enter) {
    if (!StartBatch() || count <= 0) return false;
    if (!enter) {
        BeginResult(JOB_RAW);
        rawMode = 1;
        const bool sent = SendData(bytes, count);
        EndJob(sent ? JE_COMPLETE : JE_FAILURES);
        return sent;
    }
    const auto job = BeginJobBuild();
    ClearQueues();
    rawPayload.assign(bytes, bytes + count);
    BeginResult(JOB_RAW);
    abortEntry = 1;
    PostWorker(WM_CMD_START, LM_AT, 0);
    return true;
}

void CEngineCore::SendRawAfterEntry(unsigned job) {
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::recursive_mutex> g(jobLock);
        if (jobSerial.load() == job) bytes.swap(rawPayload);
    }
    if (bytes.empty()) return;
    // A repeated or late "OK" of the entry is not the command's reply: whatever answers it, the
    // line must have been quiet for the guard time first.
    if (!WaitQuietLine(timings.escapeGuardMs, replyEvent.AbortCount())) return;
    lineUnsettled = false;
    rawMode = 1;
    const int n = static_cast<int>(bytes.size());
    const bool sent = serial.IsOpen() && serial.PurgeAndWrite(bytes.data(), n) == n;
    if (displayPacket) AppendLog("Send:" + BytesToHex(bytes.data(), n, false));
    ui.Post([this, sent] {
        if (!closing) EndJob(sent ? JE_COMPLETE : JE_FAILURES);
    });
}
