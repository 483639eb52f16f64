/*
 * Picks the data folder and creates it owner-only, giving nullopt instead of a path that is a
 * link.
 */
#include "core/storage/app_data_folder.h"

#include "core/storage/env.h"
#include "core/storage/owner_only.h"

#include <QDir>
#include <QFileInfo>

namespace zm {

bool isLinkPath(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

std::optional<QString> appDataFolder(const Env& env) {
    QString base = env.get(QStringLiteral("LOCALAPPDATA")).value_or(QString());
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString folder = base + QStringLiteral("/ZomelVPN");
    if (isLinkPath(folder))
        return std::nullopt;
    // Checked again because the path may have become a link between the first check and the
    // creation.
    if (!makeOwnerOnlyFolder(folder) || isLinkPath(folder))
        return std::nullopt;
    return folder;
}

} // namespace zm
