#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace zm::test {

// A self-signed P-256 certificate for one DNS name, made at test time.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

TestCertificate makeTestCertificate(const QString& dnsName);

} // namespace zm::test
