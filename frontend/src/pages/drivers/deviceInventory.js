// Device class names by class GUID (lower case, with braces).
export const DEVICE_CLASSES = {
  '{4d36e968-e325-11ce-bfc1-08002be10318}': 'Display',
  '{5b45201d-f2f2-4f3b-85bb-30ff1f953599}': 'Display Adapter',
  '{4d36e96c-e325-11ce-bfc1-08002be10318}': 'Audio',
  '{c166523c-fe0c-4a94-a586-f1a80cfbbf3e}': 'Audio Endpoint',
  '{5989fce8-9cd0-467d-8a6a-5419e31529d4}': 'Audio Processing',
  '{6994ad04-93ef-11d0-a3cc-00a0c9223196}': 'Media',
  '{4d36e972-e325-11ce-bfc1-08002be10318}': 'Network',
  '{4d36e974-e325-11ce-bfc1-08002be10318}': 'Network Client',
  '{4d36e975-e325-11ce-bfc1-08002be10318}': 'Network Service',
  '{4d36e976-e325-11ce-bfc1-08002be10318}': 'Network Transport',
  '{4d36e977-e325-11ce-bfc1-08002be10318}': 'Network Protocol',
  '{4d36e96f-e325-11ce-bfc1-08002be10318}': 'Mouse',
  '{4d36e96b-e325-11ce-bfc1-08002be10318}': 'Keyboard',
  '{745a17a0-74d3-11d0-b6fe-00a0c90f57da}': 'HID',
  '{48721b56-6795-11d2-b1a8-0080c72e74a2}': 'Sensor',
  '{4d36e967-e325-11ce-bfc1-08002be10318}': 'Disk Drive',
  '{4d36e965-e325-11ce-bfc1-08002be10318}': 'CD-ROM',
  '{4d36e969-e325-11ce-bfc1-08002be10318}': 'Floppy',
  '{4d36e96a-e325-11ce-bfc1-08002be10318}': 'HDD Controller',
  '{4d36e97b-e325-11ce-bfc1-08002be10318}': 'SCSI',
  '{71a27cdd-812a-11d0-bec7-08002be2092f}': 'Volume',
  '{533c5b84-ec70-11d2-9505-00c04f79deaf}': 'Volume Snapshot',
  '{53966cb1-4d46-4166-bf23-c522403cd495}': 'SES',
  '{4d36e97e-e325-11ce-bfc1-08002be10318}': 'USB',
  '{36fc9e60-c465-11cf-8056-444553540000}': 'USB Controller',
  '{88bae032-5a81-49f0-bc3d-a4ff138216d6}': 'USB Device',
  '{a5dcbf10-6530-11d2-901f-00c04fb951ed}': 'USB Raw',
  '{e0cbf06c-cd8b-4647-bb8a-263b43f0f974}': 'Bluetooth',
  '{d61ca365-5af4-4486-998b-9db4734c6ca3}': 'Bluetooth AMP',
  '{4d36e97d-e325-11ce-bfc1-08002be10318}': 'System',
  '{50127dc3-0f36-415e-a6cc-4cb3be910b65}': 'Processor',
  '{5c4c3332-344d-483c-8739-259e934c9cc8}': 'Memory',
  '{d94ee5d8-d189-4994-83d2-f68d7d41b0e6}': 'Security Accelerator',
  '{4d36e978-e325-11ce-bfc1-08002be10318}': 'Ports',
  '{4d36e96d-e325-11ce-bfc1-08002be10318}': 'Modem',
  '{6bdd1fc1-810f-11d0-bec7-08002be2092f}': 'Infrared',
  '{6bdd1fc6-810f-11d0-bec7-08002be2092f}': 'Imaging',
  '{ca3e7ab9-b4c3-4ae6-8251-579ef933890f}': 'Camera',
  '{53d29ef7-377c-4d14-864b-eb3a85769359}': 'Biometric',
  '{f2e7dd72-6468-4e36-b6f1-6488f42c1b52}': 'Firmware',
  '{72631e54-78a4-11d0-bcf7-00aa00b7b32a}': 'Battery',
  '{c06ff265-ae09-48f0-812c-16753d7cba83}': 'SD Host',
  '{62f9c741-b25a-46ce-b54c-9bccce08b6f2}': 'Software Device',
  '{5175d334-c371-4806-b3ba-71fd53c9258d}': 'Software Component',
  '{ce4a90b5-1d59-4f59-9f9c-7a38c20c87e7}': 'Extension',
  '{50906cb8-ba12-11d1-bf5d-0000f805f530}': 'Multifunction',
  '{d48179be-ec20-11d1-b6b8-00c04fa372a7}': 'SBP2',
  '{4d36e970-e325-11ce-bfc1-08002be10318}': 'MTD',
  '{4d36e979-e325-11ce-bfc1-08002be10318}': 'Printer',
  '{49ce6ac8-6f86-11d2-b1e5-0080c72e74a2}': 'PCMCIA',
  '{7ebefbc0-3200-11d2-b4c2-00a0c9697d17}': 'Smart Card Reader',
  '{997b5d8d-c442-4f2e-baf3-9c8e671e9e21}': 'WPD',
  '{eec5ad98-8080-425f-922a-dabf3de3f69a}': 'WPD Device',
  '{2db15374-706e-4131-a0c7-d7c78eb0289a}': 'FSFilter',
  '{b86dff51-a31e-4bac-b3cf-e8cfe75c9fc2}': 'Print Queue',
}

