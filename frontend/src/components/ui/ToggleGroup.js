import { ToggleGroupItem as RekaItem, ToggleGroupRoot } from 'reka-ui'
import { styled } from './styled.js'

const variants = { default: 'bg-transparent', outline: 'border border-border bg-transparent' }
const sizes = { default: 'h-9 min-w-9 px-2', sm: 'h-8 min-w-8 px-1.5', lg: 'h-10 min-w-10 px-2.5' }

export const ToggleGroup = styled('ToggleGroup', ToggleGroupRoot, 'flex w-fit items-center rounded-md')
export const ToggleGroupItem = styled('ToggleGroupItem', RekaItem,
  (p) => ['inline-flex items-center justify-center gap-2 text-sm font-medium transition-colors first:rounded-l-md last:rounded-r-md hover:bg-muted hover:text-muted-foreground disabled:pointer-events-none disabled:opacity-50 data-[state=on]:bg-accent data-[state=on]:text-accent-foreground', variants[p.variant] ?? variants.default, sizes[p.size] ?? sizes.default],
  { variant: { type: String, default: 'default' }, size: { type: String, default: 'default' } })
