import { invokePlugin } from './core.js'

// The shell plugin's open: a web, mail or phone address in the default handler.
export const open = (path) => invokePlugin('shell', 'open', { path })
