/*
 * Keeps the stack of open dialogs and sheets, and a queue of timed snack messages. Opening makes
 * an entry owned by the host, connects its finished signal and appends it as a model row. Every
 * way of closing ends in OverlayEntry::close(), whose signal makes the host take out the row and
 * schedule the deletion before the entry's completion is set. Snacks run apart from this, on a
 * single timer that brings up the next one.
 */
#include "core/ui/overlay_host.h"

namespace zm::ui {

OverlayEntry::OverlayEntry(Kind kind, QUrl source, QVariantMap properties, bool dismissible, bool dragHandle,
                           QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_source(std::move(source))
    , m_properties(std::move(properties))
    , m_dismissible(dismissible)
    , m_dragHandle(dragHandle) {}

// The contains check matters for an invalid value: value() returns the same for a missing name,
// and the new property would pass for unchanged.
void OverlayEntry::setContentProperty(const QString& name, const QVariant& value) {
    if (m_properties.value(name) == value && m_properties.contains(name))
        return;
    m_properties.insert(name, value);
    emit propertiesChanged();
}

void OverlayEntry::close(const QVariant& result) {
    if (!m_open)
        return;
    // Cleared before the signals, so a slot that calls close() again returns at once and the
    // result is delivered a single time.
    m_open = false;
    emit openChanged();
    emit finished(result);
    // Last: a waiter may go on to open the next overlay.
    m_closed.setValue(result);
}

bool OverlayEntry::dismiss() {
    if (!m_dismissible || !m_open)
        return false;
    close();
    return true;
}

int OverlayModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

// Handed out as a plain QObject pointer; the model does not own the entries.
QVariant OverlayModel::data(const QModelIndex& index, int role) const {
    if (role != EntryRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return QVariant::fromValue<QObject*>(m_entries.at(index.row()));
}

QHash<int, QByteArray> OverlayModel::roleNames() const {
    return {{EntryRole, "entry"}};
}

void OverlayModel::append(OverlayEntry* entry) {
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.push_back(entry);
    endInsertRows();
}

bool OverlayModel::remove(OverlayEntry* entry) {
    const int row = int(m_entries.indexOf(entry));
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    m_entries.removeAt(row);
    endRemoveRows();
    return true;
}

OverlayHost::OverlayHost(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_model(new OverlayModel(this)) {}

OverlayHost::~OverlayHost() {
    m_snackTimer.stop();
    // Waiters hear that their overlay is gone; the rows stay, the layer goes
    // with the host.
    for (OverlayEntry* entry : m_model->entries()) {
        // The loop walks the model's own list. Still connected, close() would reach removed() and
        // take rows out of that list during the walk.
        disconnect(entry, nullptr, this, nullptr);
        entry->close();
    }
}

OverlayEntry* OverlayHost::openDialog(const QUrl& content, const QVariantMap& properties, bool dismissible) {
    return add(new OverlayEntry(OverlayEntry::Kind::Dialog, content, properties, dismissible, false, this));
}

OverlayEntry* OverlayHost::openSheet(const QUrl& content, const QVariantMap& properties,
                                     SheetOptions options) {
    return add(new OverlayEntry(OverlayEntry::Kind::Sheet, content, properties, options.dismissible,
                                options.dragHandle, this));
}

QObject* OverlayHost::dialog(const QUrl& content, const QVariantMap& properties, bool dismissible) {
    return openDialog(content, properties, dismissible);
}

QObject* OverlayHost::sheet(const QUrl& content, const QVariantMap& properties, bool dragHandle,
                            bool dismissible) {
    return openSheet(content, properties, SheetOptions{dismissible, dragHandle});
}

OverlayEntry* OverlayHost::add(OverlayEntry* entry) {
    connect(entry, &OverlayEntry::finished, this, [this, entry] { removed(entry); });
    m_model->append(entry);
    emit entriesChanged();
    return entry;
}

// Runs inside the entry's close(), which still has to set its completion, so the entry may only be
// deleted later, not here.
void OverlayHost::removed(OverlayEntry* entry) {
    if (!m_model->remove(entry))
        return;
    emit entriesChanged();
    entry->deleteLater();
}

bool OverlayHost::backPressed() {
    OverlayEntry* entry = top();
    if (!entry)
        return false;
    entry->dismiss();
    return true;
}

// Walks a copy, because each close() removes a row from the model, and goes from the top down. An
// entry opened meanwhile is not in the copy and stays open.
void OverlayHost::closeAll() {
    const auto open = m_model->entries();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        (*it)->close();
}

void OverlayHost::snack(const QString& text) {
    showSnack(text);
}

// With one message shown and eight waiting, a tenth is dropped silently.
void OverlayHost::showSnack(const QString& text, Millis duration) {
    if (m_snack) {
        if (m_queued.size() < kMaxQueuedSnacks)
            m_queued.push_back(Snack{text, duration});
        return;
    }
    m_snack = Snack{text, duration};
    emit snackChanged();
    m_snackTimer = m_clock.after(duration, [this] { showNextSnack(); });
}

// Emits one signal per step: either the next message directly replaces the old one, or the queue
// is empty and the text clears.
void OverlayHost::showNextSnack() {
    m_snack.reset();
    if (m_queued.empty()) {
        emit snackChanged();
        return;
    }
    m_snack = m_queued.front();
    m_queued.pop_front();
    emit snackChanged();
    m_snackTimer = m_clock.after(m_snack->duration, [this] { showNextSnack(); });
}

} // namespace zm::ui

#include "moc_overlay_host.cpp"
