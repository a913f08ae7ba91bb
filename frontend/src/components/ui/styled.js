import { defineComponent, h } from 'vue'
import { cn } from '../../lib/utils.js'

const classProp = { type: [String, Array, Object], default: '' }

// A widget part: `base` (a tag name or a component, usually a headless part) drawn with
// `classes`, which may depend on the part's own props (variants). Every other attribute,
// listener and slot passes through untouched, so v-model and the headless part's props work
// as on the part itself.
export function styled(name, base, classes, ownProps = {}) {
  return defineComponent({
    name,
    inheritAttrs: false,
    props: { class: classProp, ...ownProps },
    setup(props, { attrs, slots }) {
      return () => {
        const own = typeof classes === 'function' ? classes(props) : classes
        const data = { ...attrs, class: cn(own, props.class) }
        return typeof base === 'string' ? h(base, data, slots.default?.()) : h(base, data, slots)
      }
    },
  })
}

// A part drawn by `render(props, attrs, slots, className)`, for parts that add markup of
// their own around the headless part (a portal, an icon, a thumb).
export function composed(name, render, ownProps = {}) {
  return defineComponent({
    name,
    inheritAttrs: false,
    props: { class: classProp, ...ownProps },
    setup(props, { attrs, slots }) {
      return () => render(props, attrs, slots)
    },
  })
}

export { cn }
