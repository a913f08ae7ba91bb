import { invokePlugin } from './core.js'

// File access through the shell's fs plugin. Paths are the platform's path text, as the
// path plugin answers them; the shell refuses paths outside its scopes.
export const exists = (path) => invokePlugin('fs', 'exists', { path })
export const mkdir = (path, { recursive = false } = {}) => invokePlugin('fs', 'mkdir', { path, recursive })
export const readTextFile = (path) => invokePlugin('fs', 'read_text_file', { path })
export const writeTextFile = (path, contents, { append = false } = {}) =>
  invokePlugin('fs', 'write_text_file', { path, contents, append })
export const truncate = (path, len = 0) => invokePlugin('fs', 'truncate', { path, len })
export const remove = (path) => invokePlugin('fs', 'remove', { path })

function toBase64(bytes) {
  let binary = ''
  const chunk = 0x8000
  for (let i = 0; i < bytes.length; i += chunk) binary += String.fromCharCode(...bytes.subarray(i, i + chunk))
  return btoa(binary)
}

// Writes raw bytes (a Uint8Array), replacing the file.
export const writeFile = (path, bytes) => invokePlugin('fs', 'write_file', { path, data: toBase64(bytes) })
