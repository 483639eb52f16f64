#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <deque>

class QJSEngine;
class QQmlEngine;

namespace zm::ui {

// One open dialog or bottom sheet. Its content (a QML component) gets the
// given properties and `overlay`, this object, to close itself with a result.
class OverlayEntry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QUrl source READ source CONSTANT)
    Q_PROPERTY(QVariantMap properties READ properties NOTIFY propertiesChanged)
    Q_PROPERTY(bool dismissible READ dismissible CONSTANT)
    Q_PROPERTY(bool dragHandle READ dragHandle CONSTANT)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)

public:
    enum class Kind { Dialog, Sheet };
    Q_ENUM(Kind)

    OverlayEntry(Kind kind, QUrl source, QVariantMap properties, bool dismissible, bool dragHandle,
                 QObject* parent);

    Kind kind() const { return m_kind; }
    QUrl source() const { return m_source; }
    QVariantMap properties() const { return m_properties; }
    bool dismissible() const { return m_dismissible; }
    bool dragHandle() const { return m_dragHandle; }
    bool isOpen() const { return m_open; }

    // Changes one property of the open content (a progress value).
    void setContentProperty(const QString& name, const QVariant& value);

    // Closes with a result, whatever closes it; later calls do nothing.
    Q_INVOKABLE void close(const QVariant& result = {});
    // The barrier, Esc or a drag: closes without a result when dismissible.
    Q_INVOKABLE bool dismiss();

    // Completes with the result when the entry closes.
    Completion<QVariant> completion() const { return m_closed; }

signals:
    void propertiesChanged();
    void openChanged();
    void finished(const QVariant& result);

private:
    Kind m_kind;
    QUrl m_source;
    QVariantMap m_properties;
    bool m_dismissible;
    bool m_dragHandle;
    bool m_open = true;
    Completion<QVariant> m_closed;
};

// The open entries as rows, bottom to top, for the overlay layer: opening or
// closing one inserts or removes its row only, so the items of the others,
// with what was typed into them, stay as they are.
class OverlayModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    explicit OverlayModel(QObject* parent)
        : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<OverlayEntry*>& entries() const { return m_entries; }
    void append(OverlayEntry* entry);
    // False when the entry is not a row.
    bool remove(OverlayEntry* entry);

private:
    QList<OverlayEntry*> m_entries;
};

struct SheetOptions {
    bool dismissible = true;
    bool dragHandle = false;
};

// The one host of dialogs, bottom sheets and snack messages. It lives in the
// centred content column above the pages, so every overlay lies inside the
// column and a snack message outlives the page that showed it. Snack
// messages show one at a time, in order, each for its duration.
class OverlayHost : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Overlays)
    QML_SINGLETON
    Q_PROPERTY(QAbstractListModel* entries READ entryModel CONSTANT)
    Q_PROPERTY(QString snackText READ snackText NOTIFY snackChanged)
    Q_PROPERTY(bool snackShown READ snackShown NOTIFY snackChanged)

public:
    static constexpr Millis kSnackDuration = std::chrono::seconds(4);
    // Snack messages waiting behind the shown one; later ones are dropped.
    static constexpr std::size_t kMaxQueuedSnacks = 8;

    explicit OverlayHost(Clock& clock, QObject* parent = nullptr);
    ~OverlayHost() override;
    // QML's `Overlays`: the host attachToEngine gave this engine.
    static OverlayHost* create(QQmlEngine* engine, QJSEngine*);

    OverlayEntry* openDialog(const QUrl& content, const QVariantMap& properties = {},
                             bool dismissible = true);
    OverlayEntry* openSheet(const QUrl& content, const QVariantMap& properties = {},
                            SheetOptions options = {});
    void showSnack(const QString& text, Millis duration = kSnackDuration);

    // The same for QML (a page's own sheet or dialog): the entry, or null.
    Q_INVOKABLE QObject* dialog(const QUrl& content, const QVariantMap& properties = {},
                                bool dismissible = true);
    Q_INVOKABLE QObject* sheet(const QUrl& content, const QVariantMap& properties = {},
                               bool dragHandle = false, bool dismissible = true);
    Q_INVOKABLE void snack(const QString& text);

    // The system back action (Esc): dismisses the top entry when it allows
    // it. True when an entry was open (also one that refused).
    Q_INVOKABLE bool backPressed();
    // Closes every entry without a result (the page stack was replaced).
    void closeAll();

    QList<OverlayEntry*> entries() const { return m_model->entries(); }
    OverlayEntry* top() const { return m_model->entries().isEmpty() ? nullptr : m_model->entries().back(); }
    QString snackText() const { return m_snack ? m_snack->text : QString(); }
    bool snackShown() const { return m_snack.has_value(); }

signals:
    void entriesChanged();
    void snackChanged();

private:
    struct Snack {
        QString text;
        Millis duration;
    };

    QAbstractListModel* entryModel() const { return m_model; }
    OverlayEntry* add(OverlayEntry* entry);
    void removed(OverlayEntry* entry);
    void showNextSnack();

    Clock& m_clock;
    OverlayModel* m_model;
    std::optional<Snack> m_snack;
    std::deque<Snack> m_queued;
    Timer m_snackTimer;
};

} // namespace zm::ui
