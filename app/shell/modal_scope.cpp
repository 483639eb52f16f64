/*
 * Keeps the keyboard focus inside one overlay while it is holding. The scope remembers the item
 * that had the focus when it was completed, and while holding it filters the window's key presses
 * so that Tab and Shift+Tab circle through its own controls. takeFocus brings the focus in and
 * giveBack returns it to the remembered item.
 */
#include "app/shell/modal_scope.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace zm::shell {
namespace {

// A dialog holds a handful of controls; the walk stops long before this even
// if the chain ever ran round without coming back to the scope's edge.
constexpr int kMaxChain = 400;

bool isEditableField(const QQuickItem* item) {
    // The types are matched by class name, which also covers types derived from them. A read-only
    // field is passed over, as it takes no typing.
    return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) &&
           !item->property("readOnly").toBool();
}

Qt::FocusReason reasonOf(const QQuickItem* item) {
    // An item without this property gives an invalid variant. Reusing the stored reason lets a
    // control reached by Tab get its focus back as a keyboard focus.
    const QVariant reason = item->property("focusReason");
    return reason.isValid() ? static_cast<Qt::FocusReason>(reason.toInt()) : Qt::OtherFocusReason;
}

} // namespace

ModalScope::ModalScope(QQuickItem* parent)
    : QQuickItem(parent) {
    setFlag(ItemIsFocusScope);
}

ModalScope::~ModalScope() {
    if (m_watched)
        m_watched->removeEventFilter(this);
}

void ModalScope::setHolding(bool holding) {
    if (m_holding == holding)
        return;
    m_holding = holding;
    watch();
    // Before completion only the filter is set, as the children may not all be there yet. A focus
    // already inside is left where it is.
    if (m_holding && isComponentComplete() && !holdsFocus())
        takeFocus();
    emit holdingChanged();
}

void ModalScope::componentComplete() {
    // Made as its overlay opens: the focus is still where the user was.
    if (QQuickWindow* shown = window())
        m_opener = shown->activeFocusItem();
    QQuickItem::componentComplete();
    watch();
}

void ModalScope::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watch();
}

void ModalScope::watch() {
    // No longer holding means no window is wanted, so the same path that moves the filter also
    // removes it.
    QQuickWindow* wanted = m_holding ? window() : nullptr;
    if (m_watched == wanted)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = wanted;
    if (m_watched)
        m_watched->installEventFilter(this);
}

QList<QQuickItem*> ModalScope::chain() {
    QList<QQuickItem*> items;
    QQuickItem* at = nextItemInFocusChain(true);
    // The chain runs round, so the walk ends on returning to the scope, on leaving it or on
    // meeting an item twice.
    while (at && at != this && isAncestorOf(at) && !items.contains(at) && items.size() < kMaxChain) {
        items.push_back(at);
        at = at->nextItemInFocusChain(true);
    }
    return items;
}

bool ModalScope::holdsFocus() const {
    const QQuickWindow* shown = window();
    QQuickItem* focused = shown ? shown->activeFocusItem() : nullptr;
    return focused && (focused == this || isAncestorOf(focused));
}

void ModalScope::takeFocus() {
    const QList<QQuickItem*> items = chain();
    const Qt::FocusReason reason = m_opener ? reasonOf(m_opener) : Qt::OtherFocusReason;
    // The first editable field wins over earlier controls; without one the first control takes the
    // focus, and an empty scope takes it itself.
    for (QQuickItem* item : items) {
        if (isEditableField(item)) {
            item->forceActiveFocus(reason);
            return;
        }
    }
    if (!items.isEmpty())
        items.front()->forceActiveFocus(reason);
    else
        forceActiveFocus(reason);
}

void ModalScope::giveBack() {
    // One under the top closing leaves the focus with the top one.
    if (!m_holding && !holdsFocus())
        return;
    QQuickItem* opener = m_opener;
    if (opener && opener->window() == window() && opener->isVisible() && opener->isEnabled())
        opener->forceActiveFocus(reasonOf(opener));
}

void ModalScope::step(bool forward) {
    const QList<QQuickItem*> items = chain();
    if (items.isEmpty()) {
        forceActiveFocus(Qt::TabFocusReason);
        return;
    }
    // The control holding the focus, or the one whose part holds it (a
    // field's input).
    qsizetype at = -1;
    for (QQuickItem* focused = window()->activeFocusItem(); focused && at < 0 && focused != this;
         focused = focused->parentItem())
        at = items.indexOf(focused);
    const qsizetype count = items.size();
    // Adding count - 1 steps back without going negative: among three controls, back from 0 gives
    // 2 and forward from 2 gives 0. A focus outside the chain enters at the near end.
    qsizetype next = 0;
    if (at < 0)
        next = forward ? 0 : count - 1;
    else
        next = (at + (forward ? 1 : count - 1)) % count;
    items.at(next)->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool ModalScope::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_watched || !m_holding || event->type() != QEvent::KeyPress)
        return QQuickItem::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool backward =
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && key->modifiers() & Qt::ShiftModifier);
    if (!backward && key->key() != Qt::Key_Tab)
        return false;
    step(!backward);
    // Consuming the key keeps the window from moving the focus a second time, possibly out of the
    // overlay.
    return true;
}

} // namespace zm::shell

#include "moc_modal_scope.cpp"
