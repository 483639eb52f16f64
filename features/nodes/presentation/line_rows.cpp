#include "features/nodes/presentation/line_rows.h"

#include "features/nodes/data/countries.h"
#include "platform/vpn/profiles/egress_profile.h"

#include <algorithm>
#include <map>

namespace zm::nodes {
namespace {

int countryRank(const QString& code) {
    static const QStringList first{QStringLiteral("SG"), QStringLiteral("US"), QStringLiteral("JP")};
    const auto at = first.indexOf(code);
    return at < 0 ? int(first.size()) : int(at);
}

std::optional<qint64> latencyOf(const connection::ProbeQuality* quality,
                                const std::optional<qint64>* latency) {
    if (quality && quality->medianMs)
        return quality->medianMs;
    return latency ? *latency : std::nullopt;
}

LineRow header(QString key, QString title, QString count = {}) {
    LineRow row;
    row.kind = LineRow::Kind::Header;
    row.key = std::move(key);
    row.title = std::move(title);
    row.count = std::move(count);
    return row;
}

LineRow note(QString key, QString text) {
    LineRow row;
    row.kind = LineRow::Kind::Note;
    row.key = std::move(key);
    row.title = std::move(text);
    return row;
}

} // namespace

std::vector<NodeList> byCountry(const NodeList& lines) {
    std::map<QString, NodeList> groups;
    for (const auto& line : lines)
        groups[line.countryCode].push_back(line);
    std::vector<std::pair<QString, NodeList>> ordered(groups.begin(), groups.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        const int ra = countryRank(a.first);
        const int rb = countryRank(b.first);
        if (ra != rb)
            return ra < rb;
        return countryName(a.first) < countryName(b.first);
    });
    std::vector<NodeList> result;
    for (auto& [code, group] : ordered) {
        std::stable_sort(group.begin(), group.end(), [](const NodeItem& a, const NodeItem& b) {
            if (a.city != b.city)
                return a.city < b.city;
            return a.name < b.name;
        });
        result.push_back(std::move(group));
    }
    return result;
}

QString signalGrade(std::optional<qint64> latencyMs) {
    if (!latencyMs || *latencyMs < 0)
        return {};
    if (*latencyMs < 100)
        return QStringLiteral("信号好");
    if (*latencyMs < 200)
        return QStringLiteral("信号中");
    if (*latencyMs < 400)
        return QStringLiteral("信号弱");
    return QStringLiteral("信号差");
}

QString lineSubtitle(const NodeItem& line, const connection::ProbeQuality* quality,
                     const std::optional<qint64>* latency) {
    if (!line.available)
        return line.unavailableLabel();
    QStringList parts;
    if (!line.city.isEmpty())
        parts << line.city;
    if (line.isEgress() && !line.protocols.isEmpty())
        parts << vpn::egressProtocolLabel(line.protocols.front());
    if (line.isEgress() && line.supportsUdp == false)
        parts << QStringLiteral("不支持 UDP");
    if (line.saturated.value_or(false) || line.isFull())
        parts << QStringLiteral("满载");
    const auto ms = latencyOf(quality, latency);
    if (const QString grade = signalGrade(ms); !grade.isEmpty())
        parts << grade;
    if (ms)
        parts << QStringLiteral("延迟 %1 ms").arg(*ms);
    if (quality)
        parts << QStringLiteral("探测失败 %1 次").arg(quality->failedSamples);
    if (!quality && latency && !ms)
        parts << QStringLiteral("本次检测未响应");
    if (line.load)
        parts << QStringLiteral("负载 %1%").arg(*line.load);
    if (line.isEgress()) {
        if (line.capacityUsers == 0)
            parts << QStringLiteral("未设上限");
        if (!line.capacityUsers)
            parts << QStringLiteral("人数上限未知");
        if (!line.onlineCount)
            parts << QStringLiteral("在线人数未统计");
    }
    return parts.join(QStringLiteral(" · "));
}

std::vector<LineRow> lineRows(const LineRowsInput& input) {
    const auto lineRow = [&](const QString& section, const NodeItem& line) {
        LineRow row;
        row.kind = LineRow::Kind::Line;
        row.key = section + QLatin1Char('-') + line.id;
        row.title = line.name;
        row.id = line.id;
        row.flag = countryFlag(line.countryCode);
        const auto quality = input.quality.constFind(line.id);
        const auto latency = input.latency.constFind(line.id);
        row.subtitle = lineSubtitle(line, quality == input.quality.constEnd() ? nullptr : &quality.value(),
                                    latency == input.latency.constEnd() ? nullptr : &latency.value());
        row.available = line.available;
        row.recommended = line.isRecommended && line.available;
        row.favorite = input.shortcuts.favorites().contains(line.id);
        row.selected = input.selected == line.id;
        row.action = line.available                               ? LineAction::Star
                     : line.lockedReason == QLatin1String("TIER") ? LineAction::Upgrade
                                                                  : LineAction::Lock;
        return row;
    };
    const auto find = [&](const QString& id) -> const NodeItem* {
        const auto at = std::find_if(input.lines.begin(), input.lines.end(),
                                     [&](const NodeItem& line) { return line.id == id; });
        return at == input.lines.end() ? nullptr : &*at;
    };

    std::vector<LineRow> rows;
    const QString query = input.query.trimmed();
    if (query.isEmpty()) {
        const QStringList& favorites = input.shortcuts.favorites();
        if (!favorites.isEmpty()) {
            rows.push_back(header(QStringLiteral("section-favorites"), QStringLiteral("收藏")));
            const std::size_t before = rows.size();
            for (const auto& id : favorites)
                if (const NodeItem* line = find(id))
                    rows.push_back(lineRow(QStringLiteral("favorite"), *line));
            if (rows.size() == before)
                rows.push_back(note(QStringLiteral("note-favorites-gone"),
                                    QStringLiteral("收藏的线路已下架，可在列表中重新收藏")));
        }
        std::vector<LineRow> recents;
        for (const auto& id : input.shortcuts.recents())
            if (const NodeItem* line = find(id))
                recents.push_back(lineRow(QStringLiteral("recent"), *line));
        if (!recents.empty()) {
            rows.push_back(header(QStringLiteral("section-recents"), QStringLiteral("最近使用")));
            rows.insert(rows.end(), recents.begin(), recents.end());
        }
        if (input.lines.empty())
            rows.push_back(note(QStringLiteral("note-empty"),
                                QStringLiteral("目前还没有可用线路\n后台添加后，这里会自动出现")));
    }

    NodeList matching;
    for (const auto& line : input.lines)
        if (matchesQuery(line.city, line.countryCode, line.name, query))
            matching.push_back(line);
    if (!query.isEmpty() && matching.empty())
        rows.push_back(
            note(QStringLiteral("note-no-match"), QStringLiteral("没有找到「%1」相关线路").arg(query)));

    for (const auto& group : byCountry(matching)) {
        const QString code = group.front().countryCode;
        const auto available =
            std::count_if(group.begin(), group.end(), [](const auto& l) { return l.available; });
        rows.push_back(header(QStringLiteral("section-") + (code.isEmpty() ? QStringLiteral("none") : code),
                              code.isEmpty() ? QStringLiteral("未标注地区")
                                             : countryFlag(code) + QStringLiteral("  ") + countryName(code),
                              QStringLiteral("%1/%2 可用").arg(available).arg(group.size())));
        for (const auto& line : group)
            rows.push_back(lineRow(QStringLiteral("line"), line));
    }
    return rows;
}

} // namespace zm::nodes

#include "moc_line_rows.cpp"
