import { h } from 'vue'
import { SliderRange, SliderRoot, SliderThumb, SliderTrack } from 'reka-ui'
import { cn, composed } from './styled.js'

// A slider over `modelValue`, a list of numbers: one thumb per value.
export const Slider = composed('Slider', (props, attrs) =>
  h(SliderRoot, {
    ...attrs, modelValue: props.modelValue, defaultValue: props.defaultValue,
    class: cn('relative flex w-full touch-none select-none items-center data-[disabled]:opacity-50 data-[orientation=vertical]:h-full data-[orientation=vertical]:w-auto data-[orientation=vertical]:flex-col', props.class),
  }, () => [
    h(SliderTrack, { class: 'relative h-1.5 w-full grow overflow-hidden rounded-full bg-muted data-[orientation=vertical]:h-full data-[orientation=vertical]:w-1.5' },
      () => h(SliderRange, { class: 'absolute h-full bg-ring data-[orientation=vertical]:w-full' })),
    ...(props.modelValue ?? props.defaultValue ?? [0]).map((_, i) =>
      h(SliderThumb, { key: i, class: 'block size-4 shrink-0 rounded-full border border-ring bg-background shadow-sm transition-[color,box-shadow] hover:ring-4 hover:ring-ring/50 focus-visible:outline-none focus-visible:ring-4 focus-visible:ring-ring/50' })),
  ]), { modelValue: { type: Array, default: undefined }, defaultValue: { type: Array, default: undefined } })
