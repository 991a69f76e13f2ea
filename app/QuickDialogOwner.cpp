#include "QuickDialogOwner.h"

#include <QVariant>
#include <QWindow>

#include <algorithm>

namespace quorvantine::app {

QuickDialogOwner::~QuickDialogOwner()
{
    // Deleted later: it may be delivering the event that ends its FileDialog. An open dialog
    // leaves the screen as it goes.
    if (dialog)
        dialog->deleteLater();
}

bool QuickDialogOwner::adopt(QObject* fileDialog)
{
    // Shown, Qt Quick's dialog belongs to the window; a platform's dialog is no object of it.
    // Only one file dialog is open at a time.
    const auto* window = fileDialog ? fileDialog->property("parentWindow").value<QWindow*>() : nullptr;
    const auto children = window ? window->children() : QObjectList();
    const auto open = std::find_if(children.cbegin(), children.cend(), [](const QObject* child) {
        return child->inherits("QQuickFileDialogImpl") && child->property("visible").toBool();
    });
    if (open == children.cend())
        return false;
    dialog = *open;
    return true;
}

} // namespace quorvantine::app
