.pragma library

// Square rows scrolling under the rounded corner of a clipped list frame would show square
// corners: a canvas of side r laid over the corner is filled, in the colour around the frame,
// outside the quarter circle of radius r. Corners: 0 top left, 1 top right, 2 bottom left,
// 3 bottom right.
function paintCornerMask(canvas, corner, color) {
    const r = canvas.width
    const ctx = canvas.getContext("2d")
    ctx.reset()
    ctx.clearRect(0, 0, r, r)
    ctx.fillStyle = color
    ctx.beginPath()
    switch (corner) {
    case 0:
        ctx.moveTo(0, 0)
        ctx.lineTo(r, 0)
        ctx.arc(r, r, r, -Math.PI / 2, Math.PI, true)
        break
    case 1:
        ctx.moveTo(0, 0)
        ctx.lineTo(r, 0)
        ctx.lineTo(r, r)
        ctx.arc(0, r, r, 0, -Math.PI / 2, true)
        break
    case 2:
        ctx.moveTo(0, 0)
        ctx.lineTo(0, r)
        ctx.lineTo(r, r)
        ctx.arc(r, 0, r, Math.PI / 2, Math.PI, false)
        break
    case 3:
        ctx.moveTo(r, 0)
        ctx.lineTo(r, r)
        ctx.lineTo(0, r)
        ctx.arc(0, 0, r, Math.PI / 2, 0, true)
        break
    default:
        return
    }
    ctx.closePath()
    ctx.fill()
}