// What Device Manager's problem codes mean, in short.
const PROBLEM_CODES = {
  1: 'Device not configured correctly',
  3: 'Driver may be corrupted',
  10: 'Device cannot start',
  12: 'Not enough resources',
  14: 'Restart required',
  18: 'Reinstall drivers',
  19: 'Registry problem',
  21: 'Windows is removing device',
  22: 'Device disabled',
  24: 'Device not present',
  28: 'Drivers not installed',
  29: 'Disabled in BIOS',
  31: 'Device not working properly',
  32: 'Driver disabled',
  33: 'Cannot determine resources',
  34: 'Cannot determine settings',
  35: 'Missing IRQ translation',
  36: 'Requesting interrupt',
  37: 'Driver returned invalid',
  38: 'Driver loaded multiple times',
  39: 'Hardware malfunction',
  40: 'IRQ or DMA resource conflict',
  41: 'Driver not compatible',
  42: 'Duplicate device',
  43: 'Driver stopped device',
  44: 'Hardware problem reported',
  45: 'Device not connected',
  46: 'Device unavailable',
  47: 'Safe Removal pending',
  48: 'Driver blocked',
  49: 'Registry too large',
  50: 'Device not present, moved, or in use',
  51: 'Windows still setting up',
  52: 'Driver unsigned',
  53: 'Reserved for operating system',
  54: 'System Restore in progress',
}
export const deviceClassName = (classGuid) => DEVICE_CLASSES[String(classGuid ?? '').toLowerCase()] ?? 'Other'

const isUnknownName = (name) => !name || String(name).toLowerCase() === 'unknown device'

export const isProblemDevice = (device) =>
  (device.ConfigManagerErrorCode != null && device.ConfigManagerErrorCode > 0) || isUnknownName(device.Name)

export function problemText(device) {
  if (isUnknownName(device.Name)) return 'Unknown device - driver not installed'
  const code = device.ConfigManagerErrorCode
  if (code == null || code === 0) return null
  return PROBLEM_CODES[code] ?? `Error code: ${code}`
}

// The category choices: all, Problems when there are any, then each class in first-seen order.
export function deviceCategories(devices) {
  const categories = [{ id: 'all', count: devices.length }]
  const problems = devices.filter(isProblemDevice).length
  if (problems > 0) categories.push({ id: 'Problems', count: problems })
  const byClass = new Map()
  for (const d of devices) {
    const name = deviceClassName(d.ClassGuid)
    byClass.set(name, (byClass.get(name) ?? 0) + 1)
  }
  for (const [id, count] of byClass) categories.push({ id, count })
  return categories
}

// The devices shown for a category and filter text, problem devices first.
export function shownDevices(devices, category, filter) {
  let list = devices
  if (category === 'Problems') list = list.filter(isProblemDevice)
  else if (category !== 'all') list = list.filter((d) => deviceClassName(d.ClassGuid) === category)
  const needle = String(filter ?? '').trim().toLowerCase()
  if (needle) list = list.filter((d) => [d.Name, d.DeviceID, d.Manufacturer, d.DriverVersion].some((f) => String(f ?? '').toLowerCase().includes(needle)))
  return [...list.filter(isProblemDevice), ...list.filter((d) => !isProblemDevice(d))]
}

function driverDate(text) {
  const t = String(text ?? '')
  return t.length < 8 ? 'N/A' : `${t.slice(0, 4)}-${t.slice(4, 6)}-${t.slice(6, 8)}`
}

// The "Copy devices" text: one block per device, blocks joined by a "---" line.
export function devicesText(devices) {
  return devices.map((d) => {
    const ids = (d.HardwareID ?? []).filter((id) => String(id ?? '').trim())
    return [
      `Name: ${d.Name || 'Unknown'}`,
      `Manufacturer: ${d.Manufacturer || 'Unknown'}`,
      `Category: ${deviceClassName(d.ClassGuid)}`,
      `Driver Version: ${d.DriverVersion || 'N/A'}`,
      `Driver Date: ${driverDate(d.DriverDate)}`,
      `Hardware ID: ${ids.length ? ids.join('\n') : 'N/A'}`,
      `Device ID: ${d.DeviceID ?? ''}`,
    ].join('\n')
  }).join('\n---\n')
}
