import { h } from 'vue'
import { cn, composed, styled } from './styled.js'

export const Table = composed('Table', (props, attrs, slots) =>
  h('div', { class: 'relative w-full overflow-x-auto' }, h('table', { ...attrs, class: cn('w-full caption-bottom text-sm', props.class) }, slots.default?.())))
export const TableHeader = styled('TableHeader', 'thead', '[&_tr]:border-b [&_tr]:border-border')
export const TableBody = styled('TableBody', 'tbody', '[&_tr:last-child]:border-0')
export const TableFooter = styled('TableFooter', 'tfoot', 'border-t border-border bg-muted/50 font-medium [&>tr]:last:border-b-0')
export const TableRow = styled('TableRow', 'tr', 'border-b border-border transition-colors hover:bg-muted/50 data-[state=selected]:bg-muted')
export const TableHead = styled('TableHead', 'th', 'h-10 whitespace-nowrap px-2 text-left align-middle font-medium text-muted-foreground')
export const TableCell = styled('TableCell', 'td', 'whitespace-nowrap p-2 align-middle')
export const TableCaption = styled('TableCaption', 'caption', 'mt-4 text-sm text-muted-foreground')
// One row across `colspan` columns, for "nothing to show".
export const TableEmpty = composed('TableEmpty', (props, attrs, slots) =>
  h('tr', { class: 'border-b border-border' }, h('td', { ...attrs, colspan: props.colspan, class: cn('p-4 text-center align-middle text-sm text-muted-foreground', props.class) }, slots.default?.())),
  { colspan: { type: Number, default: 1 } })
