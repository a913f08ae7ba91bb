import { invokePlugin } from './core.js'

// The user's and the application's folders, and path text joined the platform's way.
export const documentDir = () => invokePlugin('path', 'resolve_directory', { directory: 'Document' })
export const appDataDir = () => invokePlugin('path', 'resolve_directory', { directory: 'AppData' })
export const join = (...paths) => invokePlugin('path', 'join', { paths })
export const dirname = (path) => invokePlugin('path', 'dirname', { path })
export const basename = (path) => invokePlugin('path', 'basename', { path })
