import { h } from 'vue'
import { DialogClose as RekaClose, DialogContent as RekaContent, DialogDescription as RekaDescription, DialogOverlay, DialogPortal, DialogRoot, DialogTitle as RekaTitle, DialogTrigger } from 'reka-ui'
import { X } from '@lucide/vue'
import { cn, composed, styled } from './styled.js'

export const overlayClass = 'fixed inset-0 z-50 bg-black/60'

export const Dialog = DialogRoot
export { DialogTrigger }
export const DialogClose = RekaClose

// The centred panel, in a portal over a dimmed page, with a close button unless
// `showClose` is false.
export const DialogContent = composed('DialogContent', (props, attrs, slots) =>
  h(DialogPortal, null, () => [
    h(DialogOverlay, { class: overlayClass }),
    h(RekaContent, {
      ...attrs,
      class: cn('fixed left-1/2 top-1/2 z-50 grid max-h-[90vh] w-full max-w-lg -translate-x-1/2 -translate-y-1/2 gap-4 overflow-y-auto rounded-lg border border-border bg-popover p-6 text-popover-foreground shadow-xl', props.class),
    }, () => [
      slots.default?.(),
      props.showClose && h(RekaClose, { class: 'absolute right-4 top-4 rounded-sm opacity-70 transition-opacity hover:opacity-100 focus:outline-none focus:ring-2 focus:ring-ring', 'aria-label': 'Close' }, () => h(X, { size: 16 })),
    ]),
  ]), { showClose: { type: Boolean, default: true } })

export const DialogHeader = styled('DialogHeader', 'div', 'flex flex-col gap-1.5 text-center sm:text-left')
export const DialogFooter = styled('DialogFooter', 'div', 'flex flex-col-reverse gap-2 sm:flex-row sm:justify-end')
export const DialogTitle = styled('DialogTitle', RekaTitle, 'text-lg font-semibold leading-none')
export const DialogDescription = styled('DialogDescription', RekaDescription, 'text-sm text-muted-foreground')
