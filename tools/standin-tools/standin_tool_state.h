#pragma once

// The state folder shared by the stand-in Windows tools and the tests that
// drive them:
//   answers/<tool>.json  scripted answers, a JSON array of rules
//   calls.jsonl          one JSON object a line: every call and event
//   control/exit-<pid>   asks a long-lived tool to exit with the code inside
//   records/<name>.json  state that several tools share, such as the tunnel
//                        service of sc.exe, wireguard.exe and wg.exe
//
// A rule: {"arguments": [...]} (exact) or {"argumentsPrefix": [...]}, both
// optional; "times" (how often it answers, default always); "exitCode",
// "stdout", "stderr"; for xray.exe also "stayUp" (default true) and
// "spawnSleeper" (start a child inside its process group); for the other
// tools "hang" (never return: record the event "hanging" and stay until
// killed, as a stuck tool does). The first rule that matches answers; with
// none, the tool prints nothing and exits with 0.

#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zm::standin {

class StandinToolState {
public:
    explicit StandinToolState(QString folder);

    const QString& folder() const { return m_folder; }

    // Test side.
    void addAnswer(const QString& tool, const json::Json& rule) const;
    // Every recorded entry, or those of one tool, in order.
    std::vector<json::Json> entries(const QString& tool = {}) const;
    void requestExit(qint64 pid, int code) const;

    // Tool side.
    std::optional<json::Json> takeAnswer(const QString& tool, const QStringList& arguments) const;
    void record(const json::Json& entry) const;
    std::optional<int> exitRequested(qint64 pid) const;

    // Both sides: a shared record, an empty object when there is none yet.
    json::Json readRecord(const QString& name) const;
    void writeRecord(const QString& name, const json::Json& value) const;
    // Reads, changes and writes a record under a lock, so that tools running
    // at the same time never undo each other's change. Returns the new value.
    json::Json updateRecord(const QString& name, const std::function<void(json::Json&)>& change) const;

private:
    QString path(const QString& relative) const;

    QString m_folder;
};

// The tools and where each is installed below a stand-in root (the layout of
// StandinPlatformPaths). Adding a tool: a line here, and a handler in the
// tool's main when answers alone do not do.
struct StandinTool {
    const char* name;
    const char* relativePath;
};
const std::vector<StandinTool>& standinTools();

inline constexpr char kStateFolderName[] = "standin-state";
inline constexpr char kStateVariable[] = "ZM_STANDIN_STATE";

// Copies `binary` under every tool's name below `root`, adds an empty
// wintun.dll beside xray.exe and an empty state folder. False on any failure.
bool installStandinTools(const QString& root, const QString& binary);

} // namespace zm::standin
