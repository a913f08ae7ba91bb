import { invokePlugin } from './core.js'

export const writeText = (text) => invokePlugin('clipboard-manager', 'write_text', { text })
export const readText = () => invokePlugin('clipboard-manager', 'read_text')
