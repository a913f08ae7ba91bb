import { cn } from '../../lib/utils.js'

// The button look, shared by Button and the parts that are buttons of another widget
// (an alert dialog's action and cancel).
const variants = {
  default: 'bg-primary text-primary-foreground hover:opacity-90',
  destructive: 'bg-danger-strong text-white hover:opacity-90',
  outline: 'border border-border bg-transparent hover:bg-accent',
  ghost: 'bg-transparent hover:bg-accent',
  secondary: 'bg-muted text-foreground hover:bg-accent',
}
const sizes = { default: 'h-9 px-4 text-sm', sm: 'h-8 px-3 text-xs', icon: 'h-8 w-8 p-0' }

export const buttonClasses = (variant = 'default', size = 'default', extra = '') => cn(
  'inline-flex shrink-0 items-center justify-center gap-2 whitespace-nowrap rounded-md font-medium transition-colors disabled:pointer-events-none disabled:opacity-50',
  variants[variant], sizes[size], extra)
