// The button boxes shown in a window's overlay, where Qt Quick's own dialogs stand while open.
function buttonBoxes(overlay) {
    const boxes = []
    const visit = node => {
        for (let i = 0; i < node.children.length; ++i) {
            const child = node.children[i]
            if (child.visible && typeof child.standardButton === "function")
                boxes.push(child)
            visit(child)
        }
    }
    visit(overlay)
    return boxes
}
