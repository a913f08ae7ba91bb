import { invokePlugin } from './core.js'

// The application's own queries, as the shell reports them.
export const getVersion = () => invokePlugin('app', 'version')
export const getName = () => invokePlugin('app', 'name')
export const getIdentifier = () => invokePlugin('app', 'identifier')
export const getShellVersion = () => invokePlugin('app', 'shell_version')
