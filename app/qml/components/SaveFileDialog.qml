import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Templates as T
import Quorvantine

// A file dialog that saves. Where the platform has no file dialog of its own, Qt shows Qt
// Quick's, whose accept button reads "Open" in every mode (Qt 6.4); there it reads Qt's own
// "Save", in the language of Qt's other button texts. A platform's dialog keeps its own texts.
FileDialog {
    id: dialog

    fileMode: FileDialog.SaveFile

    // Opens the dialog on `file` (a URL).
    function openAt(file) {
        currentFile = file
        open()
        // Qt makes its dialog as the FileDialog first opens, and takes the label as it shows it.
        if (acceptLabel === "" && quickDialog.adopt(dialog)) {
            const buttons = saveButton.createObject(null)
            acceptLabel = buttons.standardButton(T.Dialog.Save).text
            buttons.destroy()
            close()
            open()
        }
    }

    // Qt Quick's dialog, where Qt made one: it goes with this dialog.
    QuickDialogOwner {
        id: quickDialog
    }

    // Qt's text for a Save button, as a button box of its dialogs has it.
    Component {
        id: saveButton
        DialogButtonBox {
            standardButtons: T.Dialog.Save
        }
    }
}
