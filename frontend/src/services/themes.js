// The colour themes and backgrounds this build ships; ids outside these lists fall back to
// the defaults. Each theme's custom properties live in styles/themes.css under the class
// "theme-{id}"; the preview colours here draw the Appearance page's miniatures.
export const DEFAULT_THEME = 'mykestrix'
export const DEFAULT_BACKGROUND = 'solid-carbon'

// Text, muted, border, warning and danger colours of the miniatures, by mode.
const PREVIEW_BY_MODE = {
  dark: { text: '#F4F4F5', muted: '#A1A1AA', border: '#3F3F46', warning: '#F59E0B', danger: '#F43F5E' },
  light: { text: '#0F172A', muted: '#64748B', border: '#E2E8F0', warning: '#EA580C', danger: '#E11D48' },
}

const theme = (id, name, mode, description, primary, secondary, accent) =>
  Object.freeze({ id, name, mode, description, preview: Object.freeze({ primary, secondary, accent, ...PREVIEW_BY_MODE[mode] }) })

export const THEMES = Object.freeze([
  theme('telemetry-dark', 'Telemetry Dark', 'dark', 'Dark monitoring palette with cyan, amber, and red system signals', '#18181B', '#27272A', '#22D3EE'),
  theme('telemetry-light', 'Telemetry Light', 'light', 'Bright monitoring palette for clean analytics and daytime use', '#F8FAFC', '#FFFFFF', '#0284C7'),
  theme('mykestrix', 'Culmora Core', 'dark', 'Deep blue workspace with a focused violet accent', '#131b29', '#1d2739', '#8b5cf6'),
  theme('midnight', 'Midnight Mono', 'dark', 'Near-black interface with minimal neutral contrast', '#0a0a0a', '#171717', '#525252'),
  theme('ocean', 'Ocean Signal', 'dark', 'Deep navy interface with clear cyan highlights', '#0c1929', '#132f4c', '#0ea5e9'),
  theme('forest', 'Forest Console', 'dark', 'Dark green surface with calm status-friendly contrast', '#0d1912', '#1a2e1f', '#22c55e'),
  theme('sunset', 'Sunset Ember', 'dark', 'Warm dark surface with orange action accents', '#1c1412', '#2d1f1a', '#f97316'),
  theme('aurora', 'Aurora Violet', 'dark', 'Dark violet interface with soft luminous highlights', '#1a0d1e', '#2d1a33', '#a855f7'),
  theme('rose', 'Rose Graphite', 'dark', 'Graphite dark mode with restrained rose accents', '#1a0d12', '#2d1a22', '#f43f5e'),
  theme('cyber', 'Cyber Matrix', 'dark', 'High-contrast dark theme with neon green emphasis', '#0d0d14', '#1a1a26', '#00ff88'),
  theme('light', 'Clear Light', 'light', 'Neutral light workspace with a subtle violet accent', '#fafafa', '#f5f5f5', '#8b5cf6'),
  theme('sky-light', 'Sky Light', 'light', 'Soft blue light mode for a cooler, airy workspace', '#f0f9ff', '#e0f2fe', '#0ea5e9'),
  theme('mint-light', 'Mint Light', 'light', 'Fresh light mode with green confirmation accents', '#f0fdf4', '#dcfce7', '#22c55e'),
  theme('peach-light', 'Peach Light', 'light', 'Warm light mode with soft orange emphasis', '#fff7ed', '#ffedd5', '#f97316'),
])

// A 1 px line grid of `size` pixels in `color`.
const grid = (color, size) =>
  `linear-gradient(${color} 1px, transparent 1px) 0 0 / ${size}px ${size}px, ` +
  `linear-gradient(90deg, ${color} 1px, transparent 1px) 0 0 / ${size}px ${size}px`
const glow = (color, at, reach) => `radial-gradient(circle at ${at}, ${color}, transparent ${reach})`
const wash = (angle, a, b, c, middle = '50%') => `linear-gradient(${angle}, ${a} 0%, ${b} ${middle}, ${c} 100%)`

// type: how the shell draws it (components/backgrounds); preview: the CSS background of the
// solid and gradient types.
const background = (id, name, type, description, preview = null, highResource = false) =>
  Object.freeze({ id, name, type, description, preview, highResource, mode: backdropMode(id, type) })

// Whether a backdrop is itself light or dark; the star fields draw over the theme's own
// colours and so have none. The shell draws the theme's background colour instead of a
// backdrop whose mode differs from the theme's, so that the pages' text stays readable.
const LIGHT_BACKDROPS = new Set(['telemetry-grid-light', 'solid-paper', 'solid-mist', 'gradient-light', 'gradient-sky', 'gradient-mint', 'gradient-peach'])
function backdropMode(id, type) {
  if (type === 'galaxy' || type === 'shooting-stars') return null
  return LIGHT_BACKDROPS.has(id) ? 'light' : 'dark'
}

