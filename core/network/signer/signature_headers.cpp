/*
 * Makes the headers that prove a request comes from this device. signatureHeaders fixes the time
 * stamp and nonce, builds the canonical text around them and awaits the key's signature of its
 * digest. The headers repeat the same time stamp and nonce, as the signed text can't be rebuilt
 * without them.
 */
#include "core/network/signer/signature_headers.h"

#include "core/async/clock.h"
#include "core/network/signer/request_signer.h"
#include "core/security/device_key.h"
#include "core/security/secure_random.h"

namespace zm {

QString signatureNonce(SecureRandom& random) {
    return QString::fromLatin1(
        random.bytes(16).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// `input` is the coroutine's own copy, but `key` is a reference and must stay alive until the task
// ends.
Task<HeaderList> signatureHeaders(SignatureInput input, qint64 clockOffsetSeconds, DeviceKey& key,
                                  SecureRandom& random, const Clock& clock) {
    // Taken before the key is read: loading it may wait for the secure store.
    const QString timestamp = QString::number(clock.utcNowMs() / 1000 + clockOffsetSeconds);
    const QString nonce = signatureNonce(random);
    const QString text = RequestSigner::canonical(input.body, input.deviceUid, input.method, nonce,
                                                  input.path, input.query, timestamp);
    const QByteArray signature = co_await key.signDigest(RequestSigner::digest(text));
    co_return HeaderList{{"X-Device-Id", input.deviceUid.toUtf8()},
                         {"X-Timestamp", timestamp.toLatin1()},
                         {"X-Nonce", nonce.toLatin1()},
                         {"X-Signature", signature.toBase64()}};
}

} // namespace zm
