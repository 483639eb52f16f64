#pragma once

#include "core/async/completion.h"
#include "core/network/resolver/name_resolver.h"

#include <QMap>
#include <QStringList>

namespace zm::test {

// A name lookup from a table. A host may be set to fail or to hang until
// `releaseHanging` (or for ever).
class FixedResolver final : public NameResolver {
public:
    QMap<QString, QList<QHostAddress>> table;
    QStringList failing;
    QStringList hanging;
    QStringList lookups; // every host asked for, in order

    Task<QList<QHostAddress>> lookup(QString host) override;
    // Ends every hanging lookup with the table's answer.
    void releaseHanging();

private:
    std::vector<std::pair<QString, Completion<void>>> m_waiting;
};

} // namespace zm::test
