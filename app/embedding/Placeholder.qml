import QtQuick

// Stands in for the app's root view until the module supplies one.
Item {
    objectName: "placeholderRoot"
}
