import { save } from '../shell/dialog.js'
import { writeFile } from '../shell/fs.js'
import { getTimestamp } from '../composables/timestamp.js'

function canvasToPng(canvas) {
  const url = canvas.toDataURL('image/png')
  const comma = url.indexOf(',')
  if (!url.startsWith('data:image/png;base64,') || comma < 0) throw new Error('The canvas could not be encoded as PNG')
  const binary = atob(url.slice(comma + 1))
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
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
    await (deps.writeFile ?? writeFile)(path, canvasToPng(canvas))
    console.log('PNG file saved successfully')
    return true
  } catch (error) {
    console.error('Error exporting chart:', error)
    alertUser(`Failed to export chart: ${error?.message ?? error}`)
    return false
  }
}
