#include "features/nodes/presentation/line_list_model.h"
#include "tests/features/nodes/presentation/lines_fixture.h"

#include <QPersistentModelIndex>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::nodes;
using namespace zm::nodes::test;
using namespace std::chrono_literals;

namespace {

// What a view is told: inserted and removed runs, changed ranges, resets.
struct Changes {
    explicit Changes(QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        QObject::connect(
            &model, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex& from, const QModelIndex& to) { changed += to.row() - from.row() + 1; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    void clear() { inserted = removed = changed = resets = 0; }
    int inserted = 0;
    int removed = 0;
    int changed = 0;
    int resets = 0;
};

QStringList keysOf(const LineListModel& model) {
    QStringList keys;
    for (int i = 0; i < model.rowCount(); ++i)
        keys << model.data(model.index(i), LineListModel::KeyRole).toString();
    return keys;
}

QStringList keysOf(const std::vector<LineRow>& rows) {
    QStringList keys;
    for (const auto& row : rows)
        keys << row.key;
    return keys;
}

NodeList sixLines() {
    return {line("1", "SG", QStringLiteral("Jurong")), line("2", "SG", QStringLiteral("Changi")),
            line("3", "JP", QStringLiteral("Tokyo")),  line("4", "JP", QStringLiteral("Osaka")),
            line("5", "DE", QStringLiteral("Berlin")), line("6", "US", QStringLiteral("Austin"))};
}

// The screen's state as the lines screen keeps it: the index of the
// catalogue, the table of its rows, and the query that filters them.
struct Screen {
    NodeList lines = sixLines();
    QString query;
    connection::NodeShortcuts shortcuts;
    std::optional<QString> selected;
    connection::LatencyMap latency;
    connection::ProbeQualityMap quality;
    std::unique_ptr<LineIndex> index;
    LineTable table;

    std::vector<LineRow> rows() const {
        return lineRows({lines, query, shortcuts, selected, latency, quality});
    }
    // A change of anything but the query: a new table.
    void showOn(LineListModel& model) {
        auto next = std::make_unique<LineIndex>(lines);
        table = LineTable(*next, {shortcuts, selected, latency, quality});
        index = std::move(next);
        model.setTable(table.rows(), table.filter(query));
    }
    // A keystroke: the same table under another query.
    void filterOn(LineListModel& model) const { model.setFilter(table.filter(query)); }
};

// Each change of the screen reaches the model as the rows it touches; a
// reset only where rows that stay would change places.
TEST(LineListModel, AppliesEachChangeAsTheRowsItTouches) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> change;
        int inserted, removed, changed, resets;
    };
    const Case cases[] = {
        {"a probe result", [](Screen& s) { s.latency.insert(QStringLiteral("3"), 80); }, 0, 0, 1, 0},
        {"the selection moves", [](Screen& s) { s.selected = QStringLiteral("4"); }, 0, 0, 2, 0},
        // The rows that match stay; the others and the other sections go,
        // and the country's count changes.
        {"a narrower search", [](Screen& s) { s.query = QStringLiteral("jurong"); }, 0, 8, 1, 0},
        {"a line leaves the catalogue", [](Screen& s) { s.lines.erase(s.lines.begin() + 4); }, 0, 2, 0, 0},
        {"a line joins a country",
         [](Screen& s) { s.lines.push_back(line("7", "JP", QStringLiteral("Kyoto"))); }, 1, 0, 1, 0},
        {"a renamed city moves its row", [](Screen& s) { s.lines[0].city = QStringLiteral("Bedok"); }, 0, 0,
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.selected = QStringLiteral("2");
        LineListModel model;
        screen.showOn(model);
        const QPersistentModelIndex tokyo = model.index(int(keysOf(model).indexOf(QStringLiteral("line-3"))));
        Changes changes(model);
        const QString query = screen.query;
        c.change(screen);
        if (screen.query != query)
            screen.filterOn(model);
        else
            screen.showOn(model);
        const auto target = screen.rows();
        EXPECT_EQ(keysOf(model), keysOf(target));
        EXPECT_TRUE(model.rows() == target);
        EXPECT_EQ(changes.inserted, c.inserted);
        EXPECT_EQ(changes.removed, c.removed);
        EXPECT_EQ(changes.changed, c.changed);
        EXPECT_EQ(changes.resets, c.resets);
        // A row that stays is the same row to the view, wherever it moved.
        if (c.resets == 0 && keysOf(target).contains(QStringLiteral("line-3"))) {
            EXPECT_EQ(tokyo.data(LineListModel::KeyRole).toString(), "line-3");
        }
    }
}

// Keystrokes only filter the table: each takes away and brings back exactly
// the rows whose visibility changed, reports the rows that stay and whose
// text changed (a country's count, the no-match note), and never resets.
TEST(LineListModel, AKeystrokeMovesOnlyTheRowsWhoseVisibilityChanged) {
    Screen screen;
    screen.shortcuts =
        connection::NodeShortcuts().toggleFavorite(QStringLiteral("3")).recordRecent(QStringLiteral("1"));
    LineListModel model;
    screen.showOn(model);
    Changes changes(model);
    std::vector<LineRow> before = screen.rows();
    // "o": Singapore ("singapore"), Tokyo and Osaka, scattered over two
    // countries; "zz" nothing at all.
    for (const char* query : {"o", "os", "o", "zz", "z", "", "sg", "  ", "jurong tokyo", ""}) {
        SCOPED_TRACE(query);
        screen.query = QString::fromUtf8(query);
        const QPersistentModelIndex first = model.index(0);
        const QString firstKey = first.data(LineListModel::KeyRole).toString();
        changes.clear();
        screen.filterOn(model);
        const std::vector<LineRow> after = screen.rows();
        EXPECT_TRUE(model.rows() == after);

        const auto byKey = [](const std::vector<LineRow>& rows) {
            QHash<QString, LineRow> keyed;
            for (const auto& row : rows)
                keyed.insert(row.key, row);
            return keyed;
        };
        const auto was = byKey(before);
        const auto is = byKey(after);
        int gone = 0, came = 0, retexted = 0;
        for (const auto& row : before)
            gone += is.contains(row.key) ? 0 : 1;
        for (const auto& row : after) {
            came += was.contains(row.key) ? 0 : 1;
            retexted += was.contains(row.key) && !(was.value(row.key) == row) ? 1 : 0;
        }
        EXPECT_EQ(changes.removed, gone);
        EXPECT_EQ(changes.inserted, came);
        EXPECT_EQ(changes.changed, retexted);
        EXPECT_EQ(changes.resets, 0);
        if (is.contains(firstKey)) {
            EXPECT_EQ(first.data(LineListModel::KeyRole).toString(), firstKey);
        }
        before = after;
    }
}

TEST(LineListModel, ARowCarriesWhatItsTileShows) {
    Screen screen;
    screen.lines[2].available = false;
    screen.lines[2].lockedReason = QStringLiteral("TIER");
    screen.shortcuts = connection::NodeShortcuts().toggleFavorite(QStringLiteral("1"));
    LineListModel model;
    screen.showOn(model);
    const QStringList keys = keysOf(model);
    const auto role = [&](const char* key, LineListModel::Role r) {
        return model.data(model.index(int(keys.indexOf(QString::fromLatin1(key)))), r);
    };
    EXPECT_EQ(role("section-favorites", LineListModel::KindRole), int(LineRow::Kind::Header));
    EXPECT_EQ(role("favorite-1", LineListModel::FavoriteRole), true);
    EXPECT_EQ(role("favorite-1", LineListModel::LineIdRole), "1");
    EXPECT_EQ(role("line-3", LineListModel::ActionRole), int(LineAction::Upgrade));
    EXPECT_EQ(role("line-3", LineListModel::SubtitleRole), "需要更高等级套餐");
    EXPECT_EQ(role("line-1", LineListModel::ActionRole), int(LineAction::Star));
    EXPECT_EQ(role("section-JP", LineListModel::CountRole), "1/2 可用");
    const auto names = model.roleNames();
    for (const char* name : {"kind", "key", "title", "count", "lineId", "flag", "subtitle", "recommended",
                             "available", "favorite", "selected", "action"})
        EXPECT_TRUE(names.values().contains(QByteArray(name))) << name;
}

} // namespace
