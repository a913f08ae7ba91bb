const pad2 = (n) => String(n).padStart(2, '0')

// "YYYY-MM-DD_HH-MM-SS" for default export file names. Date and time come from the same
// (local) clock, so a name made near midnight never pairs one day's date with another
// day's time.
export function getTimestamp(now = new Date()) {
  const date = `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`
  const time = `${pad2(now.getHours())}-${pad2(now.getMinutes())}-${pad2(now.getSeconds())}`
  return `${date}_${time}`
}
