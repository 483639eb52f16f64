/*
 * Keeps the tools' scripted answers, call log, exit requests and shared records as small files
 * below one folder. The object holds only the folder's path and reads the files again on each
 * call, so separate processes that use the same folder see each other's changes. Tests add rules
 * that takeAnswer later matches and counts, while record appends the lines that entries reads
 * back. Shared records go through updateRecord when a change depends on the old value. The install
 * function at the end lays out the tools and the state folder below a root.
 */
#include "tools/standin-tools/standin_tool_state.h"

#include "core/storage/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <string>

namespace zm::standin {

namespace {

// A missing or unreadable file gives empty bytes, the same as an empty file; the callers turn that
// into their own default.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, because QSaveFile does not. The new content replaces the old
// only on commit, so a reader never meets a half-written file.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && zm::writeAndCommit(file, bytes);
}

json::Json argumentList(const QStringList& arguments) {
    json::Json list = json::Json::array();
    for (const QString& argument : arguments)
        list.push_back(json::toStd(argument));
    return list;
}

// Both conditions must hold when both are given, and a rule with neither matches any call. The
// prefix ["query"] matches the arguments ["query", "x"], but ["query", "x"] does not match
// ["query"].
bool matches(const json::Json& rule, const json::Json& arguments) {
    if (rule.contains("arguments") && rule["arguments"] != arguments)
        return false;
    if (rule.contains("argumentsPrefix")) {
        const json::Json& prefix = rule["argumentsPrefix"];
        // The size check also keeps the index below within the arguments.
        if (!prefix.is_array() || prefix.size() > arguments.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (prefix[i] != arguments[i])
                return false;
    }
    return true;
}

} // namespace

StandinToolState::StandinToolState(QString folder)
    : m_folder(std::move(folder)) {}

QString StandinToolState::path(const QString& relative) const {
    return m_folder + QLatin1Char('/') + relative;
}

// Appends at the end, since position matters twice: the first match wins, and takeAnswer counts
// uses by a rule's index. Inserting or removing rules would attach existing counts to the wrong
// rules.
void StandinToolState::addAnswer(const QString& tool, const json::Json& rule) const {
    const QString file = path(QStringLiteral("answers/%1.json").arg(tool));
    json::Json rules = json::tryParse(readAll(file)).value_or(json::Json::array());
    rules.push_back(rule);
    writeAll(file, json::dump(rules));
}

std::vector<json::Json> StandinToolState::entries(const QString& tool) const {
    std::vector<json::Json> list;
    const QList<QByteArray> lines = readAll(path(QStringLiteral("calls.jsonl"))).split('\n');
    for (const QByteArray& line : lines) {
        auto entry = json::tryParse(line);
        // An empty tool name turns the filter off. Pieces that are not JSON objects are skipped,
        // including the empty one after the last newline.
        if (entry && entry->is_object() && (tool.isEmpty() || entry->value("tool", "") == json::toStd(tool)))
            list.push_back(std::move(*entry));
    }
    return list;
}

void StandinToolState::requestExit(qint64 pid, int code) const {
    writeAll(path(QStringLiteral("control/exit-%1").arg(pid)), QByteArray::number(code));
}

// Uses are counted in a file beside the rules, keyed by rule index, so a count outlives the
// process that made it. With rule 0 limited to one time and rule 1 unlimited, the first matching
// call returns rule 0 and stores {"0": 1}; the second finds 1 >= 1, moves on and returns rule 1.
std::optional<json::Json> StandinToolState::takeAnswer(const QString& tool,
                                                       const QStringList& arguments) const {
    const QString rulesFile = path(QStringLiteral("answers/%1.json").arg(tool));
    const QString usedFile = path(QStringLiteral("answers/%1.used").arg(tool));
    const json::Json rules = json::tryParse(readAll(rulesFile)).value_or(json::Json::array());
    json::Json used = json::tryParse(readAll(usedFile)).value_or(json::Json::object());
    if (!rules.is_array() || !used.is_object())
        return std::nullopt;
    const json::Json list = argumentList(arguments);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const json::Json& rule = rules[i];
        if (!rule.is_object() || !matches(rule, list))
            continue;
        const std::string key = std::to_string(i);
        const int count = used.value(key, 0);
        // A used-up rule is passed over rather than ending the search, so later rules can take its
        // place. A limit of 0 means the rule never answers.
        if (rule.contains("times") && count >= rule["times"].get<int>())
            continue;
        used[key] = count + 1;
        writeAll(usedFile, json::dump(used));
        return rule;
    }
    return std::nullopt;
}

