// How the Appearance page draws its choices: a theme's miniature from its preview colours and
// a background's preview.

export function themeMiniature(theme) {
  const p = theme.preview
  return {
    frame: { borderColor: p.border },
    header: { background: p.secondary, borderBottom: `1px solid ${p.border}` },
    body: { background: p.primary },
    card: { background: p.secondary, borderColor: p.border },
    bar: { background: `linear-gradient(to right, ${p.accent} 0%, ${p.warning} 58%, ${p.danger} 100%)` },
  }
}

// Solid and gradient: their own CSS; shooting stars a dark grey gradient (the streaks are
// drawn by the page's style); the veil a purple-to-blue gradient; the galaxy the plain page
// background.
export function backgroundPreviewStyle(background) {
  switch (background.type) {
    case 'solid':
    case 'gradient':
      return { background: background.preview }
    case 'shooting-stars':
      return { background: 'linear-gradient(135deg, #27272a 0%, #18181b 55%, #09090b 100%)' }
    case 'darkveil':
      return { background: 'linear-gradient(135deg, #3b0764 0%, #1e1b4b 50%, #172554 100%)' }
    default:
      return { background: 'var(--background)' }
  }
}
