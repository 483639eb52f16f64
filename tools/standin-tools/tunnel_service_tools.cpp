/*
 * Imitates the command line tools around a tunnel service and file access rules, answering from
 * JSON records instead of the system. wireGuardTool marks the tunnel as installed and resets its
 * counters; scTool and wgTool then advance those counters, so their answers change from call to
 * call, and both fail until an install has happened. icaclsTool stores owners and rules under a
 * normalized path, and powerShellAclTool reads them back under the same key. Changes go through
 * updateRecord, so tools running in parallel do not lose each other's counts. The helpers at the
 * top read loosely typed JSON with fallbacks and build the printed text.
 */
#include "tools/standin-tools/tunnel_service_tools.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>

namespace zm::standin {

namespace {

using json::Json;
using json::toStd;

constexpr char kServiceName[] = "WireGuardTunnel$zomel";
constexpr char kTunnelName[] = "zomel";
// Stand-in keys: well-formed base64 of 32 bytes, so log redaction has
// something to hide.
constexpr char kInterfaceKey[] = "oK56DE9Ue9zK76rAc8pBl6opph+1v36lm7cXXsQKrQM=";
constexpr char kPeerKey[] = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

// Writes the bytes by length and flushes at once, so the text does not wait in the buffer while
// the process goes on.
void out(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void err(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// A value of the wrong type counts as missing, so a badly written record gives the fallback
// instead of an exception.
QString text(const Json& value, const char* key, const QString& fallback = {}) {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? json::toQString(it->get<std::string>()) : fallback;
}

// Only integers are accepted: 3 is taken, while 3.5 or "3" gives the fallback.
qint64 number(const Json& value, const char* key, qint64 fallback) {
    const auto it = value.find(key);
    return it != value.end() && it->is_number_integer() ? it->get<qint64>() : fallback;
}

// The code is the word's position plus one, which gives the Windows service state numbers: STOPPED
// is 1 and RUNNING is 4. The order of the list therefore must not change. An unknown word gives 0.
int stateCode(const QString& word) {
    static const QStringList words{"STOPPED",          "START_PENDING", "STOP_PENDING", "RUNNING",
                                   "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
    const qsizetype index = words.indexOf(word);
    return index < 0 ? 0 : static_cast<int>(index) + 1;
}

// Only the name, the state number and the state word vary; RUNNING prints as "4  RUNNING" on the
// STATE line.
QString serviceBlock(const QString& state) {
    return QStringLiteral("\r\nSERVICE_NAME: %1 \r\n"
                          "        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
                          "        STATE              : %2  %3 \r\n"
                          "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\r\n"
                          "        WIN32_EXIT_CODE    : 0  (0x0)\r\n"
                          "        SERVICE_EXIT_CODE  : 0  (0x0)\r\n"
                          "        CHECKPOINT         : 0x0\r\n"
                          "        WAIT_HINT          : 0x0\r\n\r\n")
        .arg(QLatin1String(kServiceName))
        .arg(stateCode(state))
        .arg(state);
}

// Picks the word for a query counted from 0. With ["START_PENDING", "RUNNING"], index 0 gives
// START_PENDING, and 1 or anything higher gives RUNNING.
QString currentState(const Json& tunnel, qint64 index) {
    const auto it = tunnel.find("states");
    // An empty list has to leave here, as the last index would be -1 and the clamp below needs a
    // range that is not reversed.
    if (it == tunnel.end() || !it->is_array() || it->empty())
        return QStringLiteral("RUNNING");
    const auto last = static_cast<qint64>(it->size()) - 1;
    const Json& word = (*it)[static_cast<std::size_t>(std::clamp<qint64>(index, 0, last))];
    return word.is_string() ? json::toQString(word.get<std::string>()) : QStringLiteral("RUNNING");
}

// The readback's command text around the quoted path; the engine sends
// exactly this.
const QString& aclPrefix() {
    static const QString prefix = QStringLiteral(
        "$ErrorActionPreference = \"Stop\"; $sid = [System.Security.Principal.SecurityIdentifier]; "
        "$a = Get-Acl -LiteralPath ");
    return prefix;
}

// Must equal everything after the closing quote, down to the spaces; powerShellAclTool treats any
// difference as a parse error.
const QString& aclSuffix() {
    static const QString suffix = QStringLiteral(
        "; Write-Output $a.GetOwner($sid).Value; foreach ($r in $a.GetAccessRules($true, $true, "
        "$sid)) { Write-Output $r.IdentityReference.Value }");
    return suffix;
}

// PowerShell accepts the curly single quotes as delimiters too, so a path holding one ends the
// literal unless it is doubled.
bool isQuote(QChar c) {
    const char16_t code = c.unicode();
    return code == u'\'' || code == u'\u2018' || code == u'\u2019' || code == u'\u201A' || code == u'\u201B';
}

// A single-quoted PowerShell literal at the start of `text`: its value and
// what follows, as PowerShell reads it (a doubled quote is one quote).
std::optional<std::pair<QString, QString>> takeQuoted(const QString& text) {
    // Gives nothing when there is no opening quote. For the text 'it''s'; x the value is it's and
    // the remainder is "; x".
    if (text.isEmpty() || !isQuote(text[0]))
        return std::nullopt;
    QString value;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!isQuote(text[i])) {
            value += text[i];
            continue;
        }
        // Two quotes in a row stand for one character of the value: the first is kept and the
        // second skipped. The pair need not be of the same kind.
        if (i + 1 < text.size() && isQuote(text[i + 1])) {
            value += text[i];
            ++i;
            continue;
        }
        return std::make_pair(value, text.mid(i + 1));
    }
    // The text ran out before a closing quote, so there is no complete literal.
    return std::nullopt;
}

// The order here is also the order in which the readback prints them for a path without an entry.
const QStringList& inheritedDefault() {
    static const QStringList sids{"S-1-5-18", "S-1-5-32-544", "S-1-3-0", "S-1-5-32-545"};
    return sids;
}

Json sidList(const QStringList& sids) {
    Json list = Json::array();
    for (const QString& sid : sids)
        list.push_back(toStd(sid));
    return list;
}

// A missing key or a value that is no array gives an empty list, and elements that are not strings
// are dropped.
QStringList sidsOf(const Json& entry, const char* key) {
    QStringList sids;
    const auto it = entry.find(key);
    if (it != entry.end() && it->is_array())
        for (const Json& sid : *it)
            if (sid.is_string())
                sids.push_back(json::toQString(sid.get<std::string>()));
    return sids;
}

// Returns a copy, and the default for an unlisted path is not stored. Reading a path thus leaves
// the record alone; icaclsTool has to write its changed entry back.
Json aclEntry(const Json& acl, const QString& key) {
    const auto paths = acl.find("paths");
    if (paths != acl.end() && paths->is_object() && paths->contains(toStd(key)))
        return (*paths)[toStd(key)];
    return Json{
        {"owner", "S-1-5-32-544"}, {"explicit", Json::array()}, {"inherited", sidList(inheritedDefault())}};
}

} // namespace

// Each query of the installed service uses up one step of the scripted states, so polling moves
// the service forward. Commands other than query succeed silently and change nothing.
int scTool(const QStringList& arguments, const StandinToolState& state) {
    if (arguments.value(0) != QLatin1String("query"))
        return 0;
    // Another service name is answered without touching the record, so it does not advance the
    // states. 1060 is the Windows code for a service that does not exist.
    if (arguments.value(1) != QLatin1String(kServiceName)) {
        out(QStringLiteral("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
                           "The specified service does not exist as an installed service.\r\n\r\n"));
        return 1060;
    }
    // Stays empty when the tunnel is not installed, which is how the code after the update tells
    // the two cases apart.
    QString word;
    state.updateRecord(QLatin1String(kTunnelRecord), [&](Json& record) {
        if (!record.value("installed", false))
            return;
        // The index is taken before the count goes up, so the first query after an install sees
        // the first state.
        const qint64 index = number(record, "queries", 0);
        word = currentState(record, index);
        record["queries"] = index + 1;
    });
    if (word.isEmpty()) {
        out(QStringLiteral("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n\r\n"
                           "The specified service does not exist as an installed service.\r\n\r\n"));
        return 1060;
    }
    out(serviceBlock(word));
    return 0;
}

int wireGuardTool(const QStringList& arguments, const StandinToolState& state) {
    const QString command = arguments.value(0);
    // The configuration is read before the record is touched, so a file that cannot be opened
    // leaves the tunnel uninstalled.
    if (command == QLatin1String("/installtunnelservice") && arguments.size() == 2) {
        QFile file(arguments[1]);
        if (!file.open(QIODevice::ReadOnly)) {
            err(QStringLiteral("Error: Unable to open configuration file: %1\r\n").arg(arguments[1]));
            return 1;
        }
        const QByteArray config = file.readAll();
        bool already = false;
        state.updateRecord(QLatin1String(kTunnelRecord), [&](Json& record) {
            // The check and the change share one update, so of two installs at the same time only
            // one succeeds. The refused one leaves the counters as they are.
            already = record.value("installed", false);
            if (already)
                return;
            record["installed"] = true;
            // Starting both counters again replays the states and the handshake delay for each
            // install. Other keys, such as "states" or "rxPerDump", are kept, so a test can set
            // them beforehand.
            record["queries"] = 0;
            record["dumps"] = 0;
        });
        if (already) {
            err(QStringLiteral("Error: Tunnel already installed and running\r\n"));
            return 1;
        }
        // Logged only after a successful install, with the full configuration text, so that a test
        // can check what was handed over.
        state.record({{"tool", "wireguard.exe"}, {"event", "installed"}, {"config", config.toStdString()}});
        return 0;
    }
    // Any other tunnel name falls through to the unknown command error at the end.
    if (command == QLatin1String("/uninstalltunnelservice") &&
        arguments.value(1) == QLatin1String(kTunnelName)) {
        bool was = false;
        state.updateRecord(QLatin1String(kTunnelRecord), [&](Json& record) {
            // The old value decides the exit code: a second uninstall fails, although the record
            // ends up the same.
            was = record.value("installed", false);
            record["installed"] = false;
        });
        if (!was) {
            err(QStringLiteral("Error: The specified service does not exist as an installed service.\r\n"));
            return 1;
        }
        return 0;
    }
    // Only reads, so it needs no update, and it answers whether or not the tunnel is installed.
    if (command == QLatin1String("/dumplog")) {
        const Json tunnel = state.readRecord(QLatin1String(kTunnelRecord));
        out(text(tunnel, "log", QStringLiteral("[TUN] [zomel] Startup complete\r\n")));
        return 0;
    }
    err(QStringLiteral("Error: unknown command\r\n"));
    return 1;
}

int wgTool(const QStringList& arguments, const StandinToolState& state) {
    if (arguments != QStringList{"show", kTunnelName, "dump"}) {
        err(QStringLiteral("Invalid subcommand\n"));
        return 1;
    }
    // Without a value the tunnel is not installed; otherwise this is the number of the current
    // dump, counted from 1.
    std::optional<qint64> dumps;
    const Json tunnel = state.updateRecord(QLatin1String(kTunnelRecord), [&](Json& record) {
        if (!record.value("installed", false))
            return;
        dumps = number(record, "dumps", 0) + 1;
        record["dumps"] = *dumps;
    });
    if (!dumps) {
        err(QStringLiteral("Unable to access interface: The system cannot find the file specified.\r\n"));
        return 1;
    }
    // With handshakeAfter at 2, dumps 1 and 2 report 0, which wg uses for no handshake yet, and
    // dump 3 reports the current time. The default of 0 shows a handshake in the first dump.
    const qint64 handshake =
        *dumps > number(tunnel, "handshakeAfter", 0) ? QDateTime::currentSecsSinceEpoch() : 0;
    // The counters are computed from the dump number rather than stored. With the defaults, the
    // third dump shows 3 * 4096 = 12288 bytes received and 3 * 1024 = 3072 sent.
    const qint64 rx = *dumps * number(tunnel, "rxPerDump", 4096);
    const qint64 tx = *dumps * number(tunnel, "txPerDump", 1024);
    out(QStringLiteral("%1\t%2\t51820\toff\n").arg(QLatin1String(kInterfaceKey), QLatin1String(kPeerKey)));
    // The peer line is separated by tabs, and its fifth to seventh fields are the handshake time,
    // the bytes received and the bytes sent. Parsers go by position, so the order must stay.
    out(QStringLiteral("%1\t(none)\t203.0.113.7:51820\t0.0.0.0/0\t%2\t%3\t%4\t25\n")
            .arg(QLatin1String(kPeerKey))
            .arg(handshake)
            .arg(rx)
            .arg(tx));
    return 0;
}

// Applies the options from left to right to a copy of the path's entry and stores it only when all
// were understood. One bad option leaves the stored rules unchanged, even if earlier ones were
// fine.
int icaclsTool(const QStringList& arguments, const StandinToolState& state) {
    const QString path = arguments.value(0);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        out(QStringLiteral("%1: The system cannot find the file specified.\r\n"
                           "Successfully processed 0 files; Failed processing 1 files\r\n")
                .arg(path));
        return 2;
    }
    // The key is absolute and cleaned, so different spellings such as "a/../b" and "b" reach the
    // same entry here and in the readback.
    const QString key = aclKey(path);
    bool valid = true;
    state.updateRecord(QLatin1String(kAclRecord), [&](Json& acl) {
        Json entry = aclEntry(acl, key);
        QStringList explicitSids = sidsOf(entry, "explicit");
        // Argument 0 is the path. Past the end, value() gives an empty string, so an option
        // without its value fails the '*' test and counts as invalid.
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            const QString& option = arguments[i];
            const QString value = arguments.value(i + 1);
            if (option == QLatin1String("/setowner") && value.startsWith(QLatin1Char('*'))) {
                entry["owner"] = toStd(value.mid(1));
                // Steps over the value, which would otherwise be read as the next option.
                // /inheritance:r takes none and so does not skip.
                ++i;
            } else if (option == QLatin1String("/inheritance:r")) {
                entry["inherited"] = Json::array();
            } else if (option == QLatin1String("/grant:r") && value.startsWith(QLatin1Char('*')) &&
                       value.contains(QLatin1Char(':'))) {
                // From "*S-1-5-18:F" the colon is at index 9, so the 8 characters after the star
                // give "S-1-5-18". The rights after the colon are not stored.
                const QString sid = value.mid(1, value.indexOf(QLatin1Char(':')) - 1);
                // Granting to the same SID again keeps a single entry, in its first position.
                if (!explicitSids.contains(sid))
                    explicitSids.push_back(sid);
                ++i;
            } else {
                valid = false;
                return;
            }
        }
        entry["explicit"] = sidList(explicitSids);
        // Creates the map on first use, and replaces a value that is no object, as the assignment
        // below needs one.
        if (!acl.contains("paths") || !acl["paths"].is_object())
            acl["paths"] = Json::object();
        acl["paths"][toStd(key)] = entry;
    });
    // 87 is the Windows code for an invalid parameter.
    if (!valid) {
        out(QStringLiteral("Invalid parameter\r\n"));
        return 87;
    }
    out(QStringLiteral("processed file: %1\r\nSuccessfully processed 1 files; Failed processing 0 files\r\n")
            .arg(path));
    return 0;
}

