#pragma once

#include "features/update/data/update_network.h"
#include "tests/core/network/support/fixed_resolver.h"
#include "tools/service-standin/release_endpoints.h"
#include "tools/service-standin/release_host.h"
#include "tools/service-standin/service_standin.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zm::test {

// The service stand-in publishing a release board and the release host,
// both over TLS on loopback. Clients are given their addresses on port 443
// and trust only the two stand-in CAs; the update network dials each
// stand-in's real port and records every host it dials.
class ReleaseFixture : public ::testing::Test {
protected:
    ReleaseFixture();
    ~ReleaseFixture() override;

    update::UpdateNetwork network();
    // "https://api.zomel-standin.example", as the release check sees it.
    static QString apiBase();
    // The link as published, never through QUrl.
    QString releaseUrl(const std::string& path) const { return QString::fromStdString(releases.url(path)); }
    // The update folder (created by the download).
    QString folder() const { return temp.path() + QStringLiteral("/ZomelVPN/updates"); }
    std::vector<std::string> releasePaths() const;

    std::shared_ptr<standin::ReleaseBoard> board = std::make_shared<standin::ReleaseBoard>();
    standin::ServiceStandin service{standin::ServiceStandin::Options{}};
    standin::ReleaseHost releases;
    std::shared_ptr<FixedResolver> resolver = std::make_shared<FixedResolver>();
    std::shared_ptr<QStringList> dialled = std::make_shared<QStringList>();
    QTemporaryDir temp;
};

} // namespace zm::test
