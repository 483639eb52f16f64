// What guards the tunnel's private key, as found: the first byte picks the
// WireGuard key entry of the secure store or the owner and access rules that
// PowerShell prints for the configuration folder; the rest is the text. A
// stored key is used when it is strict base64 of 32 bytes, replaced when it
// decodes to another length and refused otherwise; a read-back is none or a
// non-empty list of the security identifiers the tool printed.
#include "platform/vpn/wireguard/config_folder.h"
#include "platform/vpn/wireguard/wireguard_keys.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/fuzz_check.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

using namespace zm;
using namespace zm::vpn;
using zm::fuzz::invariant;

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "fuzz_tunnel_secrets";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void storedKey(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    const QString identity = QStringLiteral("vpn-fuzz");
    const QString entry = WireGuardKeys::keyName(identity);
    test::FakeSecureStore store;
    store.entries.insert(entry, text);
    WireGuardKeys keys(store);
    X25519KeyPair pair;
    try {
        pair = test::await(keys.keyPair(identity));
    } catch (const FormatError&) {
        invariant(store.entries.value(entry) == text, "a refused entry is left alone");
        return;
    }
    invariant(pair.privateKey.size() == 32 &&
                  x25519FromPrivateKey(pair.privateKey).publicKey == pair.publicKey,
              "a key pair");
    const QString kept = store.entries.value(entry);
    invariant(kept == QString::fromLatin1(pair.privateKey.toBase64()), "the entry holds the private key");
    invariant(kept == text || QByteArray::fromBase64(text.toLatin1()).size() != 32,
              "a 32-byte key is used as stored");
    invariant(test::await(keys.keyPair(identity)).privateKey == pair.privateKey, "the pair reads back");
}

class FixedPaths final : public PlatformPaths {
public:
    QString windowsFolder() const override { return QStringLiteral("C:\\Windows"); }
    QString systemFolder() const override { return QStringLiteral("C:\\Windows\\System32"); }
    QString programDataFolder() const override { return QStringLiteral("C:\\ProgramData"); }
    QString programFolder() const override { return QStringLiteral("C:\\Program Files\\Zomel"); }
    QString wireGuardFolder() const override { return QStringLiteral("C:\\Program Files\\WireGuard"); }
};

// Answers every program with the output under test.
class CannedRunner final : public ProcessRunner {
public:
    ProcessResult result;
    Task<ProcessResult> run(QString, QStringList, ProcessOptions) override { co_return result; }
};

void accessReadback(const QByteArray& bytes) {
    static const FixedPaths paths;
    static const QRegularExpression sid(QRegularExpression::anchoredPattern(QStringLiteral("S-1-[0-9-]+")));
    const auto runner = std::make_shared<CannedRunner>();
    const QString output = QString::fromUtf8(bytes);
    ConfigFolder folder(runner, paths);
    for (const int exitCode : {0, 1}) {
        runner->result = ProcessResult{exitCode, output, QString()};
        const auto sids = test::await(folder.ownerAndAceSids(folder.folder()));
        if (!sids)
            continue;
        invariant(exitCode == 0 && !sids->isEmpty(), "identifiers only from a successful read");
        for (const QString& entry : *sids)
            invariant(sid.match(entry).hasMatch() && output.contains(entry),
                      "an identifier the tool printed");
    }
}

using Reader = void (*)(const QByteArray&);
const Reader kReaders[] = {storedKey, accessReadback};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    application();
    kReaders[data[0] % std::size(kReaders)](
        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    return 0;
}
