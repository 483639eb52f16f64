#include "features/update/data/update_folder.h"

#include "core/errors/errors.h"
#include "core/storage/app_data_folder.h"

#include <QDir>

namespace zm::update {

QString updateDirectory(const Env& env) {
    const auto base = appDataFolder(env);
    // The installer is started elevated from here: a link could point it anywhere.
    if (!base || isLinkPath(*base + QStringLiteral("/updates")))
        throw Error(QStringLiteral("更新目录不可用"));
    return QDir(*base + QStringLiteral("/updates")).absolutePath();
}

} // namespace zm::update