export const BACKGROUNDS = Object.freeze([
  background('telemetry-grid-dark', 'Dark Diagnostic Grid', 'gradient', 'Subtle dark grid backdrop for telemetry-heavy screens',
    [grid('rgba(63,63,70,0.18)', 24), glow('rgba(34,211,238,0.16)', '20% 20%', '34%'), glow('rgba(245,158,11,0.12)', '80% 24%', '28%'),
      wash('135deg', '#111214', '#18181B', '#0F1720', '52%')].join(', ')),
  background('telemetry-grid-light', 'Light Diagnostic Grid', 'gradient', 'Bright grid backdrop with a cool analytics wash',
    [grid('rgba(226,232,240,0.92)', 28), glow('rgba(2,132,199,0.12)', '78% 16%', '30%'), glow('rgba(225,29,72,0.08)', '24% 78%', '26%'),
      wash('135deg', '#FFFFFF', '#F8FAFC', '#EEF2FF', '55%')].join(', ')),
  background('solid-carbon', 'Solid Carbon', 'solid', 'Flat near-black backdrop for maximum focus', '#0B0F14'),
  background('solid-graphite', 'Solid Graphite', 'solid', 'Flat dark gray backdrop with softer contrast', '#18181B'),
  background('solid-navy', 'Solid Navy', 'solid', 'Flat deep blue backdrop for cool dark themes', '#0F172A'),
  background('solid-emerald', 'Solid Emerald', 'solid', 'Flat dark green backdrop for calm system views', '#0D1912'),
  background('solid-paper', 'Solid Paper', 'solid', 'Flat white backdrop for clean light themes', '#F8FAFC'),
  background('solid-mist', 'Solid Mist', 'solid', 'Flat cool gray backdrop for bright workspaces', '#EEF2F7'),
  background('gradient-purple', 'Violet Depth', 'gradient', 'Dark violet gradient with a quiet desktop feel', wash('180deg', '#1a1025', '#13101c', '#0a0a0f')),
  background('galaxy', 'Galaxy Field', 'galaxy', 'Animated space field for a more atmospheric desktop'),
  background('shooting-stars', 'Shooting Stars', 'shooting-stars', 'Animated star streaks for a lightweight motion backdrop'),
  background('darkveil', 'DarkVeil', 'darkveil', 'Animated WebGL veil with heavier visual effects', null, true),
  background('gradient-ocean', 'Ocean Depth', 'gradient', 'Layered navy gradient for a cool dark workspace', wash('135deg', '#0c1929', '#132f4c', '#1e3a5f')),
  background('gradient-sunset', 'Sunset Warmth', 'gradient', 'Warm dark gradient with muted amber depth', wash('135deg', '#1c1412', '#2d1f1a', '#3d2a20')),
  background('gradient-forest', 'Forest Depth', 'gradient', 'Dark green gradient with a calm system tone', wash('135deg', '#0d1912', '#1a2e1f', '#234029')),
  background('gradient-cyber', 'Cyber Depth', 'gradient', 'Dark technical gradient with neon-inspired contrast', wash('135deg', '#0d0d14', '#1a1a26', '#252538')),
  background('gradient-light', 'Clear Light Wash', 'gradient', 'Soft neutral gradient for light mode surfaces', wash('135deg', '#fafafa', '#f5f5f5', '#ebebeb')),
  background('gradient-sky', 'Sky Wash', 'gradient', 'Bright blue wash for a clean light workspace', wash('135deg', '#f0f9ff', '#e0f2fe', '#bae6fd')),
  background('gradient-mint', 'Mint Wash', 'gradient', 'Fresh green wash for a softer light workspace', wash('135deg', '#f0fdf4', '#dcfce7', '#bbf7d0')),
  background('gradient-peach', 'Peach Wash', 'gradient', 'Warm peach wash for a softer light workspace', wash('135deg', '#fff7ed', '#ffedd5', '#fed7aa')),
])

export const isKnownTheme = (id) => THEMES.some((t) => t.id === id)
export const isKnownBackground = (id) => BACKGROUNDS.some((b) => b.id === id)

// The catalogue entry of a background id; unknown ids give the default's.
export const themeOf = (id) => THEMES.find((t) => t.id === id) ?? THEMES.find((t) => t.id === DEFAULT_THEME)
export const backgroundOf = (id) => BACKGROUNDS.find((b) => b.id === id) ?? BACKGROUNDS.find((b) => b.id === DEFAULT_BACKGROUND)

export function applyTheme(id, root = document.documentElement) {
  const theme = isKnownTheme(id) ? id : DEFAULT_THEME
  for (const cls of [...root.classList]) if (cls.startsWith('theme-')) root.classList.remove(cls)
  root.classList.add(`theme-${theme}`)
  return theme
}
