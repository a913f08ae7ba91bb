import { h } from 'vue'
import { PopoverAnchor, PopoverContent as RekaContent, PopoverPortal, PopoverRoot, PopoverTrigger } from 'reka-ui'
import { cn, composed } from './styled.js'

export const Popover = PopoverRoot
export { PopoverTrigger, PopoverAnchor }
export const PopoverContent = composed('PopoverContent', (props, attrs, slots) =>
  h(PopoverPortal, null, () => h(RekaContent, {
    sideOffset: 4, align: 'center', ...attrs,
    class: cn('z-50 w-72 rounded-md border border-border bg-popover p-4 text-popover-foreground shadow-md outline-none', props.class),
  }, slots)))
