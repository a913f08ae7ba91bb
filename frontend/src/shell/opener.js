import { invokePlugin } from './core.js'

// Links in the default browser, and a file shown selected in Explorer.
export const openUrl = (url) => invokePlugin('opener', 'open_url', { url })
export const revealItemInDir = (path) => invokePlugin('opener', 'reveal_item_in_dir', { path })
