/*
 * Turns a failure at a given stage into a record of plain texts, and that record into the JSON
 * object of the report. The code passes through failureCodeText on the way.
 */
#include "platform/vpn/contract/tunnel_diagnostic.h"

namespace zm::vpn {

TunnelDiagnostic TunnelDiagnostic::of(const char* stage, const VpnFailure& failure, QString serviceState,
                                      QString logSummary) {
    // The values fill the fields by position, so their order must match the struct's declaration.
    return TunnelDiagnostic{QString::fromLatin1(stage), failureCodeText(failure.code()), failure.message(),
                            std::move(serviceState), std::move(logSummary)};
}

json::Json TunnelDiagnostic::reportBody() const {
    json::Json body = json::Json::object();
    body["stage"] = json::toStd(stage);
    body["error_code"] = json::toStd(errorCode);
    body["error_text"] = json::toStd(errorText);
    body["service_state"] = json::toStd(serviceState);
    body["log_summary"] = json::toStd(logSummary);
    return body;
}

} // namespace zm::vpn
