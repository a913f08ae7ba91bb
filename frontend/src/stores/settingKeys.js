// The keys of settings.json, the store the pages share with the back end. The back end's
// table of the same keys is src/app_base/settings_keys.h; a test keeps the two alike.
export const SETTING = Object.freeze({
  UPDATE_INTERVAL: 'updateInterval',
  AUTO_SAVE: 'autoSave',
  AUTO_UPDATE: 'autoUpdate',
  AUTO_START: 'autoStart',
  LOGGING_ENABLED: 'loggingEnabled',
  OSD_ENABLED: 'osdEnabled',
  OSD_DISPLAY: 'osdDisplay',
  OSD_THEME: 'osdTheme',
  OSD_OPACITY: 'osdOpacity',
  OSD_BG_OPACITY: 'osdBgOpacity',
  OSD_SIZE: 'osdSize',
  OSD_POSITION: 'osdPosition',
  MINIMIZE_TO_TRAY_CONFIRMED: 'minimizeToTrayConfirmed',
  FIRST_RUN_TOUR_COMPLETED: 'firstRunTourCompleted',
  THEME: 'theme',
  BACKGROUND: 'background',
  ALERTS: 'alerts',
})

export const SETTING_KEYS = Object.freeze(Object.values(SETTING))
