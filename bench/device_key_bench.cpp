// Signatures per second of the device key against OpenSSL's own
// random-nonce ECDSA on the same key, in the same run, and the constant-time
// inverse of the nonce against the generic big-number ways to get it.
#include "core/security/p256_key.h"
#include "core/security/p256_order.h"
#include "core/security/secure_random.h"
#include "core/security/software_device_key.h"
#include "core/storage/secure_store.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <QMap>

#include <stdexcept>

namespace {

// The key of RFC 6979 A.2.5.
const QString kKeyHex = QStringLiteral("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");

// The map is public so a benchmark can seed a key directly, without running a write task first.
class MemoryStore final : public zm::SecureStore {
public:
    QMap<QString, QString> entries;
    zm::Task<std::optional<QString>> read(QString key) override {
        // An absent key gives nullopt instead of an empty string, so a caller can tell the two
        // apart.
        if (auto it = entries.constFind(key); it != entries.cend())
            co_return *it;
        co_return std::nullopt;
    }
    zm::Task<void> write(QString key, QString value) override {
        entries.insert(key, value);
        co_return;
    }
    zm::Task<void> remove(QString key) override {
        entries.remove(key);
        co_return;
    }
};

// The store above never suspends, so the task has finished when it returns.
zm::Task<void> collect(zm::Task<QByteArray> task, QByteArray& out) {
    // The result lands in the caller's variable, so that variable has to outlive the task;
    // signDigest declares it outside its loop.
    out = co_await std::move(task);
}

QByteArray randomDigest() {
    return zm::systemRandom().bytes(32);
}

void signDigest(benchmark::State& state) {
    MemoryStore store;
    // Seeding comes before the key object is built, and uses the same kKeyHex as p256Sign and
    // openSslKey, so all three rates are for one private key.
    store.entries.insert(QString::fromLatin1(zm::SoftwareDeviceKey::kStoreKey), kKeyHex);
    zm::SoftwareDeviceKey key(store);
    QByteArray digest = randomDigest();
    QByteArray signature;
    for (auto _ : state) {
        collect(key.signDigest(digest), signature);
        // Changes the input between signatures. The byte wraps around, so the loop cycles through
        // 256 digests that differ only in their first byte.
        digest[0] = static_cast<char>(digest[0] + 1);
        benchmark::DoNotOptimize(signature.data());
    }
    // The signature starts empty and is filled only through collect, so an empty one here means no
    // usable result came back.
    if (signature.isEmpty())
        state.SkipWithError("no signature");
    // kIsRate divides the count by the measured time: 20,000 iterations in 2 seconds show as
    // 10,000 per second.
    state.counters["sig/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Signs on P256Key directly, without the store or a task, so the gap to signDigest is the cost of
// that layer.
void p256Sign(benchmark::State& state) {
    const auto key = zm::P256Key::fromHex(kKeyHex);
    QByteArray digest = randomDigest();
    for (auto _ : state) {
        QByteArray signature = key->sign(digest);
        digest[0] = static_cast<char>(digest[0] + 1);
        benchmark::DoNotOptimize(signature.data());
    }
    state.counters["sig/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The caller owns the returned key and releases it with EVP_PKEY_free.
EVP_PKEY* openSslKey() {
    const auto key = zm::P256Key::fromHex(kKeyHex);
    BIGNUM* d = nullptr;
    // With a null pointer behind its first argument, BN_hex2bn allocates the number itself, which
    // is why d is freed below.
    BN_hex2bn(&d, kKeyHex.toLatin1().constData());
    const QByteArray point = key->publicPoint();
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_PRIV_KEY, d);
    OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point.constData(),
                                     static_cast<size_t>(point.size()));
    // The builder only refers to d and point until this call copies their values out, so both must
    // stay alive and unchanged up to here.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* pkey = nullptr;
    if (EVP_PKEY_fromdata_init(ctx) != 1 || EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params) != 1)
        throw std::runtime_error("key import failed");
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_clear_free(d);
    return pkey;
}

void openSslSign(benchmark::State& state) {
    EVP_PKEY* pkey = openSslKey();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    // One initialised context serves the whole loop, keeping setup out of the timing. No hash is
    // configured, so the 32 bytes are signed as a finished digest.
    if (EVP_PKEY_sign_init(ctx) != 1)
        throw std::runtime_error("sign init failed");
    QByteArray digest = randomDigest();
    unsigned char signature[80];
    for (auto _ : state) {
        // The call reads size as the buffer's capacity and overwrites it with the signature's
        // length. Without the reset, a 70-byte DER signature would leave the next call a capacity
        // of 70, below the 72 bytes P-256 can need.
        size_t size = sizeof(signature);
        if (EVP_PKEY_sign(ctx, signature, &size, reinterpret_cast<const unsigned char*>(digest.constData()),
                          static_cast<size_t>(digest.size())) != 1)
            state.SkipWithError("sign failed");
        digest[0] = static_cast<char>(digest[0] + 1);
        benchmark::DoNotOptimize(signature);
    }
    state.counters["sig/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(pkey);
}

// The nonce inverses: ours, and OpenSSL's generic constant-time ones (a
// Fermat power x^(n−2) in Montgomery form, and BN_mod_inverse with
// BN_FLG_CONSTTIME).
struct OrderInverse {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* order = nullptr;
    BIGNUM* orderMinus2 = BN_new();
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    BIGNUM* k = BN_new();
    BIGNUM* out = BN_new();
    zm::P256Scalar scalar{};

    OrderInverse() {
        BN_hex2bn(&order, "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
        // For a prime n, x^(n-2) is the inverse of x. With n = 7 and x = 3: 3^5 = 243, which is 5
        // mod 7, and 3 * 5 = 15 = 1 mod 7.
        BN_copy(orderMinus2, order);
        BN_sub_word(orderMinus2, 2);
        BN_MONT_CTX_set(mont, order, ctx);
        const QByteArray bytes = randomDigest();
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.constData()), 32, k);
        // 32 random bytes can exceed the order, so k is reduced into its range before use.
        BN_nnmod(k, k, order, ctx);
        BN_set_flags(k, BN_FLG_CONSTTIME);
        // Pads with leading zeros to exactly 32 bytes, so scalar and k hold the same number.
        BN_bn2binpad(k, scalar.data(), 32);
    }
    ~OrderInverse() {
        for (BIGNUM* value : {order, orderMinus2, k, out})
            BN_free(value);
        BN_MONT_CTX_free(mont);
        BN_CTX_free(ctx);
    }
};

void inverseOurs(benchmark::State& state) {
    OrderInverse data;
    for (auto _ : state) {
        // Each result is the next input, so calls depend on one another and cannot overlap.
        // Inverting twice gives the start value back, so the scalar alternates between two values.
        data.scalar = zm::p256InverseModOrder(data.scalar);
        benchmark::DoNotOptimize(data.scalar.data());
    }
}

void inverseFermat(benchmark::State& state) {
    OrderInverse data;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            BN_mod_exp_mont_consttime(data.out, data.k, data.orderMinus2, data.order, data.ctx, data.mont));
}

void inverseBnConstTime(benchmark::State& state) {
    OrderInverse data;
    for (auto _ : state)
        benchmark::DoNotOptimize(BN_mod_inverse(data.out, data.k, data.order, data.ctx));
}

} // namespace

BENCHMARK(signDigest);
BENCHMARK(p256Sign);
BENCHMARK(openSslSign);
BENCHMARK(inverseOurs);
BENCHMARK(inverseFermat);
BENCHMARK(inverseBnConstTime);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the run with status 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
