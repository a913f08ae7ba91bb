import { invokePlugin } from './core.js'

// Start at login (the Run value of the current user, as the back end keeps it).
export const enable = () => invokePlugin('autostart', 'enable')
export const disable = () => invokePlugin('autostart', 'disable')
export const isEnabled = () => invokePlugin('autostart', 'is_enabled')
