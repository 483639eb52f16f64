#pragma once

#include "core/async/task.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace zm {

class Clock;
class DeviceKey;
class SecureRandom;

// A request query: key → list of values.
using QueryMap = std::map<QString, std::vector<QString>>;

// Header name/value pairs in the order they are sent.
using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

struct SignatureInput {
    QString method;
    QString path;
    QueryMap query;
    QByteArray body;
    QString deviceUid;
};

// 16 bytes of the random source in base64url without "=" (22 characters).
QString signatureNonce(SecureRandom& random);

// "X-Device-Id", "X-Timestamp", "X-Nonce", "X-Signature" in that order. The
// time stamp and nonce are taken before the key is read.
Task<HeaderList> signatureHeaders(SignatureInput input, qint64 clockOffsetSeconds, DeviceKey& key,
                                  SecureRandom& random, const Clock& clock);

} // namespace zm
