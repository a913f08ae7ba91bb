import { save } from '../shell/dialog.js'
import { writeFile } from '../shell/fs.js'
import { getTimestamp } from '../composables/timestamp.js'

async function canvasToPng(canvas) {
  const blob = await new Promise((resolve, reject) =>
    canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('The canvas could not be encoded as PNG'))), 'image/png'))
  return new Uint8Array(await blob.arrayBuffer())
}

// Saves the element as a PNG picture at a path the user picks. Answers whether a file was
// written.
export async function exportElementAsPng(elementId, { filename } = {}, deps = {}) {
  const alertUser = deps.alert ?? ((text) => window.alert(text))
  const element = document.getElementById(elementId)
  if (!element) {
    alertUser(`Element with ID '${elementId}' not found.`)
    return false
  }
  try {
    const path = await (deps.save ?? save)({
      filters: [{ name: 'PNG Image', extensions: ['png'] }],
      defaultPath: filename || `export_${getTimestamp()}.png`,
    })
    if (!path) return false
    const render = deps.render ?? (await import('html2canvas')).default
    const canvas = await render(element)
    await (deps.writeFile ?? writeFile)(path, await canvasToPng(canvas))
    console.log('PNG file saved successfully')
    return true
  } catch (error) {
    console.error('Error exporting chart:', error)
    alertUser(`Failed to export chart: ${error?.message ?? error}`)
    return false
  }
}
