// The colour themes and backgrounds this build ships; ids outside these lists fall back to
// the defaults.
export const DEFAULT_THEME = 'mykestrix'
export const DEFAULT_BACKGROUND = 'solid-carbon'
export const THEMES = [{ id: 'mykestrix', name: 'MyKestrix' }]
export const BACKGROUNDS = [{ id: 'solid-carbon', name: 'Solid Carbon' }]

export const isKnownTheme = (id) => THEMES.some((t) => t.id === id)
export const isKnownBackground = (id) => BACKGROUNDS.some((b) => b.id === id)

export function applyTheme(id, root = document.documentElement) {
  const theme = isKnownTheme(id) ? id : DEFAULT_THEME
  for (const cls of [...root.classList]) if (cls.startsWith('theme-')) root.classList.remove(cls)
  root.classList.add(`theme-${theme}`)
  return theme
}
