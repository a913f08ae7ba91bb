// The first-run tour's stops: the element each one highlights (none: the popover sits in the
// middle of the window), the page it lives on when it is not in the shell, and what it says.
// Descriptions are our own fixed markup, handed to the tour library as HTML.

const list = (items) => `<ul class="mykestrix-tour-list">${items.map((i) => `<li>${i}</li>`).join('')}</ul>`

export const TOUR_STEPS = [
  {
    selector: '#sidebar-nav', title: 'MyKestrix Navigation', side: 'right', align: 'start',
    description: 'Use the sidebar to move between live telemetry, driver matching, Android screen mirroring, tools, and settings.',
  },
  {
    selector: '#nav-home', title: 'Dashboard Home', side: 'right',
    description: 'Switch between Basic rings for quick CPU/RAM/GPU and temperature checks, or Advanced mode for detailed hardware cards.',
  },
  {
    selector: '#nav-monitoring', title: 'Historical Monitoring', side: 'right',
    description: 'Record CPU, GPU, memory, network, and storage trends over time, then export the session when you need evidence.',
  },
  {
    // The monitoring page samples from the moment it opens, so its Start/Stop button already
    // reads "Stop" here; the recording this stop talks about is started by "Start Logging".
    selector: '#btn-logging', route: '/monitoring', title: 'Start a Capture Session', side: 'bottom',
    description: 'Start recording before gaming, troubleshooting, or stress testing. The charts will collect live samples until you stop the session.',
  },
  {
    selector: '#nav-tools', title: 'Device Tools', side: 'right',
    description: 'Open focused utilities such as Screen Mirror, Game Launcher, backup tools, DNS changes, app installer, and process controls.',
  },
  {
    selector: '#tool-screen-mirror', route: '/tools', title: 'Screen Mirror', side: 'bottom',
    description: `<b>Mirror and control Android devices from Windows.</b>${list([
      'Connect through USB or wireless pairing',
      'Use keyboard and mouse input from the desktop',
      'Record sessions or run fullscreen mirroring',
      'Useful for support, demos, app testing, and presentations',
    ])}`,
  },
  {
    selector: '#tool-game-launcher', route: '/tools', title: 'Game Launcher', side: 'bottom',
    description: `<b>Manage installed games and launch profiles from one place.</b>${list([
      'Scan Steam, Epic, Xbox, and local game folders',
      'Apply per-game launch and performance profiles',
      'Use fullscreen mode with keyboard navigation',
      'Fetch cover art and metadata from IGDB',
    ])}<p class="mykestrix-tour-note">Press F11 when you want the launcher in fullscreen mode.</p>`,
  },
  {
    selector: '#nav-drivers-download', title: 'Drivers Download', side: 'right',
    description: 'Use the detected Kestrix SKU and device hardware IDs to find driver packages that match this machine.',
  },
  {
    selector: '#drivers-search-input', route: '/drivers-download', title: 'Driver Search', side: 'bottom',
    description: `<b>Narrow driver packages by real device data.</b>${list([
      'Search by device name, hardware ID, or manufacturer',
      'Compare available versions before downloading',
      'Copy hardware IDs for support or manual lookup',
      'Download or install compatible packages',
    ])}`,
  },
  {
    selector: '#nav-settings', title: 'Application Settings', side: 'right',
    description: 'Set theme and background, telemetry polling interval, OSD behavior, system alerts, and logging.',
  },
  {
    selector: null, title: 'Tour Complete',
    description: '<div class="mykestrix-tour-centre"><p>MyKestrix is ready for device checks, driver matching, mirroring, and monitoring sessions.</p>'
      + '<p class="mykestrix-tour-note">Start with <b>Basic Dashboard</b> for a quick health check, then open Advanced when you need details.</p></div>',
  },
]

// The tour library's options. Only the "Finish" button of the last stop ends the tour: no
// close button, and neither Escape, the arrow keys nor the overlay act on it (the arrow keys
// would move without first opening the stop's page).
export const TOUR_OPTIONS = {
  showProgress: true,
  animate: true,
  smoothScroll: true,
  allowClose: false,
  overlayClickBehavior: 'none',
  allowKeyboardControl: false,
  overlayOpacity: 0.75,
  stagePadding: 8,
  stageRadius: 10,
  popoverClass: 'mykestrix-tour-popover',
  showButtons: ['next', 'previous'],
  nextBtnText: 'Next',
  prevBtnText: 'Back',
  doneBtnText: 'Finish',
  progressText: '{{current}} of {{total}}',
}

export const SIDEBAR_WAIT_MS = 2000
export const TARGET_WAIT_MS = 3500
export const POLL_MS = 50
