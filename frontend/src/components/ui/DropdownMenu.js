import { h } from 'vue'
import {
  DropdownMenuCheckboxItem as RekaCheckboxItem, DropdownMenuContent as RekaContent, DropdownMenuGroup,
  DropdownMenuItem as RekaItem, DropdownMenuItemIndicator, DropdownMenuLabel as RekaLabel, DropdownMenuPortal,
  DropdownMenuRadioGroup, DropdownMenuRadioItem as RekaRadioItem, DropdownMenuRoot, DropdownMenuSeparator as RekaSeparator,
  DropdownMenuSub, DropdownMenuSubContent as RekaSubContent, DropdownMenuSubTrigger as RekaSubTrigger, DropdownMenuTrigger,
} from 'reka-ui'
import { Check, ChevronRight, Circle } from '@lucide/vue'
import { cn, composed, styled } from './styled.js'

const panel = 'z-50 min-w-[8rem] overflow-hidden rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-md'
const item = 'relative flex cursor-default select-none items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none data-[disabled]:pointer-events-none data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground data-[disabled]:opacity-50 [&_svg]:size-4 [&_svg]:shrink-0'

export const DropdownMenu = DropdownMenuRoot
export { DropdownMenuTrigger, DropdownMenuGroup, DropdownMenuRadioGroup, DropdownMenuSub }

export const DropdownMenuContent = composed('DropdownMenuContent', (props, attrs, slots) =>
  h(DropdownMenuPortal, null, () => h(RekaContent, { sideOffset: 4, ...attrs, class: cn(panel, props.class) }, slots)))
export const DropdownMenuItem = styled('DropdownMenuItem', RekaItem,
  (p) => [item, p.variant === 'destructive' && 'text-danger data-[highlighted]:text-danger', p.inset && 'pl-8'],
  { variant: { type: String, default: 'default' }, inset: { type: Boolean, default: false } })
export const DropdownMenuCheckboxItem = composed('DropdownMenuCheckboxItem', (props, attrs, slots) =>
  h(RekaCheckboxItem, { ...attrs, class: cn(item, 'pl-8', props.class) }, () => [
    h('span', { class: 'absolute left-2 flex size-3.5 items-center justify-center' }, h(DropdownMenuItemIndicator, null, () => h(Check))),
    slots.default?.(),
  ]))
export const DropdownMenuRadioItem = composed('DropdownMenuRadioItem', (props, attrs, slots) =>
  h(RekaRadioItem, { ...attrs, class: cn(item, 'pl-8', props.class) }, () => [
    h('span', { class: 'absolute left-2 flex size-3.5 items-center justify-center' }, h(DropdownMenuItemIndicator, null, () => h(Circle, { class: 'size-2 fill-current' }))),
    slots.default?.(),
  ]))
export const DropdownMenuLabel = styled('DropdownMenuLabel', RekaLabel, (p) => ['px-2 py-1.5 text-sm font-medium', p.inset && 'pl-8'], { inset: { type: Boolean, default: false } })
export const DropdownMenuSeparator = styled('DropdownMenuSeparator', RekaSeparator, '-mx-1 my-1 h-px bg-border')
export const DropdownMenuShortcut = styled('DropdownMenuShortcut', 'span', 'ml-auto text-xs tracking-widest text-muted-foreground')
export const DropdownMenuSubTrigger = composed('DropdownMenuSubTrigger', (props, attrs, slots) =>
  h(RekaSubTrigger, { ...attrs, class: cn(item, 'data-[state=open]:bg-accent', props.class) }, () => [slots.default?.(), h(ChevronRight, { class: 'ml-auto' })]))
export const DropdownMenuSubContent = composed('DropdownMenuSubContent', (props, attrs, slots) =>
  h(DropdownMenuPortal, null, () => h(RekaSubContent, { ...attrs, class: cn(panel, 'shadow-lg', props.class) }, slots)))
