// The yardsticks of the cold-start benchmark: an empty Qt Quick window with
// one Text (ZM_YARDSTICK_TEXT, a UTF-8 literal), built by the same build,
// reporting its first frame as the launcher does.

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData(QByteArray("import QtQuick\nText { text: \"") + ZM_YARDSTICK_TEXT + "\" }",
                      QUrl(QStringLiteral("empty.qml")));
    view.setContent(QUrl(QStringLiteral("empty.qml")), &component, component.create());
    view.resize(440, 860);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [] {
            static bool once = false;
            if (!std::exchange(once, true))
                std::fputs("empty-quick-app: first frame drawn\n", stderr);
        },
        Qt::QueuedConnection);
    view.show();
    return QGuiApplication::exec();
}