void StandinToolState::record(const json::Json& entry) const {
    QFile file(path(QStringLiteral("calls.jsonl")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(json::dump(entry) + '\n'); // one write: lines of parallel tools do not interleave
}

std::optional<int> StandinToolState::exitRequested(qint64 pid) const {
    const QString file = path(QStringLiteral("control/exit-%1").arg(pid));
    // The file's existence is the request itself. Content that is not a number still asks for an
    // exit, with code 0.
    if (!QFileInfo::exists(file))
        return std::nullopt;
    bool ok = false;
    const int code = readAll(file).trimmed().toInt(&ok);
    return ok ? code : 0;
}

// Anything but a JSON object becomes an empty object, so callers can look up keys without checking
// the type.
json::Json StandinToolState::readRecord(const QString& name) const {
    auto value = json::tryParse(readAll(path(QStringLiteral("records/%1.json").arg(name))));
    return value && value->is_object() ? *value : json::Json::object();
}

void StandinToolState::writeRecord(const QString& name, const json::Json& value) const {
    writeAll(path(QStringLiteral("records/%1.json").arg(name)), json::dump(value));
}

// The lock covers the whole read, change and write. The change function must not update the same
// record again, as it would wait for the lock held here.
json::Json StandinToolState::updateRecord(const QString& name,
                                          const std::function<void(json::Json&)>& change) const {
    QDir().mkpath(path(QStringLiteral("records")));
    QLockFile lock(path(QStringLiteral("records/%1.lock").arg(name)));
    // A lock older than ten seconds may be taken over, so a killed tool does not block the others
    // for good; the change function must stay well below that.
    lock.setStaleLockTime(10000);
    lock.lock();
    json::Json value = readRecord(name);
    change(value);
    writeRecord(name, value);
    return value;
}

const std::vector<StandinTool>& standinTools() {
    static const std::vector<StandinTool> tools{
        {"powershell.exe", "Windows/System32/WindowsPowerShell/v1.0/powershell.exe"},
        {"net.exe", "Windows/System32/net.exe"},
        {"xray.exe", "program/xray.exe"},
        {"sc.exe", "Windows/System32/sc.exe"},
        {"netsh.exe", "Windows/System32/netsh.exe"},
        {"icacls.exe", "Windows/System32/icacls.exe"},
        {"wireguard.exe", "Program Files/WireGuard/wireguard.exe"},
        {"wg.exe", "Program Files/WireGuard/wg.exe"},
    };
    return tools;
}

bool installStandinTools(const QString& root, const QString& binary) {
    bool ok = QDir().mkpath(root + QLatin1Char('/') + QLatin1String(kStateFolderName));
    for (const StandinTool& tool : standinTools()) {
        const QString target = root + QLatin1Char('/') + QLatin1String(tool.relativePath);
        // Each step stands before "&& ok", so it still runs after an earlier failure while the
        // result stays false.
        ok = QDir().mkpath(QFileInfo(target).absolutePath()) && ok;
        // QFile::copy refuses to overwrite, so a file from an earlier install has to go first.
        // There may be none, hence the ignored result.
        QFile::remove(target);
        ok = QFile::copy(binary, target) && ok;
        ok = QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup) &&
             ok;
    }
    // Opening for writing creates the empty file but no folder; the program folder comes from
    // installing xray.exe in the loop above.
    QFile wintun(root + QStringLiteral("/program/wintun.dll"));
    ok = wintun.open(QIODevice::WriteOnly) && ok;
    return ok;
}

} // namespace zm::standin
