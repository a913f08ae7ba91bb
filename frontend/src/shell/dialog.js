import { invokePlugin } from './core.js'

// Native dialogs. save/open answer null when the user cancels.
export const save = (options = {}) => invokePlugin('dialog', 'save', options)
export const open = (options = {}) => invokePlugin('dialog', 'open', options)
export const message = (text, { title, kind } = {}) =>
  invokePlugin('dialog', 'message', { message: text, ...(title ? { title } : {}), ...(kind ? { kind } : {}) })
export const ask = (text, { title, kind } = {}) =>
  invokePlugin('dialog', 'ask', { message: text, ...(title ? { title } : {}), ...(kind ? { kind } : {}) })
export const confirm = (text, { title, kind, okLabel, cancelLabel } = {}) =>
  invokePlugin('dialog', 'confirm', {
    message: text,
    ...(title ? { title } : {}), ...(kind ? { kind } : {}), ...(okLabel ? { okLabel } : {}), ...(cancelLabel ? { cancelLabel } : {}),
  })
