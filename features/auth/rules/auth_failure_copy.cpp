/*
 * Sorts a stored exception by rethrowing it and letting the catch clauses match its type, then
 * returns the text of that group. Handlers are tried from top to bottom, so a new type must stand
 * above any handler for its base class. A plain std::runtime_error matches none of the named types
 * and gets kOther.
 */
#include "features/auth/rules/auth_failure_copy.h"

#include "core/async/clock.h"
#include "core/errors/errors.h"
#include "core/network/http/transport_error.h"
#include "core/network/resolver/name_resolver.h"

#include <stdexcept>
#include <system_error>

namespace zm::auth {

QString authFailureCopy(std::exception_ptr error) {
    static const QString kConfiguration =
        QStringLiteral("客户端配置有误，暂时无法连接服务器。详情已写入本机日志。");
    static const QString kNetwork = QStringLiteral("网络不可用，请稍后再试");
    static const QString kOther = QStringLiteral("出现问题，详情已写入本机日志。");
    // Tested first because std::rethrow_exception must not be given a null pointer.
    if (!error) {
        return kOther;
    }
    try {
        std::rethrow_exception(error);
    } catch (const StateError&) {
        return kConfiguration;
    } catch (const std::logic_error&) {
        // Argument and range errors, and failed assertions of our own code.
        return kConfiguration;
    } catch (const TransportError&) {
        return kNetwork;
    } catch (const LookupError&) {
        return kNetwork;
    } catch (const std::system_error&) {
        return kNetwork;
    } catch (const DeadlineExceeded&) {
        return kNetwork;
    } catch (...) {
        return kOther;
    }
}

} // namespace zm::auth
