// How each download status is shown in the download panel: label, badge variant, bar colour
// and an optional mark.
const STATUS = {
  Pending: { label: 'Pending', badge: 'outline', bar: 'muted' },
  Downloading: { label: 'Downloading', badge: 'default', bar: 'primary' },
  Paused: { label: 'Paused', badge: 'outline', bar: 'warning' },
  Completed: { label: 'Done', badge: 'secondary', bar: 'success' },
  Failed: { label: 'Failed', badge: 'destructive', bar: 'destructive' },
  Verifying: { label: 'Verifying', badge: 'default', bar: 'primary' },
  Verified: { label: 'Verified', badge: 'secondary', bar: 'success', mark: 'check', tone: 'success' },
  VerificationFailed: { label: 'Invalid', badge: 'destructive', bar: 'destructive', mark: 'cross', tone: 'destructive' },
}

export function statusPresentation(status) {
  return STATUS[status] ?? { label: String(status ?? ''), badge: 'outline', bar: 'muted' }
}

export const BAR_CLASS = {
  muted: '[&>div]:bg-muted-foreground',
  primary: '[&>div]:bg-primary',
  warning: '[&>div]:bg-warning',
  success: '[&>div]:bg-good',
  destructive: '[&>div]:bg-danger',
}

// The row's buttons, in order.
export function rowActions(status) {
  const actions = []
  if (status === 'Downloading') actions.push('pause')
  if (status === 'Paused') actions.push('resume')
  if (status === 'Completed' || status === 'Verified') actions.push('open')
  actions.push(status === 'Downloading' || status === 'Paused' ? 'cancel' : 'remove')
  return actions
}
