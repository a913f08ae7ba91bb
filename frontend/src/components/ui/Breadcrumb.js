import { h } from 'vue'
import { Primitive } from 'reka-ui'
import { ChevronRight, Ellipsis } from '@lucide/vue'
import { cn, composed, styled } from './styled.js'

export const Breadcrumb = composed('Breadcrumb', (props, attrs, slots) => h('nav', { 'aria-label': 'breadcrumb', ...attrs, class: props.class || undefined }, slots.default?.()))
export const BreadcrumbList = styled('BreadcrumbList', 'ol', 'flex flex-wrap items-center gap-1.5 break-words text-sm text-muted-foreground')
export const BreadcrumbItem = styled('BreadcrumbItem', 'li', 'inline-flex items-center gap-1.5')
// A link; with `as-child` the slot's own element (a RouterLink) takes the classes.
export const BreadcrumbLink = composed('BreadcrumbLink', (props, attrs, slots) =>
  h(Primitive, { as: props.as, ...attrs, class: cn('transition-colors hover:text-foreground', props.class) }, slots), { as: { type: [String, Object], default: 'a' } })
export const BreadcrumbPage = composed('BreadcrumbPage', (props, attrs, slots) =>
  h('span', { role: 'link', 'aria-disabled': 'true', 'aria-current': 'page', ...attrs, class: cn('font-medium text-foreground', props.class) }, slots.default?.()))
export const BreadcrumbSeparator = composed('BreadcrumbSeparator', (props, attrs, slots) =>
  h('li', { role: 'presentation', 'aria-hidden': 'true', ...attrs, class: cn('[&>svg]:size-3.5', props.class) }, slots.default?.() ?? h(ChevronRight)))
export const BreadcrumbEllipsis = composed('BreadcrumbEllipsis', (props, attrs) =>
  h('span', { role: 'presentation', 'aria-hidden': 'true', ...attrs, class: cn('flex size-9 items-center justify-center', props.class) }, [h(Ellipsis, { size: 16 }), h('span', { class: 'sr-only' }, 'More')]))
