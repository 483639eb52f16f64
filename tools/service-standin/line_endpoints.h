#pragma once

#include "tools/service-standin/service_standin.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zm::standin {

// The line catalogue and what the connect endpoints learn. Handlers use it
// under the stand-in's lock; tests change it inside `withState`.
struct LineBook {
    // Served as written, so tests can put any entry (also invalid ones) here.
    Json nodes = Json::array();  // "/v1/nodes" → {"nodes": ...}
    Json egress = Json::array(); // "/v1/egress" → {"egress": ...}
    Json lines = Json::array();  // "/v1/quentavpn/lines" → {"lines": ...}
    // A family that is not offered answers this code (40401, 50303) instead.
    std::optional<int> egressAbsent;
    std::optional<int> linesAbsent;

    // A scripted connect answer for a line id, sent in place of the profile
    // the stand-in would make for it.
    std::map<std::string, Json> profileAnswers;

    // By "account:device".
    std::map<std::string, std::string> wireGuardKeys;
    std::map<std::string, std::string> leases; // the leased line id
    std::vector<Json> diagnostics;             // bodies as received
    int releases = 0;
};

// A small catalogue for the dev run: own WireGuard nodes in three countries
// (one locked by tier), an egress line, a leased line and a leased line that
// is offline. Probes point at `probeHost`:`probePort`, where something
// accepts connections (the stand-in itself).
LineBook devLineBook(const std::string& probeHost, int probePort);

// "/v1/nodes", "/v1/egress", "/v1/quentavpn/lines" (access token) and the
// signed connect endpoints "/v1/devices/current/wg-key", "/v1/connect/profiles",
// "/v1/connect/quentavpn", "/v1/connect/quentavpn/release",
// "/v1/connect/egress", "/v1/connect/diagnostics". Connect answers are valid
// profiles for the line and the device: an own node needs the device's key
// uploaded first; a locked line answers 40302, an unknown or offline one 40401.
std::vector<Endpoint> lineEndpoints(std::shared_ptr<LineBook> book);

} // namespace zm::standin
