import { h } from 'vue'
import { SwitchRoot, SwitchThumb } from 'reka-ui'
import { cn, composed } from './styled.js'

// "On" takes the theme's ring (accent) colour: in several themes --primary is a surface tint
// that an off switch's track would hardly differ from, and the off track is drawn
// with a muted-text outline so that it stands out from the card it sits on. Slider and Progress fill the same way.
export const Switch = composed('Switch', (props, attrs) =>
  h(SwitchRoot, {
    ...attrs,
    class: cn('peer inline-flex h-5 w-9 shrink-0 items-center rounded-full border border-transparent shadow-xs outline-none transition-all focus-visible:ring-2 focus-visible:ring-ring/50 disabled:cursor-not-allowed disabled:opacity-50 data-[state=checked]:bg-ring data-[state=unchecked]:border-muted-foreground data-[state=unchecked]:bg-muted', props.class),
  }, () => h(SwitchThumb, { class: 'pointer-events-none block size-4 rounded-full bg-foreground ring-0 transition-transform data-[state=checked]:translate-x-4 data-[state=unchecked]:translate-x-0' })))
