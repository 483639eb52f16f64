/*
 * Decides what follows a tunnel failure and words the matching notice, from the arguments alone
 * and with nothing remembered between calls. decideRecovery settles the case of recovery being
 * switched off, then retries the current line, and from the third attempt asks replacement for
 * another one. replacement filters through sameLineArea, which compares the keys lineArea builds,
 * so a line whose area is unknown is never left for another or chosen. protectionNotice edits
 * finished notices by text search, so it depends on their exact wording.
 */
#include "features/connection/data/session_guard.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <tuple>

namespace zm::connection {
namespace {

using namespace std::chrono_literals;

// protectionNotice searches for this exact text, so every notice that promises protection has to
// contain it unchanged.
const QString kProtected = QStringLiteral("已保护");
const QString kNotProtected = QStringLiteral("断网保护没有打开");

// Only ASCII letters change: a code is two letters A-Z or it is not a code.
QString asciiUpper(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

QString baseNotice(bool networkChanged, bool protect) {
    if (networkChanged)
        return protect ? QStringLiteral("网络已切换，重连中 · 已保护") : QStringLiteral("网络已切换，重连中");
    return protect ? QStringLiteral("重连中 · 已保护") : QStringLiteral("重连中");
}

} // namespace

QString toString(RecoveryAction action) {
    switch (action) {
    case RecoveryAction::release:
        return QStringLiteral("RecoveryAction.release");
    case RecoveryAction::hold:
        return QStringLiteral("RecoveryAction.hold");
    case RecoveryAction::retrySame:
        return QStringLiteral("RecoveryAction.retrySame");
    case RecoveryAction::switchLine:
        return QStringLiteral("RecoveryAction.switchLine");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the result is then
    // a null string.
    return QString();
}

RecoveryDecision decideRecovery(bool autoRecover, const QSet<QString>& excluded,
                                const std::optional<NodeItem>& current, int attempt, bool protect,
                                const NodeList& lines, bool networkChanged) {
    if (!autoRecover) {
        // Neither result names a line or a delay, because nothing reconnects.
        if (protect)
            return {RecoveryAction::hold, std::nullopt, 0ms,
                    QStringLiteral("已保护。流量已拦住，点「断开」才会恢复本地网络。"), true};
        return {RecoveryAction::release, std::nullopt, 0ms, QString(), false};
    }
    // Attempts count from 1 and steps from 0: attempt 1 waits 2 s and attempt 3 waits 8 s. A
    // network change waits 2 s whatever the attempt.
    const Millis delay = networkChanged ? backoffDelay(0) : backoffDelay(attempt - 1);
    const QString notice = baseNotice(networkChanged, protect);
    if (!current)
        return {RecoveryAction::retrySame, std::nullopt, delay, notice, protect};
    // Attempts 1 and 2 stay on the line, and a network change keeps it at any attempt.
    if (networkChanged || attempt < 3)
        return {RecoveryAction::retrySame, current->id, delay, notice, protect};
    // replacement would find nothing here either, since sameLineArea needs a known area; the
    // separate test exists to give this case its own notice.
    if (!lineArea(current->countryCode, current->region))
        return {RecoveryAction::retrySame, current->id, delay,
                QStringLiteral("无法判断线路所在地区，不会跨地区切换。重连中。"), protect};
    // May return a line that already failed, when no other candidate is left.
    const auto next = replacement(*current, lines, excluded);
    if (!next)
        return {RecoveryAction::retrySame, current->id, delay,
                QStringLiteral("同一地区没有其他可用线路，不会跨地区切换。重连中。"), protect};
    QString switched = QStringLiteral("已切换线路 · ") + next->name;
    if (protect)
        switched += QStringLiteral(" · 已保护");
    return {RecoveryAction::switchLine, next->id, delay, switched, protect};
}

Millis backoffDelay(int index) {
    static constexpr std::array<Millis, 5> steps{2s, 4s, 8s, 16s, 30s};
    // The clamp runs on int before the cast, because a negative index would turn into a huge
    // size_t. Index -1 gives 2 s and index 9 gives 30 s.
    return steps[std::size_t(std::clamp(index, 0, int(steps.size()) - 1))];
}

bool tunnelSampleBad(std::optional<qint64> sampleMs) {
    // The missing sample is tested first, so the dereferences after it are valid. 4999 passes and
    // 5000 is bad.
    return !sampleMs || *sampleMs < 0 || *sampleMs >= 5000;
}

QString protectionNotice(const QString& notice, bool held, bool protectionWanted) {
    if (!protectionWanted || held)
        return notice;
    // "重连中 · 已保护" becomes "重连中 · 断网保护没有打开". The replacement works on a copy, as replace changes
    // the string in place.
    if (notice.contains(kProtected))
        return QString(notice).replace(kProtected, kNotProtected);
    if (!notice.isEmpty())
        return notice + QStringLiteral(" · ") + kNotProtected;
    return kNotProtected;
}

QString lineFamily(const QString& id) {
    // Only the first character counts, and case matters: "w12" is wholesale, while "W12" and an
    // empty id are node.
    if (id.startsWith(QLatin1Char('w')))
        return QStringLiteral("wholesale");
    if (id.startsWith(QLatin1Char('e')))
        return QStringLiteral("egress");
    return QStringLiteral("node");
}

std::optional<QString> lineArea(const QString& countryCode, const QString& region) {
    // Anchored so that the whole string has to match; otherwise "USA" would pass on its first two
    // letters.
    static const QRegularExpression code(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{2}")));
    const QString country = countryCode.trimmed();
    // Unicode upper-casing would turn a dotless "ı" into "I" and so make a valid code out of an
    // invalid one. " us " ends up as "country:US".
    const QString upper = asciiUpper(country);
    if (code.match(upper).hasMatch() && upper != QLatin1String("ZZ") && upper != QLatin1String("XX"))
        return QStringLiteral("country:") + upper;
    // A code that is present but unusable, such as "ZZ" or "USA", gives no area at all; the region
    // counts only when the code is blank.
    if (!country.isEmpty())
        return std::nullopt;
    const QString trimmedRegion = region.trimmed();
    if (trimmedRegion.isEmpty() || trimmedRegion.toUpper() == QLatin1String("OTHER"))
        return std::nullopt;
    return QStringLiteral("region:") + trimmedRegion;
}

bool sameLineArea(const NodeItem& a, const NodeItem& b) {
    const auto area = lineArea(a.countryCode, a.region);
    // Two unknown areas are equal as empty optionals, so the first test is what keeps them from
    // matching.
    return area && area == lineArea(b.countryCode, b.region);
}

std::optional<NodeItem> replacement(const NodeItem& current, const NodeList& lines,
                                    const QSet<QString>& excluded) {
    const QString family = lineFamily(current.id);
    // Tuples compare left to right and false sorts before true, so each flag states a drawback. A
    // line not excluded but of another family therefore beats an excluded, recommended line of the
    // same family.
    const auto key = [&](const NodeItem& line) {
        return std::make_tuple(excluded.contains(line.id), lineFamily(line.id) != family, !line.isRecommended,
                               line.name, line.id);
    };
    const NodeItem* best = nullptr;
    for (const NodeItem& line : lines) {
        // An unknown saturation counts as not saturated. Exclusion is not tested here because it
        // only affects the ranking.
        if (line.id == current.id || !line.available || line.saturated.value_or(false) || line.isFull() ||
            !sameLineArea(line, current))
            continue;
        if (!best || key(line) < key(*best))
            best = &line;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace zm::connection
