import QtQuick
import Quorvantine

// The text element of the pages: theme colour, body size and the design face.
Text {
    // True on texts that never hold Chinese (numbers, units, device-supplied names): they keep
    // the design face in every language.
    property bool skipLangCheck: false

    color: Theme.white
    font.family: Theme.fontCompat(skipLangCheck, Theme.suisseIntlRegular.name)
    font.pixelSize: Theme.fontBody
    font.letterSpacing: 0
    // Much of what the pages show comes from the power bank, and a text that merely looks like
    // markup must not be parsed (nor fetch the images it names). No page needs rich text.
    textFormat: Text.PlainText
}
