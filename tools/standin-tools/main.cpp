// One program installed under the names of the Windows tools (see
// standinTools()). It records each call in the state folder and answers as
// scripted there; xray.exe also reads its configuration from standard input
// and stays up until it is killed or asked to exit.

#include "tools/standin-tools/standin_tool_state.h"
#include "tools/standin-tools/tunnel_service_tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include <unistd.h>

// Killed tools never reach a leak check, and those asked to exit must exit
// with the scripted code, also in sanitizer builds.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

using zm::json::Json;
using zm::json::toStd;
using zm::standin::StandinToolState;

struct Call {
    QString tool;
    QStringList arguments;
    StandinToolState state;
    Json answer;
};

// The state folder: from the environment, else the nearest folder above the
// tool that holds one (xray.exe gets only an allow-listed environment).
std::optional<QString> stateFolder() {
    const QString fromEnvironment = qEnvironmentVariable(zm::standin::kStateVariable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        if (dir.exists(QLatin1String(zm::standin::kStateFolderName)))
            return dir.filePath(QLatin1String(zm::standin::kStateFolderName));
    } while (dir.cdUp());
    return std::nullopt;
}

void print(FILE* stream, const Json& answer, const char* key) {
    const std::string text = answer.value(key, std::string());
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int scripted(Call& call) {
    // A tool that never returns: it stays until it is killed.
    if (call.answer.value("hang", false)) {
        call.state.record(
            {{"tool", toStd(call.tool)}, {"pid", QCoreApplication::applicationPid()}, {"event", "hanging"}});
        for (;;)
            QThread::sleep(1);
    }
    print(stdout, call.answer, "stdout");
    print(stderr, call.answer, "stderr");
    return call.answer.value("exitCode", 0);
}

int xray(Call& call) {
    const qint64 pid = QCoreApplication::applicationPid();
    QProcess sleeper;
    if (call.answer.value("spawnSleeper", false)) {
        sleeper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--standin-sleep")});
        if (sleeper.waitForStarted())
            call.state.record(
                {{"tool", "xray.exe"}, {"pid", pid}, {"event", "spawned"}, {"child", sleeper.processId()}});
    }
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    const QByteArray config = input.readAll();
    call.state.record(
        {{"tool", "xray.exe"}, {"pid", pid}, {"event", "stdin"}, {"data", config.toStdString()}});
    if (!call.answer.value("stayUp", true))
        return call.answer.value("exitCode", 0);
    for (;;) {
        if (const auto code = call.state.exitRequested(pid))
            return *code;
        QThread::msleep(20);
    }
}

// The tunnel-service tools keep shared state; a scripted answer still wins.
std::function<int(Call&)> stateful(int (*tool)(const QStringList&, const StandinToolState&)) {
    return [tool](Call& call) {
        return call.answer.empty() ? tool(call.arguments, call.state) : scripted(call);
    };
}

int powerShell(Call& call) {
    if (call.answer.empty())
        if (const auto code = zm::standin::powerShellAclTool(call.arguments, call.state))
            return *code;
    return scripted(call);
}

const std::map<QString, std::function<int(Call&)>>& handlers() {
    static const std::map<QString, std::function<int(Call&)>> table{
        {QStringLiteral("xray.exe"), xray},
        {QStringLiteral("sc.exe"), stateful(zm::standin::scTool)},
        {QStringLiteral("wireguard.exe"), stateful(zm::standin::wireGuardTool)},
        {QStringLiteral("wg.exe"), stateful(zm::standin::wgTool)},
        {QStringLiteral("icacls.exe"), stateful(zm::standin::icaclsTool)},
        {QStringLiteral("powershell.exe"), powerShell},
    };
    return table;
}

Json environment() {
    Json variables = Json::object();
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString& name : own.keys())
        variables[toStd(name)] = toStd(own.value(name));
    return variables;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    if (arguments.value(0) == QLatin1String("--standin-sleep")) {
        for (;;)
            QThread::sleep(1);
    }
    if (arguments.value(0) == QLatin1String("--install") && arguments.size() == 2)
        return zm::standin::installStandinTools(arguments[1], app.applicationFilePath()) ? 0 : 1;

    const auto folder = stateFolder();
    if (!folder) {
        std::fputs("stand-in tool: no state folder\n", stderr);
        return 70;
    }
    Call call{
        QFileInfo(app.applicationFilePath()).fileName().toLower(), arguments, StandinToolState(*folder), {}};
    Json argumentList = Json::array();
    for (const QString& argument : arguments)
        argumentList.push_back(toStd(argument));
    Json entry{{"tool", toStd(call.tool)},
               {"pid", app.applicationPid()},
               {"arguments", argumentList},
               {"workingDirectory", toStd(QDir::currentPath())}};
    // Only xray.exe's environment is recorded: it is already cut down to the
    // allow list, while other tools see the whole environment of the caller.
    if (call.tool == QLatin1String("xray.exe"))
        entry["environment"] = environment();
    call.state.record(entry);
    call.answer = call.state.takeAnswer(call.tool, arguments).value_or(Json::object());
    const auto handler = handlers().find(call.tool);
    return handler == handlers().end() ? scripted(call) : handler->second(call);
}
