import { h } from 'vue'
import { ScrollAreaCorner, ScrollAreaRoot, ScrollAreaScrollbar, ScrollAreaThumb, ScrollAreaViewport } from 'reka-ui'
import { cn, composed } from './styled.js'

export const ScrollBar = composed('ScrollBar', (props, attrs) =>
  h(ScrollAreaScrollbar, {
    ...attrs, orientation: props.orientation,
    class: cn('flex touch-none select-none p-px transition-colors', props.orientation === 'vertical' ? 'h-full w-2.5 border-l border-l-transparent' : 'h-2.5 flex-col border-t border-t-transparent', props.class),
  }, () => h(ScrollAreaThumb, { class: 'relative flex-1 rounded-full bg-border' })), { orientation: { type: String, default: 'vertical' } })

// A scrolling box with themed scroll bars; `horizontal` adds the horizontal bar.
export const ScrollArea = composed('ScrollArea', (props, attrs, slots) =>
  h(ScrollAreaRoot, { ...attrs, class: cn('relative overflow-hidden', props.class) }, () => [
    h(ScrollAreaViewport, { class: 'size-full rounded-[inherit]' }, slots),
    h(ScrollBar),
    props.horizontal && h(ScrollBar, { orientation: 'horizontal' }),
    h(ScrollAreaCorner),
  ]), { horizontal: { type: Boolean, default: false } })
