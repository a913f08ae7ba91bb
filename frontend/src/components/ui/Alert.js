import { styled } from './styled.js'

const variants = {
  default: 'bg-card text-card-foreground',
  destructive: 'border-danger/50 text-danger [&>svg]:text-danger',
  warning: 'border-warning/50 text-warning [&>svg]:text-warning',
}

export const Alert = styled('Alert', 'div',
  (p) => ['relative grid w-full grid-cols-[0_1fr] items-start gap-y-0.5 rounded-lg border border-border px-4 py-3 text-sm has-[>svg]:grid-cols-[calc(var(--spacing)*4)_1fr] has-[>svg]:gap-x-3 [&>svg]:size-4 [&>svg]:translate-y-0.5', variants[p.variant] ?? variants.default],
  { variant: { type: String, default: 'default' } })
export const AlertTitle = styled('AlertTitle', 'div', 'col-start-2 line-clamp-1 min-h-4 font-medium tracking-tight')
export const AlertDescription = styled('AlertDescription', 'div', 'col-start-2 grid justify-items-start gap-1 text-sm text-muted-foreground [&_p]:leading-relaxed')
