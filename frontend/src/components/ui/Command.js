import { h } from 'vue'
import { ListboxContent, ListboxFilter, ListboxGroup, ListboxGroupLabel, ListboxItem, ListboxRoot } from 'reka-ui'
import { Search } from '@lucide/vue'
import { cn, composed, styled } from './styled.js'

// A keyboard-navigable list with a search field. What matches the search is the caller's
// choice: it renders the items it wants shown and CommandEmpty when there are none.
export const Command = styled('Command', ListboxRoot, 'flex size-full flex-col overflow-hidden rounded-md bg-popover text-popover-foreground')
export const CommandInput = composed('CommandInput', (props, attrs) =>
  h('div', { class: 'flex h-10 items-center gap-2 border-b border-border px-3' }, [
    h(Search, { size: 16, class: 'shrink-0 opacity-50' }),
    h(ListboxFilter, { ...attrs, class: cn('flex h-10 w-full bg-transparent py-3 text-sm outline-none placeholder:text-muted-foreground disabled:opacity-50', props.class) }),
  ]))
export const CommandList = styled('CommandList', ListboxContent, 'max-h-[300px] overflow-y-auto overflow-x-hidden p-1')
export const CommandEmpty = styled('CommandEmpty', 'div', 'py-6 text-center text-sm text-muted-foreground')
export const CommandGroup = composed('CommandGroup', (props, attrs, slots) =>
  h(ListboxGroup, { ...attrs, class: cn('overflow-hidden p-1 text-foreground', props.class) }, () => [
    props.heading && h(ListboxGroupLabel, { class: 'px-2 py-1.5 text-xs font-medium text-muted-foreground' }, () => props.heading),
    slots.default?.(),
  ]), { heading: { type: String, default: '' } })
export const CommandItem = styled('CommandItem', ListboxItem, 'relative flex cursor-default select-none items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none data-[disabled]:pointer-events-none data-[highlighted]:bg-accent data-[highlighted]:text-accent-foreground data-[disabled]:opacity-50 [&_svg]:size-4 [&_svg]:shrink-0')
export const CommandSeparator = styled('CommandSeparator', 'div', '-mx-1 h-px bg-border')
export const CommandShortcut = styled('CommandShortcut', 'span', 'ml-auto text-xs tracking-widest text-muted-foreground')
