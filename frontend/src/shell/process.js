import { invokePlugin } from './core.js'

// Ends the application, or starts it anew.
export const exit = (code = 0) => invokePlugin('process', 'exit', { code })
export const relaunch = () => invokePlugin('process', 'restart')
