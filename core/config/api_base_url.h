#pragma once

#include <QString>

namespace zm {

// True only for an HTTPS origin of a public host: no path beyond "/", no user
// information, query or fragment, no IP literal or local-only name.
bool isSecureApiBaseUrl(const QString& text);

// The built-in API base address; throws StateError when the build carries an
// address isSecureApiBaseUrl refuses.
QString checkedApiBaseUrl();

// As checkedApiBaseUrl, for a given address (the self-check and tests).
QString checkedApiBaseUrl(const QString& configured);

} // namespace zm
