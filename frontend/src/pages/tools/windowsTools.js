import { shownError } from '../../services/missingTool.js'

// Opens the Windows tools of Quick Access. `state` holds the error line and the ids being
// opened; `invoke`, `toast` and `out` (the console) are passed in.
export function createWindowsToolOpener({ invoke, toast, out = console, state }) {
  return async function open(tool) {
    if (state.opening[tool.id]) return
    state.opening[tool.id] = true
    state.error = ''
    const id = toast.loading(`Opening ${tool.name}...`)
    try {
      await invoke('open_windows_tool', { toolId: tool.id })
      toast.success(`${tool.name} opened`, { id, description: 'Utility launched successfully', duration: 2000 })
    } catch (error) {
      const text = shownError(error)
      out.error('Error opening utility:', error)
      state.error = `Failed to open ${tool.name}: ${text}`
      toast.error(`Failed to open ${tool.name}`, { id, description: text, duration: 4000 })
    } finally {
      delete state.opening[tool.id]
    }
  }
}
