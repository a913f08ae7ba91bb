// Contrast of what the window draws: a PNG reader for WebDriver screenshots, the relative
// luminance and contrast ratio of sRGB colours, and the page-side probe that lists the
// visible text, icons and switches with their rendered colours and boxes.
import { inflateSync } from 'node:zlib'

// Decodes an 8-bit, non-interlaced RGB or RGBA PNG into {width, height, pixel(x, y) -> [r, g, b]}.
export function readPng(buffer) {
  if (buffer.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG')
  let offset = 8
  let header = null
  const data = []
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset)
    const type = buffer.toString('ascii', offset + 4, offset + 8)
    const body = buffer.subarray(offset + 8, offset + 8 + length)
    if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] }
    else if (type === 'IDAT') data.push(body)
    else if (type === 'IEND') break
    offset += 12 + length
  }
  if (!header || header.depth !== 8 || header.interlace !== 0 || ![2, 6].includes(header.colour)) {
    throw new Error(`unsupported PNG layout ${JSON.stringify(header)}`)
  }
  const channels = header.colour === 6 ? 4 : 3
  const stride = header.width * channels
  const raw = inflateSync(Buffer.concat(data))
  const pixels = Buffer.alloc(stride * header.height)
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)]
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1))
    const out = pixels.subarray(y * stride, (y + 1) * stride)
    const up = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : null
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0
      const b = up ? up[i] : 0
      const c = up && i >= channels ? up[i - channels] : 0
      let value = line[i]
      if (filter === 1) value += a
      else if (filter === 2) value += b
      else if (filter === 3) value += (a + b) >> 1
      else if (filter === 4) {
        const p = a + b - c
        const pa = Math.abs(p - a)
        const pb = Math.abs(p - b)
        const pc = Math.abs(p - c)
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c
      } else if (filter !== 0) throw new Error(`bad PNG filter ${filter}`)
      out[i] = value & 0xff
    }
  }
  return {
    width: header.width,
    height: header.height,
    pixel(x, y) {
      const i = y * stride + x * channels
      return [pixels[i], pixels[i + 1], pixels[i + 2]]
    },
  }
}

const linear = (c) => {
  const s = c / 255
  return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4
}
export const luminance = ([r, g, b]) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)
export function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
  return (hi + 0.05) / (lo + 0.05)
}
// `fg` ([r, g, b, alpha]) drawn over the opaque `bg`.
export const over = (fg, bg) => [0, 1, 2].map((i) => Math.round(fg[i] * fg[3] + bg[i] * (1 - fg[3])))
export const hex = (c) => `#${c.slice(0, 3).map((v) => v.toString(16).padStart(2, '0')).join('')}`

// The most frequent colour among the screenshot's pixels at `points` (CSS pixels, scaled by
// `ratio`), with its share of the samples.
export function commonColour(png, points, ratio) {
  const counts = new Map()
  for (const [x, y] of points) {
    const px = Math.round(x * ratio)
    const py = Math.round(y * ratio)
    if (px < 0 || py < 0 || px >= png.width || py >= png.height) continue
    const key = png.pixel(px, py).join(',')
    counts.set(key, (counts.get(key) ?? 0) + 1)
  }
  let best = null
  let total = 0
  for (const [key, n] of counts) {
    total += n
    if (!best || n > best.n) best = { key, n }
  }
  return best ? { colour: best.key.split(',').map(Number), share: best.n / total } : null
}

// Points every `step` pixels along the edges of a box {x, y, w, h}.
export function perimeter({ x, y, w, h }, step = 2) {
  const points = []
  for (let i = 0; i <= w; i += step) points.push([x + i, y], [x + i, y + h])
  for (let j = 0; j <= h; j += step) points.push([x, y + j], [x + w, y + j])
  return points
}

