import { h } from 'vue'
import { ProgressIndicator, ProgressRoot } from 'reka-ui'
import { cn, composed } from './styled.js'

// A bar filled to `modelValue` of `max` (100 unless given); values outside 0 to max are
// drawn at the nearest end.
export const Progress = composed('Progress', (props, attrs) => {
  const max = props.max > 0 ? props.max : 100
  const value = Math.min(max, Math.max(0, props.modelValue ?? 0))
  const filled = (value / max) * 100
  return h(ProgressRoot, { ...attrs, modelValue: value, max, class: cn('relative h-2 w-full overflow-hidden rounded-full bg-muted', props.class) }, () =>
    h(ProgressIndicator, { class: 'h-full w-full flex-1 bg-ring transition-all', style: { transform: `translateX(-${100 - filled}%)` } }))
}, { modelValue: { type: Number, default: 0 }, max: { type: Number, default: 100 } })
