import { h } from 'vue'
import { DialogClose, DialogContent, DialogDescription, DialogOverlay, DialogPortal, DialogRoot, DialogTitle, DialogTrigger } from 'reka-ui'
import { X } from '@lucide/vue'
import { cn, composed, styled } from './styled.js'
import { overlayClass } from './Dialog.js'

// A panel that slides in from one edge of the window (`side`), over a dimmed page.
const sides = {
  right: 'inset-y-0 right-0 h-full w-3/4 max-w-md border-l',
  left: 'inset-y-0 left-0 h-full w-3/4 max-w-md border-r',
  bottom: 'inset-x-0 bottom-0 max-h-[85vh] rounded-t-lg border-t',
  top: 'inset-x-0 top-0 max-h-[85vh] rounded-b-lg border-b',
}

export const Drawer = DialogRoot
export const DrawerTrigger = DialogTrigger
export const DrawerClose = DialogClose
export const DrawerContent = composed('DrawerContent', (props, attrs, slots) =>
  h(DialogPortal, null, () => [
    h(DialogOverlay, { class: overlayClass }),
    h(DialogContent, {
      ...attrs,
      'data-side': props.side,
      class: cn('fixed z-50 flex flex-col gap-4 overflow-y-auto border-border bg-popover p-6 text-popover-foreground shadow-xl transition ease-in-out', sides[props.side] ?? sides.right, props.class),
    }, () => [
      slots.default?.(),
      h(DialogClose, { class: 'absolute right-4 top-4 rounded-sm opacity-70 hover:opacity-100', 'aria-label': 'Close' }, () => h(X, { size: 16 })),
    ]),
  ]), { side: { type: String, default: 'right' } })
export const DrawerHeader = styled('DrawerHeader', 'div', 'flex flex-col gap-1.5')
export const DrawerFooter = styled('DrawerFooter', 'div', 'mt-auto flex flex-col gap-2')
export const DrawerTitle = styled('DrawerTitle', DialogTitle, 'text-lg font-semibold')
export const DrawerDescription = styled('DrawerDescription', DialogDescription, 'text-sm text-muted-foreground')
