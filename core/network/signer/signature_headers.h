#pragma once

#include "core/async/task.h"
#include "core/network/http/http_message.h"

#include <QByteArray>
#include <QString>

namespace zm {

class Clock;
class DeviceKey;
class SecureRandom;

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
