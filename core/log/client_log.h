#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace zm {

class Clock;
class Env;

// Appends diagnostic lines to "ZomelVPN/client.log" under the local
// application data folder. Never throws; writes nothing when the folder or
// the file is a symbolic link. Only the registration self-check and the
// failure paths of registration and sign-in write here, and what they write
// never carries passwords, tokens or keys.
class ClientLog {
public:
    static void record(const QString& text);
    // "<label> <Type>: <text form>\n<stack>"
    static void exception(const QString& label, std::exception_ptr error, const QString& stack = {});
    // The log file path, or nullopt when it must not be written.
    static std::optional<QString> file();

    // Where the environment and the time come from (tests replace them; null
    // restores the process environment and the system clock).
    static void setSources(const Env* env, const Clock* clock);
};

} // namespace zm
