import { h } from 'vue'
import {
  AlertDialogAction as RekaAction, AlertDialogCancel as RekaCancel, AlertDialogContent as RekaContent,
  AlertDialogDescription as RekaDescription, AlertDialogOverlay, AlertDialogPortal, AlertDialogRoot,
  AlertDialogTitle as RekaTitle, AlertDialogTrigger,
} from 'reka-ui'
import { buttonClasses } from './buttonClasses.js'
import { cn, composed, styled } from './styled.js'
import { overlayClass } from './Dialog.js'

export const AlertDialog = AlertDialogRoot
export { AlertDialogTrigger }

export const AlertDialogContent = composed('AlertDialogContent', (props, attrs, slots) =>
  h(AlertDialogPortal, null, () => [
    h(AlertDialogOverlay, { class: overlayClass }),
    h(RekaContent, {
      ...attrs,
      class: cn('fixed left-1/2 top-1/2 z-50 grid w-full max-w-lg -translate-x-1/2 -translate-y-1/2 gap-4 rounded-lg border border-border bg-popover p-6 text-popover-foreground shadow-xl', props.class),
    }, slots),
  ]))

export const AlertDialogHeader = styled('AlertDialogHeader', 'div', 'flex flex-col gap-2 text-center sm:text-left')
export const AlertDialogFooter = styled('AlertDialogFooter', 'div', 'flex flex-col-reverse gap-2 sm:flex-row sm:justify-end')
export const AlertDialogTitle = styled('AlertDialogTitle', RekaTitle, 'text-lg font-semibold')
export const AlertDialogDescription = styled('AlertDialogDescription', RekaDescription, 'text-sm text-muted-foreground')
export const AlertDialogAction = styled('AlertDialogAction', RekaAction, (p) => buttonClasses(p.variant), { variant: { type: String, default: 'default' } })
export const AlertDialogCancel = styled('AlertDialogCancel', RekaCancel, buttonClasses('outline'))
