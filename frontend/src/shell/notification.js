import { invokePlugin } from './core.js'

// Desktop notifications through the shell's notification plugin. The permission is the
// user's standing choice for the application: asking answers it without a prompt.
export const isPermissionGranted = () => invokePlugin('notification', 'is_permission_granted')
export const requestPermission = () => invokePlugin('notification', 'request_permission')

// Shows {title, body}; resolves once the system has taken it, rejects with its reason.
export function sendNotification(options) {
  const { title, body } = typeof options === 'string' ? { title: options } : options ?? {}
  return invokePlugin('notification', 'notify', { options: body === undefined ? { title } : { title, body } })
}