// Gives no value for a command that does not start like the readback, so the caller can treat it
// otherwise. Once the start matches, the call is answered here, with an error if the rest differs.
std::optional<int> powerShellAclTool(const QStringList& arguments, const StandinToolState& state) {
    if (arguments.size() != 4 || arguments[0] != QLatin1String("-NoProfile") ||
        arguments[1] != QLatin1String("-NonInteractive") || arguments[2] != QLatin1String("-Command") ||
        !arguments[3].startsWith(aclPrefix()))
        return std::nullopt;
    // The path is unquoted by PowerShell's rules, so a caller that fails to double a quote in it
    // gets a parse error here too.
    const auto quoted = takeQuoted(arguments[3].mid(aclPrefix().size()));
    if (!quoted || quoted->second != aclSuffix()) {
        err(QStringLiteral("ParserError: Unexpected token in expression or statement.\r\n"));
        return 1;
    }
    const QString& path = quoted->first;
    if (!QFileInfo::exists(path)) {
        err(QStringLiteral("Get-Acl : Cannot find path '%1' because it does not exist.\r\n").arg(path));
        return 1;
    }
    // Uses the same key and the same defaults as icaclsTool, so a path it never changed still
    // reads back with an owner and inherited rules.
    const Json entry = aclEntry(state.readRecord(QLatin1String(kAclRecord)), aclKey(path));
    // The owner comes first, then the explicit and the inherited SIDs, one to a line. An unlisted
    // path prints five lines; after /inheritance:r and a grant to S-1-5-18 only two remain, the
    // owner and that SID.
    QString lines = text(entry, "owner") + QStringLiteral("\r\n");
    for (const QString& sid : sidsOf(entry, "explicit") + sidsOf(entry, "inherited"))
        lines += sid + QStringLiteral("\r\n");
    out(lines);
    return 0;
}

} // namespace zm::standin
