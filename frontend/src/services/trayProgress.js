// The tray icon's tooltip during start-up: a percentage guessed from the step's text,
// never going backwards.
export function stepPercentage(text) {
  const lower = String(text).toLowerCase()
  const digits = lower.match(/\d+/)
  if (digits) return Math.min(100, Math.max(0, Number.parseInt(digits[0], 10)))
  const rules = [
    [['service'], 10], [['hardware monitor'], 35], [['event listener', 'wmi'], 45], [['prerequisites'], 15],
    [['settings'], 30], [['disk'], 55], [['system'], 70], [['ready'], 100], [['starting'], 5],
  ]
  for (const [needles, percent] of rules) if (needles.some((n) => lower.includes(n))) return percent
  return 10
}

export function createTrayProgress(setTooltip) {
  let highest = -1
  return async function updateTrayStartupStatus(text) {
    const percent = stepPercentage(text)
    if (percent < highest) return
    highest = percent
    const tooltip = percent === 100 ? 'MyKestrix - Ready' : `MyKestrix - ${percent}% - ${text}`
    try {
      await setTooltip(tooltip)
    } catch (error) {
      console.warn('Unable to update tray startup status:', error)
    }
  }
}
