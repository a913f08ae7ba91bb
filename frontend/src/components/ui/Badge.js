import { styled } from './styled.js'

const variants = {
  default: 'border-transparent bg-primary text-primary-foreground',
  secondary: 'border-transparent bg-muted text-foreground',
  destructive: 'border-transparent bg-danger-strong text-white',
  warning: 'border-transparent bg-warning/20 text-warning',
  // Outlined, not tinted: the themes' success text colours reach a readable contrast only on
  // the card itself.
  success: 'border-good/50 text-good',
  outline: 'border-border text-foreground',
}

export const Badge = styled('Badge', 'span',
  (p) => ['inline-flex w-fit shrink-0 items-center justify-center gap-1 whitespace-nowrap rounded-md border px-2 py-0.5 text-xs font-medium [&>svg]:size-3', variants[p.variant] ?? variants.default],
  { variant: { type: String, default: 'default' } })
