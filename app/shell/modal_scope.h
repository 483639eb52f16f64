#pragma once

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace zm::shell {

// The item of one open dialog or sheet: a focus scope that, while it is the
// top one (`holding`), keeps Tab and Shift+Tab going round its own controls,
// so nothing under its barrier can be reached by keyboard. It remembers the
// item that held the focus when it was made, and gives the focus back to it
// when the overlay closes.
class ModalScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool holding READ holding WRITE setHolding NOTIFY holdingChanged)

public:
    explicit ModalScope(QQuickItem* parent = nullptr);
    ~ModalScope() override;

    bool holding() const { return m_holding; }
    void setHolding(bool holding);

    // Focuses the first editable field inside, else the first control, else
    // the scope itself (so no key reaches what lies below).
    Q_INVOKABLE void takeFocus();
    // Focuses the item that held the focus when the scope was made, when it
    // is still shown and enabled and this scope holds the keyboard.
    Q_INVOKABLE void giveBack();

signals:
    void holdingChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The items inside that Tab stops at, in Tab order.
    QList<QQuickItem*> chain();
    bool holdsFocus() const;
    void step(bool forward);
    void watch();

    bool m_holding = false;
    QPointer<QQuickItem> m_opener;
    QPointer<QQuickWindow> m_watched;
};

} // namespace zm::shell
