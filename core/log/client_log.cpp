/*
 * Writes timestamped UTF-8 entries to a log file on a best-effort basis, so a failure to log is
 * swallowed and does not disturb the caller. Each entry resolves the path again, opens the file
 * for appending and closes it when the entry is done. The environment that decides the path and
 * the clock that supplies the stamp sit behind two file-wide pointers, which setSources replaces
 * together.
 */
#include "core/log/client_log.h"

#include "core/async/clock.h"
#include "core/errors/errors.h"
#include "core/storage/app_data_folder.h"
#include "core/storage/env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zm {
namespace {

// Not owned: an object passed to setSources must stay alive until it is replaced.
const Env* g_env = nullptr;
const Clock* g_clock = nullptr;

const Env& env() {
    static const ProcessEnv process;
    return g_env ? *g_env : process;
}

const Clock& clock() {
    return g_clock ? *g_clock : systemClock();
}

std::optional<QString> fileOrThrow() {
    const auto smoke = env().get(QStringLiteral("ZM_SMOKE_REGISTER"));
    if (smoke && *smoke == QLatin1String("1")) {
        const QString override = env().get(QStringLiteral("ZM_CLIENT_LOG")).value_or(QString()).trimmed();
        if (!override.isEmpty()) {
            // Opening for append creates a missing file but not missing directories.
            QDir().mkpath(QFileInfo(override).absolutePath());
            return override;
        }
    }
    const auto folder = appDataFolder(env());
    if (!folder)
        return std::nullopt;
    const QString path = *folder + QStringLiteral("/client.log");
    if (isLinkPath(path))
        return std::nullopt;
    return path;
}

} // namespace

void ClientLog::setSources(const Env* e, const Clock* c) {
    g_env = e;
    g_clock = c;
}

std::optional<QString> ClientLog::file() {
    try {
        return fileOrThrow();
    } catch (...) {
        return std::nullopt;
    }
}

void ClientLog::record(const QString& text) {
    try {
        const auto path = file();
        if (!path)
            return;
        QFile out(*path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QString stamp = clock().utcNow().toString(Qt::ISODateWithMs);
        // The stamp precedes the whole text once, so the later lines of a multi-line entry, such
        // as a stack, carry none.
        out.write((stamp + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8());
    } catch (...) {
    }
}

void ClientLog::exception(const QString& label, std::exception_ptr error, const QString& stack) {
    // Building the text can throw before record() reaches its own try block.
    try {
        record(label + QLatin1Char(' ') + exceptionTypeName(error) + QStringLiteral(": ") +
               exceptionText(error) + QLatin1Char('\n') + stack);
    } catch (...) {
    }
}

} // namespace zm
