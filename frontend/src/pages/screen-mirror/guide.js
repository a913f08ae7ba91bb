// The texts of the guide dialog.
export const GUIDE_SECTIONS = [
  { title: 'Prerequisites', lines: [
    '- Android device with USB Debugging enabled',
    '- USB cable (for USB connection) or same WiFi network (for wireless)',
    '- Android 5.0+ (Android 11+ for wireless debugging)',
  ] },
  { title: 'Enable USB Debugging', lines: [
    '1. Go to Settings > About phone',
    '2. Tap Build number 7 times to enable Developer options',
    '3. Go to Settings > Developer options',
    '4. Enable USB debugging',
    '5. Connect your phone via USB and allow the connection when prompted',
  ] },
  { title: 'Wireless Connection (Android 11+)', lines: [
    '1. Go to Settings > Developer options',
    '2. Enable Wireless debugging',
    '3. Tap Pair device with pairing code',
    '4. In the app, click Wireless > Pair tab',
    '5. Enter the IP, port, and pairing code shown on your phone',
    '6. After pairing, use Connect tab with the wireless debugging port',
  ] },
  { title: 'Alternative: Enable TCP/IP via USB', lines: [
    '1. Connect your phone via USB first',
    '2. Click Wireless > Enable TCP/IP tab',
    '3. Select the USB device and click Enable TCP/IP',
    "4. Click Get IP to get the device's IP address",
    '5. Disconnect USB and use Connect tab with the IP',
  ] },
]

export const SHORTCUTS = [
  ['MOD+f', 'Toggle fullscreen'], ['MOD+g', 'Resize to 1:1'], ['MOD+h', 'Home button'], ['MOD+b', 'Back button'],
  ['MOD+s', 'App switch'], ['MOD+n', 'Notifications'], ['MOD+p', 'Power button'], ['MOD+o', 'Turn screen off'],
]

export const TIPS = [
  '- Use H.265 codec for better quality at lower bitrate',
  '- Enable Stay Awake to prevent screen timeout',
  '- Use Turn Screen Off to save phone battery while mirroring',
  '- Make sure USB debugging (Security Settings) is enabled',
  '- Drag and drop APK files to install apps',
  '- Drag and drop other files to push to device',
]
