import { h } from 'vue'
import {
  SelectContent as RekaContent, SelectGroup, SelectIcon, SelectItem as RekaItem, SelectItemIndicator, SelectItemText,
  SelectLabel as RekaLabel, SelectPortal, SelectRoot, SelectScrollDownButton, SelectScrollUpButton,
  SelectSeparator as RekaSeparator, SelectTrigger as RekaTrigger, SelectValue, SelectViewport,
} from 'reka-ui'
import { Check, ChevronDown, ChevronUp } from '@lucide/vue'
import { cn, composed, styled } from './styled.js'

export const Select = SelectRoot
export { SelectGroup, SelectValue }

export const SelectTrigger = composed('SelectTrigger', (props, attrs, slots) =>
  h(RekaTrigger, {
    ...attrs,
    class: cn('flex h-9 w-fit items-center justify-between gap-2 whitespace-nowrap rounded-md border border-border bg-transparent px-3 py-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring/50 disabled:cursor-not-allowed disabled:opacity-50 data-[placeholder]:text-muted-foreground [&>span]:line-clamp-1', props.class),
  }, () => [slots.default?.(), h(SelectIcon, { asChild: true }, () => h(ChevronDown, { size: 16, class: 'opacity-50' }))]))

export const SelectContent = composed('SelectContent', (props, attrs, slots) =>
  h(SelectPortal, null, () => h(RekaContent, {
    position: 'popper', sideOffset: 4, ...attrs,
    class: cn('relative z-50 max-h-96 min-w-[8rem] overflow-hidden rounded-md border border-border bg-popover text-popover-foreground shadow-md', props.class),
  }, () => [
    h(SelectScrollUpButton, { class: 'flex items-center justify-center py-1' }, () => h(ChevronUp, { size: 16 })),
    h(SelectViewport, { class: 'p-1 h-[var(--reka-select-trigger-height)] w-full min-w-[var(--reka-select-trigger-width)]' }, slots),
    h(SelectScrollDownButton, { class: 'flex items-center justify-center py-1' }, () => h(ChevronDown, { size: 16 })),
  ])))

export const SelectItem = composed('SelectItem', (props, attrs, slots) =>
  h(RekaItem, {
    ...attrs,
    class: cn('relative flex w-full cursor-default select-none items-center gap-2 rounded-sm py-1.5 pl-2 pr-8 text-sm outline-none data-[disabled]:pointer-events-none data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground data-[disabled]:opacity-50', props.class),
  }, () => [
    h('span', { class: 'absolute right-2 flex size-3.5 items-center justify-center' }, h(SelectItemIndicator, null, () => h(Check, { size: 16 }))),
    h(SelectItemText, null, slots),
  ]))
export const SelectLabel = styled('SelectLabel', RekaLabel, 'px-2 py-1.5 text-xs text-muted-foreground')
export const SelectSeparator = styled('SelectSeparator', RekaSeparator, '-mx-1 my-1 h-px bg-border')
