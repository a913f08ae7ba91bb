import { h } from 'vue'
import { TooltipArrow, TooltipContent as RekaContent, TooltipPortal, TooltipProvider, TooltipRoot, TooltipTrigger } from 'reka-ui'
import { cn, composed } from './styled.js'

export const Tooltip = TooltipRoot
export { TooltipProvider, TooltipTrigger }
export const TooltipContent = composed('TooltipContent', (props, attrs, slots) =>
  h(TooltipPortal, null, () => h(RekaContent, {
    sideOffset: 4, ...attrs,
    class: cn('z-50 w-fit max-w-xs rounded-md border border-border bg-popover px-3 py-1.5 text-xs text-popover-foreground shadow-md', props.class),
  }, () => [slots.default?.(), h(TooltipArrow, { class: 'fill-popover', width: 10, height: 5 })])))