// Runs in the page: the visible text elements, icons and switches, each with a label that
// names it, its box, its colour as drawn ([r, g, b, alpha], resolved through a canvas), the
// opacity it is drawn with, whether it is large text, and the box to sample its background
// on (inside the element, or around it for a switch). The probe's argument lists exceptions
// as [selector, reason]: an element inside one carries the reason in `exempt`.
export const PROBE = String.raw`
const canvas = document.createElement('canvas')
canvas.width = canvas.height = 1
const ctx = canvas.getContext('2d', { willReadFrequently: true })
const resolve = (css) => {
  ctx.clearRect(0, 0, 1, 1)
  ctx.fillStyle = 'rgba(1, 2, 3, 0.004)'
  ctx.fillStyle = css
  ctx.fillRect(0, 0, 1, 1)
  const d = ctx.getImageData(0, 0, 1, 1).data
  return [d[0], d[1], d[2], d[3] / 255]
}
const vw = innerWidth, vh = innerHeight
const opacityOf = (el) => { let o = 1; for (let e = el; e && e.nodeType === 1; e = e.parentElement) o *= Number(getComputedStyle(e).opacity); return o }
const onScreen = (r) => r.width >= 4 && r.height >= 4 && r.left >= 0 && r.top >= 0 && r.right <= vw && r.bottom <= vh
const topmost = (el, r) => { const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2); return !!hit && (hit === el || el.contains(hit) || (el instanceof SVGElement && hit.closest('svg') === el)) }
const exemptions = arguments[0] ?? []
const exemptOf = (el) => exemptions.find(([selector]) => el.closest(selector))?.[1] ?? null
const disabled = (el) => !!el.closest(':disabled, [aria-disabled="true"], [data-disabled]')
const name = (el) => {
  const own = (el.id ? '#' + el.id : '') + [...el.attributes].filter((a) => a.name.startsWith('data-') && a.name !== 'data-state' && a.name.length < 30).slice(0, 2).map((a) => '[' + a.name + (a.value && a.value.length < 30 ? '="' + a.value + '"' : '') + ']').join('')
  const anchor = el.parentElement?.closest('[id], [data-page]')
  return el.tagName.toLowerCase() + own + (anchor ? ' in ' + anchor.tagName.toLowerCase() + (anchor.id ? '#' + anchor.id : '[data-page="' + anchor.dataset.page + '"]') : '')
}
const box = (r, inset) => ({ x: r.left + inset.left, y: r.top + inset.top, w: Math.max(0, r.width - inset.left - inset.right), h: Math.max(0, r.height - inset.top - inset.bottom) })
// Inside the border, and for rounded corners inside the curve (a circle's corners show what
// is behind it, not its own background).
const borders = (s, r) => {
  const radius = Math.min(parseFloat(s.borderTopLeftRadius) || 0, r.width / 2, r.height / 2)
  const curve = radius * 0.3
  return { top: parseFloat(s.borderTopWidth) + 1 + curve, left: parseFloat(s.borderLeftWidth) + 1 + curve,
    bottom: parseFloat(s.borderBottomWidth) + 1 + curve, right: parseFloat(s.borderRightWidth) + 1 + curve }
}
const items = []
const pictographs = /^[\p{Extended_Pictographic}\uFE0F\u200D\s]+$/u
for (const el of document.querySelectorAll('body *')) {
  if (el.closest('svg, script, style, noscript, input, textarea, select, option')) continue
  const text = [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join('').trim()
  if (!text || pictographs.test(text)) continue
  const r = el.getBoundingClientRect()
  const s = getComputedStyle(el)
  if (s.visibility !== 'visible' || !onScreen(r) || !topmost(el, r) || disabled(el)) continue
  const opacity = opacityOf(el)
  if (opacity < 0.05) continue
  const size = parseFloat(s.fontSize)
  items.push({ kind: 'text', label: name(el) + ' "' + text.slice(0, 40) + '"', fg: resolve(s.color), opacity,
    large: size >= 24 || (size >= 18.66 && Number(s.fontWeight) >= 700), sample: box(r, borders(s, r)), exempt: exemptOf(el) })
}
for (const svg of document.querySelectorAll('svg')) {
  if (svg.parentElement?.closest('svg')) continue
  const r = svg.getBoundingClientRect()
  if (r.width < 8 || getComputedStyle(svg).visibility !== 'visible' || !onScreen(r) || !topmost(svg, r) || disabled(svg)) continue
  const opacity = opacityOf(svg)
  if (opacity < 0.05) continue
  const paints = new Set()
  for (const shape of svg.querySelectorAll('path, circle, rect, line, polyline, polygon, ellipse')) {
    if (shape.closest('[data-track]')) continue
    const s = getComputedStyle(shape)
    const paint = s.stroke !== 'none' && parseFloat(s.strokeWidth) > 0 ? s.stroke : s.fill
    if (paint && paint !== 'none' && !paint.startsWith('url(')) paints.add(paint)
  }
  for (const paint of paints) {
    items.push({ kind: 'icon', label: name(svg) + ' ' + paint, fg: resolve(paint), opacity, large: true,
      sample: box(r, { top: 0, left: 0, bottom: 0, right: 0 }), exempt: exemptOf(svg) })
  }
}
for (const sw of document.querySelectorAll('[role="switch"]')) {
  const r = sw.getBoundingClientRect()
  if (!onScreen(r) || !topmost(sw, r) || disabled(sw)) continue
  const s = getComputedStyle(sw)
  const border = resolve(s.borderTopColor)
  const colour = parseFloat(s.borderTopWidth) > 0 && border[3] > 0 ? border : resolve(s.backgroundColor)
  items.push({ kind: 'switch', label: name(sw) + ' ' + (sw.dataset.state ?? ''), fg: colour, opacity: opacityOf(sw), large: true,
    sample: { x: r.left - 3, y: r.top - 3, w: r.width + 6, h: r.height + 6 }, exempt: exemptOf(sw) })
}
return { items, ratio: devicePixelRatio }
`

// The checks of one screenshot: every probed item with its contrast against the colour its
// background sample shows most often, and what it needs (4.5, or 3 for large text, icons and
// switches).
export function measure(png, probe) {
  return probe.items.map((item) => {
    const bg = commonColour(png, perimeter(item.sample), probe.ratio)
    if (!bg) return { ...item, ratio: null }
    const fg = over([...item.fg.slice(0, 3), item.fg[3] * item.opacity], bg.colour)
    const need = item.kind === 'text' && !item.large ? 4.5 : 3
    return { ...item, fgDrawn: hex(fg), bgDrawn: hex(bg.colour), ratio: contrast(fg, bg.colour), need }
  })
}
