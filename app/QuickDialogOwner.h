#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorvantine::app {

// Qt Quick's own dialog behind a FileDialog, which Qt makes where the platform has no file
// dialog. Qt 6.4 moves it into the window as it first shows and leaves it there when the
// FileDialog is destroyed, shown or not: one more each time a page with such a dialog comes and
// goes. The owner deletes it with itself.
class QuickDialogOwner : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;
    ~QuickDialogOwner() override;

    // Takes Qt Quick's dialog of `fileDialog`, which is open; false, taking nothing, when Qt
    // made the platform's dialog instead.
    Q_INVOKABLE bool adopt(QObject* fileDialog);

private:
    QPointer<QObject> dialog;
};

} // namespace quorvantine::app
